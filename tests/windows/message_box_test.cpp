// Message boxes: the geometry of MessageLines, the box staying until "Ok", the modal
// MessageBox and the desktop window's redraw when it closes.

#include "windows/message_box.h"

#include "dos/clock.h"
#include "toolkit/testing.h"
#include "toolkit/toolkit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class MessageBoxTest : public ::testing::Test {
  protected:
    void SetUp() override { UseHeadlessBackend(); }
};

TEST_F(MessageBoxTest, MessageLinesGeometry) {
    const struct {
        const char* Text;
        int Width;
        int Y2;
        std::vector<int> LineYs;
        std::vector<const char*> Lines;
        int ButtonX, ButtonY;
    } cases[] = {
        {"Erreur !   ", 110, 100, {30}, {"Erreur !   "}, 60, 55},
        {"ab~", 100, 115, {30}, {"ab"}, 55, 55}, // a final "~" adds no line
        {"Mémoire insuffisante !", 220, 100, {30}, {"Mémoire insuffisante !"}, 115, 55},
        // Boxes the measuring rule makes too narrow for their lines (8-pixel BoxFont
        // glyphs after a 30-pixel margin) are widened to show them whole: "x~y" would be
        // 3 characters, "a~~bcd" 6, "Pas assez~de données !" 10 (its last part is not
        // measured).
        {"x~y", 50, 115, {30, 45}, {"x", "y"}, 30, 70},
        {"a~~bcd", 70, 130, {30, 45, 60}, {"a", "", "bcd"}, 40, 85},
        {"Pas assez~de données !", 140, 115, {30, 45}, {"Pas assez", "de données !"}, 75, 70},
    };
    for (const auto& c : cases) {
        UseHeadlessBackend();
        PlainBox* box = MessageLines(c.Text);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->X2 - box->X1, c.Width) << c.Text;
        EXPECT_EQ(box->X1, (ScreenMaxX() - c.Width) / 2) << c.Text;
        EXPECT_EQ(box->Y1, 20);
        EXPECT_EQ(box->Y2, c.Y2) << c.Text;
        ASSERT_EQ(box->Lines.size(), c.Lines.size()) << c.Text;
        for (std::size_t i = 0; i < c.Lines.size(); ++i) {
            EXPECT_EQ(box->Lines[i].X, 30);
            EXPECT_EQ(box->Lines[i].Y, c.LineYs[i]) << c.Text;
            EXPECT_EQ(box->Lines[i].Text, c.Lines[i]) << c.Text;
        }
        EXPECT_EQ(box->ButtonX, c.ButtonX) << c.Text;
        EXPECT_EQ(box->ButtonY, c.ButtonY) << c.Text;
        EXPECT_EQ(box->ButtonLabel, "Ok");
        EXPECT_EQ(box->Font, BoxFont);
        EXPECT_EQ(FrameScreenRect(box->Frame).X1, box->X1);
    }
}

// The statistics of large values pass 100 characters: the whole text keeps every line,
// where MessageLines cuts the text first.
TEST_F(MessageBoxTest, TheWholeTextKeepsEveryLine) {
    std::string text;
    for (const char* name : {"xmin:", "xmax:", "pmin:", "pmax:", "amin:", "amax:"})
        text += std::string(text.empty() ? "" : "~") + name + " 1234567.8900";
    ASSERT_GT(text.size(), 100u);
    UseHeadlessBackend();
    PlainBox* whole = MessageLinesWhole(text);
    ASSERT_NE(whole, nullptr);
    ASSERT_EQ(whole->Lines.size(), 6u);
    EXPECT_EQ(whole->Lines[5].Text, "amax: 1234567.8900");
    UseHeadlessBackend();
    PlainBox* cut = MessageLines(text);
    ASSERT_NE(cut, nullptr);
    ASSERT_FALSE(cut->Lines.empty());
    EXPECT_NE(cut->Lines.back().Text, "amax: 1234567.8900");
}

TEST_F(MessageBoxTest, MessageLinesReturnsAtOnceAndStaysUntilOk) {
    PlainBox* box = MessageLines("imprimante indisponible");
    ::Frame* frame = box->Frame;
    RunEventsUntilIdle();
    ASSERT_TRUE(FrameIsOpen(frame)) << "no input: the box stays";
    const Rect button = box->ButtonRect().Offset(FrameOriginX(frame), FrameOriginY(frame));
    PushClick(button.X1 + 3, button.Y1 + 3);
    RunEventsUntilIdle();
    EXPECT_FALSE(FrameIsOpen(frame));
    EXPECT_EQ(FrameCount(), 1);

    MessageLines("Erreur !   ");
    PushKeyName("enter");
    RunEventsUntilIdle();
    EXPECT_EQ(FrameCount(), 1) << "Enter chooses Ok";

    MessageLines("Pas assez de données !");
    PushKeyName("esc");
    RunEventsUntilIdle();
    EXPECT_EQ(FrameCount(), 1) << "Esc closes the box as well";
}

class CountingWindow : public BaseWindowType {
  public:
    CountingWindow() : BaseWindowType(0, 0, 300, 200) {}
    void Refresh() override { ++Refreshes; }
    int Refreshes = 0;
};

TEST_F(MessageBoxTest, MessageBoxIsModalAndItsClosingRedrawsTheDesktopWindow) {
    auto* desktop = new CountingWindow;
    ::Frame* desktopFrame = desktop->Frame;
    SetDesktopFrameReference(&desktopFrame);
    // A timer event, due as the modal loop starts, runs inside it and sees the box on top.
    FakeClock clock;
    SetProgramClock(&clock);
    int widthWhileOpen = 0;
    bool boxOnTop = false;
    AddTimerEvent(
        1,
        [&](Event&) {
            const BaseWindowType* top = BaseWindowType::FromFrame(TopFrame());
            boxOnTop = dynamic_cast<const MessageBoxType*>(top) != nullptr;
            if (top) widthWhileOpen = top->X2 - top->X1;
            return 1;
        },
        nullptr, nullptr);
    clock.Advance(2 / TicksPerSecond);
    SelectFont(SystemFont);
    const int expectedWidth = TextWidth("Pas assez de données !") + 30;
    desktop->Refreshes = 0;
    MessageBox("Pas assez de données !"); // no input: dismissed as with Esc
    EXPECT_TRUE(boxOnTop);
    EXPECT_EQ(widthWhileOpen, expectedWidth);
    EXPECT_EQ(FrameCount(), 2) << "the box is gone, the window stays";
    EXPECT_GE(desktop->Refreshes, 2) << "the closing box repaints, and the desktop window is redrawn";
    SetDesktopFrameReference(nullptr);
    SetProgramClock(nullptr);
}

} // namespace
