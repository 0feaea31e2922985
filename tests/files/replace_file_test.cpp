// Replacing a file in a folder others write in: links planted at the save's name or at
// its temporary file's, a save stopped by a signal, and the sweep of what such a save
// left behind.
#include "files/measure_file.h"
#include "files/replace_file.h"

#include "files_test_support.h"
#include "other_user.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace core;
using namespace files;
using namespace testsupport;

namespace fs = std::filesystem;

namespace {

// The temporary files of saves in the folder.
std::vector<std::string> TemporaryFiles(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".tmp") found.push_back(e.path().filename().string());
    return found;
}

bool IsLink(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A process number that no process has any more.
pid_t EndedProcess() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    int status = 0;
    waitpid(pid, &status, 0);
    return pid;
}

TEST(ReplaceFile, OnlyTheUsersOwnLinksAreFollowedInASharedFolder) {
    if (const auto why = OtherUserUnavailable()) GTEST_SKIP() << *why;
    TempDir dir;
    ASSERT_TRUE(ShareFolder(dir.Path()));
    // The user's own files, which another user's links point at.
    const std::string thesis = dir.File("these.txt");
    WriteFile(thesis, "à garder\n");
    const std::string own = dir.File("cible.CSV");
    WriteFile(own, "ancien\r\n");
    ASSERT_TRUE(PlantLinkAsOtherUser(thesis, dir.File("autre.CSV")));
    ASSERT_TRUE(PlantLinkAsOtherUser("these.txt", dir.File("relais")));
    ASSERT_EQ(symlink("relais", dir.File("chaine.CSV").c_str()), 0); // the user's link to theirs
    ASSERT_TRUE(PlantLinkAsOtherUser(dir.File("nouveau.txt"), dir.File("pendant.CSV")));
    ASSERT_EQ(symlink("cible.CSV", dir.File("sien.CSV").c_str()), 0);

    const Series series = MakeSeries({{1, 2, 3}});
    struct Case {
        std::string name;
        bool followed;
    } cases[] = {{"autre.CSV", false}, {"chaine.CSV", false}, {"pendant.CSV", false}, {"sien.CSV", true}};
    for (const Case& c : cases) {
        const std::string name = dir.File(c.name);
        const auto r = SaveFile(name, series, {".CSV", 0});
        if (c.followed) {
            EXPECT_TRUE(r) << c.name << ": " << r.message();
            EXPECT_EQ(ReadFile(own), "1,\"P\",\"A\"\r\n1,2,3\r\n") << c.name;
        } else {
            EXPECT_EQ(ErrorOf(r), FileError::PermissionDenied) << c.name;
            EXPECT_EQ(r.message(), "« " + name + " » est un lien d'un autre utilisateur : rien n'est écrit");
        }
        EXPECT_TRUE(IsLink(name)) << c.name << " is no longer a link";
    }
    EXPECT_EQ(ReadFile(thesis), "à garder\n");
    EXPECT_FALSE(fs::exists(dir.File("nouveau.txt")));
    EXPECT_EQ(TemporaryFiles(dir.Path()), std::vector<std::string>{});
}

TEST(ReplaceFile, NothingPlantedAtTheTemporaryNamesIsWrittenThrough) {
    TempDir dir;
    const std::string target = dir.File("MESURE.CSV");
    WriteFile(target, "ancien\r\n");
    const std::string victim = dir.File("autre.txt");
    WriteFile(victim, "à garder\n");
    // Links at every name the next saves of this process would try: half to an existing
    // file (which a plain create would empty), half to nothing (which it would create).
    std::vector<std::string> planted;
    for (int serial = 0; serial < 1000; ++serial) {
        planted.push_back(
            dir.File(".MESURE.CSV." + std::to_string(getpid()) + "-" + std::to_string(serial) + ".tmp"));
        const std::string to = serial % 2 == 0 ? victim : dir.File("nouveau.txt");
        ASSERT_EQ(symlink(to.c_str(), planted.back().c_str()), 0);
    }
    const int err = ReplaceFileContents(target, "neuf\r\n");
    if (err == 0)
        EXPECT_EQ(ReadFile(target), "neuf\r\n");
    else {
        EXPECT_EQ(err, EEXIST);
        EXPECT_EQ(ReadFile(target), "ancien\r\n");
    }
    EXPECT_EQ(ReadFile(victim), "à garder\n");
    EXPECT_FALSE(fs::exists(dir.File("nouveau.txt")));
    for (const std::string& link : planted)
        ASSERT_TRUE(IsLink(link)) << link;
}

TEST(ReplaceFile, ASaveStoppedByASignalKeepsTheOldFileAndTheNextStartSweepsItsTemporary) {
    // Large enough that the signal comes while the bytes are written.
    const std::string fresh(64 << 20, 'n');
    for (const int signal : {SIGTERM, SIGINT}) {
        TempDir dir;
        const std::string target = dir.File("MESURE.CSV");
        const std::string old = "1,\"P\"\r\n1,2\r\n";
        WriteFile(target, old);
        const pid_t saver = fork();
        if (saver == 0) {
            std::signal(signal, SIG_DFL);
            for (;;)
                (void)ReplaceFileContents(target, fresh);
        }
        ASSERT_GT(saver, 0);
        const bool writing = Eventually([&] { return !TemporaryFiles(dir.Path()).empty(); }, 10, 0.0005);
        kill(saver, signal);
        const auto status = WaitForChild(saver, 10);
        ASSERT_TRUE(writing) << "no save began";
        ASSERT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == signal) << signal;

        const std::string kept = ReadFile(target);
        EXPECT_TRUE(kept == old || kept == fresh)
            << "signal " << signal << ": a file of " << kept.size() << " bytes";
        ASSERT_EQ(TemporaryFiles(dir.Path()).size(), 1u) << "signal " << signal << " came between two saves";
        RemoveTemporaryFilesAtStartUp(dir.Path() + "/");
        EXPECT_EQ(TemporaryFiles(dir.Path()), std::vector<std::string>{}) << signal;
        EXPECT_EQ(ReadFile(target).size(), kept.size());
    }
}

TEST(ReplaceFile, WhichTemporaryFilesTheStartAndASaveSweep) {
    TempDir dir;
    const auto name = [](pid_t pid, int serial) {
        return ".MESURE.CSV." + std::to_string(pid) + "-" + std::to_string(serial) + ".tmp";
    };
    struct Case {
        std::string file;
        bool atStart, atSave; // removed by the start's sweep, by a save's
    } cases[] = {
        {name(EndedProcess(), 0), true, true},   // a save stopped a moment ago
        {name(getpid(), 3), true, false},        // an earlier process of this number
        {name(getppid(), 1), false, false},      // a live process's save, perhaps under way
        {".MESURE.CSV.12x-1.tmp", false, false}, // not one of ours
        {".cache.tmp", false, false},
    };
    for (const bool atStart : {true, false}) {
        for (const Case& c : cases)
            WriteFile(dir.File(c.file), "x");
        const std::string link = dir.File(name(EndedProcess(), 2));
        ASSERT_EQ(symlink("ailleurs", link.c_str()), 0);
        if (atStart)
            RemoveTemporaryFilesAtStartUp(dir.Path());
        else
            RemoveStaleTemporaryFiles(dir.Path(), StaleTemporaryFileSeconds);
        for (const Case& c : cases)
            EXPECT_EQ(fs::exists(dir.File(c.file)), !(atStart ? c.atStart : c.atSave))
                << c.file << (atStart ? " at start" : " at a save");
        EXPECT_TRUE(IsLink(link)) << "a link was swept";
        for (const auto& e : fs::directory_iterator(dir.Path()))
            fs::remove(e.path());
    }
}

} // namespace
