#pragma once
// The value table of a graph window ("~E~diter valeurs"): its drawing in the fixed
// rectangle (100, 50)-(300, 250), the three buttons and seven keys that delete, insert
// and edit the current row and move it, the copy of every row to the clipboard
// (Ctrl+C), and the value listing on the printer ("imprimer ~V~aleurs").

#include "core/bounded_string.h"
#include "toolkit/events.h"
#include "toolkit/graphics.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace graph {

class GraphWindow;

// Installs the base window's graph printing. Called once at start-up (the window's own
// table, listing and printing are its actions, graph_actions.h).
void RegisterTableCommands();

// One write of the table through the window's text output: the text in that
// attribute (0 normal, 4 the current row), then a line end when LineEnd.
struct TablePiece {
    int Attribute = 0;
    std::string Text;
    bool LineEnd = false;
    bool operator==(const TablePiece&) const = default;
};

// The first line of the table: "points : N".
std::string TableCountText(int n);

// The buttons under the table, in frame pixels, with the procedures they run.
struct TableButton {
    std::string_view Label;
    toolkit::Rect Area;
    toolkit::EventProc Run;
};
std::vector<TableButton> TableButtons(const GraphWindow& w);

// A column heading: the name padded with blanks to 15 characters (a longer name whole).
std::string PaddedName(const core::String40& name);
// The writes of the table for the window's current state: line 1 the point count,
// line 2 the headings, then the rows CursorRow - VisibleRows div 2 .. CursorRow +
// VisibleRows div 2 that exist, values in 11 characters with Settings.Decimals
// decimals, "->" and attribute 4 before the current row.
std::vector<TablePiece> TableContents(const GraphWindow& window);

// Shows the table (the window's ShowTable hook) in a window wide enough for its
// columns; the buttons and keys are defined on the window's frame, replacing any
// defined before, and act only while the table is shown.
void ShowTable(GraphWindow& window);
// The window leaves its table (the LeaveTable hook, run as the graph is drawn): the
// table's buttons and keys go, and the window takes back the place it had before the
// table. Nothing when it shows no table.
void LeaveTable(GraphWindow& window);
// Tests may watch each drawing of a table.
using TableObserver = std::function<void(const GraphWindow& window, const std::vector<TablePiece>& pieces)>;
void SetTableObserver(TableObserver observer);

// The table procedures, toolkit event procedures of the window's frame (the window is
// found from the event's frame). Each redraws the table, except DeleteRow on a
// one-point table and InsertRow on a full one (n >= Capacity - 1), which only sound.
int DeleteRow(toolkit::Event& event);
int InsertRow(toolkit::Event& event);
int EditRow(toolkit::Event& event);
int RowUp(toolkit::Event& event);
int RowDown(toolkit::Event& event);
int PageUp(toolkit::Event& event);
int PageDown(toolkit::Event& event);
// Ctrl+C: every row to the clipboard.
int CopyTable(toolkit::Event& event);

// The clipboard text: the names, then one line per point, separated by tabs, values
// with up to 12 significant digits and the decimal comma.
std::string TableClipboardText(const GraphWindow& window);

// The listing: "imprimante indisponible" when LPT1 cannot take data; otherwise the
// names and point count in a message and the values on the printer channel. A failed
// write stops the listing and its message is shown; the program goes on.
void PrintValues(GraphWindow& window);

} // namespace graph
