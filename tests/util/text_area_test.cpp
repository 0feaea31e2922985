// Text areas: line breaking after blanks, cut words, carriage returns and scrolling,
// read back from the framebuffer in the 8x8 system font.

#include "util/text_area.h"

#include "toolkit/controls.h"
#include "toolkit/memory.h"
#include "toolkit/testing.h"
#include "toolkit/toolkit.h"

#include <gtest/gtest.h>

#include <vector>

using namespace toolkit;
using namespace util;

namespace {

constexpr int Cell = 8; // the system font's advance and height

class TextAreaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UseHeadlessBackend();
        OpenPanel(m_frame, 100, 100, 200, 120);
        SelectFont(SystemFont);
        SetTextColor(Black);
        SetTextMode(CopyMode);
        SetFillColor(White);
        m_ox = FrameOriginX(m_frame);
        m_oy = FrameOriginY(m_frame);
        BeginFrameDraw(m_frame);
        FillBox(FrameClientArea(m_frame), White);
        EndFrameDraw();
    }
    // Black pixels of the character cell at (column, row) of the area's grid.
    std::vector<bool> CellPixels(int column, int row) const {
        std::vector<bool> out;
        for (int y = 0; y < Cell; ++y)
            for (int x = 0; x < Cell; ++x)
                out.push_back(GetPixel(m_ox + column * Cell + x, m_oy + row * Cell + y) == Black);
        return out;
    }
    bool Inked(int column, int row) const {
        for (bool b : CellPixels(column, row))
            if (b) return true;
        return false;
    }
    toolkit::Frame* m_frame = nullptr;
    int m_ox = 0, m_oy = 0;
};

TEST_F(TextAreaTest, CursorAfterWritingFollowsTheBreakingRules) {
    const struct {
        const char* Text;
        int Right; // the right margin: 32 lets four characters fit
        int CursorX, CursorY;
    } cases[] = {
        {"abc", 100, 24, 0},                            // fits: the cursor after the last character
        {"a", 100, 8, 0},          {"abc d", 32, 8, 8}, // four fit: "abc " then "d" on the next line
        {"abcdefg", 32, 16, 8},                         // a word longer than the line is cut after "e"
        {"ab\rcd", 100, 16, 8},                         // a carriage return starts a new line
        {"ab\r\rcd", 100, 16, 16},                      // two leave an empty line
        {"ab   cd", 32, 16, 8}, // blanks ending a line are written, the next line starts at "c"
    };
    for (const auto& c : cases) {
        CloseTextArea(m_frame);
        ASSERT_TRUE(OpenTextArea(m_frame, 0, 0, c.Right, 119));
        WriteTextArea(m_frame, c.Text);
        const TextArea* area = FindTextArea(m_frame);
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->CursorX, c.CursorX) << c.Text;
        EXPECT_EQ(area->CursorY, c.CursorY) << c.Text;
    }
}

TEST_F(TextAreaTest, WordsGoWhereTheyBreak) {
    ASSERT_TRUE(OpenTextArea(m_frame, 0, 0, 32, 119));
    WriteTextArea(m_frame, "abc d");
    EXPECT_TRUE(Inked(0, 0));
    EXPECT_FALSE(Inked(3, 0)) << "the blank";
    EXPECT_TRUE(Inked(0, 1)) << "'d' starts the next line";

    CloseTextArea(m_frame);
    ASSERT_TRUE(OpenTextArea(m_frame, 0, 16, 32, 119));
    WriteTextArea(m_frame, "abcdefg");
    EXPECT_TRUE(Inked(4, 2)) << "the cut character stays on the first line, clipped at the margin";
    EXPECT_TRUE(Inked(0, 3));
    EXPECT_TRUE(Inked(1, 3));
}

TEST_F(TextAreaTest, WritingBelowTheLastLineScrollsUpOneLine) {
    ASSERT_TRUE(OpenTextArea(m_frame, 0, 0, 100, 24)); // three lines: 0, 8, 16 (y + 8 <= 24)
    WriteTextArea(m_frame, "a\rb\rc");
    const auto b = CellPixels(0, 1), c = CellPixels(0, 2);
    ASSERT_NE(b, c);
    WriteTextArea(m_frame, "\rd");
    EXPECT_EQ(FindTextArea(m_frame)->CursorY, 16) << "the cursor stays on the bottom line";
    EXPECT_EQ(CellPixels(0, 0), b);
    EXPECT_EQ(CellPixels(0, 1), c);
    EXPECT_TRUE(Inked(0, 2));
    EXPECT_NE(CellPixels(0, 2), c) << "'d', on a cleared strip";
}

TEST_F(TextAreaTest, ARectangleNarrowerThanACharacterStillMovesOn) {
    ASSERT_TRUE(OpenTextArea(m_frame, 0, 0, 4, 119));
    WriteTextArea(m_frame, "abc");
    EXPECT_EQ(FindTextArea(m_frame)->CursorY, 16) << "one character per line";
}

TEST_F(TextAreaTest, TheRecordLivesOnTheToolkitHeapAndGoesWithTheFrame) {
    const std::size_t before = MemoryAvailable();
    ASSERT_TRUE(OpenTextArea(m_frame, 0, 0, 100, 100));
    EXPECT_LT(MemoryAvailable(), before);
    CloseTextArea(m_frame);
    EXPECT_EQ(MemoryAvailable(), before);
    EXPECT_EQ(FindTextArea(m_frame), nullptr);
    WriteTextArea(m_frame, "sans zone"); // nothing to write into: no effect
    ASSERT_TRUE(OpenTextArea(m_frame, 0, 0, 100, 100));
    CloseFrame(m_frame);
    EXPECT_EQ(MemoryAvailable(), before);
}

} // namespace
