// The value table driven by scripted keys and clicks on the headless backend: its
// layout, the row edits and moves with their conditions and tones, the edit dialog,
// the clipboard copy and the printed listing.

#include "graph_test_support.h"

#include "graph/graph_actions.h"
#include "graph/graph_state.h"
#include "graph/value_table.h"
#include "platform/printer.h"
#include "toolkit/events.h"
#include "toolkit/font.h"
#include "toolkit/window.h"

#include "test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>

using namespace core;
using namespace platform;
using namespace toolkit;
using namespace windows;
using namespace graph;

// Failure messages show the pieces as text.
void PrintTo(const TablePiece& piece, std::ostream* out) {
    *out << "{" << piece.Attribute << ", \"" << piece.Text << "\"" << (piece.LineEnd ? ", line end}" : "}");
}

namespace {

namespace fs = std::filesystem;

// Point i is (i, 10 i, 100 i): a row shifted in one column only shows at once.
std::vector<GraphPoint> Points(unsigned n) {
    // The abscissa equals the row number counted from 1, so tests can compare rows with plain
    // integers, and 0 stays free to mean an inserted row. With n = 0 the loop does not run and the
    // series is empty.
    std::vector<GraphPoint> points;
    for (unsigned i = 1; i <= n; ++i)
        points.push_back({1.0L * i, 10.0L * i, 100.0L * i});
    return points;
}

// Queues input without running it; the caller then calls RunEventsUntilIdle. A step that begins
// with a quote is typed as text without its first and last characters, so "\"8,5\"" types 8,5; any
// other step must be a key name. A failed ASSERT here leaves only this function, not the test that
// called it.
void Script(std::initializer_list<std::string> steps) {
    for (const std::string& step : steps) {
        if (step.size() > 1 && step.front() == '"')
            PushText(step.substr(1, step.size() - 2));
        else
            ASSERT_TRUE(PushKeyName(step)) << step;
    }
}

// Fixture that reads the table as a list of text pieces instead of pixels: the observer hands over
// what each draw produced, and the tests compare that list, the draw count and the recorded tones.
class ValueTable : public GraphWindowTest {
  protected:
    void SetUp() override {
        GraphWindowTest::SetUp();
        RegisterTableCommands();
        Graph().WindowActions = &ProgramActions;
        // The pieces are copied, so they can be read after the draw has ended, and each draw
        // replaces those of the one before. The lambda holds this fixture's address, which is why
        // TearDown has to remove it.
        SetTableObserver([this](const GraphWindow&, const std::vector<TablePiece>& pieces) {
            ++draws;
            lastPieces = pieces;
        });
    }
    // The hooks go before the base fixture is torn down, the reverse of SetUp, so no later draw
    // can call into a fixture that is gone.
    void TearDown() override {
        SetTableObserver(nullptr);
        BaseWindowType::SetGraphPrintProcedure(nullptr);
        GraphWindowTest::TearDown();
    }

    // A window with the points showing its table through "~E~diter valeurs".
    GraphWindow* Table(unsigned n, unsigned columns, int cursor, unsigned capacity = 0) {
        GraphWindow* w = Make(Points(n), columns, capacity);
        // Set before the table opens, because the opening draw already places the arrow and picks
        // the rows around the cursor.
        w->CursorRow = static_cast<std::int16_t>(cursor);
        w->ChooseMenuItem(3, 2);
        // Forgets the draws and tones of the opening, so the tests count only what their own key
        // or click causes. lastPieces is kept, which lets the layout tests read the opening draw.
        draws = 0;
        ClearRecordedTones();
        return w;
    }

    // The abscissa of every row of the last table drawn (the first 11 characters).
    std::vector<int> RowsShown() const {
        std::vector<int> rows;
        // Pieces 0 and 1 are the point count and the heading. The "->" piece does not end a line
        // and is passed over. std::stoi skips the leading blanks and stops at the decimal point,
        // so "      2.000" gives 2.
        for (std::size_t i = 2; i < lastPieces.size(); ++i)
            if (lastPieces[i].LineEnd) rows.push_back(std::stoi(lastPieces[i].Text.substr(0, 11)));
        return rows;
    }

    int draws = 0;
    std::vector<TablePiece> lastPieces;
};

TEST_F(ValueTable, ThreePointsWithTheCursorOnTheSecond) {
    GraphWindow* w = Table(3, 3, 2);
    const std::vector<TablePiece> expected = {
        {0, "points : 3", true},
        {0, "t (s)          P              A              ", true},
        {0, "      1.000     10.000    100.000", true},
        {4, "->", false},
        {4, "      2.000     20.000    200.000", true},
        {0, "      3.000     30.000    300.000", true},
    };
    EXPECT_EQ(lastPieces, expected);
    EXPECT_TRUE(w->TableShown);
    // At the table's corner and height, wide enough for "->" and the three columns of 11
    // characters in the 8-pixel table font; the window on the screen takes that rectangle.
    EXPECT_EQ(w->X1, 100);
    EXPECT_EQ(w->Y1, 50);
    EXPECT_EQ(w->Y2, 250);
    // That is 2 + 33 = 35 characters of 8 pixels, so at least 280 pixels.
    EXPECT_GE(w->OuterWidth(), (2 + 3 * 11) * 8);
    EXPECT_EQ(WindowRect(w->Record), (Rect{w->X1, w->Y1, w->X2, w->Y2}));

    // The current row (the fourth text row of 8 pixels, each followed by 3 blank ones)
    // is the only red one on the screen, and the rows around it keep apart from it.
    const Rect client = ClientOnScreen(*w);
    // Rows are 8 + 3 = 11 pixels apart, so the fourth starts at 3 * 11 = 33 and ends at 40. The
    // next one covers 44 to 51, with blank lines at 30 to 32 and 41 to 43.
    EXPECT_GT(CountColour(Red, client.X1, client.Y1 + 33, client.X2, client.Y1 + 40), 0);
    // The search spans the full screen width, not just the client area, so red drawn outside the
    // window above or below the row fails too.
    EXPECT_EQ(CountColour(Red, 0, 0, ScreenWidth - 1, client.Y1 + 32), 0);
    EXPECT_EQ(CountColour(Red, 0, client.Y1 + 41, ScreenWidth - 1, ScreenHeight - 1), 0);
    for (const int gap : {30, 31, 32, 41, 42, 43})
        EXPECT_EQ(CountColour(Black, client.X1, client.Y1 + gap, client.X2, client.Y1 + gap), 0) << gap;
    // Shows that black text really is drawn below the gap; without it the zero counts above would
    // also pass on an empty table.
    EXPECT_GT(CountColour(Black, client.X1, client.Y1 + 44, client.X2, client.Y1 + 51), 0) << "the next row";

    // The buttons hold their labels whole, pressed or not: the label and the pixel it
    // moves when pressed inside the bevel, the buttons within the window, apart.
    SelectFont(SmallFont);
    const std::vector<TableButton> buttons = TableButtons(*w);
    ASSERT_EQ(buttons.size(), 3u);
    for (const TableButton& b : buttons) {
        EXPECT_GE(b.Area.Width(), HotTextWidth(b.Label) + 3 + 1 + 2) << b.Label;
        EXPECT_GE(b.Area.Height(), 2 + 1 + FontHeight() + 1) << b.Label;
        EXPECT_GT(b.Area.Y1, w->TextBottom) << b.Label;
        EXPECT_LT(b.Area.Y2, w->ClientHeight) << b.Label;
        for (const TableButton& other : buttons) {
            // Compares addresses, which works because both loops take references into the same
            // vector; copies would make every button overlap itself.
            if (&other == &b) continue;
            EXPECT_TRUE(b.Area.Intersect(other.Area).Empty()) << b.Label << " " << other.Label;
        }
    }
}

// One wide value widens all the columns alike. -109999.990 has 11 characters, so each column
// becomes 12 wide. With ten decimals, 1e12 would need 24 characters in plain form; it is expected
// in exponent form with 19, and the columns become 20 wide.
TEST_F(ValueTable, ColumnsNeverTouchWithManyDecimalsOrLargeValues) {
    const struct {
        unsigned decimals;
        std::vector<GraphPoint> points;
        const char* row; // the first row of the table
    } cases[] = {
        // The columns of 11 characters where every value fits.
        {3, {{1, 2, 3}}, "      1.000      2.000      3.000"},
        // A value of exactly 11 characters gets a blank before it.
        {3, {{1, -109999.99L, 3}}, "       1.000 -109999.990       3.000"},
        {10, {{1, 1e12L, 0}, {2, 5, 0}}, "        1.0000000000 1.00000000000E+0012        0.0000000000"},
    };
    for (const auto& c : cases) {
        Settings.Decimals = static_cast<std::uint8_t>(c.decimals);
        GraphWindow* w = Make(c.points, 3);
        // With the cursor on row 1 the arrow is piece 2, which puts the text of the first row at
        // index 3.
        w->CursorRow = 1;
        w->ChooseMenuItem(3, 2);
        // The heading, "->", then the first row.
        ASSERT_GE(lastPieces.size(), 4u);
        EXPECT_EQ(lastPieces[3].Text, c.row) << c.decimals;
        // The window is wide enough for "->" and the three columns.
        SelectFont(TableFont);
        EXPECT_GE(ClientOnScreen(*w).Width(), TextWidth("->" + lastPieces[3].Text)) << c.row;
        w->Close();
    }
}

// The table shows the cursor's row and up to h rows on either side, cut at both ends of the
// series. If h were 4, 30 points would give rows 11 to 19 for cursor 15, 1 to 5 for cursor 1 and
// 26 to 30 for cursor 30.
TEST_F(ValueTable, RowsWithinHalfTheVisibleRowsOfTheCursor) {
    struct Case {
        unsigned n;
        int cursor;
    } cases[] = {{30, 15}, {30, 1}, {30, 30}, {2, 1}, {0, 1}};
    for (const auto& c : cases) {
        GraphWindow* w = Table(c.n, 2, c.cursor);
        const int h = w->VisibleRows / 2;
        ASSERT_GE(h, 3) << "the table window shows several rows";
        std::vector<int> expected;
        // With no points the range runs from 1 to 0, so no row is expected. std::min needs the
        // explicit int because n is unsigned and the cursor sum is signed.
        for (int k = std::max(1, c.cursor - h); k <= std::min<int>(c.n, c.cursor + h); ++k)
            expected.push_back(k);
        EXPECT_EQ(RowsShown(), expected) << c.n << " points, cursor " << c.cursor;
        EXPECT_EQ(lastPieces[0].Text, "points : " + std::to_string(c.n));
        // The arrow must be there in every case, even for the window without points.
        const auto arrow = std::find(lastPieces.begin(), lastPieces.end(), TablePiece{4, "->", false});
        EXPECT_NE(arrow, lastPieces.end());
        w->Close();
    }
}

// "Fréquence" is 9 characters but 10 bytes in UTF-8, so it needs 6 blanks; padding by bytes would
// add only 5 and shift the next heading.
TEST_F(ValueTable, HeadingsArePaddedToFifteenCharacters) {
    struct Case {
        const char* name;
        const char* heading;
    } cases[] = {
        {"P", "P              "},
        {"Fréquence", "Fréquence      "}, // characters, not bytes
        {"exactly15chars.", "exactly15chars."},
        {"a name of twenty ch", "a name of twenty ch"}, // whole: the next heading moves right
    };
    for (const auto& c : cases)
        EXPECT_EQ(PaddedName(c.name), c.heading) << c.name;
}

// The cases fix the rules at the edges. A delete moves the cursor up one row, but not above 1, and
// the last point cannot go. An insert puts a zero row at the cursor and is refused once the count
// reaches Capacity - 1. A page is 8 rows: from row 1 it needs a tenth point to reach row 9, and
// from row 8 there is no page up. A refused edit still sounds its tone but does not redraw, while
// a move that goes nowhere does redraw.
TEST_F(ValueTable, KeysEditAndMoveTheRows) {
    struct Case {
        const char* what;
        unsigned n, columns, capacity;
        int cursor;
        const char* key;
        std::vector<int> rows; // abscissas after the key; 0 is the inserted row
        int cursorAfter;
        int tone; // 0: none
        bool redrawn;
    } cases[] = {
        {"delete the last row", 3, 3, 0, 3, "ctrl+s", {1, 2}, 2, 500, true},
        {"delete a middle row", 3, 2, 0, 2, "ctrl+s", {1, 3}, 1, 500, true},
        {"delete the first row", 3, 3, 0, 1, "ctrl+s", {2, 3}, 1, 500, true},
        {"the last point stays", 1, 3, 0, 1, "ctrl+s", {1}, 1, 500, false},
        {"insert at row 1", 3, 3, 10, 1, "ctrl+a", {0, 1, 2, 3}, 1, 200, true},
        {"insert at the last row", 3, 2, 10, 3, "ctrl+a", {1, 2, 0, 3}, 3, 200, true},
        {"insert up to Capacity - 1", 3, 3, 5, 2, "ctrl+a", {1, 0, 2, 3}, 2, 200, true},
        {"no insert into a full table", 3, 3, 4, 2, "ctrl+a", {1, 2, 3}, 2, 200, false},
        {"down", 3, 3, 0, 1, "down", {1, 2, 3}, 2, 0, true},
        {"down on the last row", 3, 3, 0, 3, "down", {1, 2, 3}, 3, 0, true},
        {"up", 3, 3, 0, 3, "up", {1, 2, 3}, 2, 0, true},
        {"up on the first row", 3, 3, 0, 1, "up", {1, 2, 3}, 1, 0, true},
        {"page down from 1 of 9", 9, 2, 0, 1, "pgdn", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 1, 0, true},
        {"page down from 1 of 10", 10, 2, 0, 1, "pgdn", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 9, 0, true},
        {"page up from 8", 10, 2, 0, 8, "pgup", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 8, 0, true},
        {"page up from 9", 10, 2, 0, 9, "pgup", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1, 0, true},
    };
    for (const auto& c : cases) {
        GraphWindow* w = Table(c.n, c.columns, c.cursor, c.capacity);
        // Element 0 of P is compared by its change only, so its value is taken before the key is
        // pushed.
        const long double mainZero = w->Data.P(0).Value();
        ASSERT_TRUE(PushKeyName(c.key));
        RunEventsUntilIdle();

        ASSERT_EQ(w->Count(), c.rows.size()) << c.what;
        for (unsigned i = 1; i <= w->Count(); ++i) {
            // The expected list counts from 0 and the series from 1. An inserted row has x = 0, so
            // the checks below require 0 in its other columns too.
            const int x = c.rows[i - 1];
            EXPECT_EQ(w->Data.X(i).Value(), x) << c.what << ", row " << i;
            EXPECT_EQ(w->Data.P(i).Value(), 10 * x) << c.what << ", row " << i;
            if (c.columns == 3) {
                EXPECT_EQ(w->Data.A(i).Value(), 100 * x) << c.what << ", row " << i;
            }
        }
        if (c.columns == 2) {
            // Runs over the whole capacity, not just the count. After deleting row 2 of 3, X(2) is
            // 3 but A(2) must still be 200, and A(3) still 300.
            for (unsigned i = 1; i <= w->Capacity; ++i)
                EXPECT_EQ(w->Data.A(i).Value(), i <= c.n ? 100.0L * i : 0)
                    << c.what << ": two columns leave A alone";
        }
        // Converted before subtracting: in unsigned arithmetic 2 - 3 would wrap to a huge number
        // instead of giving -1.
        const long double countChange = static_cast<long double>(c.rows.size()) - c.n;
        EXPECT_EQ(w->Data.P(0).Value() - mainZero, countChange)
            << c.what << ": element 0 of P follows the count";
        EXPECT_EQ(w->CursorRow, c.cursorAfter) << c.what;
        ASSERT_EQ(RecordedTones().size(), c.tone ? 1u : 0u) << c.what;
        if (c.tone) {
            EXPECT_EQ(RecordedTones()[0].FrequencyHz, c.tone) << c.what;
            EXPECT_EQ(RecordedTones()[0].Milliseconds, 500) << c.what;
        }
        // An exact count, so a key that repaints the table twice fails as well.
        EXPECT_EQ(draws, c.redrawn ? 1 : 0) << c.what;
        if (c.redrawn) {
            EXPECT_EQ(lastPieces[0].Text, "points : " + std::to_string(c.rows.size())) << c.what;
        }
        w->Close();
    }
}

TEST_F(ValueTable, TheButtonsRunTheirProcedures) {
    struct Case {
        const char* label;
        int x, dy; // frame-relative centre, dy below TextBottom
        int tone;
        unsigned countAfter;
    } cases[] = {{"^Supprime", 40, 7, 500, 2}, {"^Ajoute", 40, 22, 200, 4}, {"^Edite", 100, 15, 2000, 3}};
    for (const auto& c : cases) {
        // Capacity 10 leaves room for the row that "^Ajoute" inserts, taking the count from 3 to
        // 4.
        GraphWindow* w = Table(3, 3, 2, 10);
        PushClick(FrameOriginX(w->Frame) + c.x, FrameOriginY(w->Frame) + w->TextBottom + c.dy);
        RunEventsUntilIdle(); // the edit dialog ends with the input, as if Esc were pressed
        ASSERT_EQ(RecordedTones().size(), 1u) << c.label;
        EXPECT_EQ(RecordedTones()[0].FrequencyHz, c.tone) << c.label;
        EXPECT_EQ(w->Count(), c.countAfter) << c.label;
        // Closing the edit dialog repaints the table too.
        EXPECT_GE(draws, 1) << c.label;
        w->Close();
    }
}

// Row 2 starts as (2, 20, 200). The exact results show that the old text was erased first, as a
// leftover digit would change the number, and that the typed comma is read as the decimal mark.
// With two columns the third group of keys must have no effect: x and p keep the new values and A
// stays 200.
TEST_F(ValueTable, EditRowWritesTheDialogValuesIntoTheCurrentRow) {
    const std::initializer_list<std::string> typing = {
        "ctrl+e", "end", "backspace", "backspace", "\"7\"",                // abscissa
        "tab",    "end", "backspace", "backspace", "backspace", "\"8,5\"", // main
        "tab",    "end", "backspace", "backspace", "backspace", "\"9\""};  // auxiliary, when offered
    struct Case {
        const char* what;
        unsigned columns;
        bool confirm;
        long double x, p, a;
    } cases[] = {
        {"three columns", 3, true, 7, 8.5L, 9},
        {"two columns: no auxiliary field", 2, true, 7, 8.5L, 200},
        {"Esc changes nothing", 3, false, 2, 20, 200},
    };
    for (const auto& c : cases) {
        GraphWindow* w = Table(3, c.columns, 2);
        Script(typing);
        Script({c.confirm ? "enter" : "esc"});
        RunEventsUntilIdle();
        EXPECT_EQ(w->Data.X(2).Value(), c.x) << c.what;
        EXPECT_EQ(w->Data.P(2).Value(), c.p) << c.what;
        EXPECT_EQ(w->Data.A(2).Value(), c.a) << c.what;
        // The rows on both sides and the count stay as they were: editing overwrites the current
        // row and inserts nothing.
        EXPECT_EQ(w->Data.X(1).Value(), 1) << c.what;
        EXPECT_EQ(w->Data.X(3).Value(), 3) << c.what;
        EXPECT_EQ(w->Count(), 3u) << c.what;
        // The tone belongs to the command, not to the confirmation, so it is expected after Esc
        // too.
        ASSERT_EQ(RecordedTones().size(), 1u) << c.what;
        EXPECT_EQ(RecordedTones()[0].FrequencyHz, 2000) << c.what;
        EXPECT_GE(draws, 1) << c.what;
        EXPECT_EQ(FrameCount(), 2) << c.what << ": the dialog is gone";
        w->Close();
    }
}

TEST_F(ValueTable, ValuesTypedIntoAnEmptyTableBecomeItsFirstPoint) {
    // "Edite" on a window without points: the values typed are the first point, shown
    // in the table and kept, not written beyond the count where nobody sees them; Esc
    // leaves the window empty.
    for (const bool confirm : {true, false}) {
        GraphWindow* w = Table(0, 2, 1, 10);
        Script({"ctrl+e", "end", "backspace", "backspace", "backspace", "backspace", "backspace", "\"7\"",
                "tab", "end", "backspace", "backspace", "backspace", "backspace", "backspace", "\"8,5\""});
        Script({confirm ? "enter" : "esc"});
        RunEventsUntilIdle();
        if (confirm) {
            ASSERT_EQ(w->Count(), 1u);
            EXPECT_EQ(w->Data.X(1).Value(), 7);
            EXPECT_EQ(w->Data.P(1).Value(), 8.5L);
            // For a first point in a two-column window the auxiliary value is expected to equal
            // the main one, unlike an edit of an existing row, which leaves A alone.
            EXPECT_EQ(w->Data.A(1).Value(), 8.5L);
            EXPECT_EQ(RowsShown(), std::vector<int>{7});
        } else {
            EXPECT_EQ(w->Count(), 0u);
        }
        w->Close();
    }
}

TEST_F(ValueTable, ACursorBeyondAShortenedSeriesComesBackToTheLastRow) {
    GraphWindow* w = Table(5, 3, 5, 10);
    // Shortens the series directly and leaves CursorRow at 5, so the correction has to come from
    // the key's own handling. The cursor falls back to 2 and the zero row goes in there, giving
    // abscissas 1, 0, 2.
    w->Data.SetCount(2); // a transform shortened the series meanwhile
    ASSERT_TRUE(PushKeyName("ctrl+a"));
    RunEventsUntilIdle();
    EXPECT_EQ(w->CursorRow, 2);
    ASSERT_EQ(w->Count(), 3u);
    EXPECT_EQ(w->Data.X(2).Value(), 0);
    EXPECT_EQ(w->Data.X(3).Value(), 2);
}

TEST_F(ValueTable, CtrlCCopiesEveryRowWithTabsAndTheDecimalComma) {
    GraphWindow* w = Make({{0.5L, -1.25L, 1e-5L}, {2, 1234567.5L, 0}}, 3);
    w->ChooseMenuItem(3, 2);
    ASSERT_TRUE(PushKeyName("ctrl+c"));
    RunEventsUntilIdle();
    // The copy does not use the table's fixed decimals: 0.5 comes out as 0,5 and not 0,500, and
    // 1e-05 keeps its digits where three decimals would show zero.
    EXPECT_EQ(ClipboardText(), "t (s)\tP\tA\n0,5\t-1,25\t1e-05\n2\t1234567,5\t0\n");

    // The text follows the current column count: A disappears from the heading and from the rows,
    // though its values are still in the series.
    w->ColumnCount = 2;
    EXPECT_EQ(TableClipboardText(*w), "t (s)\tP\n0,5\t-1,25\n2\t1234567,5\n");
}

// The first two cases share one sink and depend on their order: the second expects its listing
// after the first one's. With no sink directory only the error is shown, while a full device gives
// the usual message first and the error after it.
TEST_F(ValueTable, PrintValuesListsOnThePrinterOrSaysWhyNot) {
    const testsupport::ScratchDir scratch("ondivar-table");
    ASSERT_TRUE(scratch.Ok());
    const fs::path dir = scratch.Path();
    // The abscissa takes 10 characters and each other column 15, unlike the 11 of the table on the
    // screen. Lines end with a carriage return and a line feed.
    const std::string listing2 = "t (s)          P              \r\n"
                                 "     1.000         10.000\r\n"
                                 "     2.000         20.000\r\n";
    const std::string listing3 = "t (s)          P              A              \r\n"
                                 "     1.000         10.000        100.000\r\n"
                                 "     2.000         20.000        200.000\r\n";
    // /dev/full is a Linux device on which every write fails with ENOSPC. Where it does not exist,
    // its case is skipped.
    const bool deviceFull = fs::exists("/dev/full");
    struct Case {
        const char* what;
        std::string sink;
        unsigned columns;
        std::vector<std::string> messages;
        std::string printed;
    } cases[] = {
        {"two columns", (dir / "lpt1.prn").string(), 2, {"t (s)   P   2"}, listing2},
        {"three columns, appended", (dir / "lpt1.prn").string(), 3, {"t (s)   P   2"}, listing2 + listing3},
        {"not ready",
         (dir / "absent" / "lpt1").string(),
         2,
         {"imprimante indisponible : LPT1 (introuvable)~" + (dir / "absent" / "lpt1").string()},
         ""},
        {"out of paper",
         "/dev/full",
         2,
         {"t (s)   P   2", PrinterErrorMessage(PrinterErrorOutOfPaper, "LPT1", "/dev/full", ENOSPC)},
         ""},
    };
    for (const auto& c : cases) {
        if (c.sink == "/dev/full" && !deviceFull) continue;
        messages.clear();
        Settings.PrinterSinks[0] = c.sink;
        GraphWindow* w = Make(Points(2), c.columns);
        w->ChooseMenuItem(3, 3);
        std::vector<std::string> shown;
        for (const auto& m : messages)
            shown.push_back(m.text);
        EXPECT_EQ(shown, c.messages) << c.what;
        // Only sinks in the scratch directory are read back; the one under "absent" was never
        // created and must read as empty text.
        if (c.sink.starts_with(dir.string())) {
            EXPECT_EQ(testsupport::ReadFile(c.sink), c.printed) << c.what;
        }
        EXPECT_TRUE(w->IsOpen()) << c.what;
        w->Close();
    }
    // A print that fails must not create the missing directory.
    EXPECT_FALSE(fs::exists(dir / "absent"));
}

} // namespace
