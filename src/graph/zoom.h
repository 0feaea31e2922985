#pragma once
// Zooming a graph window: the bounds of a rectangle chosen on the graph become the
// window's bounds, the auxiliary bounds following so that the auxiliary curve keeps
// its place, and each step keeps the bounds it replaced for "~Z~oom arrière".

#include <vector>

namespace graph {

class GraphWindow;

struct AxisBoundsStep {
    long double XMin, XMax, PMin, PMax, AMin, AMax;
};
using ZoomSteps = std::vector<AxisBoundsStep>;

// The world rectangle between the two corners becomes the window's bounds; false (and
// nothing changed) when it is empty in either direction or cannot be stored.
bool ZoomTo(GraphWindow& window, long double x1, long double y1, long double x2, long double y2);
// Back one step; false when there is none.
bool ZoomBack(GraphWindow& window);

} // namespace graph
