#include "graph/zoom.h"

#include "core/real.h"
#include "graph/graph_window.h"

#include <algorithm>
#include <cmath>

using namespace core;

namespace graph {

namespace {

AxisBoundsStep StepOf(const GraphWindow& w) {
    const Bounds& b = w.Scale();
    return {b.xmin.Value(), b.xmax.Value(), b.pmin.Value(), b.pmax.Value(), b.amin.Value(), b.amax.Value()};
}

bool Storable(const AxisBoundsStep& b) {
    for (long double v : {b.XMin, b.XMax, b.PMin, b.PMax, b.AMin, b.AMax})
        if (!Real::Fits(v)) return false;
    return true;
}

void Apply(GraphWindow& w, const AxisBoundsStep& b) {
    w.SetScale({b.XMax, b.XMin, b.PMax, b.PMin, b.AMax, b.AMin});
    w.ApplyWorldWindow();
    w.UpdateReadingMenus();
}

} // namespace

bool ZoomTo(GraphWindow& w, long double x1, long double y1, long double x2, long double y2) {
    const long double left = std::min(x1, x2), right = std::max(x1, x2);
    const long double bottom = std::min(y1, y2), top = std::max(y1, y2);
    if (!(right > left) || !(top > bottom)) return false;
    const MainAxisMap map = w.AxisMap();
    // The auxiliary bounds are the auxiliary values at the new main bounds.
    auto aux = [&](long double p) { return map.auxMin + (p - map.pmin) / map.auxScale; };
    AxisBoundsStep next{left, right, bottom, top, aux(bottom), aux(top)};
    if (!(map.auxScale != 0 && std::isfinite(map.auxScale)))
        next.AMin = w.Scale().amin.Value(), next.AMax = w.Scale().amax.Value();
    if (!Storable(next)) return false;
    // Stored values are rounded to 6-byte reals: a rectangle too small for them to
    // tell its sides apart is refused rather than shown as a flat window.
    if (!(Real(next.XMax).Value() > Real(next.XMin).Value()) ||
        !(Real(next.PMax).Value() > Real(next.PMin).Value()))
        return false;
    w.Reading.Zoom.push_back(StepOf(w));
    Apply(w, next);
    return true;
}

bool ZoomBack(GraphWindow& w) {
    if (w.Reading.Zoom.empty()) return false;
    const AxisBoundsStep back = w.Reading.Zoom.back();
    w.Reading.Zoom.pop_back();
    Apply(w, back);
    return true;
}

} // namespace graph
