/*
 * Samples each usable model across the window's horizontal bounds, turns the samples into values
 * and draws them as short segments, then does the same for the two edges of its band. A sample
 * without a value travels as NaN, and the segment drawing leaves a gap there. Auxiliary models are
 * computed in their own units and converted to the main axis only when plotted.
 */
#include "graph/fitted_models.h"

#include "graph/graph_window.h"
#include "toolkit/graphics.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace processing;
using namespace toolkit;

namespace graph {

namespace {

// The model's values at x, NaN where it has none (the curve breaks there).
std::vector<double> ValuesAt(const FittedModel& m, const std::vector<double>& x) {
    // All samples are tried in one call; if that fails, each is evaluated alone, so one bad
    // abscissa costs one NaN instead of the whole curve.
    std::vector<double> y;
    if (ModelValues(m.Request, m.Result, x, y)) return y;
    y.assign(x.size(), std::nan(""));
    std::vector<double> one;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (ModelValues(m.Request, m.Result, {x[i]}, one)) y[i] = one[0];
    return y;
}

void Polyline(GraphWindow& w, const MainAxisMap& map, bool auxiliary, const std::vector<double>& x,
              const std::vector<double>& y) {
    for (std::size_t i = 1; i < x.size(); ++i) {
        if (!std::isfinite(y[i - 1]) || !std::isfinite(y[i])) continue;
        const long double a = auxiliary ? map.AuxToMain(y[i - 1]) : y[i - 1];
        const long double b = auxiliary ? map.AuxToMain(y[i]) : y[i];
        // A segment with either end outside the axis is dropped whole, not clipped, so a steep
        // curve stops at its last inside sample.
        if (map.Inside(a) && map.Inside(b)) PlotLine(x[i - 1], a, x[i], b, w.Plot);
    }
}

} // namespace

int FittedModelColour(std::size_t k) {
    static constexpr int colours[MaxFittedModels] = {Brown, Magenta, Cyan};
    // Places past the table share the last colour: k = 5 gives Cyan.
    return colours[std::min(k, MaxFittedModels - 1)];
}

void DrawFittedModels(GraphWindow& w, bool skipFirst) {
    if (w.Models.empty()) return;
    const Bounds& bounds = w.Scale();
    const double x0 = static_cast<double>(bounds.xmin.Value()), x1 = static_cast<double>(bounds.xmax.Value());
    // A point every two pixels across the axis.
    const int samples = std::max(2, w.ClientWidth / 2);
    const MainAxisMap map = w.AxisMap();
    for (std::size_t k = 0; k < w.Models.size(); ++k) {
        const FittedModel& m = w.Models[k];
        // Skipped models still count in k, so the others keep their colours.
        if (!m.Result.Ok() || (k == 0 && skipFirst)) continue;
        std::vector<double> x;
        for (int i = 0; i <= samples; ++i) {
            const double v = x0 + (x1 - x0) * i / samples;
            // An equation starts at the first abscissa fitted.
            if (m.Request.Kind == ModelKind::Free && v < m.Result.From && m.Result.Names.size() > 0 &&
                std::find(m.Result.Names.begin(), m.Result.Names.end(), "y0") != m.Result.Names.end())
                continue;
            x.push_back(v);
        }
        if (x.size() < 2) continue;
        const std::vector<double> y = ValuesAt(m, x);
        SetColor(FittedModelColour(k));
        SetPlotStyle(0, 0, w.LineWidth(), w.Plot);
        Polyline(w, map, m.Request.Auxiliary, x, y);
        std::vector<double> half;
        if (m.Band && ConfidenceBand(m.Request, m.Result, x, half)) {
            std::vector<double> up(x.size()), down(x.size());
            for (std::size_t i = 0; i < x.size(); ++i)
                up[i] = y[i] + half[i], down[i] = y[i] - half[i];
            SetPlotStyle(1, 0, 1, w.Plot);
            Polyline(w, map, m.Request.Auxiliary, x, up);
            Polyline(w, map, m.Request.Auxiliary, x, down);
        }
    }
    SetPlotStyle(0, 0, w.LineWidth(), w.Plot);
}

} // namespace graph
