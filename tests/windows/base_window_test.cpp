// The base window: menu items bound to their commands, lifetime on close, the text
// channel's attributes, rows, repaint choice and the graph printing hook.

#include "windows/base_window.h"
#include "windows/plain_dialogs.h"
#include "windows/window_ancestor.h"

#include "toolkit/testing.h"
#include "toolkit/toolkit.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

using namespace toolkit;
using namespace windows;

namespace {

// What a LoggingWindow did, kept outside the window so that a test can still read it after the
// window has been destroyed.
struct CommandLog {
    std::vector<std::string> Commands;
    int Draws = 0, Tables = 0;
    bool Destroyed = false;
};

// Tests create this window with a plain new and never delete it. Closing its frame or resetting
// the toolkit destroys it, and the destructor records that in the log, which must therefore
// outlive the window.
class LoggingWindow : public WindowAncestorType {
  public:
    LoggingWindow(CommandLog& log) : WindowAncestorType(100, 100, 400, 300), m_log(log) {}
    ~LoggingWindow() override { m_log.Destroyed = true; }
    void Draw() override {
        ++m_log.Draws;
        ++DrawCount;
        WindowAncestorType::Draw();
    }
    // Doesn't call the base version, so a table repaint shows up only as a count.
    void ShowTable() override { ++m_log.Tables; }

  private:
    CommandLog& m_log;
};

class BaseWindowTest : public ::testing::Test {
  protected:
    void SetUp() override { UseHeadlessBackend(); }
    // Windows still open go with the toolkit, while their logs are alive.
    void TearDown() override { UseHeadlessBackend(); }
    CommandLog& NewLog() { return m_logs.emplace_back(); }

  private:
    // A deque, because each window holds a reference to its log: emplace_back leaves references to
    // earlier elements valid, where a vector could move them when it grows.
    std::deque<CommandLog> m_logs;
};

TEST_F(BaseWindowTest, MenuItemsRunTheirCommandsAndAreNumberedInOrder) {
    CommandLog& log = NewLog();
    auto* window = new LoggingWindow(log);
    // The name is captured by value, since the command runs long after this call has returned; the
    // log is captured by reference, so that entries reach the test's own object.
    auto logged = [&log](std::string name) { return [&log, name] { log.Commands.push_back(name); }; };
    EXPECT_EQ(window->AddMenu("~L~iaisons"), 1);
    EXPECT_EQ(window->AddMenuItem("~S~auvegarde", true, logged("save")), 1);
    EXPECT_EQ(window->AddMenuItem("~T~ableur", false, logged("sheet")), 2);
    // Closing from inside its own command: the object stays until the command returns.
    EXPECT_EQ(window->AddMenuItem("~C~lore", true,
                                  [&log, window] {
                                      // After Close the command touches only the log, which lives
                                      // outside the window, so the check holds whether or not the
                                      // object still exists.
                                      window->Close();
                                      log.Commands.push_back(log.Destroyed ? "gone" : "closing");
                                  }),
              3);
    EXPECT_EQ(window->AddMenu("~C~adrer"), 2);
    // Item numbers start again at 1 in each menu.
    EXPECT_EQ(window->AddMenuItem("~M~axima/minima", true, logged("bounds")), 1);

    // Through the toolkit's own menu: Alt+C opens "~C~adrer", M chooses its item.
    PushKeyName("alt+c");
    PushKeyName("m");
    RunEventsUntilIdle();
    EXPECT_EQ(log.Commands, std::vector<std::string>{"bounds"});

    // By place, as a script chooses: disabled items too; nothing where there is no item.
    log.Commands.clear();
    // Both numbers count from 1. {1, 2} runs "sheet" although it is disabled, and {1, 1} runs
    // "save". The others run nothing: there is no menu 0 or 3, no fourth item in menu 1 and no
    // item 0 in menu 2.
    for (auto [menu, item] : {std::pair{1, 2}, {1, 1}, {0, 1}, {1, 4}, {3, 1}, {2, 0}})
        window->ChooseMenuItem(menu, item);
    EXPECT_EQ(log.Commands, (std::vector<std::string>{"sheet", "save"}));

    log.Commands.clear();
    PushKeyName("alt+l");
    PushKeyName("c");
    RunEventsUntilIdle();
    EXPECT_EQ(log.Commands, std::vector<std::string>{"closing"});
    EXPECT_TRUE(log.Destroyed) << "a closed window goes with its frame";
    EXPECT_EQ(FrameCount(), 1);
}

TEST_F(BaseWindowTest, CloseBoxAndToolkitResetReleaseTheWindow) {
    CommandLog& closed = NewLog();
    CommandLog& reset = NewLog();
    auto* window = new LoggingWindow(closed);
    EXPECT_EQ(BaseWindowType::FromFrame(window->Frame), window);
    // Outside a command the window is destroyed before CloseRequest returns, with no need to run
    // events.
    window->CloseRequest();
    EXPECT_TRUE(closed.Destroyed);

    new LoggingWindow(reset);
    UseHeadlessBackend();
    EXPECT_TRUE(reset.Destroyed);
}

TEST_F(BaseWindowTest, TextAttributeFourHighlightsInTheSecondColour) {
    CommandLog& log = NewLog();
    auto* window = new LoggingWindow(log);
    window->Draw();
    window->ResetText();
    SelectFont(SystemFont);
    window->PrepareTextArea();
    window->GotoText(1, 1);
    window->WriteText("->");
    // Columns count from 1, so two characters written at column 1 leave the position at 3.
    EXPECT_EQ(window->TextColumn(), 3);
    const int ox = FrameOriginX(window->Frame), oy = FrameOriginY(window->Frame);
    EXPECT_EQ(GetPixel(ox, oy), White) << "attribute 0 keeps the background";
    window->WriteLine();
    window->SetTextAttribute(4);
    window->WriteText("  ");
    EXPECT_EQ(GetPixel(ox, oy + FontHeight()), Red) << "attribute 4: red behind the row";
    window->SetTextAttribute(4);
    window->WriteText("\xE2\x96\x88"); // a full block shows the glyph colour
    // The two blanks fill columns 1 and 2, so the block starts two character widths in; 3 pixels
    // further right and down lands inside the glyph.
    EXPECT_EQ(GetPixel(ox + 2 * CharWidth() + 3, oy + FontHeight() + 3), White);
    EXPECT_EQ(window->TextRow(), 2);
    EXPECT_GE(window->VisibleRows, 1);
    EXPECT_EQ(window->TextBottom, window->ClientHeight - 34);
}

TEST_F(BaseWindowTest, RowsStayInRangeAndRepaintFollowsWhatWasShown) {
    CommandLog& log = NewLog();
    auto* window = new LoggingWindow(log);
    // The highest row comes first, then the lowest: 7 is brought down to 3 and -2 up to 1.
    window->SetRowRange(3, 1);
    window->SetCurrentRow(7);
    EXPECT_EQ(window->CursorRow, 3);
    window->SetCurrentRow(-2);
    EXPECT_EQ(window->CursorRow, 1);

    // Not drawn by its owner yet: a repaint only clears it.
    log.Draws = 0;
    RedrawFrame(window->Frame);
    EXPECT_EQ(log.Draws, 0);
    window->Draw();
    RedrawFrame(window->Frame);
    // One draw comes from the direct call and one from the repaint.
    EXPECT_EQ(log.Draws, 2);
    window->PrepareTable();
    // Once a table has been prepared, a repaint goes to ShowTable instead of Draw, so the draw
    // count stays at 2.
    RedrawFrame(window->Frame);
    EXPECT_EQ(log.Tables, 1);
    EXPECT_EQ(log.Draws, 2);
}

TEST_F(BaseWindowTest, GraphPrintingGoesThroughTheInstalledProcedure) {
    CommandLog& log = NewLog();
    auto* window = new LoggingWindow(log);
    BaseWindowType::SetGraphPrintProcedure(nullptr);
    window->PrintGraph(TopFrame());
    // TopFrame is asked again because, with no procedure installed, PrintGraph has opened a
    // message box above the window.
    PlainBox* box = PlainBoxOfFrame(TopFrame());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Lines.at(0).Text, "imprimante indisponible");

    toolkit::Frame* printed = nullptr;
    BaseWindowType::SetGraphPrintProcedure([&printed](toolkit::Frame* frame) { printed = frame; });
    window->PrintGraph(window->Frame);
    EXPECT_EQ(printed, window->Frame);
    // The procedure is set for the whole class and captures a local variable by reference, so it
    // must be removed before this test returns.
    BaseWindowType::SetGraphPrintProcedure(nullptr);
}

TEST_F(BaseWindowTest, SizeAndLimitsReachTheScreenWindow) {
    CommandLog& log = NewLog();
    auto* window = new LoggingWindow(log);
    window->SetSizeLimits(250, 150, ScreenMaxX(), ScreenMaxY());
    window->SetSize(100, 100);
    EXPECT_EQ(FrameScreenRect(window->Frame).Width(), 250) << "kept at the smallest size";
    window->SetSize(320, 240);
    // A size of 320 gives a frame 321 pixels wide, whereas the lower limit of 250 above gives
    // exactly 250.
    EXPECT_EQ(FrameScreenRect(window->Frame).Width(), 321);
    EXPECT_EQ(window->ClientWidth, FrameClientArea(window->Frame).Width());
}

} // namespace
