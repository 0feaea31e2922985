// The graph window's own keys (undo, redo, zoom back, the image to the clipboard), the
// keys of a running reading, and the undo steps around the changes to its series.

#include "graph/cursors.h"
#include "graph/graph_image.h"
#include "graph/graph_window.h"
#include "graph/zoom.h"
#include "toolkit/events.h"

using namespace toolkit;

namespace graph {

int GraphWindow::HandleKey(Event& event) {
    if (event.Kind != EventKind::Key) return 0;
    if (Reading.Active && ReadingKey(*this, event)) return 1;
    if (event.Key == KeyCode(CtrlBit, LetterScan('Z'))) {
        Undo();
        return 1;
    }
    if (event.Key == KeyCode(CtrlBit, LetterScan('Y'))) {
        Redo();
        return 1;
    }
    if (event.Key == KeyCode(0, ScanBackspace)) {
        ZoomOut();
        return 1;
    }
    if (event.Key == KeyCode(CtrlBit | ShiftBit, LetterScan('C'))) {
        CopyGraphToClipboard(*this);
        return 1;
    }
    return 0;
}

namespace {

WindowView ViewOf(const GraphWindow& w) {
    return {w.Scale(), w.ReferenceLines()};
}

void ApplyView(GraphWindow& w, const WindowView& v) {
    w.SetScale(v.Scale);
    w.SetReferenceLines(v.Lines);
    w.ApplyWorldWindow();
}

} // namespace

void GraphWindow::BeginSeriesChange() {
    History.Begin(Data, ViewOf(*this));
}

void GraphWindow::EndSeriesChange() {
    History.Commit(Data);
    if (Reading.Current.Index > Count()) Reading.Current.Index = Count();
    UpdateReadingMenus();
}

namespace {

// The window shows what it showed before: the table when the table was up.
void ShowAgain(GraphWindow& w) {
    if (!w.IsOpen()) return;
    if (w.TableShown)
        w.ShowTable();
    else
        w.Draw();
}

} // namespace

bool GraphWindow::Undo() {
    WindowView view = ViewOf(*this);
    if (!History.Undo(Data, view)) return false;
    ApplyView(*this, view);
    SeriesRestored();
    ShowAgain(*this);
    return true;
}

bool GraphWindow::Redo() {
    WindowView view = ViewOf(*this);
    if (!History.Redo(Data, view)) return false;
    ApplyView(*this, view);
    SeriesRestored();
    ShowAgain(*this);
    return true;
}

void GraphWindow::SeriesRestored() {
    Capacity = Data.Capacity();
    // A restored series may have fewer points than the cursor of the table or of a
    // reading pointed at.
    if (CursorRow > static_cast<int>(Count()))
        CursorRow = static_cast<std::int16_t>(Count() > 0 ? Count() : 1);
    if (Reading.Current.Index > Count()) Reading.Current.Index = Count();
    UpdateReadingMenus();
    // Taken back or made again, the points are no longer those of the file.
    MarkChanged();
}

bool GraphWindow::ZoomOut() {
    if (!graph::ZoomBack(*this)) return false;
    UpdateReadingMenus();
    if (IsOpen() && !TableShown) Draw();
    return true;
}

} // namespace graph
