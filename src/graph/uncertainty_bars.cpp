/*
 * Copies points 1 to n of the window into plain arrays and evaluates each channel's uncertainty
 * text over them, so that a caller gets either n values or none for a channel.
 */
#include "graph/uncertainty_bars.h"

#include "core/settings.h"
#include "graph/graph_window.h"
#include "processing/modelling.h"

#include <utility>

using namespace core;

namespace graph {

PointBars UncertaintyBars(const GraphWindow& w, unsigned n) {
    PointBars bars;
    if (!w.Flags().ErrorBars || n == 0) return bars;
    const bool aux = w.ColumnCount > 2;
    std::vector<double> xs(n), ps(n), as(n);
    for (unsigned i = 1; i <= n; ++i) {
        xs[i - 1] = static_cast<double>(w.Data.X(i).Value());
        ps[i - 1] = static_cast<double>(w.Data.P(i).Value());
        // The main channel's text receives this array too, so it keeps n entries, zeros without an
        // auxiliary column.
        as[i - 1] = aux ? static_cast<double>(w.Data.A(i).Value()) : 0.0;
    }
    if (!Settings.MainUncertaintyText.str().empty())
        if (auto u = processing::PointUncertainties(Settings.MainUncertaintyText.str(), xs, ps, as, false))
            bars.Main = std::move(*u);
    if (aux && !Settings.AuxUncertaintyText.str().empty())
        if (auto u = processing::PointUncertainties(Settings.AuxUncertaintyText.str(), xs, ps, as, true))
            bars.Aux = std::move(*u);
    // A result of another length could not be matched to the points.
    if (bars.Main.size() != n) bars.Main.clear();
    if (bars.Aux.size() != n) bars.Aux.clear();
    return bars;
}

} // namespace graph
