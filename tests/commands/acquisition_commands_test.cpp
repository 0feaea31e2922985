/*
 * Runs the timed and point-by-point acquisition commands whole, from the settings to the points in
 * the graph window, against a driver served in-process and a clock owned by the fixture. A test
 * writes the settings, calls the command, then looks up the window it made on the frame stack and
 * reads its data. Keys and clicks are queued first and take effect when the events are run, except
 * for a key meant to stop a timed run, which must be waiting before the command starts. The memo
 * is reached by a relative name, so the current directory matters.
 */
#include "commands_fixture.h"

#include "commands/acquisition_commands.h"
#include "core/settings.h"
#include "graph/acquisition.h"
#include "graph/graph_actions.h"
#include "graph/graph_state.h"
#include "graph/graph_window.h"
#include "platform/clock.h"
#include "platform/driver.h"
#include "toolkit/frame.h"
#include "toolkit/testing.h"

#include <filesystem>

using namespace core;
using namespace platform;
using namespace toolkit;
using namespace windows;
using namespace graph;
using namespace commands;

namespace {

// Adds a clock, a running driver and a scratch current directory to the common fixture. TearDown
// undoes them in an order that matters: the links are closed while the driver still runs, the
// driver stops before its directory goes, and the clock is withdrawn last.
class AcquisitionCommands : public CommandsTest {
  protected:
    void SetUp() override {
        SetProgramClock(&clock);
        CommandsTest::SetUp();
        Graph().WindowActions = &ProgramActions;
        directory = std::make_unique<pilote::PrivateDriverDirectory>();
        driver = std::make_unique<InProcessDriver>(directory->Path());
        ASSERT_TRUE(driver->Running());
        // MEMO.CSV is a relative name, so it lands in the scratch folder. The base TearDown goes
        // back to the starting directory.
        std::filesystem::current_path(dir);
        Settings.AuxChannelFunction = 1; // input 1 reads 1001, input 0 reads 1000
        Settings.SampleInterval = 0.05;
    }
    void TearDown() override {
        CloseDriverLinks();
        driver.reset();
        directory.reset();
        CommandsTest::TearDown();
        // The program clock was set to a member of this fixture, so it has to be withdrawn before
        // the fixture is destroyed.
        SetProgramClock(nullptr);
    }

    // The graph window highest in the frame stack (a message may stand above it).
    static GraphWindow* TopWindow() {
        GraphWindow* found = nullptr;
        ForEachFrame([&](Frame* f) {
            // Each match replaces the one before, so the result is the last graph window visited;
            // this relies on ForEachFrame going from the bottom of the stack up.
            if (auto* w = dynamic_cast<GraphWindow*>(BaseWindowType::FromFrame(f))) found = w;
        });
        return found;
    }

    // Members are destroyed in reverse order, so the driver would still go before its directory
    // and the clock if TearDown had not released it.
    FakeClock clock;
    std::unique_ptr<pilote::PrivateDriverDirectory> directory;
    std::unique_ptr<InProcessDriver> driver;
};

TEST_F(AcquisitionCommands, TimedAcquisitionMakesAFullWindowOfTheTemplateAndTheChannels) {
    for (bool aux : {false, true}) {
        UseHeadlessBackend();
        Settings.AuxEnabled = aux;
        Settings.TimedPointCount = 4;
        Settings.WindowTemplate[0].Name = "Essai";
        TimedAcquisitionCommand();

        GraphWindow* w = TopWindow();
        ASSERT_NE(w, nullptr) << "aux " << aux;
        EXPECT_EQ(w->Title.str(), "Essai");
        EXPECT_EQ(w->Capacity, 4u);
        EXPECT_EQ(w->ColumnCount, aux ? 3u : 2u);
        EXPECT_TRUE(w->Acquired);
        ASSERT_EQ(w->Count(), 4u) << "aux " << aux;
        EXPECT_EQ(w->Data.P(4).Value(), 1000.0L);
        // Without the auxiliary channel the window has two columns, and A reads back as 0.
        EXPECT_EQ(w->Data.A(4).Value(), aux ? 1001.0L : 0.0L);
        // The first point is at 0, so the fourth is three intervals later: 3 * 0.05 = 0.15.
        EXPECT_NEAR(w->Data.X(4).Value(), 0.15, 1e-3);
        // Its menus were built: the window took the size BuildMenus gives it.
        GraphWindow* reference = GraphWindow::Init(0, 30, 350, 280);
        const int initWidth = FrameScreenRect(reference->Frame).Width();
        reference->BuildMenus();
        // BuildMenus must change the width, or the equality on the next line would hold even for a
        // window whose menus were never built.
        EXPECT_NE(FrameScreenRect(reference->Frame).Width(), initWidth);
        EXPECT_EQ(FrameScreenRect(w->Frame).Width(), FrameScreenRect(reference->Frame).Width())
            << "aux " << aux;
        reference->Close();
        EXPECT_TRUE(notes.empty()) << NotesOf(CommandNoteKind::Message);
    }
}

TEST_F(AcquisitionCommands, AFailedMemoIsToldOnceTheWindowHoldsItsPoints) {
    // A directory bearing the memo's name makes the file impossible to open, whatever rights the
    // tests run with.
    std::filesystem::create_directory("MEMO.CSV");
    Settings.MemoEnabled = true;
    Settings.TimedPointCount = 3;
    std::vector<std::string> told;
    SetGraphMessageObserver([&](std::string_view text, bool) { told.emplace_back(text); });
    TimedAcquisitionCommand();
    // The observer writes into a local vector, so it is removed as soon as the command returns.
    SetGraphMessageObserver(nullptr);
    GraphWindow* w = TopWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Count(), 3u);
    // Told when the acquisition starts, not a second time at the end.
    EXPECT_EQ(told, std::vector<std::string>{
                        "MEMO.CSV : c'est un répertoire, l'acquisition continue sans fichier-mémo"});
    EXPECT_FALSE(Noted(CommandNoteKind::Message, "MEMO.CSV : c'est un répertoire"))
        << NotesOf(CommandNoteKind::Message);
}

// Enter and Esc close a message: when one of them stopped the acquisition, the memo's
// failure must still stand on the screen once the events have run.
TEST_F(AcquisitionCommands, TheKeyThatStopsTheAcquisitionDoesNotCloseTheMemoFailure) {
    std::filesystem::create_directory("MEMO.CSV");
    Settings.MemoEnabled = true;
    Settings.TimedPointCount = 5;
    for (int scan : {ScanEsc, ScanEnter, ScanSpace}) {
        UseHeadlessBackend();
        const int frames = FrameCount();
        PushKey(KeyCode(0, scan)); // waiting from the start: one point is measured
        TimedAcquisitionCommand();
        RunEventsUntilIdle();
        GraphWindow* w = TopWindow();
        ASSERT_NE(w, nullptr) << "scan " << scan;
        EXPECT_EQ(w->Count(), 1u) << "scan " << scan;
        EXPECT_EQ(FrameCount(), frames + 2) << "scan " << scan << ": the window and the message";
        // The acquisition must consume the key that stops it. Left in the queue, Esc or Enter
        // would reach the message when the events run and close it, and the frame count above
        // would be one short.
        EXPECT_FALSE(KeyWaiting()) << "scan " << scan;
    }
}

TEST_F(AcquisitionCommands, PointByPointMeasuresOnTheButtonSpaceAndEnterUntilFull) {
    Settings.TimedPointCount = 3;
    PointByPointCommand();
    GraphWindow* w = TopWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Acquired);
    EXPECT_EQ(w->Count(), 0u);
    EXPECT_EQ(w->Capacity, 3u);
    // In this mode the abscissa is the auxiliary channel, so it takes the name of template entry
    // 3.
    EXPECT_EQ(w->AbscissaName.str(), Settings.WindowTemplate[3].Name.str());

    PushKey(KeyCode(0, ScanSpace));
    RunEventsUntilIdle();
    ASSERT_EQ(w->Count(), 1u);
    EXPECT_EQ(w->Data.X(1).Value(), 1001.0L) << "abscissa: the auxiliary channel";
    EXPECT_EQ(w->Data.P(1).Value(), 1000.0L);

    // The "Mesure" button in the top right corner of the window, painted again over
    // the drawing that cleared the window.
    int buttonPixels = 0;
    // The area scanned is 12 rows by 40 columns, 480 pixels. More than 100 in light gray are asked
    // for, which leaves room for the button's text and edges.
    for (int y = 2; y < 14; ++y)
        for (int x = w->OuterWidth() - 50; x < w->OuterWidth() - 10; ++x)
            buttonPixels += FrameBufferPixels()[(FrameOriginY(w->Frame) + y) * ScreenWidth +
                                                FrameOriginX(w->Frame) + x] == LightGray;
    EXPECT_GT(buttonPixels, 100);
    // The click falls inside the area just scanned, 20 pixels from the right edge and 8 down.
    PushClick(FrameOriginX(w->Frame) + w->OuterWidth() - 20, FrameOriginY(w->Frame) + 8);
    RunEventsUntilIdle();
    EXPECT_EQ(w->Count(), 2u);
    PushKey(KeyCode(0, ScanEnter));
    RunEventsUntilIdle();
    EXPECT_EQ(w->Count(), 3u);
    // Filling the window says nothing; only the next attempt, the fourth for a capacity of 3,
    // brings the message and adds no point.
    EXPECT_FALSE(Noted(CommandNoteKind::Message, WindowFullText));

    PushKey(KeyCode(0, ScanSpace));
    RunEventsUntilIdle();
    EXPECT_EQ(w->Count(), 3u);
    EXPECT_TRUE(Noted(CommandNoteKind::Message, WindowFullText));
}

TEST_F(AcquisitionCommands, OnlyThePointByPointWindowOnTopTakesTheKeys) {
    Settings.TimedPointCount = 5;
    PointByPointCommand();
    GraphWindow* below = TopWindow();
    PointByPointCommand();
    GraphWindow* above = TopWindow();
    ASSERT_NE(below, nullptr);
    ASSERT_NE(above, below);
    // Both windows are empty with room for 5 points, so the one below stays at 0 because of its
    // place in the stack, not because it is full.
    PushKey(KeyCode(0, ScanSpace));
    PushKey(KeyCode(0, ScanEnter));
    RunEventsUntilIdle();
    EXPECT_EQ(above->Count(), 2u);
    EXPECT_EQ(below->Count(), 0u);
}

} // namespace
