// "~C~harger un fichier" and the graph window's "~S~auvegarde", driven through the
// registered procedures with scripted keys: the new window from a file, the refusals
// that make no window, the extension added to a saved name, the question before a
// file is replaced, and a failed save that changes nothing.

#include "commands/command_support.h"
#include "commands/file_commands.h"
#include "core/memory_budget.h"
#include "core/settings.h"
#include "files/measure_file.h"
#include "graph/file_window_commands.h"
#include "graph/graph_actions.h"
#include "graph/graph_state.h"
#include "graph/graph_window.h"
#include "toolkit/frame.h"
#include "toolkit/graphics.h"
#include "toolkit/testing.h"
#include "toolkit/window.h"

#include "asking_window.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace core;
using namespace files;
using namespace toolkit;
using namespace graph;
using namespace commands;

namespace fs = std::filesystem;

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// Replaces the text of the focused field by `text` (keys queued for the next dialog).
void TypeName(const std::string& text) {
    // Moves to the end so that the backspaces can reach all of the proposed name. One hundred
    // presses clear up to 100 characters, and the surplus falls on an empty field. Nothing is
    // typed yet: the keys wait in the queue, so this must be called before the command that opens
    // the prompt.
    PushKeyName("end");
    for (int i = 0; i < 100; ++i)
        PushKeyName("backspace");
    PushText(text);
}

// Three points on three columns, with names a reader can tell apart from the defaults.
void FillSample(Series& s) {
    // In a helper a failed ASSERT returns only from the helper; the calling test is marked as
    // failed but goes on.
    ASSERT_TRUE(s.Allocate(3));
    const long double rows[3][3] = {{0.5, 10, -1}, {1.5, 12.25, -2}, {4, 9.5, -3}};
    // Series counts its points from 1, the C++ array from 0, hence the i - 1 on the right.
    for (unsigned i = 1; i <= 3; ++i) {
        s.X(i) = rows[i - 1][0];
        s.P(i) = rows[i - 1][1];
        s.A(i) = rows[i - 1][2];
    }
    // The count is set apart from the allocation: Allocate(3) provides the room, SetCount(3)
    // declares the points filled.
    s.SetCount(3);
    s.ColumnCount = 3;
    s.AbscissaName = "temps";
    // The accented letter makes the load test check that text outside ASCII survives the trip
    // through each format.
    s.MainName = "tension é";
    s.AuxName = "courant";
}

// Runs each test inside its own scratch directory, so the relative names typed in the prompts land
// there. Messages from the commands and from the graph windows end up in one list, in order of
// arrival.
class FileCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UseHeadlessBackend();
        ResetSettings();
        SetMemoryBudget(64u << 20);
        // The load command leaves its window here. Starting from null lets a test tell a window
        // just made from none at all.
        Graph().NewGraphWindow = nullptr;
        Graph().WindowActions = &ProgramActions;
        // Keeps only the notes of kind Message; other kinds pass without being counted in the size
        // checks.
        SetCommandObserver([this](const CommandNote& n) {
            if (n.Kind == CommandNoteKind::Message) messages.push_back(n.Text);
        });
        // Feeds the same list as the command observer, so an expected size of 1 means one message
        // from both sources together.
        SetGraphMessageObserver([this](std::string_view text, bool) { messages.emplace_back(text); });
        ASSERT_TRUE(scratch.Ok());
        dir = scratch.Path();
        // Remembered before the change of directory, so that TearDown can leave the scratch
        // directory before the scratch member is destroyed.
        start = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override {
        // Both observers capture this fixture, so they are removed before it goes away.
        SetCommandObserver(nullptr);
        SetGraphMessageObserver(nullptr);
        UseHeadlessBackend();
        fs::current_path(start);
        ResetSettings();
    }

    // A shown window with the sample, as a window made by an acquisition.
    GraphWindow* SampleWindow() {
        GraphWindow* w = GraphWindow::Init(100, 100, 450, 200);
        FillSample(w->Data);
        // FillSample allocates the series directly, which leaves the window's own Capacity to be
        // brought into line by hand.
        w->Capacity = w->Data.Capacity();
        w->BuildMenus();
        w->Acquired = true;
        // A recognisable earlier name: tests where nothing may be saved check that it is still
        // there.
        w->FileName = "avant.DIF";
        return w;
    }

    testsupport::ScratchDir scratch{"ondv-fichiers"};
    fs::path dir, start;
    std::vector<std::string> messages;
};

// Each case writes a file with SaveFile, loads it back through the prompt and compares the new
// window with the series that was written.
TEST_F(FileCommandsTest, LoadOpensADrawnAutoscaledWindowTitledWithTheFileName) {
    struct Case {
        const char* extension;
        const char* file;
        const char* abscissaName; // CSV and WOR do not carry it: the new window's own
    } cases[] = {
        {".DIF", "mesure.DIF", "temps"},
        {".CSV", "sous/courant.csv", "t (s)"},
    };
    for (const auto& c : cases) {
        Settings.DataFileExtension = c.extension;
        Series written;
        FillSample(written);
        // "mesure.DIF" has no parent, so "." stands in for the empty path; "sous/courant.csv"
        // needs its directory made before the save.
        fs::create_directories(fs::path(c.file).parent_path().empty() ? "." : fs::path(c.file).parent_path());
        ASSERT_TRUE(SaveFile(c.file, written, {c.extension}));
        // Exactly one more frame is expected afterwards, which also shows that the prompt itself
        // has gone.
        const int framesBefore = FrameCount();
        messages.clear();

        // The whole answer is queued first, because the command runs the prompt to its end before
        // returning: the checks follow it directly.
        TypeName(c.file);
        PushKeyName("enter");
        LoadFileCommand();

        // The streamed text is evaluated only when the check fails, and the list then has a first
        // element.
        ASSERT_TRUE(messages.empty()) << c.file << ": " << messages[0];
        ASSERT_NE(Graph().NewGraphWindow, nullptr) << c.file;
        GraphWindow& w = *Graph().NewGraphWindow;
        EXPECT_EQ(FrameCount(), framesBefore + 1) << c.file;
        // The title drops the directory while FileName, checked below, keeps the path as typed:
        // "courant.csv" against "sous/courant.csv".
        EXPECT_EQ(WindowTitle(w.Record), fs::path(c.file).filename().string()) << c.file;
        EXPECT_TRUE(w.Acquired) << c.file;
        EXPECT_EQ(w.FileName.str(), c.file) << c.file;
        ASSERT_EQ(w.Count(), 3u) << c.file;
        EXPECT_EQ(w.ColumnCount, 3u) << c.file;
        EXPECT_EQ(w.Capacity, w.Data.Capacity()) << c.file;
        // Exact equality is possible because the sample values are exact in binary and need two
        // decimals at most.
        for (unsigned i = 1; i <= 3; ++i) {
            EXPECT_EQ(w.Data.X(i).Value(), written.X(i).Value()) << c.file << " " << i;
            EXPECT_EQ(w.Data.P(i).Value(), written.P(i).Value()) << c.file << " " << i;
            EXPECT_EQ(w.Data.A(i).Value(), written.A(i).Value()) << c.file << " " << i;
        }
        EXPECT_EQ(w.AbscissaName.str(), c.abscissaName) << c.file;
        EXPECT_EQ(w.MainName.str(), "tension é") << c.file;
        // Autoscaled: the abscissa bounds hug 0.5..4 instead of the default -30..60.
        EXPECT_LE(w.Scale().xmin.Value(), 0.5L) << c.file;
        EXPECT_GE(w.Scale().xmax.Value(), 4.0L) << c.file;
        // This is the check that tells autoscaling from the default. The bounds -30 and 60 would
        // satisfy the two lines above, but they are 90 apart.
        EXPECT_LT(w.Scale().xmax.Value() - w.Scale().xmin.Value(), 20.0L) << c.file;
        // Menus built: "~T~ransformer" / "~D~érivée" refuses 3 points with its message.
        w.ChooseMenuItem(4, 1);
        ASSERT_EQ(messages.size(), 1u) << c.file;
        EXPECT_EQ(messages[0], "Pas assez de données !") << c.file;
        w.Close();
        RunEventsUntilIdle();
        // Cleared so that the next case cannot mistake the window just closed for a new one.
        Graph().NewGraphWindow = nullptr;
    }
}

// One file of each format is present. The name "a.DIF" comes before "b.csv", so listing it by
// mistake would shift the entries the keys land on. The lower-case extension must still match.
TEST_F(FileCommandsTest, ThePromptListsTheFilesOfTheCurrentFormatOnly) {
    Series written;
    FillSample(written);
    ASSERT_TRUE(SaveFile("a.DIF", written, {".DIF"}));
    ASSERT_TRUE(SaveFile("b.csv", written, {".CSV"}));
    Settings.DataFileExtension = ".CSV";
    // The entries: "..", then the files matching "*.CSV" whatever their case.
    PushKeyName("down");
    PushKeyName("down");
    PushKeyName("enter");
    LoadFileCommand();
    ASSERT_NE(Graph().NewGraphWindow, nullptr);
    EXPECT_EQ(WindowTitle(Graph().NewGraphWindow->Record), "b.csv");
}

TEST_F(FileCommandsTest, AFileThatCannotBeReadMakesNoWindow) {
    Settings.DataFileExtension = ".CSV";
    // The first line announces 10922 points and the loop supplies as many, one more than the 10921
    // allowed. The refusal is thus about size and not about a wrong count.
    std::string tooMany = "10922,\"P\"\r\n";
    for (int i = 1; i <= 10922; ++i)
        tooMany += std::to_string(i) + ",1\r\n";
    WriteFile("grand.CSV", tooMany);
    struct Case {
        const char* file;
        const char* message;
    } cases[] = {
        {"absent.CSV", "absent.CSV : fichier introuvable"},
        {"grand.CSV", "Fichier trop grand : 10922 points (10921 au plus)"},
    };
    for (const auto& c : cases) {
        messages.clear();
        // Counted afresh for each file, so a box remaining from the previous case does not disturb
        // the comparison.
        const int framesBefore = FrameCount();
        TypeName(c.file);
        PushKeyName("enter");
        LoadFileCommand();
        EXPECT_EQ(Graph().NewGraphWindow, nullptr) << c.file;
        EXPECT_EQ(FrameCount(), framesBefore + 1) << c.file << ": only the message box";
        ASSERT_EQ(messages.size(), 1u) << c.file;
        EXPECT_NE(messages[0].find(c.message), std::string::npos) << messages[0];
    }
}

// Covers two formats, a name with its own extension and a directory with a dot in it. "essai.txt"
// keeps its name although its content follows the format chosen in the settings.
TEST_F(FileCommandsTest, SaveAddsTheExtensionOnlyToANameWithoutOneAndWritesTheSettingsFormat) {
    struct Case {
        const char* extension;
        unsigned decimals;
        const char* typed;
        const char* written;
    } cases[] = {
        {".DIF", 3, "essai", "essai.DIF"},
        {".WOR", 1, "essai", "essai.WOR"},
        {".DIF", 3, "essai.txt", "essai.txt"},
        {".DIF", 3, "rep.d/essai", "rep.d/essai.DIF"}, // a dot in a directory is no extension
    };
    // Must exist beforehand: a save into a missing directory is refused, as the last test of this
    // fixture checks.
    fs::create_directory("rep.d");
    for (const auto& c : cases) {
        Settings.DataFileExtension = c.extension;
        Settings.Decimals = static_cast<std::uint16_t>(c.decimals);
        GraphWindow* w = SampleWindow();
        messages.clear();
        TypeName(c.typed);
        PushKeyName("enter");
        w->ChooseMenuItem(1, 1); // "~L~iaisons" / "~S~auvegarde"
        EXPECT_TRUE(messages.empty()) << c.typed << ": " << (messages.empty() ? "" : messages[0]);
        EXPECT_EQ(w->FileName.str(), c.written) << c.typed;
        // The whole text is compared with what the formatter gives for the same extension and
        // number of decimals, so a save that ignored either setting would show.
        EXPECT_EQ(ReadFile(c.written), MeasureFileText(w->Data, {c.extension, c.decimals})) << c.typed;
        fs::remove(c.written);
        w->Close();
        RunEventsUntilIdle();
    }
}

// Each case answers the question differently, and either both the file and the window's name
// change or neither does.
TEST_F(FileCommandsTest, AnExistingFileIsReplacedOnlyAfterAYes) {
    struct Case {
        const char* what;
        // The keys pressed in the question box. Enter alone takes the yes, Tab moves to the no
        // first, Esc closes the box.
        std::vector<const char*> answer;
        bool replaced;
    } cases[] = {
        {"oui", {"enter"}, true},
        {"non", {"tab", "enter"}, false},
        {"Esc after an earlier yes", {"esc"}, false},
    };
    for (const auto& c : cases) {
        // Written again for each case, because the first one replaces the content.
        WriteFile("ancien.DIF", "ancien contenu");
        GraphWindow* w = SampleWindow();
        // Stands for a yes remaining from an earlier question. With Esc, the save must not take
        // this old value for the new answer.
        w->Answer = true;
        TypeName("ancien");
        PushKeyName("enter");
        for (const char* key : c.answer)
            PushKeyName(key);
        w->ChooseMenuItem(1, 1);
        if (c.replaced) {
            EXPECT_EQ(ReadFile("ancien.DIF"), MeasureFileText(w->Data, DataFileFormat())) << c.what;
            EXPECT_EQ(w->FileName.str(), "ancien.DIF") << c.what;
        } else {
            EXPECT_EQ(ReadFile("ancien.DIF"), "ancien contenu") << c.what;
            EXPECT_EQ(w->FileName.str(), "avant.DIF") << c.what;
        }
        w->Close();
        RunEventsUntilIdle();
    }
}

TEST_F(FileCommandsTest, TheQuestionNamesTheFileAndTheSavedWindowIsTitledWithIt) {
    WriteFile("ancien.DIF", "ancien contenu");
    // A window that records the questions put to it, which lets the test read their exact wording.
    auto* w = new testsupport::AskingWindow(100, 100, 450, 200);
    FillSample(w->Data);
    w->Capacity = w->Data.Capacity();
    w->BuildMenus();
    // A title unlike the file name, so the change made by the save is visible.
    w->SetTitle("Mesures");
    ASSERT_TRUE(SaveWindowAs(*w, (dir / "ancien").string()));
    // A full path without an extension is passed, yet the question shows only the final name with
    // the extension added. Comparing the whole list also proves that it was asked once.
    EXPECT_EQ(*w->Questions, (std::vector<std::string>{"remplacer le fichier « ancien.DIF » ?"}));
    EXPECT_EQ(ReadFile("ancien.DIF"), MeasureFileText(w->Data, DataFileFormat()));
    EXPECT_EQ(WindowTitle(w->Record), "ancien.DIF") << "the title tells where the measurements went";
    w->Close();
    RunEventsUntilIdle();
}

// "essai" exists only with the extension and "brut" only without. The extension must therefore be
// tried for the first without hiding the second.
TEST_F(FileCommandsTest, LoadAddsTheExtensionToATypedNameWithoutOne) {
    Settings.DataFileExtension = ".CSV";
    WriteFile("essai.CSV", "2,\"P\"\r\n1,2\r\n3,4\r\n");
    WriteFile("brut", "1,\"P\"\r\n5,6\r\n"); // a file that really has no extension
    const struct {
        const char* typed;
        unsigned count;
        const char* title;
    } cases[] = {{"essai", 2, "essai.CSV"}, {"essai.CSV", 2, "essai.CSV"}, {"brut", 1, "brut"}};
    for (const auto& c : cases) {
        Graph().NewGraphWindow = nullptr;
        messages.clear();
        TypeName(c.typed);
        PushKeyName("enter");
        LoadFileCommand();
        ASSERT_NE(Graph().NewGraphWindow, nullptr)
            << c.typed << ": " << (messages.empty() ? "" : messages[0]);
        // The counts differ, two points against one, so they tell which of the files was opened.
        EXPECT_EQ(Graph().NewGraphWindow->Count(), c.count) << c.typed;
        EXPECT_EQ(WindowTitle(Graph().NewGraphWindow->Record), c.title) << c.typed;
        Graph().NewGraphWindow->Close();
        RunEventsUntilIdle();
    }
}

TEST_F(FileCommandsTest, AFileWithoutAnyRowIsToldAndOpensNoWindow) {
    Settings.DataFileExtension = ".DIF";
    // A DIF header followed by the mark that opens a first tuple. The test adds either a row of
    // names or nothing before the end-of-data mark, giving two well-formed files that hold no
    // measurement. The third file is empty.
    const std::string header = "TABLE\r\n0,1\r\n\"\"\r\nVECTORS\r\n0,2\r\n\"\"\r\nTUPLES\r\n0,1\r\n\"\"\r\n"
                               "DATA\r\n0,0\r\n\"\"\r\n-1,0\r\nBOT\r\n";
    WriteFile("vide.DIF", "");
    WriteFile("noms.DIF", header + "1,0\r\n\"t\"\r\n1,0\r\n\"P\"\r\n-1,0\r\nEOD\r\n"); // names, no data tuple
    WriteFile("entete.DIF", header + "-1,0\r\neod\r\n");
    for (const char* file : {"vide.DIF", "noms.DIF", "entete.DIF"}) {
        messages.clear();
        Graph().NewGraphWindow = nullptr;
        const int framesBefore = FrameCount();
        TypeName(file);
        PushKeyName("enter");
        LoadFileCommand();
        EXPECT_EQ(Graph().NewGraphWindow, nullptr) << file;
        EXPECT_EQ(FrameCount(), framesBefore + 1) << file << ": only the message box";
        ASSERT_EQ(messages.size(), 1u) << file;
        // rfind with position 0 can match only at the start, so this checks the beginning of the
        // message. The next check wants the file name right before the closing quotation mark.
        EXPECT_EQ(messages[0].rfind("aucune mesure dans « ", 0), 0u) << messages[0];
        EXPECT_NE(messages[0].find(std::string(file) + " »"), std::string::npos) << messages[0];
    }
}

// Both failures must leave the window as it was: same name, same three points, one message.
TEST_F(FileCommandsTest, AFailedSaveIsReportedAndChangesNothing) {
    // 80 characters, before any extension is added.
    const std::string longName(80, 'n');
    struct Case {
        std::string typed;
        std::string message;
    } cases[] = {
        {"absent/essai", "répertoire introuvable"},
        {longName, "nom de fichier trop long"},
    };
    for (const auto& c : cases) {
        GraphWindow* w = SampleWindow();
        messages.clear();
        TypeName(c.typed);
        PushKeyName("enter");
        w->ChooseMenuItem(1, 1);
        ASSERT_EQ(messages.size(), 1u) << c.typed;
        EXPECT_NE(messages[0].find(c.message), std::string::npos) << messages[0];
        EXPECT_EQ(w->FileName.str(), "avant.DIF") << c.typed;
        EXPECT_EQ(w->Count(), 3u);
        w->Close();
        RunEventsUntilIdle();
    }
    // The failed save must not have created the missing directory on its way.
    EXPECT_FALSE(fs::exists("absent"));
}

} // namespace
