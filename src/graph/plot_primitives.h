#pragma once
// Plotting in world coordinates, in the units of the data, for one graph window: the
// world window, lines, polylines, point markers (a small cross) and texts, drawn with
// the toolkit's painter inside the caller's drawing bracket. Each window owns one
// PlotSurface; every operation takes it last.

#include "graph/plot_mapping.h"
#include "toolkit/graphics.h"

#include <string_view>

namespace graph {

struct PlotSurface {
    PlotMapping Mapping;
    long double LastX = 0, LastY = 0; // last point drawn, for PlotLineTo
    int Style = 0, Flag = 1, Width = 1;
};

// Half the width of the marker cross, in pixels.
inline constexpr int MarkRadius = 2;

void SetWorldWindow(long double left, long double top, long double right, long double bottom,
                    PlotSurface& surface);
// The drawing area, in the coordinates of the current viewport (the frame's client
// area inside a drawing bracket); also puts the toolkit line style back to the surface's.
void BeginPlot(const toolkit::Rect& area, PlotSurface& surface);
void PlotLine(long double x1, long double y1, long double x2, long double y2, PlotSurface& surface);
void PlotLineTo(long double x, long double y, PlotSurface& surface);
void PlotMark(long double x, long double y, PlotSurface& surface);
// At (x, y) with the toolkit's current justification, font and colour.
void PlotText(long double x, long double y, std::string_view text, PlotSurface& surface);
// Style 0 solid, 1 dotted; the flag is kept (1 for axes and reference lines, 0 for
// curves) and changes nothing visible; width 1 or 3 pixels.
void SetPlotStyle(int style, int flag, int width, PlotSurface& surface);

} // namespace graph
