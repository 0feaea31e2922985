// "~T~ableur": the work file for each format, the argument passed unchanged, a script
// run by /bin/sh under its own name, a program that is not found (and another one
// named in the dialog), a work file that cannot be written, and a real hand-off to
// LibreOffice converting the work file in headless mode.

#include "graph_test_support.h"
#include "test_support.h"

#include "files/measure_file.h"
#include "graph/program_watch.h"
#include "graph/spreadsheet.h"
#include "platform/launch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

using namespace core;
using namespace files;
using namespace platform;
using namespace toolkit;
using namespace graph;

namespace fs = std::filesystem;

namespace {

using testsupport::ReadFile;
using testsupport::ScopedEnv;

void WriteProgram(const fs::path& path, const std::string& text, bool executable = true) {
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

// A program that notes its arguments, one a line, and copies the work files it sees.
constexpr const char* RecorderScript = "#!/bin/sh\n"
                                       "printf '%s\\n' \"$0\" \"$@\" > args.txt\n"
                                       "mkdir -p seen && cp TRAVAIL.* seen/ 2>/dev/null\n"
                                       "exit 3\n";

class SpreadsheetTest : public GraphWindowTest {
  protected:
    void SetUp() override {
        GraphWindowTest::SetUp();
        scratch.emplace("ondv-tableur");
        dir = scratch->Path();
        start = fs::current_path();
        fs::current_path(dir);
        fs::create_directory(dir / "vide");
        // The system's directories only, so that the test's own programs are found by path.
        path.emplace("PATH", (dir / "vide").string() + ":/usr/local/bin:/usr/bin:/bin");
        // No desktop: the spreadsheet takes the screen over, as in text mode.
        display.emplace("DISPLAY", "");
        wayland.emplace("WAYLAND_DISPLAY", "");
        SetLaunchHooks([this] { hooks += "<"; }, [this] { hooks += ">"; });
    }
    void TearDown() override {
        SetLaunchHooks({}, {});
        path.reset();
        display.reset();
        wayland.reset();
        fs::current_path(start);
        scratch.reset();
        GraphWindowTest::TearDown();
    }

    GraphWindow* Sample() {
        GraphWindow* w = Make({{0.5, -2.25, 7}, {1.5, 1234.125, 8}, {2.5, 3, 9}}, 3);
        w->MainName = "U";
        w->AuxName = "I";
        w->FileName = "avant.DIF";
        return w;
    }

    std::optional<testsupport::ScratchDir> scratch; // kept, and named, when the test fails
    fs::path dir, start;
    std::optional<ScopedEnv> path, display, wayland;
    std::string hooks;
};

TEST_F(SpreadsheetTest, WritesTheWorkFileOfTheCurrentFormatAndGivesItToTheSpreadsheet) {
    WriteProgram(dir / "tableur", RecorderScript);
    Settings.SpreadsheetPath = (dir / "tableur").string();
    // The default argument names the DIF work file: whatever the format, the
    // spreadsheet is given the file just written.
    Settings.SpreadsheetArgument = "TRAVAIL.DIF -x";
    for (const char* extension : {".DIF", ".DIV", ".CSV", ".WOR", ".RRR"}) {
        Settings.DataFileExtension = extension;
        GraphWindow* w = Sample();
        hooks.clear();
        fs::remove_all(dir / "seen");
        SpreadsheetHandOff(*w);
        const std::string work = std::string("TRAVAIL") + extension;
        EXPECT_EQ(w->FileName.str(), work) << extension;
        // The program saw the complete work file while it ran, inside the hand-over.
        EXPECT_EQ(ReadFile(dir / "seen" / work), MeasureFileText(w->Data, {extension})) << extension;
        EXPECT_EQ(ReadFile(dir / "args.txt"), Settings.SpreadsheetPath.str() + "\n" + work + "\n-x\n")
            << extension;
        EXPECT_EQ(hooks, "<>") << extension;
        // The child's exit status is no failure.
        EXPECT_TRUE(messages.empty()) << extension << ": " << (messages.empty() ? "" : messages[0].text);
        w->Close();
    }
}

TEST(SpreadsheetWords, OnlyATravailWorkFileBecomesTheFileJustWritten) {
    const struct {
        const char* argument;
        const char* expected;
    } cases[] = {
        {"TRAVAIL.DIF", "TRAVAIL.CSV"},
        {"  --calc  travail.wor -x", "  --calc  TRAVAIL.CSV -x"},
        {"mesures.dif", "mesures.dif"},
        {"TRAVAIL.DIFF TRAVAIL TRAVAIL.TXT", "TRAVAIL.DIFF TRAVAIL TRAVAIL.TXT"},
        {"dossier/TRAVAIL.DIF", "dossier/TRAVAIL.DIF"},
        {"--calc \"travail.dif\" 'TRAVAIL.WOR'", "--calc \"TRAVAIL.CSV\" 'TRAVAIL.CSV'"},
        {"\"TRAVAIL.DIF' \"mes TRAVAIL.DIF\"", "\"TRAVAIL.DIF' \"mes TRAVAIL.DIF\""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpreadsheetWords(c.argument, "TRAVAIL.CSV"), c.expected) << c.argument;
}

TEST_F(SpreadsheetTest, AScriptInAnyCaseRunsThroughTheShellUnderItsOwnNameWithoutArgument) {
    for (const char* name : {"lance.bat", "Lance.Sh"}) {
        // Readable only: /bin/sh runs it, so it needs no execute permission. A program of
        // the current folder is named "./name": a bare name comes from PATH only.
        WriteProgram(dir / name, "echo \"$0|$#|$*\" > args.txt\n", false);
        Settings.SpreadsheetPath = std::string("./") + name;
        Settings.SpreadsheetArgument = "TRAVAIL.DIF";
        GraphWindow* w = Sample();
        SpreadsheetHandOff(*w);
        EXPECT_EQ(ReadFile(dir / "args.txt"), std::string("./") + name + "|0|\n") << name;
        EXPECT_EQ(Settings.SpreadsheetPath.str(), std::string("./") + name) << "the setting keeps its case";
        EXPECT_TRUE(messages.empty()) << name;
        w->Close();
    }
}

TEST_F(SpreadsheetTest, WithADesktopTheSpreadsheetOpensBesideAndAnEarlyFailureIsTold) {
    display.emplace("DISPLAY", ":42");
    const auto waitForEnd = [] {
        testsupport::Eventually(
            [] {
                PollWatchedPrograms();
                return WatchedProgramCount() == 0;
            },
            5.0, 0.025);
    };
    const struct {
        const char* script;
        const char* message; // after the program's name
    } cases[] = {
        {"#!/bin/sh\nprintf '%s\\n' \"$@\" > args.txt\nsleep 0.2\nexit 3\n",
         " » s'est arrêté aussitôt avec une erreur (code 3)"},
        {"#!/bin/sh\nprintf '%s\\n' \"$@\" > args.txt\nsleep 0.2\n", nullptr},
    };
    for (const auto& c : cases) {
        WriteProgram(dir / "tableur", c.script);
        Settings.SpreadsheetPath = (dir / "tableur").string();
        Settings.SpreadsheetArgument = "TRAVAIL.DIF";
        Settings.DataFileExtension = ".CSV";
        messages.clear();
        hooks.clear();
        fs::remove(dir / "args.txt");
        GraphWindow* w = Sample();
        SpreadsheetHandOff(*w);
        // It runs beside: the screen is not handed over and the call came back at once.
        EXPECT_EQ(hooks, "");
        EXPECT_EQ(WatchedProgramCount(), 1u);
        EXPECT_TRUE(messages.empty());
        waitForEnd();
        EXPECT_EQ(WatchedProgramCount(), 0u);
        EXPECT_EQ(ReadFile(dir / "args.txt"), "TRAVAIL.CSV\n");
        if (c.message) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, "« " + Settings.SpreadsheetPath.str() + c.message);
        } else {
            EXPECT_TRUE(messages.empty()) << messages[0].text;
        }
        w->Close();
    }
}

TEST_F(SpreadsheetTest, AMissingProgramIsReportedAndAnotherOneCanBeNamed) {
    WriteProgram(dir / "autre", RecorderScript);
    GraphWindow* w = Sample();
    Settings.SpreadsheetPath = "introuvable";
    Settings.SpreadsheetArgument = "TRAVAIL.DIF";
    // The dialog: program field (focused), then the argument field.
    PushKeyName("end");
    for (int i = 0; i < 20; ++i)
        PushKeyName("backspace");
    PushText((dir / "autre").string());
    PushKeyName("tab");
    PushKeyName("end");
    PushText(" -y");
    PushKeyName("enter");
    SpreadsheetHandOff(*w);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "programme introuvable : introuvable");
    EXPECT_EQ(Settings.SpreadsheetPath.str(), (dir / "autre").string());
    EXPECT_EQ(Settings.SpreadsheetArgument.str(), "TRAVAIL.DIF -y");
    EXPECT_EQ(ReadFile(dir / "args.txt"), (dir / "autre").string() + "\nTRAVAIL.DIF\n-y\n");
    EXPECT_EQ(hooks, "<>") << "only the launch that ran hands the screen over";

    // Esc in the dialog gives up, the settings as they were.
    messages.clear();
    hooks.clear();
    Settings.SpreadsheetPath = "introuvable";
    PushKeyName("esc");
    SpreadsheetHandOff(*w);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(Settings.SpreadsheetPath.str(), "introuvable");
    EXPECT_EQ(hooks, "");
    EXPECT_EQ(w->FileName.str(), "TRAVAIL.DIF") << "the work file was written all the same";
}

TEST_F(SpreadsheetTest, AWorkFileThatCannotBeWrittenRunsNothingAndKeepsTheWindow) {
    WriteProgram(dir / "tableur", RecorderScript);
    Settings.SpreadsheetPath = (dir / "tableur").string();
    fs::create_directory(dir / "TRAVAIL.DIF");
    GraphWindow* w = Sample();
    SpreadsheetHandOff(*w);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.find("TRAVAIL.DIF"), std::string::npos) << messages[0].text;
    EXPECT_EQ(w->FileName.str(), "avant.DIF");
    EXPECT_FALSE(fs::exists(dir / "args.txt"));
    EXPECT_EQ(hooks, "");
}

// Splits a CSV line of LibreOffice's output (quoted texts, no embedded quotes here).
std::vector<std::string> CsvCells(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    bool quoted = false;
    for (char c : line) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted) {
            cells.push_back(cell);
            cell.clear();
        } else if (c != '\r')
            cell += c;
    }
    cells.push_back(cell);
    return cells;
}

TEST_F(SpreadsheetTest, LibreOfficeConvertsTheWorkFileItWasHanded) {
    std::string soffice = "soffice";
    if (!FindProgramInPath(soffice)) GTEST_SKIP() << "soffice absent (paquet libreoffice-calc) : test ignoré";
    // A profile of its own, so that no other LibreOffice running takes the request.
    fs::create_directory(dir / "home");
    ScopedEnv home("HOME", (dir / "home").string());
    ScopedEnv locale("LC_ALL", "C.UTF-8");
    Settings.SpreadsheetPath = soffice;
    Settings.SpreadsheetArgument = "--headless --convert-to csv TRAVAIL.DIF";
    Settings.DataFileExtension = ".DIF";
    GraphWindow* w = Sample();
    w->AbscissaName = "t (s)";
    SpreadsheetHandOff(*w);
    EXPECT_TRUE(messages.empty());

    std::istringstream csv(ReadFile(dir / "TRAVAIL.csv"));
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(csv, line);)
        rows.push_back(CsvCells(line));
    ASSERT_EQ(rows.size(), 4u) << ReadFile(dir / "TRAVAIL.csv");
    EXPECT_EQ(rows[0], (std::vector<std::string>{"t (s)", "U", "I"}));
    for (unsigned i = 1; i <= 3; ++i) {
        ASSERT_EQ(rows[i].size(), 3u) << i;
        EXPECT_NEAR(std::stold(rows[i][0]), w->Data.X(i).Value(), 1e-9L) << i;
        EXPECT_NEAR(std::stold(rows[i][1]), w->Data.P(i).Value(), 1e-9L) << i;
        EXPECT_NEAR(std::stold(rows[i][2]), w->Data.A(i).Value(), 1e-9L) << i;
    }
}

TEST(SpreadsheetImportWords, LibreOfficeAndGnumericAreToldHowTheWorkFileIsWritten) {
    struct Case {
        const char* program;
        const char* extension;
        std::vector<std::string> words;
    } cases[] = {
        {"localc", ".CSV", {"--infilter=Text - txt - csv (StarCalc):44,34,3,1,,1033"}},
        {"/usr/lib/libreoffice/program/soffice",
         ".WOR",
         {"--infilter=Text - txt - csv (StarCalc):59,34,3,1,,1036"}},
        {"libreoffice", ".DIF", {"--infilter=DIF:3"}},
        {"scalc", ".DIV", {"--infilter=DIF:3"}},
        {"LOCALC", ".DIV", {"--infilter=DIF:3"}},
        {"localc", ".RRR", {}},
        {"gnumeric", ".CSV", {"-E", "IBM437", "-I", "Gnumeric_stf:stf_csvtab"}},
        {"/usr/bin/ssconvert", ".DIF", {"-I", "Gnumeric_dif:dif"}},
        {"kspread", ".CSV", {}},
        {"./localc.sh", ".CSV", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpreadsheetImportWords(c.program, c.extension), c.words) << c.program << " " << c.extension;
}

TEST_F(SpreadsheetTest, LibreOfficeReadsEveryFormatWithoutAskingAndAccentsRight) {
    std::string soffice = "soffice";
    if (!FindProgramInPath(soffice)) GTEST_SKIP() << "soffice absent (paquet libreoffice-calc) : test ignoré";
    fs::create_directory(dir / "home");
    ScopedEnv home("HOME", (dir / "home").string());
    ScopedEnv locale("LC_ALL", "C.UTF-8");
    for (const char* extension : {".CSV", ".WOR", ".DIF", ".DIV"}) {
        SCOPED_TRACE(extension);
        Settings.SpreadsheetPath = soffice;
        // The converted copy, TRAVAIL.csv, is written in UTF-8: what a user sees in the sheet.
        Settings.SpreadsheetArgument =
            "--headless --convert-to \"csv:Text - txt - csv (StarCalc):44,34,76\" TRAVAIL" +
            std::string(extension);
        Settings.DataFileExtension = extension;
        GraphWindow* w = Sample();
        w->AbscissaName = "t (s)";
        w->MainName = "Uc é (V)";
        SpreadsheetHandOff(*w);
        EXPECT_TRUE(messages.empty());
        std::istringstream csv(ReadFile(dir / "TRAVAIL.csv"));
        std::vector<std::vector<std::string>> rows;
        for (std::string line; std::getline(csv, line);)
            if (!line.empty()) rows.push_back(CsvCells(line));
        ASSERT_GE(rows.size(), 4u) << ReadFile(dir / "TRAVAIL.csv");
        const std::size_t first = rows.size() - 3;
        // The CSV's first name is its point count; the others are the names as typed.
        ASSERT_EQ(rows[first - 1].size(), 3u);
        EXPECT_EQ(rows[first - 1][1], "Uc é (V)");
        EXPECT_EQ(rows[first - 1][2], "I");
        // The DIF filter has no language: a .DIV's decimal commas read as such only in a
        // LibreOffice set to French, which this one (C.UTF-8) is not.
        const bool decimalsRead = std::string_view(extension) != ".DIV";
        for (unsigned i = 1; i <= 3; ++i) {
            const auto& row = rows[first + i - 1];
            ASSERT_EQ(row.size(), 3u) << i;
            if (decimalsRead) {
                EXPECT_NEAR(std::stold(row[1]), w->Data.P(i).Value(), 1e-6L) << i;
            }
        }
        fs::remove(dir / "TRAVAIL.csv");
    }
}

TEST_F(SpreadsheetTest, WithoutADisplayAGraphicalSpreadsheetIsRefusedAtOnce) {
    ScopedEnv display("DISPLAY", std::nullopt);
    ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    Settings.DataFileExtension = ".CSV";
    Settings.SpreadsheetArgument = "TRAVAIL.CSV";
    for (const char* program : {"localc", "/usr/bin/libreoffice", "gnumeric"}) {
        messages.clear();
        Settings.SpreadsheetPath = program;
        GraphWindow* w = Sample();
        SpreadsheetHandOff(*w);
        ASSERT_EQ(messages.size(), 1u) << program;
        EXPECT_EQ(messages[0].text, "le tableur « " + std::string(program) +
                                        " » a besoin du bureau graphique : aucun affichage (DISPLAY vide)");
        EXPECT_TRUE(fs::exists(dir / "TRAVAIL.CSV")) << "the work file is written all the same";
    }
}

TEST(LaunchFailureText, NamesTheProgramOnlyWhenNothingRan) {
    EXPECT_EQ(LaunchFailureText("localc", LaunchNotFound), "programme introuvable : localc");
    EXPECT_EQ(LaunchFailureText("localc", LaunchStartFailed | 8), "lancement impossible : localc");
    EXPECT_EQ(LaunchFailureText("localc", 3), "");
    EXPECT_EQ(LaunchFailureText("localc", LaunchTerminatedBySignal | 2), "");
}

} // namespace
