#include "graph/zoom.h"

#include "core/real.h"
#include "graph/graph_window.h"

#include <algorithm>
#include <cmath>

using namespace core;
using namespace files;
using namespace toolkit;
using namespace windows;

namespace graph {

namespace {

AxisBoundsStep Bounds(const GraphWindow& w) {
    return {w.xmin.Value(), w.xmax.Value(), w.pmin.Value(), w.pmax.Value(), w.amin.Value(), w.amax.Value()};
}

bool Storable(const AxisBoundsStep& b) {
    for (long double v : {b.XMin, b.XMax, b.PMin, b.PMax, b.AMin, b.AMax})
        if (!Real::Fits(v)) return false;
    return true;
}

void Apply(GraphWindow& w, const AxisBoundsStep& b) {
    w.xmin = b.XMin;
    w.xmax = b.XMax;
    w.pmin = b.PMin;
    w.pmax = b.PMax;
    w.amin = b.AMin;
    w.amax = b.AMax;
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
        next.AMin = w.amin.Value(), next.AMax = w.amax.Value();
    if (!Storable(next)) return false;
    // Stored values are rounded to 6-byte reals: a rectangle too small for them to
    // tell its sides apart is refused rather than shown as a flat window.
    if (!(Real(next.XMax).Value() > Real(next.XMin).Value()) ||
        !(Real(next.PMax).Value() > Real(next.PMin).Value()))
        return false;
    w.Reading.Zoom.push_back(Bounds(w));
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
