// Message boxes: the geometry of MessageLines, the box staying until "Ok", the modal
// MessageBox and the desktop window's redraw when it closes.

#include "windows/message_box.h"

#include "core/format.h"
#include "platform/clock.h"
#include "toolkit/testing.h"
#include "toolkit/toolkit.h"
#include "windows/plain_dialogs.h"

#include <gtest/gtest.h>

#include <vector>

using namespace core;
using namespace platform;
using namespace toolkit;
using namespace windows;

namespace {

// Builds boxes on a headless backend and checks their layout, their closing and the wrapping of
// long text. The non-modal boxes return at once and can be read directly, then closed by queued
// clicks or keys that RunEventsUntilIdle delivers. The modal box blocks its caller, so a timer
// callback looks at it from inside its own loop and leaves what it saw in locals. Font selection,
// program clock and desktop frame reference are shared state: a font is selected before measuring,
// and the other two are cleared before their locals die.
class MessageBoxTest : public ::testing::Test {
  protected:
    void SetUp() override { UseHeadlessBackend(); }
};

// Lines sit at 30, 45, 60 and so on. Y2 grows by 15 for each "~" but ButtonY by 15 for each line
// kept, so "ab~" has Y2 115 with its button still at 55. ButtonX is half the width plus 5: 110
// gives 60.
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
        // No event closes these boxes, so each case starts again on a new backend.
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
    // Each part has 18 characters, so six parts and five separators make 113. A cut at 100 would
    // leave only "amax:" of the last one.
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
    // back() on an empty vector is undefined, so this has to stop the test first.
    ASSERT_FALSE(cut->Lines.empty());
    EXPECT_NE(cut->Lines.back().Text, "amax: 1234567.8900");
}

// "~" separates the lines of a box; one in a file name put in the text is shown as it
// is, in either box.
TEST_F(MessageBoxTest, ATildeOfAFileNameIsShownAsSuch) {
    const std::string name = KeepTildes("/home/eleve/~essai~1.dif");
    PlainBox* box = MessageLinesWhole(name + " : fichier introuvable~Vérifiez le nom");
    ASSERT_EQ(box->Lines.size(), 2u);
    EXPECT_EQ(box->Lines[0].Text, "/home/eleve/~essai~1.dif : fichier introuvable");
    EXPECT_EQ(box->Lines[1].Text, "Vérifiez le nom");
    EXPECT_EQ(ShowTildes(name), "/home/eleve/~essai~1.dif");
}

TEST_F(MessageBoxTest, MessageLinesReturnsAtOnceAndStaysUntilOk) {
    PlainBox* box = MessageLines("imprimante indisponible");
    // Copied while the box is open, so that the check after the click need not read the box again.
    toolkit::Frame* frame = box->Frame;
    RunEventsUntilIdle();
    ASSERT_TRUE(FrameIsOpen(frame)) << "no input: the box stays";
    // ButtonRect is relative to the frame, while the click needs screen coordinates, hence the
    // shift by the frame's origin.
    const Rect button = box->ButtonRect().Offset(FrameOriginX(frame), FrameOriginY(frame));
    PushClick(button.X1 + 3, button.Y1 + 3);
    RunEventsUntilIdle();
    EXPECT_FALSE(FrameIsOpen(frame));
    // One frame remains when no box is open, so a count of 1 means the box has gone.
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
    toolkit::Frame* desktopFrame = desktop->Frame;
    // The address of the local pointer is handed over, so the reference must be cleared before
    // this function returns.
    SetDesktopFrameReference(&desktopFrame);
    // A timer event, due as the modal loop starts, runs inside it and sees the box on top.
    FakeClock clock;
    SetProgramClock(&clock);
    int widthWhileOpen = 0;
    bool boxOnTop = false;
    AddTimerEvent(
        1,
        [&](Event&) {
            // With no window on top the cast of null yields null: boxOnTop stays false and the
            // width is not read.
            const BaseWindowType* top = BaseWindowType::FromFrame(TopFrame());
            boxOnTop = dynamic_cast<const MessageBoxType*>(top) != nullptr;
            if (top) widthWhileOpen = top->X2 - top->X1;
            return 1;
        },
        nullptr, nullptr);
    // Must come before MessageBox, which does not return until the box is closed.
    clock.Advance(2 / TicksPerSecond);
    // TextWidth measures in the selected font, and the modal box is sized from SystemFont, not
    // BoxFont.
    SelectFont(SystemFont);
    const int expectedWidth = TextWidth("Pas assez de données !") + 30;
    // Drops refreshes counted during setup, leaving those caused by the box.
    desktop->Refreshes = 0;
    MessageBox("Pas assez de données !"); // no input: dismissed as with Esc
    EXPECT_TRUE(boxOnTop);
    EXPECT_EQ(widthWhileOpen, expectedWidth);
    EXPECT_EQ(FrameCount(), 2) << "the box is gone, the window stays";
    EXPECT_GE(desktop->Refreshes, 2) << "the closing box repaints, and the desktop window is redrawn";
    SetDesktopFrameReference(nullptr);
    SetProgramClock(nullptr);
}

TEST_F(MessageBoxTest, LongLinesWrapToTheScreenAtBlanksThenAnywhere) {
    const std::string reason =
        "imprimante indisponible : LPT1 (la file d'impression lp n'accepte pas de travaux)";
    // At 8 pixels a glyph this needs 760 pixels, and the 81-character reason 648, before the
    // 30-pixel margin. Every case stays under 100 characters, so wrapping is tested without the
    // text being cut.
    const std::string word(95, 'x');
    const struct {
        std::string text;
        std::vector<std::string> pieces; // what the lines hold, joined by their cuts
        bool atBlanks;
    } cases[] = {
        {reason, {reason}, true},
        {"Erreur~" + reason, {"Erreur", reason}, true},
        {word, {word}, false},
    };
    for (const auto& c : cases) {
        UseHeadlessBackend();
        PlainBox* box = MessageLines(c.text);
        ASSERT_NE(box, nullptr);
        EXPECT_GE(box->X1, 0);
        EXPECT_LE(box->X2, ScreenMaxX());
        SelectFont(BoxFont);
        std::vector<std::string> joined;
        // One step above the first line, as the loop adds 15 before comparing: 30, then 45.
        int y = 15;
        for (const PlainBox::Line& line : box->Lines) {
            EXPECT_LE(30 + TextWidth(line.Text), box->X2 - box->X1) << line.Text;
            EXPECT_EQ(line.Y, y += 15);
            joined.push_back(line.Text);
        }
        EXPECT_GT(box->Lines.size(), c.pieces.size()) << c.text << ": wrapped";
        EXPECT_EQ(box->Y2, 100 + 15 * (static_cast<int>(box->Lines.size()) - 1));
        EXPECT_GT(box->ButtonY, box->Lines.back().Y);
        EXPECT_LT(box->ButtonX, box->X2 - box->X1);
        // Put the lines back together: at blanks a blank was dropped at each cut.
        std::string all;
        // The break made by "~" is also rejoined with a blank, matching how expected joins its
        // pieces. The unbroken word gets no separator, since its cuts drop nothing.
        for (const std::string& l : joined)
            all += (all.empty() ? "" : (c.atBlanks ? " " : "")) + l;
        std::string expected;
        for (const std::string& piece : c.pieces)
            expected += (expected.empty() ? "" : " ") + piece;
        EXPECT_EQ(all, expected);
    }
}

TEST_F(MessageBoxTest, TheModalBoxWrapsAWideText) {
    FakeClock clock;
    SetProgramClock(&clock);
    // Starts as zeros, so if the callback never ran the height check would fail with 0 against
    // 105.
    Rect whileOpen{};
    AddTimerEvent(
        1,
        [&](Event&) {
            if (const BaseWindowType* top = BaseWindowType::FromFrame(TopFrame()))
                whileOpen = {top->X1, top->Y1, top->X2, top->Y2};
            return 1;
        },
        nullptr, nullptr);
    clock.Advance(2 / TicksPerSecond);
    MessageBox("imprimante indisponible : LPT1 (la file d'impression lp n'accepte pas de travaux)");
    EXPECT_LE(whileOpen.X2, ScreenMaxX());
    EXPECT_EQ(whileOpen.Y2 - whileOpen.Y1, 90 + 15) << "two lines of text";
    SetProgramClock(nullptr);
}

} // namespace
