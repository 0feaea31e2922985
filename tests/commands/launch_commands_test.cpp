// The commands that run other programs, with small programs of the test's own in a
// temporary directory and on a temporary PATH: the bibliography program with its
// document, a script run by /bin/sh under its own name, programs that cannot be found
// or started, the shell in the terminal or in a terminal window, the swap message, and
// the external measurement whose data file is offered for loading.

#include "commands/command_support.h"
#include "commands/launch_commands.h"
#include "core/memory_budget.h"
#include "core/settings.h"
#include "graph/graph_state.h"
#include "graph/graph_window.h"
#include "graph/program_watch.h"
#include "platform/launch.h"
#include "platform/platform_state.h"
#include "toolkit/testing.h"

#include "commands/command_state.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using namespace core;
using namespace platform;
using namespace toolkit;
using namespace graph;
using namespace commands;

namespace fs = std::filesystem;

namespace {

using testsupport::CaptureStdout;
using testsupport::ReadFile;
using testsupport::ScopedEnv;

void Program(const fs::path& path, const std::string& text, bool executable = true) {
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

// Notes its name and arguments, one a line, in <its name>.args of the current directory.
constexpr const char* Recorder = "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$(basename \"$0\").args\"\n";

class LaunchCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UseHeadlessBackend();
        ResetSettings();
        SetMemoryBudget(64u << 20);
        Graph().NewGraphWindow = nullptr;
        Platform().Launch.SwapMessage = SwapMessageInitial;
        Platform().Launch.EnvironmentTable.reset();
        SetCommandObserver([this](const CommandNote& n) {
            if (n.Kind == CommandNoteKind::Message) messages.push_back(n.Text);
        });
        scratch.emplace("ondv-lance");
        dir = scratch->Path();
        fs::create_directory(dir / "bin");
        start = fs::current_path();
        fs::current_path(dir);
        path.emplace("PATH", (dir / "bin").string() + ":/usr/bin:/bin");
        // No desktop unless a test says so: programs take the screen over.
        display.emplace("DISPLAY", "");
        wayland.emplace("WAYLAND_DISPLAY", "");
        savedProbe = Commands().TerminalProbe;
    }
    void TearDown() override {
        Commands().TerminalProbe = savedProbe;
        SetCommandObserver(nullptr);
        UseHeadlessBackend();
        path.reset();
        display.reset();
        wayland.reset();
        fs::current_path(start);
        scratch.reset();
        Platform().Launch.SwapMessage = SwapMessageInitial;
        ResetSettings();
    }

    std::optional<testsupport::ScratchDir> scratch; // kept, and named, when the test fails
    fs::path dir, start;
    std::optional<ScopedEnv> path, display, wayland;
    std::function<bool()> savedProbe;
    std::vector<std::string> messages;
};

TEST_F(LaunchCommandsTest, BibliographyRunsTheProgramWithItsDocumentOrAScriptAlone) {
    Program(dir / "bin" / "lecteur", Recorder);
    Program(dir / "biblio.bat", Recorder, false); // readable only: the shell reads it
    Program(dir / "Biblio.Sh", Recorder, false);
    // A program of the current folder named like the one on PATH is never the one run.
    Program(dir / "lecteur", Recorder);
    struct Case {
        const char* program;
        const char* argsFile;
        std::string args; // $0 then the arguments
    } cases[] = {
        {"lecteur", "lecteur.args", (dir / "bin" / "lecteur").string() + "\nlivre.txt\n"},
        {"./biblio.bat", "biblio.bat.args", "./biblio.bat\n"},
        {"./Biblio.Sh", "Biblio.Sh.args", "./Biblio.Sh\n"},
    };
    for (const auto& c : cases) {
        Settings.BiblioProgram = c.program;
        Settings.BiblioDocument = "livre.txt";
        BibliographyCommand();
        EXPECT_EQ(ReadFile(c.argsFile), c.args) << c.program;
        EXPECT_EQ(Settings.BiblioProgram.str(), c.program) << "kept as written";
    }
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(LaunchCommandsTest, AProgramThatCannotBeFoundOrStartedIsNamed) {
    Program(dir / "bin" / "casse", "\x7f"
                                   "ELF pas un programme\n"); // executable, but no format
    Program(dir / "bin" / "interdit", Recorder, false);       // not executable
    fs::create_directory(dir / "bin" / "dossier");
    Program(dir / "present", Recorder); // in the current folder only
    struct Case {
        const char* program;
        const char* message;
    } cases[] = {
        {"absent", "programme introuvable : absent"},
        {"present", "programme introuvable : present"},
        {"interdit", "« interdit » n'est pas exécutable (droits)"},
        {"dossier", "« dossier » est un dossier"},
        {"./bin", "« ./bin » est un dossier"},
        {"casse", "lancement impossible : casse"},
    };
    for (const auto& c : cases) {
        messages.clear();
        Settings.BiblioProgram = c.program;
        BibliographyCommand();
        ASSERT_EQ(messages.size(), 1u) << c.program;
        EXPECT_EQ(messages[0], c.message);
    }
}

TEST_F(LaunchCommandsTest, TheShellRunsInTheTerminalOrInATerminalWindow) {
    Program(dir / "coquille", Recorder);
    ScopedEnv shell("SHELL", (dir / "coquille").string());
    Settings.BiblioProgram = "true";

    // A launch before the first shell asks to come back to "the program"...
    EXPECT_EQ(CaptureStdout(BibliographyCommand), SwapMessageInitial);
    Commands().TerminalProbe = [] { return true; };
    const std::string shown = CaptureStdout(DosShellCommand);
    EXPECT_EQ(ReadFile("coquille.args"), (dir / "coquille").string() + "\n");
    // ...the shell and every later launch to Ondivar.
    EXPECT_EQ(shown, SwapMessageShell);
    EXPECT_EQ(CaptureStdout(BibliographyCommand), SwapMessageShell);

    // Without a terminal: a terminal window found along PATH, never in the current
    // directory.
    Commands().TerminalProbe = [] { return false; };
    Program(dir / "x-terminal-emulator", Recorder);
    DosShellCommand();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("pas de terminal"), std::string::npos) << messages[0];
    EXPECT_FALSE(fs::exists("x-terminal-emulator.args"));

    messages.clear();
    Program(dir / "bin" / "x-terminal-emulator", Recorder);
    DosShellCommand();
    EXPECT_EQ(ReadFile("x-terminal-emulator.args"),
              (dir / "bin" / "x-terminal-emulator").string() + "\n-e\n" + (dir / "coquille").string() + "\n");
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// Writes a two-point CSV file to the name after "-o".
constexpr const char* Measurer = "#!/bin/sh\n"
                                 "while [ \"$1\" != -o ]; do shift; done\n"
                                 "printf '2,\"U\"\\r\\n1,5\\r\\n2,6\\r\\n' > \"$2\"\n";

TEST_F(LaunchCommandsTest, ExternalMeasureOffersTheDataFileTheProgramWrote) {
    Program(dir / "mesureur", Measurer);
    Program(dir / "muet", "#!/bin/sh\nexit 0\n");
    Settings.DataFileExtension = ".CSV";
    struct Case {
        const char* what;
        const char* program;
        std::vector<const char*> answer; // queued for the question "charger le fichier ... ?"
        bool loaded;
        bool asked;
    } cases[] = {
        {"written, yes", "./mesureur", {"enter"}, true, true},
        {"written, no", "./mesureur", {"tab", "enter"}, false, true}, // "~N~on"
        {"not written", "./muet", {"enter"}, false, false},
    };
    for (const auto& c : cases) {
        Settings.ExternalProgramPath = c.program;
        Settings.ExternalCommandLine = "5 -o sortie.csv";
        // A file of that name already there and left alone by the program is not offered.
        Program(dir / "sortie.csv", "1,\"U\"\r\n3,4\r\n", false);
        Graph().NewGraphWindow = nullptr;
        for (const char* key : c.answer)
            PushKeyName(key);
        ExternalMeasureCommand();
        EXPECT_EQ(PendingInput() == 0, c.asked) << c.what;
        if (c.loaded) {
            ASSERT_NE(Graph().NewGraphWindow, nullptr) << c.what;
            ASSERT_EQ(Graph().NewGraphWindow->Count(), 2u);
            EXPECT_EQ(Graph().NewGraphWindow->Data.P(2).Value(), 6.0L);
            EXPECT_EQ(Graph().NewGraphWindow->MainName.str(), "U");
            Graph().NewGraphWindow->Close();
        } else {
            EXPECT_EQ(Graph().NewGraphWindow, nullptr) << c.what;
        }
        RunEventsUntilIdle();
        EXPECT_TRUE(messages.empty()) << c.what << ": " << messages.front();
    }
}

TEST_F(LaunchCommandsTest, WithADesktopProgramsRunBesideAndTheirFileIsOfferedWhenTheyEnd) {
    display.emplace("DISPLAY", ":42");
    Program(dir / "mesureur", std::string(Measurer) + "sleep 0.2\n");
    Settings.DataFileExtension = ".CSV";
    Settings.ExternalProgramPath = "./mesureur";
    Settings.ExternalCommandLine = "-o \"ma sortie.csv\"";
    Graph().NewGraphWindow = nullptr;
    const std::string output = CaptureStdout(ExternalMeasureCommand);
    // Back at once, the screen kept: no hand-over message, nothing loaded yet.
    EXPECT_EQ(output, "");
    EXPECT_EQ(WatchedProgramCount(), 1u);
    EXPECT_EQ(Graph().NewGraphWindow, nullptr);
    PushKeyName("enter"); // "charger le fichier ma sortie.csv ?"
    testsupport::Eventually(
        [] {
            PollWatchedPrograms();
            return WatchedProgramCount() == 0;
        },
        5.0, 0.025);
    ASSERT_NE(Graph().NewGraphWindow, nullptr) << "the file written by the program is offered once it ended";
    EXPECT_EQ(Graph().NewGraphWindow->Count(), 2u);
    Graph().NewGraphWindow->Close();
    RunEventsUntilIdle();

    // The bibliography's viewer too; one that cannot start is told at once.
    Program(dir / "bin" / "lecteur", Recorder);
    Settings.BiblioProgram = "lecteur";
    Settings.BiblioDocument = "'Mes documents/biblio.txt'";
    BibliographyCommand();
    testsupport::Eventually(
        [] {
            PollWatchedPrograms();
            return WatchedProgramCount() == 0;
        },
        5.0, 0.025);
    EXPECT_EQ(ReadFile("lecteur.args"), (dir / "bin" / "lecteur").string() + "\nMes documents/biblio.txt\n");
    EXPECT_TRUE(messages.empty()) << messages.front();
    Settings.BiblioProgram = "absent";
    BibliographyCommand();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "programme introuvable : absent");
    EXPECT_EQ(WatchedProgramCount(), 0u);
}

TEST_F(LaunchCommandsTest, ExternalMeasureWithoutAProgramRunsNoShell) {
    Program(dir / "coquille", Recorder);
    ScopedEnv shell("SHELL", (dir / "coquille").string());
    struct Case {
        const char* program;
        const char* message;
    } cases[] = {{"", "aucun programme externe"}, {"absent", "programme introuvable : absent"}};
    for (const auto& c : cases) {
        messages.clear();
        Settings.ExternalProgramPath = c.program;
        ExternalMeasureCommand();
        ASSERT_EQ(messages.size(), 1u) << c.program;
        EXPECT_NE(messages[0].find(c.message), std::string::npos) << messages[0];
    }
    EXPECT_FALSE(fs::exists("coquille.args"));
}

TEST(DataFileWords, TakesTheWordsEndingInTheExtensionWhateverTheCase) {
    EXPECT_EQ(DataFileWords("  -n 5 mesure.dif\tAUTRE.DIF x.difx .DIF mesure.dif", ".DIF"),
              (std::vector<std::string>{"mesure.dif", "AUTRE.DIF"}));
    EXPECT_TRUE(DataFileWords("mesure.dif", "").empty());
}

} // namespace
