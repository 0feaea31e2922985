// The memo file on its own: the French reasons of its failures, a file the user may
// not write, and a FIFO without a reader, which must not hang the acquisition.

#include "acquisition/memo_file.h"

#include "core/real.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace core;
using namespace acquisition;

namespace {

// Root passes every permission check; a root test gives those powers up, so that the
// file's mode counts as it does for a user.
bool DropFilePermissionOverrides() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        data[cap / 32].effective &= ~(1u << (cap % 32));
    return ::syscall(SYS_capset, &header, data) == 0;
}

TEST(MemoErrorReason, FrenchReasonsOfTheUsualFailures) {
    struct Case {
        int error;
        const char* reason;
    } cases[] = {
        {ENOSPC, "disque plein"},
        {EDQUOT, "disque plein"},
        {EACCES, "permission refusée"},
        {EPERM, "permission refusée"},
        {EROFS, "disque protégé en écriture"},
        {EISDIR, "c'est un répertoire"},
        {ENOENT, "répertoire introuvable"},
        {EIO, "erreur d'entrée-sortie"},
        {ENOTSUP, "erreur système n° 95"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MemoErrorReason(c.error), c.reason) << "errno " << c.error;
}

TEST(MemoFile, AFileThatMayNotBeWrittenIsRefusedWithItsReasonAndLeftAsItWas) {
    const testsupport::ScratchDir scratch("ondv-memo");
    ASSERT_TRUE(scratch.Ok());
    const std::string directory = scratch.Path().string();
    const std::string path = directory + "/MEMO.CSV";
    {
        std::ofstream out(path);
        out << "kept\r\n";
    }
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        if (::geteuid() == 0 && !DropFilePermissionOverrides()) ::_exit(2);
        if (::chdir(directory.c_str()) != 0) ::_exit(3);
        MemoFile memo;
        const bool created = memo.Create();
        const std::string report = (created ? "created" : memo.Failure().value_or("no reason")) +
                                   (MemoFileTest(memo) ? "+written" : "");
        const ssize_t written = ::write(fds[1], report.data(), report.size());
        ::_exit(written == static_cast<ssize_t>(report.size()) ? 0 : 4);
    }
    ::close(fds[1]);
    std::string report;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    EXPECT_EQ(report, "MEMO.CSV : permission refusée");

    EXPECT_EQ(testsupport::ReadFile(path), "kept\r\n");
}

TEST(MemoFile, AFifoWithoutReaderIsRefusedAtOnce) {
    const testsupport::ScratchDir scratch("ondv-memo");
    ASSERT_TRUE(scratch.Ok());
    const std::string directory = scratch.Path().string();
    const std::string path = directory + "/MEMO.CSV";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    MemoFile memo;
    EXPECT_FALSE(memo.Create(path));
    ASSERT_TRUE(memo.Failure().has_value());
    EXPECT_EQ(*memo.Failure(), path + " : fichier spécial sans lecteur");
    EXPECT_FALSE(memo.WriteLine("x\r\n")) << "nothing is written after a failure";
    EXPECT_FALSE(MemoFileTest(memo));
}

TEST(MemoFile, CreateEmptiesAnOlderFileAndEachLineIsInTheFileAtOnce) {
    const testsupport::ScratchDir scratch("ondv-memo");
    ASSERT_TRUE(scratch.Ok());
    const std::string directory = scratch.Path().string();
    const std::string path = directory + "/MEMO.CSV";
    {
        std::ofstream out(path);
        out << "an older memo\r\n";
    }
    MemoFile memo;
    ASSERT_TRUE(memo.Create(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    ASSERT_TRUE(memo.WriteLine("line one\r\n"));
    EXPECT_TRUE(MemoFileTest(memo));
    EXPECT_EQ(std::filesystem::file_size(path), 10u) << "written before the file is closed";
    memo.Close();
    EXPECT_FALSE(memo.Failure().has_value());
}

TEST(MemoFile, ALineCutShortByAFailureLeavesNoPartOfItInTheFile) {
    const testsupport::ScratchDir scratch("ondv-memo");
    ASSERT_TRUE(scratch.Ok());
    const std::string directory = scratch.Path().string();
    const std::string path = directory + "/MEMO.CSV";
    const std::string line = MemoLine(0.5, 2.25, -1.0L);
    ASSERT_EQ(line.size(), 49u);

    // A file size limit halfway through the second line: the system takes part of that
    // line, then refuses the rest.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{70, 70};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
        MemoFile memo;
        if (!memo.Create(path)) ::_exit(3);
        if (!memo.WriteLine(line)) ::_exit(4);
        if (memo.WriteLine(line)) ::_exit(5);
        ::_exit(memo.Failure() == path + " : fichier trop grand" ? 0 : 6);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "child status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(testsupport::ReadFile(path), line) << "the file ends on the last whole line";
}

TEST(MemoLine, FifteenCharactersWithFiveDecimalsPerNumber) {
    EXPECT_EQ(MemoLine(0.5, 2.25, -1.0L), "        0.50000,        2.25000,       -1.00000\r\n");
    EXPECT_EQ(MemoLine(0.5, 2.25, std::nullopt), "        0.50000,        2.25000\r\n");
    EXPECT_EQ(MemoLine(1234.567891L, -0.000004L, std::nullopt), "     1234.56789,       -0.00000\r\n");
    // A number wider than its field takes the room it needs.
    EXPECT_EQ(MemoLine(123456789012.5L, 0, std::nullopt), "123456789012.50000,        0.00000\r\n");
}

// The memo rounds what the window holds half away from zero, on the decimal the value
// was typed or computed as, like the saved files, the table and the listing: an
// average of 64 readings, or a calibration result whose binary image lies just below
// the half, gives the same digits in the memo as in the saved file.
TEST(MemoLine, RoundsTheStoredValueAsTheOtherWritersDo) {
    struct Case {
        long double value;
        const char* field;
    } cases[] = {
        {0.015625L, "        0.01563"}, // 1/64: an exact half
        {-0.015625L, "       -0.01563"},
        {1000.015625L, "     1000.01563"},            // the mean of 64 integer readings
        {Real(0.000025L).Value(), "        0.00003"}, // held a little below the half
        {Real(1.7e38L).Value(), "170000000000000000000000000000000000000.00000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MemoLine(c.value, 0, std::nullopt), std::string(c.field) + ",        0.00000\r\n")
            << c.field;
}

TEST(MemoFileCreate, ADeviceThatRefusesWritesIsRefusedAtCreation) {
    MemoFile memo;
    EXPECT_FALSE(memo.Create("/dev/full"));
    ASSERT_TRUE(memo.Failure());
    EXPECT_EQ(*memo.Failure(), "/dev/full : disque plein");
    MemoFile sink;
    EXPECT_TRUE(sink.Create("/dev/null")) << "a device that takes writes is kept";
    EXPECT_TRUE(sink.WriteLine("x\r\n"));
}

} // namespace
