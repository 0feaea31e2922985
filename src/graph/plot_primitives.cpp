#include "graph/plot_primitives.h"

#include "toolkit/font.h"

#include <cmath>

using namespace toolkit;

namespace graph {

namespace {

void ApplyStyle(const PlotSurface& s) {
    SetLineStyle(s.Style == 1 ? DottedLine : SolidLine, s.Width >= 3 ? ThickWidth : NormWidth);
}

// Nearest pixel, halves away from zero; only called on clipped, small values. Going
// through double keeps the conversion off the x87 unit, whose truncating store costs
// more than the rest of a marker.
int Pixel(long double v) {
    const double d = static_cast<double>(v);
    return static_cast<int>(d < 0 ? d - 0.5 : d + 0.5);
}

} // namespace

void SetWorldWindow(long double left, long double top, long double right, long double bottom,
                    PlotSurface& surface) {
    surface.Mapping.SetWorldWindow(left, top, right, bottom);
}

void BeginPlot(const Rect& area, PlotSurface& surface) {
    surface.Mapping.SetPixelArea({area.X1, area.Y1, area.X2, area.Y2});
    ApplyStyle(surface);
}

void PlotLine(long double x1, long double y1, long double x2, long double y2, PlotSurface& surface) {
    surface.LastX = x2;
    surface.LastY = y2;
    PixelPoint a = surface.Mapping.ToPixel(x1, y1), b = surface.Mapping.ToPixel(x2, y2);
    if (!surface.Mapping.ClipSegment(a, b)) return;
    Line(Pixel(a.x), Pixel(a.y), Pixel(b.x), Pixel(b.y));
}

void PlotLineTo(long double x, long double y, PlotSurface& surface) {
    PlotLine(surface.LastX, surface.LastY, x, y, surface);
}

void PlotMark(long double x, long double y, PlotSurface& surface) {
    const PixelPoint c = surface.Mapping.ToPixel(x, y);
    const PixelArea& area = surface.Mapping.ClipArea();
    // A picture drawn larger than the screen has larger crosses (PutPixel scales too).
    const int radius = MarkRadius * DrawingScale();
    if (!(c.x >= area.left - radius && c.x <= area.right + radius && c.y >= area.top - radius &&
          c.y <= area.bottom + radius))
        return;
    // A thin cross in the current colour, whatever the line style; the arms keep to the
    // drawing area as lines do.
    const int cx = Pixel(c.x), cy = Pixel(c.y), colour = GetColor();
    if (cx - radius >= area.left && cx + radius <= area.right && cy - radius >= area.top &&
        cy + radius <= area.bottom) {
        for (int d = -radius; d <= radius; ++d)
            PutPixel(cx + d, cy, colour);
        for (int d = -radius; d <= radius; ++d)
            if (d != 0) PutPixel(cx, cy + d, colour);
        return;
    }
    for (int d = -radius; d <= radius; ++d) {
        if (cx + d >= area.left && cx + d <= area.right && cy >= area.top && cy <= area.bottom)
            PutPixel(cx + d, cy, colour);
        if (d != 0 && cy + d >= area.top && cy + d <= area.bottom && cx >= area.left && cx <= area.right)
            PutPixel(cx, cy + d, colour);
    }
}

void PlotText(long double x, long double y, std::string_view text, PlotSurface& surface) {
    const PixelPoint p = surface.Mapping.ToPixel(x, y);
    // Texts are placed near the area; one far outside it would never show.
    constexpr long double limit = 30000;
    if (!(std::fabs(p.x) < limit && std::fabs(p.y) < limit)) return;
    DrawText(Pixel(p.x), Pixel(p.y), GetColor(), CopyMode, text);
}

void SetPlotStyle(int style, int flag, int width, PlotSurface& surface) {
    surface.Style = style;
    surface.Flag = flag;
    surface.Width = width;
    ApplyStyle(surface);
}

} // namespace graph
