// Framing of a graph window: the bounds, titles and marks dialogs, the automatic
// scaling from the data, and the statistics message.

#include "core/format.h"
#include "graph/autoscale.h"
#include "graph/graph_window.h"
#include "processing/statistics.h"
#include "windows/dialog_types.h"

using namespace core;
using namespace processing;
using namespace windows;

namespace graph {

void GraphWindow::EditBounds() {
    BoundsDialog dialog(100, 100, 400, 300);
    const bool confirmed =
        dialog.Edit(this,
                    {m_bounds.xmax, m_bounds.xmin, m_bounds.pmax, m_bounds.pmin, m_bounds.amax, m_bounds.amin,
                     AbscissaName.str(), MainName.str(), AuxName.str(), ColumnCount > 2},
                    /*redrawOwner=*/true);
    // New bounds need the world window that goes with them before the graph shows them.
    if (confirmed && IsOpen()) {
        ApplyWorldWindow();
        Draw();
    }
}

void GraphWindow::EditTitles() {
    TitlesDialog dialog(100, 100, 450, 300);
    const bool confirmed = dialog.Edit(this, {Title, AbscissaName, MainName, AuxName}, /*redrawOwner=*/true);
    if (confirmed && IsOpen()) SetTitle(Title);
}

void GraphWindow::EditMarks() {
    MarksDialog dialog(100, 100, 400, 300);
    dialog.Edit(this,
                {m_lines.TimeShown, m_lines.MainShown, m_lines.AuxShown, m_lines.Time, m_lines.Main,
                 m_lines.Aux, m_flags.JoinPoints, m_flags.MarkPoints},
                /*redrawOwner=*/true);
}

void GraphWindow::AutoScale() {
    ScaleFromData(Data, ColumnCount, m_bounds);
    if (m_flags.RoundScale) RoundBoundsOutward(Data, ColumnCount, m_bounds);
    ApplyWorldWindow();
    Draw();
}

void GraphWindow::ShowStatistics() {
    const SeriesStatistics stats = ComputeStatistics(Data);
    // Six values of up to 20 characters can pass the 100 characters of MessageLines.
    GraphMessageWhole(StatisticsText(stats, [](long double v) { return FormatReal(v, 10, 4); }));
}

} // namespace graph
