// How the program starts where a class meets it: without a display, and twice in one
// working folder.

#include "e2e_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace e2e {
namespace {

TEST(ClassroomStart, WithoutADisplayTheProgramSaysWhatToDoInFrench) {
    Workspace ws;
    Options options;
    options.Environment = {"ONDIVAR_BACKEND=", "DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="};
    const Outcome outcome = RunProgram(ws, {"key alt+f", "key q"}, options);
    EXPECT_EQ(outcome.ExitCode, 4);
    EXPECT_EQ(outcome.Err, "Ondivar a besoin d'un écran graphique : aucun affichage (variable DISPLAY ou "
                           "WAYLAND_DISPLAY vide). Lancez-le depuis le bureau, ou ONDIVAR_BACKEND=headless "
                           "pour un script.\n");
    EXPECT_EQ(outcome.Out, "");
}

TEST(ClassroomStart, ASecondProgramInTheSameFolderIsToldAndGoesOn) {
    auto bench = Bench::Scripted("entrée 0 constante 100\n");
    ASSERT_TRUE(bench);
    Workspace first, second;
    ProgramRun running(first, {"wait 20", "key alt+f", "key q"});
    ASSERT_TRUE(running.Started());
    // The first program holds the folder once its lock file names it.
    ASSERT_TRUE(testsupport::Eventually([&] {
        const auto lock = first.Read(".ondivar-verrou");
        return lock && !lock->empty();
    }));
    const std::string holder = *first.Read(".ondivar-verrou");

    Options there;
    there.Directory = first.Path();
    Script script{"wait 1", "capture deja.png", "key Enter"};
    script += Alive("vivant.png");
    const Outcome outcome = RunProgram(second, script, there);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    const std::string text = "Ondivar est déjà ouvert dans ce dossier (processus " +
                             holder.substr(0, holder.find('\n')) + ") : réglages et fichier-mémo partagés.";
    EXPECT_NE(outcome.Err.find(text), std::string::npos) << outcome.Err;
    // It ran in the first one's folder: its captures are there.
    const auto shown = ReadPng(first.File("deja.png"));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(ShowsText(*shown, "Ondivar est déjà ouvert dans ce dossier"));
    EXPECT_TRUE(AnsweredAfterwards(first));
    running.Wait(0);
}

TEST(ClassroomStart, TheLockOfAProgramThatDiedIsNoReasonToWarn) {
    auto bench = Bench::Scripted("entrée 0 constante 100\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    // What a killed program leaves: its number in the file, and no lock held.
    ws.Write(".ondivar-verrou", "999999\n");
    Script script{"wait 1", "capture seul.png"};
    script += {"key alt+f", "key q"};
    const Outcome outcome = RunProgram(ws, script);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    EXPECT_EQ(outcome.Err.find("déjà ouvert"), std::string::npos) << outcome.Err;
    const auto shown = ReadPng(ws.File("seul.png"));
    ASSERT_TRUE(shown);
    EXPECT_FALSE(ShowsText(*shown, "Ondivar est déjà ouvert dans ce dossier"));
}

} // namespace
} // namespace e2e
