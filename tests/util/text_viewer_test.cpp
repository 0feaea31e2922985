// The text viewer: old DOS bytes read as code page 437, line ends and tabs, wrapping,
// scrolling by keys and by the bar, and a file that cannot be read.

#include "util/text_viewer.h"

#include "util/text_area.h"
#include "windows/plain_dialogs.h"

#include "toolkit/controls.h"
#include "toolkit/testing.h"
#include "toolkit/toolkit.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace toolkit;
using namespace windows;
using namespace util;

namespace fs = std::filesystem;

namespace {

// Feeds the text viewer with strings and files, then checks the rows it builds, the pixels it
// paints and how it answers keys, the bar and unreadable files. Some tests build a viewer
// themselves and call SetText, then Draw; others go through ShowTextViewer, which takes a path and
// returns null after a refusal, with a message box on top. Files are written in a scratch
// directory owned by the fixture. Pushed keys and clicks take effect in RunEventsUntilIdle.
class TextViewerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UseHeadlessBackend();
        // A fatal failure in SetUp makes the framework skip the test body, so no test writes into
        // a missing directory.
        ASSERT_TRUE(m_scratch.Ok());
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        const fs::path p = m_dir / name;
        testsupport::WriteFile(p, bytes);
        return p.string();
    }
    // Members are initialised in the order they are declared: the scratch directory must stay
    // ahead of the path taken from it.
    const testsupport::ScratchDir m_scratch{"texte"};
    const fs::path m_dir = m_scratch.Path();
};

TEST_F(TextViewerTest, ReadsDosBytesLineEndsAndTabs) {
    // A tab pads to the next multiple of eight columns: after "a" it adds seven blanks. CRLF, a
    // lone CR and a lone LF each end one row, and a line end that closes the text opens no extra
    // row. The first literal is split before "5" because the hex escape would otherwise take that
    // digit in.
    const struct {
        const char* Bytes;
        std::vector<std::string> Rows;
    } cases[] = {
        {"caf\x82 \x9c"
         "5\r\n",
         {"café £5"}},                    // code page 437 bytes
        {"\xC3\xA9t\xC3\xA9\n", {"été"}}, // valid UTF-8 stays
        {"a\tb\r\nc\rd\ne", {"a       b", "c", "d", "e"}},
        {"x\r\n\r\ny\x1A", {"x", "", "y"}}, // an empty line; the final Ctrl+Z goes
        {"bip\x07!", {"bip!"}},
    };
    for (const auto& c : cases) {
        const core::Expected<std::string> text = ReadTextForViewer(Write("t.txt", c.Bytes));
        ASSERT_TRUE(text) << text.message();
        auto* viewer = new TextViewer(20, 20, 600, 400);
        viewer->SetText(*text);
        viewer->Draw();
        // This has to be fatal: the loop below indexes the expected rows by the viewer's count and
        // would run past their end.
        ASSERT_EQ(viewer->RowCount(), static_cast<int>(c.Rows.size())) << c.Bytes;
        for (int r = 0; r < viewer->RowCount(); ++r)
            EXPECT_EQ(viewer->Row(r), c.Rows[r]) << c.Bytes;
        viewer->Close();
    }
}

TEST_F(TextViewerTest, LongLinesWrapAfterBlanksToTheWindowWidth) {
    auto* viewer = new TextViewer(20, 20, 200, 300);
    std::string line;
    for (int i = 0; i < 30; ++i)
        line += "mot" + std::to_string(i) + " ";
    // At 8 pixels a character, a window 181 pixels wide holds at most 22, so this word has to be
    // cut over several rows.
    line += std::string(100, 'x');
    viewer->SetText(line);
    viewer->Draw();
    // CharWidth measures the current font, so the font is selected before the columns are counted.
    SelectFont(SystemFont);
    const int columns = (viewer->ClientWidth - 5) / CharWidth();
    std::string joined;
    for (int r = 0; r < viewer->RowCount(); ++r) {
        const std::string_view row = viewer->Row(r);
        EXPECT_LE(static_cast<int>(row.size()), columns) << r;
        EXPECT_NE(row.front(), ' ') << "row " << r << " starts with a word";
        joined += row;
        // A row may end without the blank it was broken at, so one is put back before comparing.
        // Rows holding an "x" are left as they are, since the pieces of the cut word must join
        // with nothing between them.
        if (row.back() != ' ' && row.find('x') == std::string_view::npos) joined += ' ';
    }
    EXPECT_EQ(joined, line) << "wrapping loses no word";
}

// Descenders over ascenders, row after row: every row must stand apart from the
// next by at least one pixel row without ink.
TEST_F(TextViewerTest, RowsDoNotTouchEachOther) {
    auto* viewer = new TextViewer(20, 20, 400, 300);
    viewer->SetText("gdpq bhly\ngdpq bhly\ngdpq bhly\n");
    viewer->Draw();
    ResetViewPort();
    const int ox = FrameOriginX(viewer->Frame), oy = FrameOriginY(viewer->Frame);
    int bands = 0;
    bool inked = false;
    for (int y = 0; y < viewer->ClientHeight; ++y) {
        bool rowInked = false;
        // Twelve cells of 8 pixels are scanned, more than the nine characters of a row, and the
        // scan stops at the first inked pixel.
        for (int x = 2; x < 2 + 12 * 8 && !rowInked; ++x)
            rowInked = GetPixel(ox + x, oy + y) != White;
        // A band starts where an inked pixel row follows a blank one. Rows that touched would
        // merge into one band and bring the count below 3.
        if (rowInked && !inked) ++bands;
        inked = rowInked;
    }
    EXPECT_EQ(bands, 3);
    viewer->Close();
}

// The status window (at (420, 1), as tall as start-up makes it for a title bar and two
// rows of the small font) and the "Aide F1" panel of the bottom-right corner stay in
// sight while a text is read.
TEST_F(TextViewerTest, TheViewerLeavesTheStatusWindowAndTheHelpPanelUncovered) {
    // The status window's height is worked out from FontHeight, which depends on the font selected
    // here.
    SelectFont(SmallFont);
    auto* status =
        new BaseWindowType(420, 1, 620, 1 + TitleBarHeight + 2 * BorderWidth + 2 * FontHeight() + 4);
    const Rect statusRect = FrameScreenRect(status->Frame);
    const Rect helpPanel{ScreenMaxX() - 70, ScreenMaxY() - 35, ScreenMaxX(), ScreenMaxY()};
    TextViewer* viewer = ShowTextViewer(Write("a.txt", "a\n"), "a.txt");
    ASSERT_NE(viewer, nullptr);
    const Rect shown = FrameScreenRect(viewer->Frame);
    EXPECT_TRUE(shown.Intersect(statusRect).Empty()) << shown.Y1 << " " << statusRect.Y2;
    EXPECT_TRUE(shown.Intersect(helpPanel).Empty()) << shown.Y2 << " " << helpPanel.Y1;
    // Without this lower bound, a viewer shrunk to almost nothing would also pass the two checks
    // above.
    EXPECT_GE(viewer->RowsShown(), 25) << "still a page of help";
    viewer->Close();
    status->Close();
}

TEST_F(TextViewerTest, KeysAndTheBarScrollTheText) {
    std::string text;
    for (int i = 1; i <= 200; ++i)
        text += "ligne " + std::to_string(i) + "\r\n";
    TextViewer* viewer = ShowTextViewer(Write("long.txt", text), "long.txt");
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(viewer->RowCount(), 200);
    const int shown = viewer->RowsShown();
    ASSERT_GT(shown, 5);
    // The maximum is the highest top row, not the last row: with 30 rows shown it would be 170, so
    // the last page stays full.
    EXPECT_EQ(viewer->VerticalMax, 200 - shown);

    PushKeyName("pgdn");
    PushKeyName("down");
    RunEventsUntilIdle();
    // Page down moves by a full page, from 0 to shown, and the down key adds one. Rows count from
    // 0 but the text numbers its lines from 1, hence shown + 2 below.
    EXPECT_EQ(viewer->TopRow(), shown + 1);
    EXPECT_EQ(viewer->Row(viewer->TopRow()), "ligne " + std::to_string(shown + 2));
    // The text area was rewritten from the new top row: the cursor sits on its last line.
    const TextArea* area = FindTextArea(viewer->Frame);
    ASSERT_NE(area, nullptr);
    SelectFont(viewer->WindowFont());
    EXPECT_EQ(area->CursorY, area->Top + (shown - 1) * FontHeight());

    PushKeyName("end");
    RunEventsUntilIdle();
    EXPECT_EQ(viewer->TopRow(), 200 - shown);
    // The up key at the first row must leave the top at 0 rather than go to -1.
    PushKeyName("home");
    PushKeyName("up");
    RunEventsUntilIdle();
    EXPECT_EQ(viewer->TopRow(), 0);

    const Rect down = viewer->WindowToScreen(viewer->DownArrowRect());
    PushClick((down.X1 + down.X2) / 2, (down.Y1 + down.Y2) / 2);
    RunEventsUntilIdle();
    EXPECT_EQ(viewer->TopRow(), 1) << "the bar's arrow moves one line";

    // The frame pointer is copied before Esc, so that the check afterwards does not go through a
    // closed viewer.
    toolkit::Frame* frame = viewer->Frame;
    PushKeyName("esc");
    RunEventsUntilIdle();
    EXPECT_FALSE(FrameIsOpen(frame)) << "Esc closes the viewer";
}

TEST_F(TextViewerTest, AMegabyteFileOpensWithEveryLine) {
    std::string text;
    int lines = 0;
    while (text.size() < (1u << 20)) {
        text += "Mesure " + std::to_string(lines) + " : tension en volts, courant en ampères\r\n";
        ++lines;
    }
    TextViewer* viewer = ShowTextViewer(Write("gros.txt", text));
    ASSERT_NE(viewer, nullptr);
    // One row per line holds only while no line wraps, so the generated sentence must stay
    // narrower than the viewer.
    EXPECT_EQ(viewer->RowCount(), lines);
    EXPECT_EQ(viewer->Row(lines - 1).substr(0, 7), "Mesure ");
}

TEST_F(TextViewerTest, AFileThatCannotBeReadIsReported) {
    EXPECT_EQ(ShowTextViewer((m_dir / "absent.txt").string()), nullptr);
    const PlainBox* box = PlainBoxOfFrame(TopFrame());
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->Lines.at(0).Text.find("fichier illisible"), std::string::npos);
    EXPECT_EQ(FrameCount(), 2) << "only the message box opened";
}

// Returns a bool instead of using test checks because it runs in a child process, whose exit code
// is what the parent sees. The message is asked for only when reading failed.
bool RefusedWith(const std::string& path, const std::string& expected) {
    const core::Expected<std::string> text = ReadTextForViewer(path);
    return !text && text.message() == expected;
}

TEST_F(TextViewerTest, PipesDevicesAndHugeFilesAreRefusedWithoutWaiting) {
    const std::string fifo = (m_dir / "tube.txt").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // 65 MiB without a byte on disk: over the limit, and never read into memory.
    const std::string huge = (m_dir / "huge.txt").string();
    // Write creates the empty file first, since truncate needs an existing path. 65 << 20 is
    // 68,157,440 bytes, one MiB over the limit.
    ASSERT_EQ(truncate(Write("huge.txt", "").c_str(), static_cast<off_t>(65) << 20), 0);
    const struct {
        std::string path, expected;
    } cases[] = {
        {fifo, "fichier illisible : " + fifo + " (ce n'est pas un fichier ordinaire)"},
        {"/dev/zero", "fichier illisible : /dev/zero (ce n'est pas un fichier ordinaire)"},
        {huge, "fichier trop grand : " + huge + " (64 Mio au plus)"},
    };
    // Each case runs in a child process. If reading blocks, the alarm kills the child by a signal
    // after ten seconds, which does not count as exit code 0, so the test fails instead of
    // hanging.
    for (const auto& c : cases) {
        // No one writes into the pipe: a reader that waited would never return.
        EXPECT_EXIT(
            {
                alarm(10);
                std::_Exit(RefusedWith(c.path, c.expected) ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << c.path;
    }
    EXPECT_EQ(ShowTextViewer(huge), nullptr);
    const PlainBox* box = PlainBoxOfFrame(TopFrame());
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->Lines.at(0).Text.find("fichier trop grand"), std::string::npos);
}

} // namespace
