/*
 * Draws a graph, alone or under a page header, with cairo and returns it as PDF, SVG, PostScript
 * or PNG bytes, which are then written to a file or sent to the system's printer. Sizes are in
 * points. PlotBoxWith measures the labels to reserve margins, Mapping turns data into page
 * coordinates, and DrawGraph paints the axes, curves, segments and texts in that order. Render
 * makes the surface, runs a drawing callback on it and collects the bytes. The helpers share the
 * cairo context's current font, so each measurement depends on the last font selected.
 */
#include "print/page.h"

#include "toolkit/graphics.h"

#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

using namespace core;
using namespace platform;

namespace print {

namespace {

// Text in a real font: DejaVu Sans, found by fontconfig.
constexpr const char* FontFamily = "DejaVu Sans";

// Sizes in points.
constexpr double TickFont = 8.0;
constexpr double NameFont = 9.0;
constexpr double TitleFont = 11.0;
constexpr double TextFont = 8.5;
constexpr double HeaderFont = 9.0;
constexpr double HeaderTitleFont = 14.0;
constexpr double TickLength = 4.0;
constexpr double Gap = 4.0;

// Line widths for print: thin enough for detail, thick enough for any printer.
constexpr double FrameWidth = 0.8;
constexpr double TickWidth = 0.5;
constexpr double CurveWidth = 1.0;
constexpr double ThickCurveWidth = 2.0;
constexpr double SegmentWidth = 0.8;
constexpr double MarkSize = 2.5; // half the side

// Each call drops one reference. A cairo context holds its own reference to its surface, so the
// two owners may go in either order.
struct CairoDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Context = std::unique_ptr<cairo_t, CairoDeleter>;
using Surface = std::unique_ptr<cairo_surface_t, CairoDeleter>;

// The closure is the std::string that collects the document. It must outlive the surface, which
// can still write while it is being finished or destroyed.
cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void SetColour(cairo_t* cr, int index) {
    // Only the low four bits count, so 17 gives colour 1 and a negative index still falls between
    // 0 and 15.
    const toolkit::Rgb c = toolkit::Palette()[static_cast<unsigned>(index) & 15u];
    cairo_set_source_rgb(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0);
}

// A colour that shows on the background: one equal to it is drawn in the foreground.
int Visible(int colour, const GraphDrawing& d) {
    // Both sides are masked as in SetColour, so two indices that paint the same colour compare
    // equal here.
    return (colour & 15) == (d.Background & 15) ? d.Foreground : colour;
}

// The font stays selected in the context: TextWidth, LineHeight, Ascent and ShowText all use it
// until the next selection or a cairo_restore.
void SelectFont(cairo_t* cr, double size, bool bold = false) {
    cairo_select_font_face(cr, FontFamily, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

double TextWidth(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    // The advance, unlike the width of the ink, counts leading and trailing spaces, so it is the
    // right measure for placing and joining texts.
    return e.x_advance;
}

// The UTF-8 text cut at a character boundary and ended by "…" so that it is at most
// `width` wide in the current font.
std::string CutText(cairo_t* cr, const std::string& text, double width) {
    if (TextWidth(cr, text) <= width) return text;
    std::size_t end = text.size();
    while (end > 0) {
        // Steps back over UTF-8 continuation bytes (10xxxxxx) so that no letter is split: "été" is
        // first cut from 5 bytes to 3, giving "ét…".
        do
            --end;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80);
        std::string cut = text.substr(0, end) + "…";
        if (TextWidth(cr, cut) <= width) return cut;
    }
    // Reached when even "…" alone is too wide, or when the text is empty and the width negative.
    return {};
}

// Selects the font at `size`, or smaller (down to 6 points) when the text is wider than
// `room`; a text still too wide is cut with "…". Returns the text to show.
std::string FittedText(cairo_t* cr, const std::string& text, double room, double size, bool bold = false) {
    constexpr double Smallest = 6.0;
    SelectFont(cr, size, bold);
    // For size 9 and a room of 100, a text 120 wide is set at 7.35 points. One 150 wide would need
    // 5.88, so it gets the smallest size, 6, and is cut if it still does not fit.
    const double width = TextWidth(cr, text);
    if (width <= room || room <= 0) return room <= 0 ? std::string() : text;
    // A little below the exact ratio: glyph widths do not scale exactly with the size.
    SelectFont(cr, std::max(Smallest, 0.98 * size * room / width), bold);
    // The reduced font stays selected, so the caller's ShowText and Ascent work at the size chosen
    // here.
    return CutText(cr, text, room);
}

// The line height of the current font.
double LineHeight(cairo_t* cr) {
    cairo_font_extents_t e;
    cairo_font_extents(cr, &e);
    return e.height;
}

// Cairo places text by its baseline; adding this to the top edge of a line gives that baseline.
double Ascent(cairo_t* cr) {
    cairo_font_extents_t e;
    cairo_font_extents(cr, &e);
    return e.ascent;
}

// Draws the text with its left end at x (align 0), its middle (0.5) or its right end
// (1), its baseline at y.
void ShowText(cairo_t* cr, const std::string& text, double x, double y, double align = 0.0) {
    // With align 0.5, a text 40 wide asked at x = 100 starts at 80.
    cairo_move_to(cr, x - align * TextWidth(cr, text), y);
    cairo_show_text(cr, text.c_str());
}

std::string Number(double value) {
    char buffer[32];
    // At most six significant digits are kept and trailing zeros dropped; the point then becomes
    // the French decimal comma, so 0.5 reads "0,5".
    std::snprintf(buffer, sizeof buffer, "%g", value);
    std::string text = buffer;
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

std::string TickLabel(const DrawingAxis& axis, std::size_t i) {
    // The labels given may be fewer than the graduations; the remaining ones are written from
    // their values.
    return i < axis.TickLabels.size() ? axis.TickLabels[i] : Number(axis.Ticks[i]);
}

double Span(const DrawingAxis& axis) {
    // The sign is kept, so an axis whose Max is below its Min runs backwards. An empty or
    // non-finite range counts as 1, which keeps Mapping from dividing by zero.
    const double span = axis.Max - axis.Min;
    return std::isfinite(span) && span != 0 ? span : 1.0;
}

// The part of the segment inside the box (Liang-Barsky), false when none is. Lines are
// cut here rather than left to cairo, whose fixed-point coordinates saturate a few
// million points away: a deeply zoomed curve would otherwise come out as lines drawn
// across the plot between the saturated ends.
bool ClipToBox(double& x1, double& y1, double& x2, double& y2, const Box& b) {
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return false;
    const double dx = x2 - x1, dy = y2 - y1;
    // The part kept runs from fraction t0 to t1 of the segment. Each p and q pair is the direction
    // towards and the distance to one edge: left, right, top, bottom. In a box from 0 to 100, a
    // segment from x = -50 to 150 gets t0 = 50/200 = 0.25 and t1 = 150/200 = 0.75, so it is cut to
    // 0 and 100.
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - b.X, b.X + b.Width - x1, y1 - b.Y, b.Y + b.Height - y1};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge: the segment is either wholly on the wrong side or not limited by
        // this edge at all.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        // A negative p means the segment enters across this edge, a positive one that it leaves.
        // Once the entry comes after the exit, nothing lies inside.
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    // Both ends are computed from the original start, hence the copy. An end that needs no cut is
    // not recomputed, so it keeps its exact value, which ClippedPath relies on when it compares
    // with ==.
    const double sx = x1, sy = y1;
    if (t1 < 1) x2 = sx + t1 * dx, y2 = sy + t1 * dy;
    if (t0 > 0) x1 = sx + t0 * dx, y1 = sy + t0 * dy;
    return true;
}

Box Grown(const Box& b, double by) {
    return {b.X - by, b.Y - by, b.Width + 2 * by, b.Height + 2 * by};
}

bool InBox(double x, double y, const Box& b) {
    return x >= b.X && x <= b.X + b.Width && y >= b.Y && y <= b.Y + b.Height;
}

// Builds a polyline on the path, cut to the box; a point with a coordinate that is not a
// number breaks it. A lone point adds nothing.
class ClippedPath {
  public:
    // The class only adds to the current path; the caller strokes it when the last point is in.
    ClippedPath(cairo_t* cr, const Box& box) : m_cr(cr), m_box(box) {}
    void To(double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) return Break();
        if (m_havePrevious) {
            double x1 = m_x, y1 = m_y, x2 = x, y2 = y;
            if (ClipToBox(x1, y1, x2, y2, m_box)) {
                // A new subpath starts only after a gap or where the line comes back into the box.
                // Otherwise the piece extends the previous one, so line joins and dashes run on
                // through the point.
                if (!m_open || x1 != m_x || y1 != m_y) cairo_move_to(m_cr, x1, y1);
                cairo_line_to(m_cr, x2, y2);
                // The next piece continues this one only from where it ended whole.
                m_open = x2 == x && y2 == y;
            } else {
                m_open = false;
            }
        }
        // The point is kept uncut, even outside the box, since the next segment must start from
        // its true place to have the right slope.
        m_x = x;
        m_y = y;
        m_havePrevious = true;
    }
    void Break() { m_havePrevious = m_open = false; }

  private:
    cairo_t* m_cr;
    Box m_box;
    double m_x = 0, m_y = 0;
    bool m_havePrevious = false, m_open = false;
};

// Data to page coordinates inside the plot.
struct Mapping {
    Box Plot;
    // The axes are borrowed from the drawing, which must outlive the mapping.
    const DrawingAxis* X;
    const DrawingAxis* Y;
    double PageX(double x) const { return Plot.X + (x - X->Min) / Span(*X) * Plot.Width; }
    // Page ordinates grow downwards, so the value is subtracted from the bottom edge: with a plot
    // from 50 to 250 and an axis from 0 to 10, 0 falls at 250 and 10 at 50.
    double PageY(double y) const { return Plot.Y + Plot.Height - (y - Y->Min) / Span(*Y) * Plot.Height; }
};

// A measuring context: the same fonts as the drawing, on no page.
Context MeasuringContext() {
    // One pixel is enough, as nothing is drawn. The context keeps the surface alive after this
    // owner is gone.
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
    return Context(cairo_create(surface.get()));
}

double WidestTickLabel(cairo_t* cr, const DrawingAxis& axis) {
    // The tick font is still selected on return, so a caller that needs another font must select
    // it after this call. Graduations outside the axis bounds are measured too.
    SelectFont(cr, TickFont);
    double widest = 0;
    for (std::size_t i = 0; i < axis.Ticks.size(); ++i)
        widest = std::max(widest, TextWidth(cr, TickLabel(axis, i)));
    return widest;
}

// Reserves around the plot the room that DrawAxes and DrawAuxAxis later use. They place labels and
// names with the same line heights and gaps, so a change to an offset there needs the matching
// change here.
Box PlotBoxWith(cairo_t* cr, const GraphDrawing& d, const Box& graph) {
    SelectFont(cr, TickFont);
    const double tickLine = LineHeight(cr);
    SelectFont(cr, NameFont);
    const double nameLine = LineHeight(cr);
    SelectFont(cr, TitleFont, true);
    const double titleLine = d.Title.empty() ? 0.0 : LineHeight(cr) + Gap;
    // Room for the graduations and name of the ordinate, and for the first label of the
    // abscissa, which is centred on the left edge.
    const double left = std::max(WidestTickLabel(cr, d.Y) + Gap + (d.Y.Name.empty() ? 0.0 : nameLine + Gap),
                                 WidestTickLabel(cr, d.X) / 2 + 2 - Gap);
    // From the plot down: a gap, the line of values and, when the axis is named, another gap and
    // the name.
    const double bottom = tickLine + Gap + (d.X.Name.empty() ? 0.0 : nameLine + Gap);
    // Room for the last label of the abscissa, which is centred on the right edge, or
    // for the auxiliary axis.
    double right = std::max(8.0, WidestTickLabel(cr, d.X) / 2 + 2);
    if (d.Aux)
        right =
            std::max(right, WidestTickLabel(cr, *d.Aux) + Gap + (d.Aux->Name.empty() ? 0.0 : nameLine + Gap));
    // The highest ordinate value is centred on the top edge, so half its line rises above the
    // plot.
    const double top = titleLine + tickLine / 2 + 2;
    Box plot{graph.X + left + Gap, graph.Y + top, graph.Width - left - Gap - right,
             graph.Height - top - bottom - Gap};
    // On a graph too small for its margins the size would turn negative; Mapping and the clips get
    // at least one point.
    plot.Width = std::max(plot.Width, 1.0);
    plot.Height = std::max(plot.Height, 1.0);
    return plot;
}

bool Inside(double value, const DrawingAxis& axis) {
    // The bounds are put in order first, for axes that run backwards. The slack keeps a graduation
    // that rounding pushed just past the end: 0.1 * 3 is slightly more than 0.3 but still belongs
    // to an axis ending at 0.3.
    const double lo = std::min(axis.Min, axis.Max), hi = std::max(axis.Min, axis.Max);
    const double slack = (hi - lo) * 1e-9;
    return value >= lo - slack && value <= hi + slack;
}

int AxisColour(const DrawingAxis& axis, const GraphDrawing& d) {
    // A negative colour means that the axis has none of its own.
    return axis.Colour < 0 ? d.Foreground : Visible(axis.Colour, d);
}

// Every how many graduations a value is written, so that two written values keep apart:
// `extent` is the size of a value along the axis. The graduations themselves all stay.
std::size_t LabelStride(const std::vector<double>& positions, double extent) {
    double spacing = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < positions.size(); ++i)
        spacing = std::min(spacing, std::fabs(positions[i] - positions[i - 1]));
    // With fewer than two graduations the spacing is still infinite, and with two at the same
    // place it is 0; every value is then written.
    if (!(spacing > 0) || !std::isfinite(spacing)) return 1;
    // Values 20 wide on graduations 10 apart need ceil((20 + 4) / 10) = 3, so every third one is
    // written.
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil((extent + Gap) / spacing)));
}

// The graduations of the axis within its bounds, and their place on the page.
struct PlacedTicks {
    // Positions in axis.Ticks, kept because graduations out of bounds are skipped and TickLabel
    // needs the original position to find the label. Index and At run in parallel.
    std::vector<std::size_t> Index;
    std::vector<double> At;
};
template <class Place> PlacedTicks PlaceTicks(const DrawingAxis& axis, Place place) {
    PlacedTicks t;
    for (std::size_t i = 0; i < axis.Ticks.size(); ++i)
        if (Inside(axis.Ticks[i], axis)) {
            t.Index.push_back(i);
            t.At.push_back(place(axis.Ticks[i]));
        }
    return t;
}

// A vertical name turned a quarter turn, centred on (x, y).
void ShowTurned(cairo_t* cr, const std::string& text, double x, double y) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // Cairo turns positive angles clockwise on the page, so this one makes the text read upwards.
    // The given point becomes the middle of its baseline.
    cairo_rotate(cr, -M_PI / 2);
    ShowText(cr, text, 0, 0, 0.5);
    cairo_restore(cr);
}

// The auxiliary ordinate on the right edge.
void DrawAuxAxis(cairo_t* cr, const GraphDrawing& d, const Mapping& m) {
    // The caller must have tested d.Aux. This axis has its own bounds, which Mapping does not
    // know, so its positions are computed in the function below.
    const DrawingAxis& aux = *d.Aux;
    const Box& p = m.Plot;
    SetColour(cr, AxisColour(aux, d));
    SelectFont(cr, TickFont);
    // Half the ascent below a graduation, less one point, is the baseline that puts the figures
    // about level with it.
    const double ascent = Ascent(cr);
    cairo_set_line_width(cr, TickWidth);
    const PlacedTicks ticks =
        PlaceTicks(aux, [&](double v) { return p.Y + p.Height - (v - aux.Min) / Span(aux) * p.Height; });
    // The values are stacked vertically, so the height of the figures, not their width, decides
    // how many fit.
    const std::size_t stride = LabelStride(ticks.At, ascent);
    for (std::size_t k = 0; k < ticks.At.size(); ++k) {
        const double y = ticks.At[k];
        cairo_move_to(cr, p.X + p.Width, y);
        cairo_line_to(cr, p.X + p.Width - TickLength, y);
        cairo_stroke(cr);
        if (k % stride == 0)
            ShowText(cr, TickLabel(aux, ticks.Index[k]), p.X + p.Width + Gap, y + ascent / 2 - 1);
    }
    if (!aux.Name.empty()) {
        // Measured before FittedText, because WidestTickLabel selects the tick font again.
        const double x = p.X + p.Width + Gap + WidestTickLabel(cr, aux) + Gap;
        const std::string name = FittedText(cr, aux.Name, p.Height, NameFont);
        // Turned text rises to the left of its baseline, so the baseline moves right by the ascent
        // of the fitted font to clear the values.
        ShowTurned(cr, name, x + Ascent(cr), p.Y + p.Height / 2);
    }
}

void DrawAxes(cairo_t* cr, const GraphDrawing& d, const Mapping& m) {
    const Box& p = m.Plot;
    SetColour(cr, d.Foreground);
    cairo_set_line_width(cr, FrameWidth);
    cairo_rectangle(cr, p.X, p.Y, p.Width, p.Height);
    cairo_stroke(cr);

    SelectFont(cr, TickFont);
    const double ascent = Ascent(cr);
    cairo_set_line_width(cr, TickWidth);
    SetColour(cr, AxisColour(d.X, d));
    const PlacedTicks xTicks = PlaceTicks(d.X, [&](double v) { return m.PageX(v); });
    // Along the abscissa the values stand side by side, so the widest one sets the stride; the
    // ordinate below uses the ascent instead.
    const std::size_t xStride = LabelStride(xTicks.At, WidestTickLabel(cr, d.X));
    for (std::size_t k = 0; k < xTicks.At.size(); ++k) {
        const double x = xTicks.At[k];
        cairo_move_to(cr, x, p.Y + p.Height);
        cairo_line_to(cr, x, p.Y + p.Height - TickLength);
        // The graduation is repeated on the top edge, also pointing inwards, where no value is
        // written.
        cairo_move_to(cr, x, p.Y);
        cairo_line_to(cr, x, p.Y + TickLength);
        cairo_stroke(cr);
        if (k % xStride == 0)
            ShowText(cr, TickLabel(d.X, xTicks.Index[k]), x, p.Y + p.Height + Gap + ascent, 0.5);
    }
    SetColour(cr, AxisColour(d.Y, d));
    const PlacedTicks yTicks = PlaceTicks(d.Y, [&](double v) { return m.PageY(v); });
    const std::size_t yStride = LabelStride(yTicks.At, ascent);
    for (std::size_t k = 0; k < yTicks.At.size(); ++k) {
        const double y = yTicks.At[k];
        cairo_move_to(cr, p.X, y);
        cairo_line_to(cr, p.X + TickLength, y);
        // With an auxiliary axis the right edge carries that axis's graduations, which would mix
        // with these.
        if (!d.Aux) {
            cairo_move_to(cr, p.X + p.Width, y);
            cairo_line_to(cr, p.X + p.Width - TickLength, y);
        }
        cairo_stroke(cr);
        if (k % yStride == 0)
            ShowText(cr, TickLabel(d.Y, yTicks.Index[k]), p.X - Gap, y + ascent / 2 - 1, 1.0);
    }

    // Taken while the tick font is still selected; FittedText changes it below, and the abscissa's
    // name must be placed under a line of values.
    const double tickLine = LineHeight(cr);
    SetColour(cr, AxisColour(d.X, d));
    if (!d.X.Name.empty()) {
        const std::string name = FittedText(cr, d.X.Name, p.Width, NameFont);
        ShowText(cr, name, p.X + p.Width / 2, p.Y + p.Height + Gap + tickLine + Gap + Ascent(cr), 0.5);
    }
    SetColour(cr, AxisColour(d.Y, d));
    if (!d.Y.Name.empty()) {
        // The values end one gap left of the plot. The turned name rises leftwards from its
        // baseline, so no ascent is added here, unlike the auxiliary name.
        const double x = p.X - Gap - WidestTickLabel(cr, d.Y) - Gap;
        const std::string name = FittedText(cr, d.Y.Name, p.Height, NameFont);
        ShowTurned(cr, name, x, p.Y + p.Height / 2);
    }
    if (d.Aux) DrawAuxAxis(cr, d, m);
}

// Uses the colour and line width already set. Each shape ends with a stroke or a fill, which
// empties the path; otherwise the arc of the next dot would be joined by a line to what was left
// there.
void DrawMark(cairo_t* cr, MarkShape shape, double x, double y) {
    const double s = MarkSize;
    switch (shape) {
    case MarkShape::None:
        return;
    case MarkShape::Cross:
        cairo_move_to(cr, x - s, y - s);
        cairo_line_to(cr, x + s, y + s);
        cairo_move_to(cr, x - s, y + s);
        cairo_line_to(cr, x + s, y - s);
        cairo_stroke(cr);
        return;
    case MarkShape::Plus:
        cairo_move_to(cr, x - s, y);
        cairo_line_to(cr, x + s, y);
        cairo_move_to(cr, x, y - s);
        cairo_line_to(cr, x, y + s);
        cairo_stroke(cr);
        return;
    case MarkShape::Dot:
        cairo_arc(cr, x, y, s * 0.6, 0, 2 * M_PI);
        cairo_fill(cr);
        return;
    case MarkShape::Square:
        cairo_rectangle(cr, x - s, y - s, 2 * s, 2 * s);
        cairo_stroke(cr);
        return;
    }
}

void SetDash(cairo_t* cr, bool dashed) {
    static const double dashes[] = {4.0, 3.0};
    // A count of 0 turns dashing off. The pattern is part of the saved state, so cairo_restore
    // also brings back the previous one.
    cairo_set_dash(cr, dashed ? dashes : nullptr, dashed ? 2 : 0, 0);
}

// The plot's clip for lines: a little larger than the frame, so that a line along an edge
// keeps its whole width.
Box LineBox(const Mapping& m) {
    return Grown(m.Plot, ThickCurveWidth);
}

void Clip(cairo_t* cr, const Box& b) {
    // A clip can only shrink the current one; callers save the state before and restore it after
    // to get the larger area back.
    cairo_rectangle(cr, b.X, b.Y, b.Width, b.Height);
    cairo_clip(cr);
}

void DrawCurve(cairo_t* cr, const GraphDrawing& d, const DrawingCurve& c, const Mapping& m) {
    // Values without a partner in the other list are ignored.
    const std::size_t n = std::min(c.X.size(), c.Y.size());
    SetColour(cr, Visible(c.Colour, d));
    if (c.Joined) {
        cairo_save(cr);
        // The path is cut at the larger LineBox while the clip is the plot itself, so the ends
        // made by the cut lie outside and stay hidden.
        Clip(cr, m.Plot);
        cairo_set_line_width(cr, c.Thick ? ThickCurveWidth : CurveWidth);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        SetDash(cr, c.Dashed);
        ClippedPath path(cr, LineBox(m));
        for (std::size_t i = 0; i < n; ++i) {
            // A missing value leaves a gap in the curve instead of joining its neighbours.
            if (std::isfinite(c.X[i]) && std::isfinite(c.Y[i]))
                path.To(m.PageX(c.X[i]), m.PageY(c.Y[i]));
            else
                path.Break();
        }
        // One stroke for the whole path: stroking each segment apart would restart the dashes at
        // every point.
        cairo_stroke(cr);
        SetDash(cr, false);
        cairo_restore(cr);
    }
    if (c.Mark != MarkShape::None) {
        // A point on an edge of the plot (the first or last one, an extreme) keeps its
        // whole mark; a point beyond the edges has none.
        const double width = c.Thick ? 1.2 : 0.7;
        cairo_save(cr);
        // The clip leaves room for a whole mark centred on an edge; the test on its centre below
        // decides which points get one.
        Clip(cr, Grown(m.Plot, MarkSize + width));
        cairo_set_line_width(cr, width);
        // A hundredth of a point allows for rounding in the mapping, so a point exactly on the
        // edge is not lost.
        const Box within = Grown(m.Plot, 0.01);
        for (std::size_t i = 0; i < n; ++i) {
            if (!std::isfinite(c.X[i]) || !std::isfinite(c.Y[i])) continue;
            const double x = m.PageX(c.X[i]), y = m.PageY(c.Y[i]);
            if (InBox(x, y, within)) DrawMark(cr, c.Mark, x, y);
        }
        cairo_restore(cr);
    }
}

void DrawTexts(cairo_t* cr, const GraphDrawing& d, const Mapping& m) {
    SelectFont(cr, TextFont);
    const double line = LineHeight(cr), ascent = Ascent(cr);
    for (const DrawingText& t : d.Texts) {
        // Without lines there is nothing to measure, and a boxed text would draw an empty frame.
        if (t.Lines.empty()) continue;
        double width = 0;
        for (const std::string& l : t.Lines)
            width = std::max(width, TextWidth(cr, l));
        const double height = line * static_cast<double>(t.Lines.size());
        const double pad = t.Boxed ? 3.0 : 0.0;
        // Kept on the plot whatever the position asked.
        double x = m.Plot.X + t.X * m.Plot.Width;
        // The position is a fraction of the plot counted from the bottom, while y is the top of
        // the block. A text at 0 thus starts at the bottom edge, and the clamp lifts it until it
        // fits.
        double y = m.Plot.Y + (1 - t.Y) * m.Plot.Height;
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires; a text wider than the plot then starts at its left edge.
        x = std::clamp(x, m.Plot.X, std::max(m.Plot.X, m.Plot.X + m.Plot.Width - width - 2 * pad));
        y = std::clamp(y, m.Plot.Y, std::max(m.Plot.Y, m.Plot.Y + m.Plot.Height - height - 2 * pad));
        if (t.Boxed) {
            cairo_rectangle(cr, x, y, width + 2 * pad, height + 2 * pad);
            SetColour(cr, t.Background);
            // The path is preserved so that the stroke below outlines the same rectangle.
            cairo_fill_preserve(cr);
            SetColour(cr, Visible(t.Colour, d));
            cairo_set_line_width(cr, TickWidth);
            cairo_stroke(cr);
        }
        // A boxed text lies on its own background, so its colour is used as given; any other must
        // differ from the graph's background.
        SetColour(cr, t.Boxed ? t.Colour : Visible(t.Colour, d));
        for (std::size_t i = 0; i < t.Lines.size(); ++i)
            ShowText(cr, t.Lines[i], x + pad, y + pad + ascent + line * static_cast<double>(i));
    }
}

// The whole drawing in `graph`.
void DrawGraph(cairo_t* cr, const GraphDrawing& d, const Box& graph) {
    cairo_save(cr);
    cairo_rectangle(cr, graph.X, graph.Y, graph.Width, graph.Height);
    SetColour(cr, d.Background);
    cairo_fill(cr);

    // The plot is measured again with the same fonts as in LayoutPage, so it falls where the
    // layout said.
    const Mapping m{PlotBoxWith(cr, d, graph), &d.X, &d.Y};
    if (!d.Title.empty()) {
        // Centred on the plot, kept whole on the graph.
        const std::string title = FittedText(cr, d.Title, graph.Width, TitleFont, true);
        const double half = TextWidth(cr, title) / 2;
        // A title longer than the plot is wide may run over the margins, but its centre is moved
        // so that it does not leave the graph.
        const double middle = std::clamp(m.Plot.X + m.Plot.Width / 2, graph.X + half,
                                         std::max(graph.X + half, graph.X + graph.Width - half));
        SetColour(cr, d.Foreground);
        ShowText(cr, title, middle, graph.Y + Ascent(cr), 0.5);
    }
    DrawAxes(cr, d, m);

    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (const DrawingCurve& c : d.Curves)
        DrawCurve(cr, d, c, m);
    // Set only after the curves: their marks may overhang the plot's edges, and an earlier clip
    // would cut them.
    Clip(cr, m.Plot);
    cairo_set_line_width(cr, SegmentWidth);
    for (const DrawingSegment& s : d.Segments) {
        double x1 = m.PageX(s.X1), y1 = m.PageY(s.Y1), x2 = m.PageX(s.X2), y2 = m.PageY(s.Y2);
        // The ends are cut in these local copies; a segment wholly outside is skipped.
        if (!ClipToBox(x1, y1, x2, y2, LineBox(m))) continue;
        SetColour(cr, Visible(s.Colour, d));
        SetDash(cr, s.Dashed);
        cairo_move_to(cr, x1, y1);
        cairo_line_to(cr, x2, y2);
        cairo_stroke(cr);
    }
    SetDash(cr, false);
    cairo_restore(cr);

    // Drawn last and after the restore, so texts cover the curves and are not clipped to the plot.
    DrawTexts(cr, d, m);
    cairo_restore(cr);
}

// Items packed into lines no wider than `width`, `separator` between two on a line.
std::vector<std::string> PackLines(cairo_t* cr, const std::vector<std::string>& items, double width,
                                   const std::string& separator) {
    std::vector<std::string> lines;
    for (const std::string& item : items) {
        // Widths are taken in the current font, which the caller selects. An item too wide on its
        // own still gets a line, uncut.
        if (!lines.empty() && TextWidth(cr, lines.back() + separator + item) <= width)
            lines.back() += separator + item;
        else
            lines.push_back(item);
    }
    return lines;
}

std::string JoinedWith(const std::vector<std::string>& items, const std::string& separator) {
    std::string out;
    for (const std::string& item : items)
        out += (out.empty() ? "" : separator) + item;
    return out;
}

// The lines of the header below its title line.
std::vector<std::string> HeaderLines(cairo_t* cr, const PageHeader& h, double width) {
    // The font must be set before PackLines measures anything, and must be the one DrawHeader
    // writes these lines in.
    SelectFont(cr, HeaderFont);
    std::vector<std::string> lines;
    if (!h.Channels.empty()) lines.push_back("Voies : " + JoinedWith(h.Channels, " ; "));
    if (!h.Model.empty()) lines.push_back("Modèle : " + h.Model);
    for (std::string& l : PackLines(cr, h.Parameters, width, "     "))
        lines.push_back(std::move(l));
    if (!h.Tangents.empty()) {
        std::vector<std::string> items = h.Tangents;
        // The heading is joined to the first item before packing, so its width counts in the line
        // breaks.
        items.front() = "Tangentes : " + items.front();
        for (std::string& l : PackLines(cr, items, width, " ; "))
            lines.push_back(std::move(l));
    }
    return lines;
}

struct HeaderMetrics {
    double TitleLine, UserLine, Line;
    std::vector<std::string> Lines;
    // The two gaps at the end hold the rule that DrawHeader draws near the bottom of the box.
    double Height() const {
        return TitleLine + UserLine + Line * static_cast<double>(Lines.size()) + 2 * Gap;
    }
};

// Called by both LayoutWith and DrawHeader. They must pass the same width, or the lines would
// break differently and no longer fit the height reserved.
HeaderMetrics MeasureHeader(cairo_t* cr, const PageHeader& h, double width) {
    HeaderMetrics m{};
    SelectFont(cr, HeaderTitleFont, true);
    m.TitleLine = LineHeight(cr);
    SelectFont(cr, NameFont + 2, true);
    m.UserLine = h.UserTitle.empty() ? 0.0 : LineHeight(cr);
    SelectFont(cr, HeaderFont);
    m.Line = LineHeight(cr);
    m.Lines = HeaderLines(cr, h, width);
    return m;
}

void DrawHeader(cairo_t* cr, const PageHeader& h, const Box& box, int colour) {
    const HeaderMetrics m = MeasureHeader(cr, h, box.Width);
    SetColour(cr, colour);
    SelectFont(cr, HeaderFont);
    const std::string when = FrenchDateTime(h.When);
    const double whenWidth = TextWidth(cr, when);
    ShowText(cr, when, box.X + box.Width, box.Y + Ascent(cr) + 2, 1.0);
    SelectFont(cr, HeaderTitleFont, true);
    // The title gives way to the date.
    cairo_save(cr);
    // The title is clipped 12 points before the date, or wholly when the date leaves no room.
    cairo_rectangle(cr, box.X, box.Y, std::max(0.0, box.Width - whenWidth - 3 * Gap), m.TitleLine + 2);
    cairo_clip(cr);
    ShowText(cr, h.Title, box.X, box.Y + Ascent(cr));
    cairo_restore(cr);
    double y = box.Y + m.TitleLine;
    if (!h.UserTitle.empty()) {
        SelectFont(cr, NameFont + 2, true);
        ShowText(cr, h.UserTitle, box.X, y + Ascent(cr));
        y += m.UserLine;
    }
    SelectFont(cr, HeaderFont);
    for (const std::string& l : m.Lines) {
        ShowText(cr, l, box.X, y + Ascent(cr));
        y += m.Line;
    }
    cairo_set_line_width(cr, TickWidth);
    // Half a gap above the bottom of the box, inside the room that HeaderMetrics::Height adds
    // below the text.
    cairo_move_to(cr, box.X, box.Y + box.Height - Gap / 2);
    cairo_line_to(cr, box.X + box.Width, box.Y + box.Height - Gap / 2);
    cairo_stroke(cr);
}

void LandscapeSize(Paper paper, double& width, double& height) {
    if (paper == Paper::Letter) {
        // A point is 1/72 inch: Letter is 792 by 612, and A4, converted from millimetres, about
        // 841.9 by 595.3.
        width = 11 * 72.0;
        height = 8.5 * 72.0;
    } else {
        width = 297 * 72 / 25.4;
        height = 210 * 72 / 25.4;
    }
}

PageLayout LayoutWith(cairo_t* cr, const GraphDrawing& d, const PageHeader& h, Paper paper) {
    PageLayout layout;
    LandscapeSize(paper, layout.Width, layout.Height);
    const double m = PageMarginPoints;
    const double width = layout.Width - 2 * m;
    const HeaderMetrics header = MeasureHeader(cr, h, width);
    layout.Header = {m, m, width, header.Height()};
    const double graphTop = m + layout.Header.Height + Gap;
    // The graph takes what the header leaves; a very long header still leaves it one point.
    layout.Graph = {m, graphTop, width, std::max(1.0, layout.Height - m - graphTop)};
    layout.Plot = PlotBoxWith(cr, d, layout.Graph);
    return layout;
}

Expected<std::string> Failed(cairo_status_t status) {
    return Unexpected(std::string("impossible de dessiner le graphe (cairo : ") +
                      cairo_status_to_string(status) + ")");
}

// A surface of the format writing into `out`.
Surface VectorSurface(VectorFormat format, std::string& out, double width, double height) {
    switch (format) {
    case VectorFormat::Pdf:
        return Surface(cairo_pdf_surface_create_for_stream(AppendToString, &out, width, height));
    case VectorFormat::Svg:
        return Surface(cairo_svg_surface_create_for_stream(AppendToString, &out, width, height));
    case VectorFormat::PostScript:
        return Surface(cairo_ps_surface_create_for_stream(AppendToString, &out, width, height));
    // PNG has no stream surface: Render draws it on an image and encodes that afterwards.
    case VectorFormat::Png:
        break;
    }
    return nullptr;
}

// Runs `draw` on a surface of the format and returns the document.
template <class Draw>
Expected<std::string> Render(VectorFormat format, double width, double height, double pixelsPerPoint,
                             const std::string& title, Draw draw) {
    // Declared before the surface so that it is destroyed after it: on an early return, a vector
    // surface may still write into this string as it goes.
    std::string out;
    Surface surface;
    if (format == VectorFormat::Png) {
        // The size in pixels: 400 points at 2 pixels per point make 800. The limits below are
        // tested before any image is allocated.
        const int w = static_cast<int>(std::lround(width * pixelsPerPoint));
        const int h = static_cast<int>(std::lround(height * pixelsPerPoint));
        if (w < 1 || h < 1 || w > 16384 || h > 16384) return Failed(CAIRO_STATUS_INVALID_SIZE);
        surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h));
    } else {
        surface = VectorSurface(format, out, width, height);
    }
    // Cairo returns a surface in an error state rather than a null pointer, so the status is what
    // tells a failure.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return Failed(cairo_surface_status(surface.get()));
    if (format == VectorFormat::Pdf && !title.empty())
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
    {
        Context cr(cairo_create(surface.get()));
        // Drawing code works in points for every format; for PNG the scale turns them into pixels.
        if (format == VectorFormat::Png) cairo_scale(cr.get(), pixelsPerPoint, pixelsPerPoint);
        draw(cr.get());
        cairo_show_page(cr.get());
        // A cairo error stays in the context and makes later calls do nothing, so one test after
        // all the drawing is enough.
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return Failed(cairo_status(cr.get()));
    }
    if (format == VectorFormat::Png) {
        const cairo_status_t written = cairo_surface_write_to_png_stream(surface.get(), AppendToString, &out);
        if (written != CAIRO_STATUS_SUCCESS) return Failed(written);
    }
    // The end of a vector document is written only now; without this call the bytes returned could
    // be incomplete.
    cairo_surface_finish(surface.get());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return Failed(cairo_surface_status(surface.get()));
    return out;
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    // Only A to Z change, whatever the locale; bytes of UTF-8 letters pass untouched.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Writes the whole file, or says why not, naming it.
Expected<void> WriteWhole(const std::string& path, const std::string& bytes) {
    const auto failure = [&path](int err) {
        return Unexpected("impossible d'écrire " + path + " (" + SystemErrorText(err) + ")");
    };
    // Never through a link: the caller has resolved the user's own.
    UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd) return failure(errno);
    std::size_t done = 0;
    // A write may take only part of the bytes, so it goes on from where the last one stopped; one
    // interrupted by a signal is repeated.
    while (done < bytes.size()) {
        const ssize_t n = write(fd.Get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing sets no errno, so it is reported as EIO instead of looping
        // for ever.
        if (n <= 0) return failure(n < 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
    // Released so that the result of close can be tested: some file systems report a failed write
    // only then.
    if (close(fd.Release()) != 0) return failure(errno);
    return {};
}

} // namespace

Paper PaperOfSize(int widthMm, int heightMm) {
    // Sorting the sides accepts either orientation: 279 by 216 is Letter too. Any size but Letter
    // counts as A4.
    const int shorter = std::min(widthMm, heightMm), longer = std::max(widthMm, heightMm);
    return (shorter == 216 && longer == 279) ? Paper::Letter : Paper::A4;
}

Paper PaperOfLocale() {
    // The empty name takes the paper category from the environment, without changing the program's
    // own locale.
    locale_t locale = newlocale(LC_PAPER_MASK, "", static_cast<locale_t>(nullptr));
    if (!locale) return Paper::A4;
    // The C library gives these two numbers in the pointer's place.
    const auto word = [locale](nl_item item) {
        return static_cast<int>(reinterpret_cast<std::uintptr_t>(nl_langinfo_l(item, locale)) & 0xFFFFFFFFu);
    };
    const int height = word(_NL_PAPER_HEIGHT), width = word(_NL_PAPER_WIDTH);
    freelocale(locale);
    return PaperOfSize(width, height);
}

Box PlotBox(const GraphDrawing& drawing, const Box& graph) {
    Context cr = MeasuringContext();
    return PlotBoxWith(cr.get(), drawing, graph);
}

PageLayout LayoutPage(const GraphDrawing& drawing, const PageHeader& header, Paper paper) {
    Context cr = MeasuringContext();
    return LayoutWith(cr.get(), drawing, header, paper);
}

std::string FrenchDateTime(std::time_t when) {
    static const char* const months[] = {"janvier",   "février", "mars",     "avril",
                                         "mai",       "juin",    "juillet",  "août",
                                         "septembre", "octobre", "novembre", "décembre"};
    std::tm t{};
    localtime_r(&when, &t);
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d", t.tm_hour, t.tm_min);
    // French writes only the first of the month as an ordinal, giving "1er mars 2024 à 09:05" but
    // "2 mars 2024 à 09:05". The time is local.
    return std::to_string(t.tm_mday) + (t.tm_mday == 1 ? "er " : " ") + months[t.tm_mon % 12] + " " +
           std::to_string(t.tm_year + 1900) + " à " + clock;
}

std::optional<VectorFormat> FormatOfPath(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a directory: "a.b/plot" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::nullopt;
    const std::string extension = LowerAscii(path.substr(dot + 1));
    if (extension == "pdf") return VectorFormat::Pdf;
    if (extension == "svg") return VectorFormat::Svg;
    if (extension == "ps") return VectorFormat::PostScript;
    if (extension == "png") return VectorFormat::Png;
    return std::nullopt;
}

Expected<std::string> RenderPage(const GraphDrawing& drawing, const PageHeader& header, Paper paper,
                                 VectorFormat format) {
    // The layout comes first because the surface needs the page size. It is computed on a
    // measuring context, with the fonts used for the drawing.
    const PageLayout layout = LayoutPage(drawing, header, paper);
    return Render(format, layout.Width, layout.Height, 1.0, header.Title, [&](cairo_t* cr) {
        // The graph's background covers only its own box, so the page is painted white first.
        cairo_rectangle(cr, 0, 0, layout.Width, layout.Height);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill(cr);
        DrawHeader(cr, header, layout.Header, 0);
        DrawGraph(cr, drawing, layout.Graph);
    });
}

Expected<std::string> RenderGraph(const GraphDrawing& drawing, double width, double height,
                                  VectorFormat format, double pixelsPerPoint) {
    // Written as a negation so that a width or height that is not a number is refused too.
    if (!(width >= 1 && height >= 1)) return Failed(CAIRO_STATUS_INVALID_SIZE);
    return Render(format, width, height, pixelsPerPoint, drawing.Title, [&](cairo_t* cr) {
        DrawGraph(cr, drawing, {0, 0, width, height});
    });
}

Expected<void> ExportGraph(const std::string& path, const GraphDrawing& drawing, double width, double height,
                           double pixelsPerPoint) {
    const std::optional<VectorFormat> format = FormatOfPath(path);
    if (!format) return Unexpected("format inconnu pour " + path + " : .pdf, .svg, .ps ou .png");
    // The document is complete in memory before the file is opened, so a drawing that fails leaves
    // an existing file untouched.
    Expected<std::string> bytes = RenderGraph(drawing, width, height, *format, pixelsPerPoint);
    if (!bytes) return Unexpected(bytes.error());
    return WriteWhole(path, *bytes);
}

Expected<void> WritePageFile(const std::string& path, const GraphDrawing& drawing, const PageHeader& header,
                             Paper paper) {
    // The page is a PDF whatever the extension of the path.
    Expected<std::string> bytes = RenderPage(drawing, header, paper, VectorFormat::Pdf);
    if (!bytes) return Unexpected(bytes.error());
    return WriteWhole(path, *bytes);
}

Expected<std::string> PrintPage(const GraphDrawing& drawing, const PageHeader& header, Paper paper,
                                const SystemPrintJob& job) {
    Expected<std::string> bytes = RenderPage(drawing, header, paper, VectorFormat::Pdf);
    if (!bytes) return Unexpected(bytes.error());
    // Nothing reaches the printer unless the whole page was rendered. The result, an answer for
    // the user or an error, is passed on as it is.
    return SendToSystemPrinter(*bytes, job);
}

} // namespace print
