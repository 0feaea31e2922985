// Pixel tests of the painter primitives: drawing into the framebuffer and reading back.

#include "toolkit/font.h"
#include "toolkit/frame.h"
#include "toolkit/graphics.h"
#include "toolkit/testing.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace toolkit;

namespace {

// Draws with the painter primitives and reads the framebuffer back pixel by pixel. The fixture
// starts its tests from a black 640 by 480 screen with no view port, so whatever is found in a
// test's colour was drawn by that test. Count checks how many pixels of a colour lie in a
// rectangle, and Ink finds the box around them, which catches strays as well as gaps. Tests that
// set a view port reset it before reading, so their expected positions are screen coordinates. The
// image stack and PNG tests compare saved pixels or file bytes instead.
class Painter : public ::testing::Test {
  protected:
    void SetUp() override {
        UseHeadlessBackend();
        ResetViewPort();
        FillBox({0, 0, 639, 479}, Black);
    }
};

// Both edges belong to the rectangle, so {10, 10, 50, 10} covers 50 - 10 + 1 = 41 pixels. A
// rectangle with its edges reversed counts 0.
int Count(const Rect& r, int colour) {
    int n = 0;
    for (int y = r.Y1; y <= r.Y2; ++y)
        for (int x = r.X1; x <= r.X2; ++x)
            n += GetPixel(x, y) == colour;
    return n;
}

// The bounding box of the pixels of a colour on the whole screen.
Rect Ink(int colour) {
    // Starts inside out so that the first match sets all four sides. With no match it stays that
    // way, which the text test detects as empty.
    Rect box{640, 480, -1, -1};
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (GetPixel(x, y) == colour) {
                box.X1 = std::min(box.X1, x);
                box.Y1 = std::min(box.Y1, y);
                box.X2 = std::max(box.X2, x);
                box.Y2 = std::max(box.Y2, y);
            }
    return box;
}

TEST_F(Painter, SolidLinesCoverBothEndsAndNothingElse) {
    SetColor(Yellow);
    Line(10, 10, 50, 10);     // horizontal
    Line(10, 20, 10, 60);     // vertical
    Line(100, 100, 140, 120); // shallow diagonal
    EXPECT_EQ(Count({10, 10, 50, 10}, Yellow), 41);
    EXPECT_EQ(Count({10, 20, 10, 60}, Yellow), 41);
    EXPECT_EQ(GetPixel(100, 100), Yellow);
    EXPECT_EQ(GetPixel(140, 120), Yellow);
    // The line is wider than it is high, so it steps by column: 41 columns, 21 rows, 41 pixels.
    EXPECT_EQ(Count({100, 100, 140, 120}, Yellow), 41); // one pixel per column
    // The total over the whole screen shows that none of the three lines left a pixel elsewhere.
    EXPECT_EQ(Count({0, 0, 639, 479}, Yellow), 41 * 3);
}

TEST_F(Painter, DottedLineAlternatesPairsOfPixels) {
    SetColor(White);
    SetLineStyle(DottedLine, NormWidth);
    Line(0, 5, 15, 5);
    std::string row;
    for (int x = 0; x < 16; ++x)
        row += GetPixel(x, 5) == White ? '#' : '.';
    EXPECT_EQ(row, "##..##..##..##..");
}

TEST_F(Painter, ThickLineIsThreePixelsAcrossTheMinorAxis) {
    SetColor(Red);
    SetLineStyle(SolidLine, ThickWidth);
    Line(20, 50, 60, 50);
    Line(200, 20, 200, 60);
    for (int y : {49, 50, 51})
        EXPECT_EQ(Count({20, y, 60, y}, Red), 41) << y;
    // The rows just beyond the three must stay clear, otherwise a line five pixels thick would
    // pass too.
    EXPECT_EQ(Count({20, 48, 60, 48}, Red), 0);
    EXPECT_EQ(Count({20, 52, 60, 52}, Red), 0);
    EXPECT_EQ(Count({199, 20, 201, 60}, Red), 3 * 41);
    EXPECT_EQ(Count({198, 20, 198, 60}, Red) + Count({202, 20, 202, 60}, Red), 0);
}

// An outline drawn in exclusive or shows every pixel of its border once, corners too,
// and a second drawing takes it away; in copy mode the border is the same.
TEST_F(Painter, XorRectangleKeepsItsCornersAndErasesItself) {
    // The cases go down to the shapes where sides coincide. A full outline of 10 by 5 has two rows
    // of 10 and two sides of 3 without the corners, 26 in all; a single column has 5, a single row
    // 6, and a 2 by 2 box is nothing but corners.
    struct Case {
        Rect r;
        int border; // pixels of the outline
    } cases[] = {{{10, 10, 19, 14}, 2 * 10 + 2 * 3},
                 {{30, 10, 30, 14}, 5},
                 {{40, 10, 45, 10}, 6},
                 {{50, 10, 51, 11}, 4}};
    SetColor(White);
    SetLineStyle(SolidLine, 1);
    for (const Case& c : cases) {
        // A margin of two pixels, so that anything drawn outside the outline is counted as well.
        const Rect around{c.r.X1 - 2, c.r.Y1 - 2, c.r.X2 + 2, c.r.Y2 + 2};
        SetWriteMode(1);
        Rectangle(c.r.X1, c.r.Y1, c.r.X2, c.r.Y2);
        // In exclusive or, a pixel touched twice goes back to black, so a corner shared by two
        // sides would be missing from this count.
        EXPECT_EQ(Count(around, White), c.border) << c.r.X1;
        for (int corner : {GetPixel(c.r.X1, c.r.Y1), GetPixel(c.r.X2, c.r.Y1), GetPixel(c.r.X1, c.r.Y2),
                           GetPixel(c.r.X2, c.r.Y2)})
            EXPECT_EQ(corner, White) << c.r.X1;
        Rectangle(c.r.X1, c.r.Y1, c.r.X2, c.r.Y2);
        EXPECT_EQ(Count(around, Black), around.Width() * around.Height()) << c.r.X1;
        SetWriteMode(0);
        // The corners are given in reverse order here, which must make no difference.
        Rectangle(c.r.X2, c.r.Y2, c.r.X1, c.r.Y1);
        EXPECT_EQ(Count(around, White), c.border) << c.r.X1;
        FillBox(around, Black);
    }
}

TEST_F(Painter, ViewPortMovesTheOriginAndClips) {
    SetViewPort(100, 100, 199, 149, true);
    SetColor(Green);
    Line(-50, 10, 500, 10); // crosses both sides
    SetFillColor(Blue);
    // On the screen this is 190..250 by 140..180. The view port ends at 199 and 149, which leaves
    // 10 by 10 pixels.
    Bar(90, 40, 150, 80); // reaches past the bottom-right corner
    ResetViewPort();
    EXPECT_EQ(Count({0, 110, 639, 110}, Green), 100);
    EXPECT_EQ(GetPixel(99, 110), Black);
    EXPECT_EQ(GetPixel(200, 110), Black);
    EXPECT_EQ(Count({0, 0, 639, 479}, Blue), 10 * 10);
    EXPECT_EQ(Ink(Blue), (Rect{190, 140, 199, 149}));

    SetViewPort(100, 100, 199, 149, false); // origin moves, no clipping
    SetColor(Green);
    // Without clipping the line runs from 50 to 250 on the screen, 201 pixels, past both sides of
    // the view port.
    Line(-50, 30, 150, 30);
    ResetViewPort();
    EXPECT_EQ(Count({50, 130, 250, 130}, Green), 201);
}

// A box beside the clip area, overlapping its rows but none of its columns, draws
// nothing (it once cleared a negative span and ran off the framebuffer).
TEST_F(Painter, BoxBesideTheClipAreaDrawsNothing) {
    SetViewPort(100, 100, 199, 149, true);
    // Columns 250 to 400 on the screen, right of the last visible one, 199. The next box ends at
    // column 99, one short of the first.
    FillBox({150, 10, 300, 20}, Red);
    FillBox({-80, 10, -1, 20}, Red);
    ResetViewPort();
    EXPECT_EQ(Count({0, 0, 639, 479}, Red), 0);
}

TEST_F(Painter, TextJustificationPlacesTheInkAroundTheAnchor) {
    SelectFont(SystemFont);
    const int w = TextWidth("MMM"), h = FontHeight();
    ASSERT_EQ(w, 24);
    ASSERT_EQ(h, 8);
    // Horizontally 0, 1 and 2 put the anchor at the left, centre and right of the text; vertically
    // they put it at the bottom, centre and top. The anchor's own row belongs to a bottom-aligned
    // cell (233..240), but its column is left out of a right-aligned one (296..319).
    struct Case {
        int horizontal, vertical;
        Rect cell; // the text cell for the anchor (320, 240)
    } cases[] = {
        {0, 2, {320, 240, 320 + w - 1, 240 + h - 1}},
        {1, 2, {320 - w / 2, 240, 320 - w / 2 + w - 1, 240 + h - 1}},
        {2, 2, {320 - w, 240, 319, 240 + h - 1}},
        {0, 0, {320, 240 - h + 1, 320 + w - 1, 240}},
        {0, 1, {320, 240 - h / 2, 320 + w - 1, 240 - h / 2 + h - 1}},
        {2, 0, {320 - w, 240 - h + 1, 319, 240}},
    };
    for (const Case& c : cases) {
        FillBox({0, 0, 639, 479}, Black);
        SetTextJustify(c.horizontal, c.vertical);
        DrawText(320, 240, White, CopyMode, "MMM");
        const Rect ink = Ink(White);
        EXPECT_FALSE(ink.Empty());
        // Cutting the ink to the cell must leave it unchanged, which means no pixel lies outside.
        EXPECT_EQ(ink.Intersect(c.cell), ink) << c.horizontal << "," << c.vertical;
        // M spans its cell's width less the spacing column.
        EXPECT_GE(ink.Width(), w - 3) << c.horizontal << "," << c.vertical;
    }
}

TEST_F(Painter, TextModesCombineGlyphPixelsAndLeaveTheBackground) {
    SelectFont(SystemFont);
    SetTextJustify(0, 2);
    FillBox({0, 0, 63, 7}, Cyan); // 3
    DrawText(0, 0, Red, CopyMode, "H");
    // The glyph's size is measured here rather than written down, so the checks below hold for
    // whatever shape the font gives the letter.
    const int glyph = Count({0, 0, 7, 7}, Red);
    ASSERT_GT(glyph, 10);
    EXPECT_EQ(Count({0, 0, 7, 7}, Cyan), 64 - glyph); // between glyph pixels: untouched

    // The results follow from the bits of 3 and 12: exclusive or and or both give 15, and gives 0,
    // and the inverse of 12 within four bits is 3.
    struct Case {
        int mode;
        int expected; // glyph pixels over cyan (3) drawn in light red (12)
    } cases[] = {{CopyMode, 12}, {XorMode, 3 ^ 12}, {OrMode, 3 | 12}, {AndMode, 3 & 12}, {NotMode, ~12 & 15}};
    for (const Case& c : cases) {
        FillBox({0, 10, 7, 17}, Cyan);
        DrawText(0, 10, LightRed, c.mode, "H");
        // NotMode yields 3, the background colour itself, so the glyph cannot be told apart and
        // all 64 pixels of the cell count.
        EXPECT_EQ(Count({0, 10, 7, 17}, c.expected), c.expected == Cyan ? 64 : glyph) << c.mode;
        if (c.expected != Cyan) {
            EXPECT_EQ(Count({0, 10, 7, 17}, Cyan), 64 - glyph) << c.mode;
        }
    }
    // Exclusive or twice gives the screen back.
    FillBox({0, 20, 63, 27}, Cyan);
    DrawText(0, 20, LightRed, XorMode, "Où");
    DrawText(0, 20, LightRed, XorMode, "Où");
    EXPECT_EQ(Count({0, 20, 63, 27}, Cyan), 64 * 8);
}

TEST_F(Painter, ScrollUpMovesRowsAndKeepsTheRestOfTheScreen) {
    for (int y = 0; y < 20; ++y)
        FillBox({10, 100 + y, 29, 100 + y}, y % 16);
    FillBox({30, 100, 40, 119}, Yellow); // outside the rectangle
    // Rows 5 to 19 move up to 0 to 14: the top row now shows colour 5, and row 14 shows 19 % 16 =
    // 3.
    ScrollUp({10, 100, 29, 119}, 5);
    for (int y = 0; y < 15; ++y)
        EXPECT_EQ(GetPixel(10, 100 + y), (y + 5) % 16) << y;
    // The last five rows are not cleared; they still hold their old colours, which now appear
    // twice.
    for (int y = 15; y < 20; ++y)
        EXPECT_EQ(GetPixel(29, 100 + y), y % 16) << y; // bottom strip kept
    EXPECT_EQ(Count({30, 100, 40, 119}, Yellow), 11 * 20);
    EXPECT_EQ(GetPixel(10, 99), Black);
}

TEST_F(Painter, ImageStackRestoresPixelsExactly) {
    // Colours change with both x and y, so pixels put back in the wrong row or column would show.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; x += 7)
            PutPixel(x, y, (x * 3 + y) % 16);
    // A copy, since the pointer leads to the live framebuffer that the fill below overwrites.
    std::vector<std::uint8_t> before(FrameBufferPixels(), FrameBufferPixels() + 640 * 480);
    PushImage({100, 100, 300, 200});
    PushImage({-20, -20, 50, 50}); // partly off screen
    FillBox({0, 0, 639, 479}, Magenta);
    EXPECT_EQ(ImageDepth(), 2);
    // The images come back in reverse order of saving, the one at the screen's edge first.
    PopImage();
    PopImage();
    EXPECT_EQ(ImageDepth(), 0);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            // Of the second image, the part on the screen is columns and rows 0 to 50. Everything
            // outside the two rectangles must keep the fill colour.
            const bool saved = (x >= 100 && x <= 300 && y >= 100 && y <= 200) || (x <= 50 && y <= 50);
            const int expected = saved ? int{before[static_cast<std::size_t>(y * 640 + x)]} : int{Magenta};
            ASSERT_EQ(GetPixel(x, y), expected) << x << "," << y;
        }
}

TEST(PainterDeath, PoppingAnEmptyImageStackAborts) {
    // The block runs in a child process and sets up its own backend there. Popping with nothing
    // saved must end the program with this exit code, not crash it or return.
    EXPECT_EXIT(
        {
            UseHeadlessBackend();
            PopImage();
        },
        ::testing::ExitedWithCode(248), "");
}

TEST_F(Painter, SavePngWritesAPaletteImageAndReportsFailures) {
    const testsupport::ScratchDir scratch("ondivar-png");
    ASSERT_TRUE(scratch.Ok());
    const std::filesystem::path dir = scratch.Path();
    FillBox({0, 0, 9, 9}, LightGreen);
    EXPECT_EQ(SavePng((dir / "all.png").string()), "");
    EXPECT_EQ(SavePng((dir / "part.png").string(), {0, 0, 9, 4}), "");
    const std::string bytes = testsupport::ReadFile(dir / "part.png");
    // The signature and the header chunk take 33 bytes, so the fixed offsets read below are within
    // the file.
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    // PNG stores its numbers with the highest byte first. The casts stop a byte above 127 from
    // being extended with sign bits where char is signed.
    auto be32 = [&](std::size_t at) {
        return (static_cast<unsigned char>(bytes[at]) << 24) |
               (static_cast<unsigned char>(bytes[at + 1]) << 16) |
               (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
    };
    // The rectangle {0, 0, 9, 4} includes its last column and row, hence 10 by 5.
    EXPECT_EQ(be32(16), 10); // width
    EXPECT_EQ(be32(20), 5);  // height
    EXPECT_EQ(bytes[25], 3); // palette colour type
    // The directory does not exist; the message has to name the file that could not be written.
    const std::string error = SavePng((dir / "missing" / "x.png").string());
    EXPECT_NE(error.find("x.png"), std::string::npos) << error;
    // Never written through a link at the name (a shared folder's planted link): the
    // caller resolves the user's own links first.
    testsupport::WriteFile(dir / "these.txt", "à garder\n");
    std::filesystem::create_symlink(dir / "these.txt", dir / "lien.png");
    EXPECT_NE(SavePng((dir / "lien.png").string()), "");
    // An error alone is not enough: the file behind the link must still have its text.
    EXPECT_EQ(testsupport::ReadFile(dir / "these.txt"), "à garder\n");
}

} // namespace
