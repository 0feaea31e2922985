#include "graph/value_table.h"

#include "core/format.h"
#include "core/settings.h"
#include "graph/graph_printing.h"
#include "graph/graph_state.h"
#include "graph/graph_window.h"
#include "platform/printer.h"
#include "toolkit/controls.h"
#include "toolkit/font.h"
#include "toolkit/frame.h"
#include "toolkit/system.h"
#include "toolkit/window.h"
#include "windows/dialog_types.h"

#include <algorithm>
#include <cstdio>

using namespace core;
using namespace platform;
using namespace toolkit;
using namespace windows;

namespace graph {

namespace {

constexpr std::size_t HeadingWidth = 15;
constexpr int TableWidth = 11;
constexpr int ListingWidth = 10;
constexpr int PageRows = 8;
// Pixels between two rows of the table: rows of the 8-pixel font touching one another
// read as one block.
constexpr int TableRowGap = 3;
constexpr Rect TableRect{100, 50, 300, 250};
// Frame user data: where the table put the window, and the window's place before the table.
struct TablePlacement {
    Rect Area;
};
struct TableReturn {
    Rect Area;
};
// The narrowest table still shows the window's whole menu bar.
constexpr int TableMinimumWidth = 260;

GraphWindow* WindowOf(const Event& event) {
    return dynamic_cast<GraphWindow*>(BaseWindowType::FromFrame(event.EventFrame));
}

// The window of a table procedure, only while it shows its table: the keys and buttons
// do nothing to a graph.
GraphWindow* TableWindowOf(const Event& event) {
    GraphWindow* w = WindowOf(event);
    return w && w->TableShown ? w : nullptr;
}

int PointCount(const GraphWindow& w) {
    return static_cast<int>(w.Count());
}

constexpr int TableButtonTextDx = 3, TableButtonTextDy = 2;

std::string Value(const Real& value, int width) {
    return FormatReal(value.Value(), width, static_cast<int>(Settings.Decimals)).str();
}

// The width of a table column: 11 characters, or more when the longest value of the
// window (many decimals, a large value) would touch the column before it. The longest
// text comes from the largest magnitude, with a sign when a value is negative.
int TableColumnWidth(const GraphWindow& w) {
    const unsigned n = static_cast<unsigned>(PointCount(w));
    const bool aux = w.ColumnCount > 2;
    long double largest = 0;
    bool negative = false;
    const auto take = [&](const Real& r) {
        const long double v = r.Value();
        largest = std::max(largest, v < 0 ? -v : v);
        negative = negative || v < 0;
    };
    for (unsigned i = 1; i <= n; ++i) {
        take(w.Data.X(i));
        take(w.Data.P(i));
        if (aux) take(w.Data.A(i));
    }
    const std::string text = Value(Real(negative ? -largest : largest), TableWidth);
    // One blank at least before each value.
    if (text.empty() || (text.size() <= static_cast<std::size_t>(TableWidth) && text.front() == ' '))
        return TableWidth;
    return static_cast<int>(text.size()) + 1;
}

// A row refers to a point that exists in the series: CursorRow survives from one
// showing to the next while transforms may have shortened the series.
void KeepCursorInTable(GraphWindow& w) {
    const int last = std::max(PointCount(w), 1);
    if (w.CursorRow > last) w.CursorRow = static_cast<std::int16_t>(last);
    if (w.CursorRow < 1) w.CursorRow = 1;
}

// The table's rectangle: at the table's corner, as high as specified, and wide enough
// for a row of every column ("->" and 11 characters a value) and for the headings, in
// the table font, within the screen.
Rect TableRectFor(const GraphWindow& w) {
    SelectFont(TableFont);
    const int columns = w.ColumnCount > 2 ? 3 : 2;
    std::string widest(2 + static_cast<std::size_t>(TableColumnWidth(w)) * columns, '0');
    std::string heading = PaddedName(w.AbscissaName) + PaddedName(w.MainName);
    if (columns > 2) heading += PaddedName(w.AuxName);
    while (!heading.empty() && heading.back() == ' ')
        heading.pop_back();
    int width = std::max(TextWidth(widest), TextWidth(heading));
    // The frame's borders and the text area's margin on both sides.
    width += (w.OuterWidth() > 0 ? FrameScreenRect(w.Frame).Width() - w.OuterWidth() : 0) + 8;
    width =
        std::clamp(width, std::max(TableMinimumWidth, TableRect.Width()), ScreenMaxX() + 1 - TableRect.X1);
    return {TableRect.X1, TableRect.Y1, TableRect.X1 + width - 1, TableRect.Y2};
}

// The window goes to the table's rectangle. Moving it repaints every window, so a
// window already standing there since the last showing is left where it is. Its place
// before the table is kept for the graph that follows.
void PlaceForTable(GraphWindow& w) {
    const Rect target = TableRectFor(w);
    const TablePlacement* placed = Attached<TablePlacement>(w.Frame);
    const bool there = w.X1 == target.X1 && w.Y1 == target.Y1 && w.X2 == target.X2 && w.Y2 == target.Y2 &&
                       placed && placed->Area == WindowRect(w.Record);
    if (there) return;
    if (w.IsOpen() && !Attached<TableReturn>(w.Frame))
        Attach(w.Frame, new TableReturn{{w.X1, w.Y1, w.X2, w.Y2}}, [](TableReturn* data) { delete data; });
    w.X1 = static_cast<std::int16_t>(target.X1);
    w.Y1 = static_cast<std::int16_t>(target.Y1);
    w.X2 = static_cast<std::int16_t>(target.X2);
    w.Y2 = static_cast<std::int16_t>(target.Y2);
    w.ApplyRect();
    // The repaint may have drawn the graph, which clears the flag.
    w.TableShown = true;
    if (w.IsOpen())
        Attach(w.Frame, new TablePlacement{WindowRect(w.Record)}, [](TablePlacement* data) { delete data; });
}

void DefineTableControls(GraphWindow& w) {
    toolkit::Frame* frame = w.Frame;
    // Every showing defines the controls again: the earlier ones go first, so that the
    // frame holds one set however often the table is redrawn.
    RemoveButtons(frame);
    RemoveKeyClicks(frame);
    for (const TableButton& button : TableButtons(w))
        DefineTextButton(frame, button.Area, TableButtonTextDx, TableButtonTextDy, button.Label, button.Run);
    const Rect area = FrameClientArea(frame);
    DefineKeyClick(frame, area, KeyCode(CtrlBit, LetterScan('S')), 1, DeleteRow);
    DefineKeyClick(frame, area, KeyCode(CtrlBit, LetterScan('A')), 1, InsertRow);
    DefineKeyClick(frame, area, KeyCode(CtrlBit, LetterScan('E')), 1, EditRow);
    DefineKeyClick(frame, area, KeyCode(0, ScanUp), 1, RowUp);
    DefineKeyClick(frame, area, KeyCode(0, ScanDown), 1, RowDown);
    DefineKeyClick(frame, area, KeyCode(0, ScanPgUp), 1, PageUp);
    DefineKeyClick(frame, area, KeyCode(0, ScanPgDn), 1, PageDown);
    DefineKeyClick(frame, area, KeyCode(CtrlBit, LetterScan('C')), 1, CopyTable);
}

// Runs a moving procedure: the row moves when the condition holds; the table is
// redrawn either way.
int MoveRow(Event& event, bool (*allowed)(int row, int n), int delta) {
    GraphWindow* w = TableWindowOf(event);
    if (!w) return 0;
    KeepCursorInTable(*w);
    if (allowed(w->CursorRow, PointCount(*w))) w->CursorRow = static_cast<std::int16_t>(w->CursorRow + delta);
    w->ShowTable();
    return 1;
}

std::string ClipboardNumber(const Real& value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.12Lg", value.Value());
    std::string out(text);
    std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

} // namespace

std::string TableCountText(int n) {
    return "points : " + std::string(IntToText(static_cast<std::int16_t>(n)).str());
}

std::vector<TableButton> TableButtons(const GraphWindow& w) {
    // Two rows of buttons in the 34 pixels under the text area. Each holds its label
    // with the bevel's two pixels clear on every side, pressed (the label then moves a
    // pixel) or not.
    const int b = w.TextBottom;
    SelectFont(SmallFont);
    const int h = std::min(FontHeight() + TableButtonTextDy + 2, 34 / 2);
    const int left =
        3 + std::max(HotTextWidth("^Supprime"), HotTextWidth("^Ajoute")) + 2 * TableButtonTextDx + 2;
    const int right = left + 1 + HotTextWidth("^Edite") + 2 * TableButtonTextDx + 2;
    return {{"^Supprime", {3, b + 1, left, b + h}, DeleteRow},
            {"^Ajoute", {3, b + h + 1, left, b + 2 * h}, InsertRow},
            {"^Edite", {left + 1, b + 1, right, b + 2 * h}, EditRow}};
}

void RegisterTableCommands() {
    BaseWindowType::SetGraphPrintProcedure([](toolkit::Frame* frame) { PrintFrameGraph(frame); });
}

void LeaveTable(GraphWindow& w) {
    if (!w.IsOpen() || Graph().TableInProgress == &w) return;
    const TableReturn* before = Attached<TableReturn>(w.Frame);
    if (!before) return;
    const Rect back = before->Area;
    Detach<TableReturn>(w.Frame);
    Detach<TablePlacement>(w.Frame);
    RemoveButtons(w.Frame);
    RemoveKeyClicks(w.Frame);
    w.TableShown = false;
    if (w.X1 == back.X1 && w.Y1 == back.Y1 && w.X2 == back.X2 && w.Y2 == back.Y2) return;
    w.X1 = static_cast<std::int16_t>(back.X1);
    w.Y1 = static_cast<std::int16_t>(back.Y1);
    w.X2 = static_cast<std::int16_t>(back.X2);
    w.Y2 = static_cast<std::int16_t>(back.Y2);
    w.ApplyRect();
}

void SetTableObserver(TableObserver observer) {
    Graph().TableWatcher = std::move(observer);
}

std::string PaddedName(const String40& name) {
    std::string text = name.str();
    const std::size_t length = name.Length();
    if (length < HeadingWidth) text.append(HeadingWidth - length, ' ');
    return text;
}

std::vector<TablePiece> TableContents(const GraphWindow& w) {
    const int n = PointCount(w);
    const bool aux = w.ColumnCount > 2;
    std::vector<TablePiece> pieces;
    pieces.push_back({0, TableCountText(n), true});
    std::string heading = PaddedName(w.AbscissaName) + PaddedName(w.MainName);
    if (aux) heading += PaddedName(w.AuxName);
    pieces.push_back({0, heading, true});
    const int h = w.VisibleRows / 2;
    const int width = TableColumnWidth(w);
    for (int k = w.CursorRow - h; k <= w.CursorRow + h; ++k) {
        const int attribute = k == w.CursorRow ? 4 : 0;
        if (k == w.CursorRow) pieces.push_back({attribute, "->", false});
        if (k < 1 || k > n) continue;
        const unsigned i = static_cast<unsigned>(k);
        std::string row = Value(w.Data.X(i), width) + Value(w.Data.P(i), width);
        if (aux) row += Value(w.Data.A(i), width);
        pieces.push_back({attribute, row, true});
    }
    return pieces;
}

void ShowTable(GraphWindow& w) {
    if (!w.IsOpen() || Graph().TableInProgress == &w) return;
    const GraphWindow* outer = Graph().TableInProgress;
    Graph().TableInProgress = &w;
    const int n = PointCount(w);
    w.TableShown = true;
    HideMouse();
    w.SetRowRange(n, 1);
    PlaceForTable(w);
    w.TextRowGap = TableRowGap;
    w.SetTopRow(1);
    KeepCursorInTable(w);

    w.PrepareDrawing();
    w.BeginDrawing();
    w.PrepareTable();
    // The window's preparation selects the window's font: the table font comes after it.
    w.PrepareDrawing();
    SelectFont(TableFont);
    w.PrepareTextArea();
    w.GotoText(1, 1);
    const std::vector<TablePiece> pieces = TableContents(w);
    for (const TablePiece& piece : pieces) {
        w.SetTextAttribute(piece.Attribute);
        if (piece.LineEnd)
            w.WriteLine(piece.Text);
        else
            w.WriteText(piece.Text);
    }
    w.EndDrawing();
    w.TextRowGap = 0; // the window's other texts keep their rows

    DefineTableControls(w);
    ShowMouse();
    Graph().TableInProgress = outer;
    if (const auto& watcher = Graph().TableWatcher) watcher(w, pieces);
}

int DeleteRow(Event& event) {
    GraphWindow* w = TableWindowOf(event);
    if (!w) return 0;
    PlayTone(500, 500);
    const int n = PointCount(*w);
    if (n <= 1) return 1;
    KeepCursorInTable(*w);
    w->BeginSeriesChange();
    Series& s = w->Data;
    const bool aux = w->ColumnCount > 2;
    for (int k = w->CursorRow; k <= n - 1; ++k) {
        const unsigned i = static_cast<unsigned>(k);
        s.X(i) = s.X(i + 1);
        s.P(i) = s.P(i + 1);
        if (aux) s.A(i) = s.A(i + 1);
    }
    s.X(0) = Real(n - 1);
    s.P(0) = Real(s.P(0).Value() - 1);
    w->MarkChanged();
    if (w->CursorRow > 1) w->SetCurrentRow(w->CursorRow - 1);
    w->SetRowRange(n - 1, 1);
    w->EndSeriesChange();
    w->ShowTable();
    return 1;
}

int InsertRow(Event& event) {
    GraphWindow* w = TableWindowOf(event);
    if (!w) return 0;
    PlayTone(200, 500);
    const int n = PointCount(*w);
    const unsigned capacity = std::min(w->Capacity, w->Data.Capacity());
    if (n >= static_cast<int>(capacity) - 1) return 1;
    KeepCursorInTable(*w);
    w->BeginSeriesChange();
    Series& s = w->Data;
    const bool aux = w->ColumnCount > 2;
    s.X(0) = Real(n + 1);
    s.P(0) = Real(s.P(0).Value() + 1);
    for (int k = n + 1; k >= w->CursorRow + 1; --k) {
        const unsigned i = static_cast<unsigned>(k);
        s.X(i) = s.X(i - 1);
        s.P(i) = s.P(i - 1);
        if (aux) s.A(i) = s.A(i - 1);
    }
    const unsigned row = static_cast<unsigned>(w->CursorRow);
    s.X(row) = Real(0);
    s.P(row) = Real(0);
    if (aux) s.A(row) = Real(0);
    w->MarkChanged();
    w->SetRowRange(n + 1, 1);
    w->SetCurrentRow(w->CursorRow);
    w->EndSeriesChange();
    w->ShowTable();
    return 1;
}

int EditRow(Event& event) {
    GraphWindow* w = TableWindowOf(event);
    if (!w) return 0;
    PlayTone(2000, 500);
    KeepCursorInTable(*w);
    // A window without series (a refused allocation) has no row to bind the fields to.
    if (!w->Data.Allocated() || w->CursorRow > static_cast<int>(w->Data.Capacity())) return 1;
    const unsigned row = static_cast<unsigned>(w->CursorRow);
    const std::uint64_t before = SeriesFingerprint(w->Data);
    // An empty table's cursor stands on the row after the last point.
    const bool newRow = row == w->Count() + 1;
    const long double rowBefore[3] = {w->Data.X(row).Value(), w->Data.P(row).Value(), w->Data.A(row).Value()};
    w->BeginSeriesChange();
    {
        ValueDialog dialog(20, 20, 250, 150);
        dialog.Owner = w;
        dialog.SetTitle("changez les valeurs");
        dialog.AddRealField(10, 25, w->AbscissaName.str(), w->Data.X(row), 10);
        dialog.AddRealField(10, 40, w->MainName.str(), w->Data.P(row), 10);
        if (w->ColumnCount > 2) dialog.AddRealField(10, 55, w->AuxName.str(), w->Data.A(row), 10);
        dialog.Draw();
    }
    const bool typedIn =
        newRow && (w->Data.X(row).Value() != rowBefore[0] || w->Data.P(row).Value() != rowBefore[1] ||
                   w->Data.A(row).Value() != rowBefore[2]);
    if (SeriesFingerprint(w->Data) != before || typedIn) w->MarkChanged();
    // Values typed into that row make it a point, instead of values nobody would see
    // again.
    if (typedIn && row < std::min(w->Capacity, w->Data.Capacity())) {
        w->Data.X(0) = Real(row);
        w->Data.P(0) = Real(row);
        if (w->ColumnCount <= 2) w->Data.A(row) = w->Data.P(row);
        w->SetRowRange(static_cast<int>(row), 1);
    }
    w->EndSeriesChange();
    if (w->IsOpen()) w->ShowTable();
    return 1;
}

int RowUp(Event& event) {
    return MoveRow(
        event, [](int row, int) { return row > 1; }, -1);
}
int RowDown(Event& event) {
    return MoveRow(
        event, [](int row, int n) { return row <= n - 1; }, 1);
}
int PageUp(Event& event) {
    return MoveRow(
        event, [](int row, int) { return row > PageRows; }, -PageRows);
}
int PageDown(Event& event) {
    return MoveRow(
        event, [](int row, int n) { return row < n - PageRows; }, PageRows);
}

std::string TableClipboardText(const GraphWindow& w) {
    const bool aux = w.ColumnCount > 2;
    std::string text = w.AbscissaName.str() + "\t" + w.MainName.str();
    if (aux) text += "\t" + w.AuxName.str();
    text += "\n";
    const unsigned n = w.Count();
    for (unsigned i = 1; i <= n; ++i) {
        text += ClipboardNumber(w.Data.X(i)) + "\t" + ClipboardNumber(w.Data.P(i));
        if (aux) text += "\t" + ClipboardNumber(w.Data.A(i));
        text += "\n";
    }
    return text;
}

int CopyTable(Event& event) {
    GraphWindow* w = TableWindowOf(event);
    if (!w) return 0;
    SetClipboardText(TableClipboardText(*w));
    return 1;
}

void PrintValues(GraphWindow& w) {
    const PrinterSinkTable sinks = SettingsPrinterSinks();
    if (!PrinterReady(sinks)) {
        GraphMessage(PrinterUnavailableMessage("LPT1", sinks));
        return;
    }
    const int n = PointCount(w);
    GraphMessage(w.AbscissaName.str() + "   " + w.MainName.str() + "   " +
                 IntToText(static_cast<std::int16_t>(n)).str());

    PrinterChannel& channel = SharedPrinterChannel();
    channel.BindPort(0, sinks);
    const bool aux = w.ColumnCount > 2;
    std::string heading = PaddedName(w.AbscissaName) + PaddedName(w.MainName);
    if (aux) heading += PaddedName(w.AuxName);
    bool ok = channel.WriteLine(heading);
    for (unsigned i = 1; ok && i <= static_cast<unsigned>(n); ++i) {
        std::string line = Value(w.Data.X(i), ListingWidth) + "     " + Value(w.Data.P(i), ListingWidth);
        if (aux) line += "     " + Value(w.Data.A(i), ListingWidth);
        ok = channel.WriteLine(line);
    }
    // Closing ends the job: a print command sees the end of its input.
    const PrinterStatus status = channel.Close();
    if (!status) GraphMessage(status.message());
}

} // namespace graph
