// A class's shared folder, where other users write too: a link planted at the name the
// user saves under, and the temporary files that saves stopped by a signal left there.
#include "e2e_support.h"

#include "other_user.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace e2e {
namespace {

// The link at mesure.CSV leads to the user's own these.txt, so a save that followed it would
// destroy that file with the user's own rights. The test wants the refusal on the screen, the
// target unchanged and the link still in place.
TEST(SharedFolder, AnotherUsersLinkAtTheSavedNameIsRefusedAndTold) {
    if (const auto why = testsupport::OtherUserUnavailable()) GTEST_SKIP() << *why;
    auto bench = Bench::Scripted("entrée 0 constante 1\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    // The folder has to be shared before the link is planted, since the other user must be able to
    // create a name in it.
    ASSERT_TRUE(testsupport::ShareFolder(ws.Path()));
    ws.Write("ONDV.CFG", "FORMATFICHIER=.CSV\n");
    ws.Write("bon.CSV", "2,\"P\"\n1.000,10.000\n2.000,20.000\n");
    ws.Write("these.txt", "à garder\n"); // the user's own file
    ASSERT_TRUE(testsupport::PlantLinkAsOtherUser(ws.File("these.txt"), ws.File("mesure.CSV")));

    Script script = Load("bon.CSV");
    script += SaveAs("mesure");
    script += {"key Enter"}; // "remplacer ?": yes
    script += {"capture message.png", "key Enter"};
    script += Alive("vivant.png");
    const Outcome outcome = RunProgram(ws, script);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    const auto message = ReadPng(ws.File("message.png"));
    ASSERT_TRUE(message);
    EXPECT_TRUE(ShowsText(*message, "« mesure.CSV » est un lien d'un autre utilisateur"));
    EXPECT_TRUE(ShowsText(*message, "rien n'est écrit"));
    EXPECT_EQ(ws.Read("these.txt").value_or(""), "à garder\n");
    // lstat describes the link itself, where stat would follow it to these.txt. A save that
    // renamed its new file over the name would leave a regular file here and fail.
    struct stat st {};
    EXPECT_TRUE(lstat(ws.File("mesure.CSV").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    EXPECT_TRUE(AnsweredAfterwards(ws));
    if (HasFailure()) ws.Keep();
}

// Here the refusal comes up as a run starts, and the run must still measure its points and leave a
// window that can be saved.
TEST(SharedFolder, AnotherUsersLinkAtTheMemoIsRefusedAndTheRunGoesOn) {
    if (const auto why = testsupport::OtherUserUnavailable()) GTEST_SKIP() << *why;
    auto bench = Bench::Scripted("entrée 0 constante 1234\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    ASSERT_TRUE(testsupport::ShareFolder(ws.Path()));
    // With 2 s between two points, the capture at 1 s falls while the run is still going, and the
    // 4 s after it let the second point arrive.
    ws.Write("ONDV.CFG", "INTERVALLE=2\nNOMBREPOINTS=2\nMEMO=oui\nFORMATFICHIER=.CSV\n");
    ws.Write("these.txt", "à garder\n"); // the user's own file
    ASSERT_TRUE(testsupport::PlantLinkAsOtherUser(ws.File("these.txt"), ws.File("MEMO.CSV")));
    Script script = Menu('m', 'a');
    // No key is sent to answer the message, since a waiting key would end the acquisition.
    script += {"wait 1", "capture debut.png", "wait 4"};
    script += SaveAs("gardees");
    const Outcome outcome = RunProgram(ws, script);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    const auto start = ReadPng(ws.File("debut.png"));
    ASSERT_TRUE(start);
    EXPECT_TRUE(ShowsText(*start, "est un lien d'un autre utilisateur"));
    EXPECT_EQ(ws.Read("these.txt").value_or(""), "à garder\n");
    const auto saved = ws.Read("gardees.CSV");
    ASSERT_TRUE(saved) << "the window was not saved";
    EXPECT_EQ(ReadRows(*saved, ',').size(), 2u) << "every point measured without the memo";
    if (HasFailure()) ws.Keep();
}

// The temporary files carry the number of the process that wrote them. One gets the number of a
// process that has ended, the other that of a live one, and only the first may go.
TEST(SharedFolder, TheStartSweepsTheTemporaryFilesOfEndedSavesOnly) {
    auto bench = Bench::Scripted("entrée 0 constante 1\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    const pid_t ended = fork();
    // _exit leaves at once, without running the exit handlers or flushing the output buffers that
    // the child copied from the test process.
    if (ended == 0) _exit(0);
    int status = 0;
    // Until it is waited for, an ended child keeps its entry in the process table, and its number
    // would still seem in use.
    waitpid(ended, &status, 0);
    // Left a moment ago by a save killed before its rename, and by one under way.
    const std::string stopped = ".mesure.CSV." + std::to_string(ended) + "-0.tmp";
    // The test's own process lives through the whole run, so its number stands for a save still
    // under way.
    const std::string running = ".autre.CSV." + std::to_string(getpid()) + "-0.tmp";
    ws.Write(stopped, "1,\"P\"\n");
    ws.Write(running, "1,\"P\"\n");
    ws.Write("mesure.CSV", "1,\"P\"\n1.000,1.000\n");
    // The script gives no command that saves or loads, so the removal has to come from the start
    // itself.
    const Outcome outcome = RunProgram(ws, Alive("vivant.png"));
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    EXPECT_FALSE(ws.Exists(stopped)) << "the stopped save's temporary file is still there";
    EXPECT_TRUE(ws.Exists(running)) << "a live process's temporary file was removed";
    // The finished file shares its name with the stopped temporary one and must come through the
    // sweep unchanged.
    EXPECT_EQ(ws.Read("mesure.CSV").value_or(""), "1,\"P\"\n1.000,1.000\n");
    EXPECT_TRUE(AnsweredAfterwards(ws));
    if (HasFailure()) ws.Keep();
}

} // namespace
} // namespace e2e
