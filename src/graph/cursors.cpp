/*
 * Lets the user read values off a plotted graph with a cross-hair, a pair of cursors and tangents,
 * and measures the signal between two abscissae. The state lives in w.Reading: ReadingKey, the
 * pointer handler and the loop of RunReading change it and redraw the window, while PaintReading
 * and ReadoutLines derive from it what is shown. The current cursor is either on a measured point,
 * with Index holding its number, or free, with Index 0. Positions are kept in world units and
 * turned into pixels for moves and searches. RunReading stays in a modal loop until Leave is set
 * or the window closes.
 */
#include "graph/cursors.h"

#include "core/format.h"
#include "core/settings.h"
#include "graph/graph_window.h"
#include "toolkit/events.h"
#include "toolkit/font.h"
#include "toolkit/frame.h"
#include "toolkit/graphics.h"
#include "toolkit/pointer.h"

#include <gsl/gsl_statistics_double.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

using namespace core;
using namespace toolkit;
using namespace windows;

namespace graph {

namespace {

constexpr int FreeStep = 4;            // pixels an arrow moves the free cursor (Shift: 1)
constexpr unsigned MaxNeighbours = 50; // PgUp stops there
constexpr int DragThreshold = 4;       // a smaller drag is a click

const GraphReading& R(const GraphWindow& w) {
    return w.Reading;
}

// --- world and pixels ----------------------------------------------------------------------
PixelPoint ToPixel(const GraphWindow& w, long double x, long double y) {
    return w.Plot.Mapping.ToPixel(x, y);
}

// Pixel rows grow downwards and world values upwards, hence the subtraction from WorldTop. Over an
// area from 0 to 100 pixels that spans 0 to 10, px = 25 gives x = 2.5. An area without width or
// height gives a scale of 0, and the left or top bound is returned.
void ToWorld(const GraphWindow& w, long double px, long double py, long double& x, long double& y) {
    const PlotMapping& m = w.Plot.Mapping;
    const PixelArea& a = m.Area();
    const long double sx = a.right > a.left ? (m.WorldRight() - m.WorldLeft()) / (a.right - a.left) : 0;
    const long double sy = a.bottom > a.top ? (m.WorldTop() - m.WorldBottom()) / (a.bottom - a.top) : 0;
    x = m.WorldLeft() + (px - a.left) * sx;
    y = m.WorldTop() - (py - a.top) * sy;
}

Rect PlotArea(const GraphWindow& w) {
    return {0, 0, w.ClientWidth - 1, w.ClientHeight - 1};
}

// Turns a height on the main axis into the auxiliary value drawn there: with pmin 0, auxMin 10 and
// auxScale 2, y = 4 gives 12. A zero scale would divide by zero, so auxMin is returned.
long double AuxAt(const GraphWindow& w, long double y) {
    const MainAxisMap map = w.AxisMap();
    return map.auxScale != 0 ? map.auxMin + (y - map.pmin) / map.auxScale : map.auxMin;
}

// The measured point nearest to the pixel, in pixels.
unsigned NearestPoint(const GraphWindow& w, long double px, long double py) {
    // Distances are compared squared and in pixels, so that both axes count as they look on
    // screen, whatever their units. The strict comparison keeps the first of equally near points;
    // 0 comes back when there is none.
    unsigned best = 0;
    long double bestDistance = std::numeric_limits<long double>::infinity();
    for (unsigned i = 1; i <= w.Count(); ++i) {
        const PixelPoint p = ToPixel(w, w.Data.X(i).Value(), w.Data.P(i).Value());
        const long double d = (p.x - px) * (p.x - px) + (p.y - py) * (p.y - py);
        if (d < bestDistance) bestDistance = d, best = i;
    }
    return best;
}

// The index is brought into 1..Count, so callers may step past either end: Count + 1 stays on the
// last point. Without data the cursor is not touched.
void OnPoint(GraphWindow& w, unsigned index) {
    ReadingCursor& c = w.Reading.Current;
    const unsigned n = w.Count();
    if (n == 0) return;
    index = std::clamp(index, 1u, n);
    c.Index = index;
    c.X = w.Data.X(index).Value();
    c.Y = w.Data.P(index).Value();
}

// The one place where a pixel becomes a cursor. In curve mode it snaps to the nearest point;
// otherwise the pixel is held inside the plot and Index is set to 0, which the readout and the
// tangent take as a free cursor.
void AtPixel(GraphWindow& w, long double px, long double py) {
    if (w.Reading.OnCurve && w.Count() > 0) return OnPoint(w, NearestPoint(w, px, py));
    const Rect area = PlotArea(w);
    px = std::clamp<long double>(px, area.X1, area.X2);
    py = std::clamp<long double>(py, area.Y1, area.Y2);
    ToWorld(w, px, py, w.Reading.Current.X, w.Reading.Current.Y);
    w.Reading.Current.Index = 0;
}

// The pair is put in ascending order whichever cursor is on the left. Until a first cursor is set,
// the range keeps its former value.
void KeepRange(GraphWindow& w) {
    GraphReading& r = w.Reading;
    if (r.FirstSet) r.Range = std::minmax(r.First.X, r.Current.X);
}

// A tangent needs a measured point, so a free cursor (Index 0) has none. It is computed afresh at
// each call and therefore follows the cursor and the number of neighbours.
std::optional<TangentLine> CurrentTangent(const GraphWindow& w) {
    const GraphReading& r = R(w);
    if (r.Kind != ReadingKind::Tangent || r.Current.Index == 0) return std::nullopt;
    return LocalTangent(w.Data, r.Current.Index, r.Neighbours);
}

std::string Pair(std::string_view name, long double v, long double scale = 0) {
    return std::string(name) + " = " + ReadoutNumber(v, scale);
}

// The names the window gives its columns (units included, "Uc (V)"); a column left
// without a name is read as t, P or A.
std::string ColumnName(const String40& name, std::string_view otherwise) {
    const std::string text = name.str();
    return text.find_first_not_of(' ') == std::string::npos ? std::string(otherwise) : text;
}
std::string AbscissaLabel(const GraphWindow& w) {
    return ColumnName(w.AbscissaName, "t");
}
std::string MainLabel(const GraphWindow& w) {
    return ColumnName(w.MainName, "P");
}
std::string AuxLabel(const GraphWindow& w) {
    return ColumnName(w.AuxName, "A");
}

// The span of the measured values of one column: below 1E-12 of it, a value read is
// the rounding of the arithmetic and shows as 0.
long double ColumnSpan(const GraphWindow& w, const Real& (Series::*column)(unsigned) const) {
    // The column is given as a pointer to a Series accessor, so X, P and A share this search. A
    // span that is not finite becomes 0, which turns off the rounding to 0 in ReadoutNumber.
    const Series& data = w.Data;
    const unsigned n = w.Count();
    if (n == 0) return 0;
    long double low = (data.*column)(1).Value(), high = low;
    for (unsigned i = 2; i <= n; ++i) {
        const long double v = (data.*column)(i).Value();
        low = std::min(low, v);
        high = std::max(high, v);
    }
    const long double span = high - low;
    return std::isfinite(span) ? span : 0;
}
long double XSpan(const GraphWindow& w) {
    return ColumnSpan(w, &Series::X);
}
long double PSpan(const GraphWindow& w) {
    return ColumnSpan(w, &Series::P);
}

std::string PointText(const GraphWindow& w) {
    const ReadingCursor& c = R(w).Current;
    std::string text;
    if (c.Index > 0) text = "n° " + std::to_string(c.Index) + "   ";
    text += Pair(AbscissaLabel(w), c.X, XSpan(w)) + "   " + Pair(MainLabel(w), c.Y, PSpan(w));
    // On a measured point the stored auxiliary value is shown; a free cursor has none, so its
    // height is read on the auxiliary axis.
    if (w.ColumnCount > 2)
        text += "   " + Pair(AuxLabel(w), c.Index > 0 ? w.Data.A(c.Index).Value() : AuxAt(w, c.Y),
                             ColumnSpan(w, &Series::A));
    return text;
}

std::string TangentText(const GraphWindow& w, std::string_view name, const TangentLine& t) {
    // A slope has the size of the main span over the abscissa span, so that ratio is the scale its
    // rounding noise is judged against.
    const long double xSpan = XSpan(w), pSpan = PSpan(w);
    return std::string(name) + "pente = " + ReadoutNumber(t.Slope, xSpan > 0 ? pSpan / xSpan : 0) +
           " (k = " + std::to_string(t.Neighbours) + ", degré " + std::to_string(t.Degree) + ")" +
           "   origine = " + ReadoutNumber(t.Intercept, pSpan);
}

// The fonts lack the Greek capital delta: it is drawn as a triangle as tall as the
// capitals, in the advance of one character.
void DrawReadoutLine(int x, int y, std::string_view line, FontId font) {
    // The line is cut at each delta: the text before it is drawn, then the triangle, then the rest
    // goes round the loop. The mark takes more than one byte, hence the removal of its size and
    // not of one character.
    constexpr std::string_view delta = "Δ";
    SelectFont(font);
    const int advance = CharWidth(U'M'), height = FontHeight();
    const int top = y + height / 6, bottom = y + height * 3 / 4;
    while (!line.empty()) {
        const std::size_t at = line.find(delta);
        const std::string_view part = line.substr(0, at);
        DrawText(x, y, Black, CopyMode, part);
        x += TextWidth(part);
        if (at == std::string_view::npos) break;
        // Two pixels of the advance stay empty as a gap before the next letter: with an advance of
        // 8 the base runs from x to x + 6 and the apex is at x + 3.
        const int r = x + advance - 2, middle = x + (advance - 2) / 2;
        SetColor(Black);
        Line(middle, top, x, bottom);
        Line(middle, top, r, bottom);
        Line(x, bottom, r, bottom);
        x += advance;
        line.remove_prefix(at + delta.size());
    }
}

void Redraw(GraphWindow& w) {
    if (w.IsOpen()) w.Draw();
}

// Raises a flag and no more: the loop of RunReading tests it, and the code after that loop puts
// the state back.
void Leave(GraphWindow& w) {
    w.Reading.Leave = true;
}

// Both cursors coincide just after this; moving the current one then opens the range.
void SetFirst(GraphWindow& w) {
    GraphReading& r = w.Reading;
    r.First = r.Current;
    r.FirstSet = true;
    KeepRange(w);
}

// Works in two calls: the first stores a corner, the second clears it and zooms on the rectangle
// between that corner and the cursor.
void Corner(GraphWindow& w) {
    GraphReading& r = w.Reading;
    if (!r.CornerSet) {
        r.Corner = r.Current;
        r.CornerSet = true;
        return;
    }
    r.CornerSet = false;
    // Corners at one height (two points of a constant curve, or the cross-hair moved
    // only across) zoom across only, the window keeping its main bounds; at one
    // abscissa, up and down only. Corners on one place zoom nothing.
    long double x1 = r.Corner.X, x2 = r.Current.X, y1 = r.Corner.Y, y2 = r.Current.Y;
    const Bounds& b = w.Scale();
    // Both tests are on exact equality, and the first one changes y1 and y2 only when the
    // abscissae differ, so the two cases cannot both apply.
    if (y1 == y2 && x1 != x2) y1 = b.pmin.Value(), y2 = b.pmax.Value();
    if (x1 == x2 && y1 != y2) x1 = b.xmin.Value(), x2 = b.xmax.Value();
    ZoomTo(w, x1, y1, x2, y2);
}

// The position is rounded to a whole pixel before the step, so a free cursor moves by exact
// pixels. Holding it within the plot lets Home and End pass a whole screen width to reach an edge.
void MovePixels(GraphWindow& w, int dx, int dy) {
    const PixelPoint p = ToPixel(w, w.Reading.Current.X, w.Reading.Current.Y);
    const Rect area = PlotArea(w);
    AtPixel(w, std::clamp<long double>(std::round(p.x) + dx, area.X1, area.X2),
            std::clamp<long double>(std::round(p.y) + dy, area.Y1, area.Y2));
}

} // namespace

// --- arithmetic ----------------------------------------------------------------------------

RangeMeasures MeasureBetween(const Series& s, long double t1, long double t2) {
    // The bounds may come in either order, and points lying exactly on them are included.
    if (t2 < t1) std::swap(t1, t2);
    std::vector<double> t, p;
    for (unsigned i = 1; i <= s.Count(); ++i) {
        const long double x = s.X(i).Value();
        if (x >= t1 && x <= t2) {
            t.push_back(static_cast<double>(x));
            p.push_back(static_cast<double>(s.P(i).Value()));
        }
    }
    RangeMeasures m;
    m.Count = static_cast<unsigned>(p.size());
    if (p.empty()) return m;
    m.Mean = gsl_stats_mean(p.data(), 1, p.size());
    // The sample deviation divides by n - 1, so a single point would divide by zero; it is given
    // 0.
    m.StandardDeviation =
        p.size() > 1 ? gsl_stats_sd_m(p.data(), 1, p.size(), static_cast<double>(m.Mean)) : 0;
    // The mean is not taken off here, unlike in the deviation: the values 3 and 4 give an
    // effective value of about 3.536 and a deviation of about 0.707.
    long double squares = 0;
    for (double v : p)
        squares += static_cast<long double>(v) * v;
    m.Rms = std::sqrt(squares / p.size());
    m.Min = *std::min_element(p.begin(), p.end());
    m.Max = *std::max_element(p.begin(), p.end());
    // Rising crossings of the mean: a point at or below it followed by one above.
    std::vector<long double> rising;
    // A crossing is placed by linear interpolation: 1 below the mean at t = 1 and 3 above it at t
    // = 2 give 1.25. The last condition leaves out a curve that comes down to touch the mean
    // exactly and goes up again, since it never went below.
    for (std::size_t i = 1; i < p.size(); ++i) {
        const long double a = p[i - 1] - m.Mean, b = p[i] - m.Mean;
        if (a <= 0 && b > 0 && !(a == 0 && i >= 2 && p[i - 2] - m.Mean > 0))
            rising.push_back(t[i - 1] + (t[i] - t[i - 1]) * (-a / (b - a)));
    }
    // n crossings enclose n - 1 periods: crossings at 0.5, 2.5 and 4.5 give 4 / 2 = 2. Fewer than
    // two, or a last one that is not after the first, leave the period unset.
    if (rising.size() >= 2 && rising.back() > rising.front())
        m.Period = (rising.back() - rising.front()) / static_cast<long double>(rising.size() - 1);
    return m;
}

// With no point in the range only the count is given, since the other fields hold no measurement.
// The frequency can divide by the period because MeasureBetween sets it only when it is positive.
std::string MeasuresText(const RangeMeasures& m) {
    std::string text = "points : " + std::to_string(m.Count);
    if (m.Count == 0) return text;
    // The mean of a signal centred on 0 is a rounding residue of the sum: read as 0.
    text += "~moyenne : " + ReadoutNumber(m.Mean, m.Max - m.Min);
    text += "~écart-type : " + ReadoutNumber(m.StandardDeviation);
    text += "~valeur efficace : " + ReadoutNumber(m.Rms);
    text += "~minimum : " + ReadoutNumber(m.Min);
    text += "~maximum : " + ReadoutNumber(m.Max);
    if (m.Period)
        text += "~période : " + ReadoutNumber(*m.Period) + "~fréquence : " + ReadoutNumber(1 / *m.Period);
    else
        text += "~période : indéterminée";
    return text;
}

std::string ReadoutNumber(long double v, long double scale) {
    constexpr long double Noise = 1e-12L;
    // With a column span of 10, a value below 1E-11 in size shows as 0. The default scale of 0
    // makes the threshold 0, so the value is kept.
    if (std::isfinite(v) && std::isfinite(scale) && std::fabs(v) < Noise * std::fabs(scale)) v = 0;
    const int decimals = static_cast<int>(Settings.Decimals);
    const long double magnitude = std::fabs(v);
    // Fixed notation is kept while it shows at least three significant digits: with 3 decimals the
    // limit is 0.1, so 0.1234 reads 0.123 and 0.05 reads 5.000E-02. Zero is let through apart, as
    // it is below any such limit.
    if (v == 0 || (magnitude >= std::pow(10.0L, 2 - decimals) && magnitude < 1e9L)) {
        std::string text = FormatReal(v, 1, decimals).str();
        text.erase(0, text.find_first_not_of(' '));
        return text;
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3LE", v);
    return buffer;
}

// The number of lines is fixed by the kind, four for a tangent and three otherwise, in each branch
// below. ReadingStripHeight reserves room for exactly these counts, so a line added here must be
// added there too.
std::vector<std::string> ReadoutLines(const GraphWindow& w) {
    const GraphReading& r = R(w);
    std::vector<std::string> lines;
    if (r.Kind == ReadingKind::Tangent) {
        lines.push_back(PointText(w));
        const std::optional<TangentLine> t = CurrentTangent(w);
        lines.push_back(t ? TangentText(w, "", *t) : "pas de tangente ici");
        if (r.KeptTangent) {
            lines.push_back(TangentText(w, "gardée : ", *r.KeptTangent));
            const std::optional<PlanePoint> cross = t ? Intersection(*r.KeptTangent, *t) : std::nullopt;
            lines.push_back(cross ? "intersection : " + Pair(AbscissaLabel(w), cross->X, XSpan(w)) + "   " +
                                        Pair(MainLabel(w), cross->Y, PSpan(w))
                                  : "intersection : aucune");
        } else {
            lines.push_back("Entrée : garder   PgPréc/PgSuiv : voisins");
            lines.push_back("Échap : fin");
        }
        return lines;
    }
    // Three short lines, so that a window half the screen wide shows them whole.
    lines.push_back(PointText(w));
    if (r.CornerSet) {
        lines.push_back("Z : second coin du zoom");
        lines.push_back("Échap : fin");
    } else if (r.FirstSet) {
        // The differences are current minus first and keep their sign when the current cursor is
        // on the left. A zero abscissa difference has neither slope nor inverse, so a text
        // replaces both.
        const long double dt = r.Current.X - r.First.X, dp = r.Current.Y - r.First.Y;
        const long double xSpan = XSpan(w), pSpan = PSpan(w);
        lines.push_back(Pair("Δ" + AbscissaLabel(w), dt, xSpan) + "   " +
                        Pair("Δ" + MainLabel(w), dp, pSpan));
        lines.push_back(dt != 0 ? "pente = " + ReadoutNumber(dp / dt, xSpan > 0 ? pSpan / xSpan : 0) +
                                      "   1/Δt = " + ReadoutNumber(1 / dt)
                                : "pente : Δt nul");
    } else {
        lines.push_back(r.OnCurve ? "sur la courbe (Tab : croix libre)"
                                  : "croix libre (Tab : sur la courbe)");
        lines.push_back("Espace : 1er curseur   Échap : fin");
    }
    return lines;
}

// --- the interactive reading ------------------------------------------------------------------

int ReadingStripHeight(const GraphWindow& w) {
    // An inactive reading takes no room. With a font 12 pixels high, three lines take 3 x 13 + 3 =
    // 42 pixels, which matches the line step and the top margin used in PaintReading.
    if (!R(w).Active) return 0;
    SelectFont(w.WindowFont());
    const int lines = R(w).Kind == ReadingKind::Tangent ? 4 : 3;
    return lines * (FontHeight() + 1) + 3;
}

// Draws from the state without changing it. What comes later covers what came before: cursors and
// zoom rectangle, tangents, cross-hair, axis texts, then the strip. The early return stands before
// BeginFrameDraw, so that call is always paired with EndFrameDraw.
void PaintReading(GraphWindow& w) {
    const GraphReading& r = R(w);
    if (!r.Active || !w.IsOpen() || w.ContentsHidden) return;
    BeginFrameDraw(w.Frame);
    SetWriteMode(0);
    const PlotMapping& m = w.Plot.Mapping;
    const long double left = m.WorldLeft(), right = m.WorldRight(), top = m.WorldTop(),
                      bottom = m.WorldBottom();
    SetPlotStyle(1, 0, 1, w.Plot);
    if (r.FirstSet) {
        SetColor(Blue);
        PlotLine(r.First.X, bottom, r.First.X, top, w.Plot);
        PlotLine(left, r.First.Y, right, r.First.Y, w.Plot);
    }
    if (r.CornerSet) {
        SetColor(DarkGray);
        PlotLine(r.Corner.X, r.Corner.Y, r.Current.X, r.Corner.Y, w.Plot);
        PlotLine(r.Current.X, r.Corner.Y, r.Current.X, r.Current.Y, w.Plot);
        PlotLine(r.Current.X, r.Current.Y, r.Corner.X, r.Current.Y, w.Plot);
        PlotLine(r.Corner.X, r.Current.Y, r.Corner.X, r.Corner.Y, w.Plot);
    }
    SetPlotStyle(0, 0, 1, w.Plot);
    if (r.KeptTangent) {
        SetColor(Cyan);
        PlotLine(left, r.KeptTangent->At(left), right, r.KeptTangent->At(right), w.Plot);
    }
    if (const std::optional<TangentLine> t = CurrentTangent(w)) {
        SetColor(Magenta);
        PlotLine(left, t->At(left), right, t->At(right), w.Plot);
        // The crossing of the two tangents may lie far outside the plot; the circle is drawn only
        // when it falls inside.
        if (r.KeptTangent)
            if (const std::optional<PlanePoint> cross = Intersection(*r.KeptTangent, *t)) {
                const PixelPoint c = ToPixel(w, cross->X, cross->Y);
                if (m.Inside(c))
                    Circle(static_cast<int>(std::lround(c.x)), static_cast<int>(std::lround(c.y)), 4);
            }
    }
    SetColor(LightBlue);
    PlotLine(r.Current.X, bottom, r.Current.X, top, w.Plot);
    PlotLine(left, r.Current.Y, right, r.Current.Y, w.Plot);
    SetPlotStyle(0, 1, 1, w.Plot);
    // The lines stop at the texts of the axes: those are written again over them.
    SelectFont(AxisFont);
    SetTextJustify(0, 2);
    for (const AxisText& text : w.AxisTextsDrawn) {
        FillBox(text.Box, w.BackgroundColour());
        DrawText(text.Box.X1, text.Box.Y1, text.Colour, CopyMode, text.Text);
    }

    // The readout lines, under the graph.
    const int stripTop = w.ClientHeight;
    // The strip runs from the bottom of the client area to the bottom of the window, so it depends
    // on the room that ReadingStripHeight gives.
    const Rect strip{0, stripTop, w.OuterWidth() - 1, w.OuterHeight() - 1};
    FillBox(strip, LightGray);
    SetColor(Black);
    Line(strip.X1, strip.Y1, strip.X2, strip.Y1);
    SelectFont(w.WindowFont());
    SetTextJustify(0, 2);
    int y = stripTop + 2;
    for (const std::string& line : ReadoutLines(w)) {
        DrawReadoutLine(3, y, line, w.WindowFont());
        SelectFont(w.WindowFont());
        y += FontHeight() + 1;
    }
    EndFrameDraw();
}

// Returns 1 for a key it has taken and 0 for one it leaves to others. Most keys change the state
// and fall through to the common end, which updates the range and redraws.
int ReadingKey(GraphWindow& w, Event& event) {
    GraphReading& r = w.Reading;
    if (!r.Active || event.Kind != EventKind::Key) return 0;
    const int key = event.Key;
    const bool shift = KeyShift(key) == ShiftBit;
    // Shift is stripped so that a shifted arrow meets the same case as a plain one, with a step of
    // 1 pixel instead of 4. Other modifiers stay in the key and match no case here.
    const int plain = shift ? KeyCode(0, KeyScan(key)) : key;
    const int step = shift ? 1 : FreeStep;
    const bool onCurve = r.OnCurve && w.Count() > 0;
    switch (plain) {
    case KeyCode(0, ScanEsc):
        Leave(w);
        return 1;
    case KeyCode(0, ScanTab):
        // A tangent is tied to a measured point, so Tab is taken without effect there.
        if (r.Kind == ReadingKind::Tangent) return 1;
        r.OnCurve = !r.OnCurve;
        if (r.OnCurve) {
            // OnCurve is already true here, so AtPixel snaps to the point nearest to where the
            // free cross-hair stood. The other way round, the place is kept and only the index is
            // dropped.
            const PixelPoint p = ToPixel(w, r.Current.X, r.Current.Y);
            AtPixel(w, p.x, p.y);
        } else {
            r.Current.Index = 0;
        }
        break;
    case KeyCode(0, ScanLeft):
        // The index is unsigned: from 0, a plain subtraction would wrap to a huge number and
        // OnPoint would land on the last point. Going right needs no such test, as OnPoint limits
        // it.
        if (onCurve)
            OnPoint(w, r.Current.Index > 1 ? r.Current.Index - 1 : 1);
        else
            MovePixels(w, -step, 0);
        break;
    case KeyCode(0, ScanRight):
        if (onCurve)
            OnPoint(w, r.Current.Index + 1);
        else
            MovePixels(w, step, 0);
        break;
    case KeyCode(0, ScanUp):
        if (!onCurve) MovePixels(w, 0, -step);
        break;
    case KeyCode(0, ScanDown):
        if (!onCurve) MovePixels(w, 0, step);
        break;
    case KeyCode(0, ScanHome):
        if (onCurve)
            OnPoint(w, 1);
        else
            MovePixels(w, -ScreenWidth, 0);
        break;
    case KeyCode(0, ScanEnd):
        if (onCurve)
            OnPoint(w, w.Count());
        else
            MovePixels(w, ScreenWidth, 0);
        break;
    case KeyCode(0, ScanSpace):
        SetFirst(w);
        break;
    case KeyCode(0, ScanEnter):
        if (r.Kind == ReadingKind::Tangent) {
            // When no tangent exists here, the one kept before is dropped. KeptTangents gathers
            // the successive ones and, unlike KeptTangent, is not emptied when a reading starts.
            r.KeptTangent = CurrentTangent(w);
            if (r.KeptTangent) r.KeptTangents.push_back(*r.KeptTangent);
        } else
            SetFirst(w);
        break;
    case KeyCode(0, ScanPgUp):
        // The number of neighbours stays between 1 and MaxNeighbours, and the tangent is
        // recomputed with it at the redraw that follows.
        if (r.Neighbours < MaxNeighbours) ++r.Neighbours;
        break;
    case KeyCode(0, ScanPgDn):
        if (r.Neighbours > 1) --r.Neighbours;
        break;
    default:
        // Tested on the key with its modifiers, so Shift+Z is not taken as a zoom corner.
        if (key == KeyCode(0, LetterScan('Z'))) {
            Corner(w);
            break;
        }
        return 0;
    }
    KeepRange(w);
    Redraw(w);
    return 1;
}

// Blocks until the reading ends. A tangent needs two points and the other kind one; with fewer, a
// message is shown and nothing changes.
void RunReading(GraphWindow& w, ReadingKind kind) {
    if (w.Count() < (kind == ReadingKind::Tangent ? 2u : 1u)) {
        GraphMessage(NotEnoughDataText);
        return;
    }
    GraphReading& r = w.Reading;
    const bool nested = r.Active;
    r.Kind = kind;
    r.KeptTangent.reset();
    r.CornerSet = false;
    // A reading starts on the curve for a tangent, with a free cross-hair otherwise: the
    // same keys then give the same cursors whatever the last reading left.
    if (kind == ReadingKind::Tangent)
        r.OnCurve = true;
    else if (!nested)
        r.OnCurve = false;
    // The outer call already runs the loop, so starting a second one would stack them. The cursors
    // stay in place and only the kind, the kept tangent and the zoom corner change.
    if (nested) return Redraw(w); // the menu chosen while a reading runs: it goes on as the other kind
    r.Active = true;
    r.Leave = false;
    r.FirstSet = false;
    Redraw(w); // leaves the strip free: the mapping is the reading's from here on
    const PlotMapping& m = w.Plot.Mapping;
    const PixelPoint middle =
        ToPixel(w, (m.WorldLeft() + m.WorldRight()) / 2, (m.WorldTop() + m.WorldBottom()) / 2);
    // The reading opens in the middle of the plot; for a tangent, AtPixel moves from there to the
    // nearest measured point.
    AtPixel(w, middle.x, middle.y);
    Redraw(w);

    // The arrows and Space are the reading's, also with the keyboard-pointer option.
    struct PointerKeys {
        // The former setting is put back by the destructor, so each way out of the function
        // restores it, including the return for a closed window.
        bool before = SuspendKeyboardPointer(true);
        ~PointerKeys() { SuspendKeyboardPointer(before); }
    } pointerKeys;
    int lastX = MouseX(), lastY = MouseY();
    RunModalLoop([&] {
        if (!w.IsOpen() || !w.Reading.Active || w.Reading.Leave) return true;
        // The cross-hair follows the pointer (also when the arrows move the pointer).
        if (MouseX() != lastX || MouseY() != lastY) {
            lastX = MouseX();
            lastY = MouseY();
            // The pointer is given in screen coordinates and the plot in those of the frame, so
            // the frame's origin is taken off before the test.
            const int fx = lastX - FrameOriginX(w.Frame), fy = lastY - FrameOriginY(w.Frame);
            if (!w.TableShown && PlotArea(w).Contains(fx, fy)) {
                AtPixel(w, fx, fy);
                KeepRange(w);
                Redraw(w);
            }
        }
        return false;
    });
    if (!w.IsOpen()) return;
    r.Active = false;
    r.Leave = false;
    r.CornerSet = false;
    // FirstSet and the range are left in place when the reading ends, while the zoom corner is
    // dropped.
    KeepRange(w);
    if (!w.TableShown) Redraw(w);
}

void DefineGraphPointer(GraphWindow& window) {
    if (!window.IsOpen()) return;
    DefineClickArea(window.Frame, FrameClientArea(window.Frame), [](Event& event) {
        // The window is looked up from the frame of the event at each click instead of being
        // captured, so the handler holds no reference that could outlive it.
        auto* w = dynamic_cast<GraphWindow*>(BaseWindowType::FromFrame(event.EventFrame));
        if (!w || w->TableShown || w->ContentsHidden) return 1;
        const Rect area = PlotArea(*w);
        if (!area.Contains(event.X, event.Y)) return 1;
        const Rect r = DragRectangle(w->Frame, area, event.X, event.Y);
        // The drag lasts as long as the button is held, and the window may have been closed
        // meanwhile.
        if (!w->IsOpen()) return 1;
        // Both sides must reach 4 pixels to make a zoom: a drag of 100 by 2 counts as a click. The
        // corners are converted before ZoomTo runs, while the mapping is still the one the user
        // saw.
        if (std::abs(r.X2 - r.X1) >= DragThreshold && std::abs(r.Y2 - r.Y1) >= DragThreshold) {
            long double x1, y1, x2, y2;
            ToWorld(*w, r.X1, r.Y1, x1, y1);
            ToWorld(*w, r.X2, r.Y2, x2, y2);
            if (ZoomTo(*w, x1, y1, x2, y2)) {
                w->UpdateReadingMenus();
                w->Draw();
            }
            return 1;
        }
        if (!w->Reading.Active) return 1;
        // A click places the cursor where the button was released and makes it the first cursor at
        // once, so the next move already measures from it.
        AtPixel(*w, r.X2, r.Y2);
        SetFirst(*w);
        Redraw(*w);
        return 1;
    });
}

// Works on the range that KeepRange stored, so it needs a first cursor to have been set; without a
// range the user is told how to place both.
void ShowRangeMeasures(GraphWindow& w) {
    const std::optional<std::pair<long double, long double>> range = w.CursorRange();
    if (!range) {
        GraphMessage("Placez d'abord les deux curseurs (Réticule, puis Espace)");
        return;
    }
    GraphMessageWhole(MeasuresText(MeasureBetween(w.Data, range->first, range->second)));
}

} // namespace graph
