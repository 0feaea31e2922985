// Scroll windows: arrow clicks, clamping, dragging the thumb, bars that do not fit,
// and redraws that keep one slider per bar.

#include "util/scroll_window.h"

#include "toolkit/controls.h"
#include "toolkit/testing.h"
#include "toolkit/toolkit.h"

#include <gtest/gtest.h>

#include <vector>

using namespace toolkit;
using namespace windows;
using namespace util;

namespace {

// Drives scroll windows on the headless backend with synthetic clicks and drags, then compares
// positions, arrow flags and client sizes. The window subclass stores the position at each scroll
// notification, so a test can check both how often descendants are told and with which value.
// Clicks and drags are only queued: their effect is read after RunEventsUntilIdle. Tests that
// click draw the window first.
class RecordingWindow : public ScrollWindow {
  public:
    RecordingWindow(int x1, int y1, int x2, int y2) : ScrollWindow(x1, y1, x2, y2) {}
    void VerticalScrolled() override { Vertical.push_back(VerticalPos); }
    void HorizontalScrolled() override { Horizontal.push_back(HorizontalPos); }
    std::vector<int> Vertical, Horizontal;
};

class ScrollWindowTest : public ::testing::Test {
  protected:
    void SetUp() override { UseHeadlessBackend(); }
    // Arrow rectangles are relative to the window while clicks are in screen coordinates, so the
    // rectangle is converted before its centre is taken.
    static void Click(const RecordingWindow& w, const Rect& r) {
        const Rect s = w.WindowToScreen(r);
        PushClick((s.X1 + s.X2) / 2, (s.Y1 + s.Y2) / 2);
    }
};

TEST_F(ScrollWindowTest, TwentyFiveDownClicksStopAtTheMaximum) {
    auto* w = new RecordingWindow(50, 50, 350, 300);
    w->SetVerticalBar(true);
    w->Draw();
    for (int i = 0; i < 25; ++i)
        Click(*w, w->DownArrowRect());
    RunEventsUntilIdle();
    ASSERT_EQ(w->Vertical.size(), 25u) << "every click tells the descendant";
    // Each click moves 5: the first gives 5, the twentieth gives 100, and the last five stay at
    // 100 but are still notified.
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(w->Vertical[i], std::min(100, 5 * (i + 1))) << i;
    EXPECT_TRUE(w->DownArrowUsed);
    Click(*w, w->UpArrowRect());
    RunEventsUntilIdle();
    EXPECT_EQ(w->VerticalPos, 95);
    EXPECT_TRUE(w->UpArrowUsed);
    EXPECT_FALSE(w->DownArrowUsed);
}

TEST_F(ScrollWindowTest, PositionsAreKeptWithinTheRange) {
    auto* w = new RecordingWindow(50, 50, 350, 300);
    // No bar is switched on and nothing is drawn here, so the limits must hold without a slider.
    const struct { int Asked, Kept; } cases[] = {{-3, 0}, {250, 100}, {40, 40}, {100, 100}, {0, 0}};
    for (const auto& c : cases) {
        w->SetVerticalPos(c.Asked);
        EXPECT_EQ(w->VerticalPos, c.Kept) << c.Asked;
        w->SetHorizontalPos(c.Asked);
        EXPECT_EQ(w->HorizontalPos, c.Kept) << c.Asked;
    }
}

TEST_F(ScrollWindowTest, DraggingTheThumbReadsThePositionBack) {
    auto* w = new RecordingWindow(50, 50, 350, 300);
    w->SetVerticalBar(true);
    w->Draw();
    // This click sets DownArrowUsed, so the check after the drag proves that dragging clears it.
    Click(*w, w->DownArrowRect());
    RunEventsUntilIdle();
    ASSERT_TRUE(w->DownArrowUsed);
    const Rect thumb = w->WindowToScreen(SliderThumb(w->VerticalSlider));
    const Rect track = w->WindowToScreen(w->VerticalTrackRect());
    const int x = (thumb.X1 + thumb.X2) / 2;
    // The drag ends 20 pixels below the track, so the thumb has to stop at the end of its travel
    // and read back as 100.
    PushDrag(x, (thumb.Y1 + thumb.Y2) / 2, x, track.Y2 + 20);
    RunEventsUntilIdle();
    EXPECT_EQ(w->VerticalPos, 100);
    EXPECT_FALSE(w->DownArrowUsed);
    EXPECT_FALSE(w->UpArrowUsed);
    EXPECT_EQ(w->Vertical.back(), 100);
}

TEST_F(ScrollWindowTest, BarsThatDoNotFitAreNotShownAndRedrawsKeepOneSliderPerBar) {
    // Client height 64 = four button heights: no vertical bar.
    const int chrome = TitleBarHeight + 1 + BorderWidth;
    // Both corners belong to the window, so 63 added to the chrome gives 64 client rows.
    auto* small = new RecordingWindow(10, 10, 200, 10 + chrome + 63);
    ASSERT_EQ(small->OuterHeight(), 4 * BaseWindowType::BarButtonHeight);
    small->SetVerticalBar(true);
    small->Draw();
    EXPECT_EQ(SliderCount(small->Frame), 0);
    EXPECT_EQ(small->ClientWidth, small->OuterWidth());

    auto* w = new RecordingWindow(50, 50, 350, 300);
    w->SetVerticalBar(true);
    w->SetHorizontalBar(true);
    // If each draw added new sliders instead of keeping one per bar, three draws would leave six.
    for (int i = 0; i < 3; ++i)
        w->Draw();
    EXPECT_EQ(SliderCount(w->Frame), 2);
    EXPECT_EQ(w->ClientWidth, w->OuterWidth() - BaseWindowType::BarButtonWidth - 1);
    EXPECT_EQ(w->ClientHeight, w->OuterHeight() - BaseWindowType::BarButtonHeight - 1);
    Click(*w, w->LeftArrowRect());
    RunEventsUntilIdle();
    EXPECT_EQ(w->Horizontal, std::vector<int>{0}) << "left of 0 stays at 0";
    EXPECT_TRUE(w->LeftArrowUsed);
    // The right arrow shares its corner with the down arrow; the right arrow was made last.
    Click(*w, w->RightArrowRect());
    RunEventsUntilIdle();
    EXPECT_EQ(w->HorizontalPos, 5);
    EXPECT_TRUE(w->RightArrowUsed);
    // The arrow flags tell only of the latest scroll, so the right arrow clears the left one's.
    EXPECT_FALSE(w->LeftArrowUsed);
}

} // namespace
