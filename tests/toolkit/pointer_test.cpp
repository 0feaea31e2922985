// The dragged rectangle and the pictures drawn off the screen.

#include "toolkit/font.h"
#include "toolkit/frame.h"
#include "toolkit/graphics.h"
#include "toolkit/pointer.h"
#include "toolkit/testing.h"
#include "toolkit/window.h"

#include <gtest/gtest.h>

#include <vector>

using namespace toolkit;

namespace {

// Checks drawing by comparing whole copies of the frame buffer, one byte per pixel, taken before
// and after an operation. The first test runs scripted mouse events through a click area and then
// draws the exclusive-or outline directly, undoing it with a second identical call. The second
// draws the same picture into memory at two scales and compares the pixels, while the screen copy
// must stay equal.
std::vector<std::uint8_t> ScreenCopy() {
    return std::vector<std::uint8_t>(FrameBufferPixels(), FrameBufferPixels() + ScreenWidth * ScreenHeight);
}

TEST(Pointer, TheDraggedRectangleIsKeptToTheAreaAndLeavesNoPixelBehind) {
    UseHeadlessBackend();
    Frame* frame = OpenWindow(NewWindowRecord(10, 10, 300, 200));
    // A pattern of every colour, so that an exclusive-or drawn twice shows anywhere.
    BeginFrameDraw(frame);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 250; ++x)
            PutPixel(x, y, (x + y) % 16);
    EndFrameDraw();
    const std::vector<std::uint8_t> before = ScreenCopy();
    Rect dragged;
    const Rect area{0, 0, 200, 120};
    // The handler runs inside RunEventsUntilIdle and gets frame coordinates, so the press pushed
    // at ox + 20, oy + 30 starts the rectangle at 20, 30.
    DefineClickArea(frame, FrameClientArea(frame), [&](Event& e) {
        dragged = DragRectangle(frame, area, e.X, e.Y);
        return 1;
    });
    const int ox = FrameOriginX(frame), oy = FrameOriginY(frame);
    PushMouseDown(ox + 20, oy + 30);
    PushMouseMove(ox + 80, oy + 60);
    PushMouseMove(ox + 150, oy + 90);
    PushMouseUp(ox + 400, oy + 90); // beyond the area: kept to it
    RunEventsUntilIdle();
    // The release at x = 400 is cut to the area's right edge, 200; y = 90 already lies inside.
    EXPECT_EQ(dragged, (Rect{20, 30, 200, 90}));
    EXPECT_EQ(ScreenCopy(), before);

    // The band changes the pixels of its outline only, each once.
    XorRectangle(frame, {20, 30, 60, 50});
    const std::vector<std::uint8_t> shown = ScreenCopy();
    int changed = 0, outside = 0;
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x) {
            if (shown[y * ScreenWidth + x] == before[y * ScreenWidth + x]) continue;
            ++changed;
            const int fx = x - ox, fy = y - oy;
            const bool onOutline = (fx == 20 || fx == 60 || fy == 30 || fy == 50) && fx >= 20 && fx <= 60 &&
                                   fy >= 30 && fy <= 50;
            outside += !onOutline;
        }
    // Both ends are inclusive: the horizontal sides have 60 - 20 + 1 = 41 pixels, the vertical
    // ones 21 less the two corners, 19. A corner inverted twice would cancel out and lower the
    // count of 120.
    EXPECT_EQ(changed, 2 * 41 + 2 * 19);
    EXPECT_EQ(outside, 0);
    XorRectangle(frame, {20, 30, 60, 50});
    EXPECT_EQ(ScreenCopy(), before);
}

TEST(Pointer, PicturesOffTheScreenScaleLinesPixelsAndGlyphs) {
    UseHeadlessBackend();
    const std::vector<std::uint8_t> screen = ScreenCopy();
    auto draw = [](int scale) {
        const int w = 100 * scale, h = 40 * scale;
        std::vector<std::uint8_t> picture(static_cast<std::size_t>(w) * h, White);
        BeginOffscreen(picture.data(), w, h, scale);
        SetLineStyle(SolidLine, NormWidth);
        SetColor(Black);
        Line(0, 5 * scale, w - 1, 5 * scale);
        SelectFont(SystemFont);
        SetTextJustify(0, 2);
        DrawText(2 * scale, 10 * scale, Red, CopyMode, "Ab");
        EXPECT_EQ(FontHeight(), 8 * scale);
        // Drawing goes straight into the vector's storage until this call, so the vector must keep
        // its size and outlive the drawing.
        EndOffscreen();
        return picture;
    };
    const std::vector<std::uint8_t> one = draw(1), three = draw(3);
    EXPECT_EQ(ScreenCopy(), screen) << "the screen was drawn on";
    auto count = [](const std::vector<std::uint8_t>& p, int colour) {
        int n = 0;
        for (std::uint8_t v : p)
            n += v == colour;
        return n;
    };
    // A line three times longer and three times wider; glyph pixels become 3 x 3 blocks.
    EXPECT_EQ(count(three, Black), 9 * count(one, Black));
    EXPECT_EQ(count(three, Red), 9 * count(one, Red));
    // The text's first glyph pixel, scaled, at three times its place.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
            if (one[y * 100 + x] == Red) {
                // Rows are 300 bytes wide at scale 3. This pixel and the next one checked are
                // opposite corners of the 3 x 3 block.
                EXPECT_EQ(three[(3 * y) * 300 + 3 * x], Red);
                EXPECT_EQ(three[(3 * y + 2) * 300 + 3 * x + 2], Red);
                return;
            }
    // Reached only if the small picture has no red pixel, a case the count comparison would pass
    // as 0 == 9 * 0.
    ADD_FAILURE() << "no text drawn";
}

} // namespace
