// Drawing of a graph window: the axes with arrows, graduations, bound labels and names,
// the reference lines, the witness curve before and after the points, the points as
// segments, markers or spectrum sticks, and the theoretical curve y = f(X).

#include "core/format.h"
#include "core/settings.h"
#include "expression/channel_expressions.h"
#include "graph/axis_labels.h"
#include "graph/graph_page.h"
#include "graph/graph_state.h"
#include "graph/graph_window.h"
#include "graph/theory_curve.h"
#include "graph/uncertainty_bars.h"
#include "graph/witness.h"
#include "guarded/module_trace.h"
#include "processing/modelling.h"
#include "toolkit/events.h"
#include "toolkit/font.h"
#include "toolkit/graphics.h"
#include "toolkit/memory.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace core;
using namespace toolkit;

namespace graph {

namespace {

// Runs at the end of a drawing whatever way it ends.
struct DrawingFlag {
    bool& flag;
    explicit DrawingFlag(bool& f) : flag(f) { flag = true; }
    ~DrawingFlag() { flag = false; }
};

// Round graduations of one axis: the values, in the units of that axis, and the
// decimals that write them.
struct Graduations {
    std::vector<long double> values;
    int decimals = -1; // -1: none (the bound labels keep their 3 decimals)
    // The usual form; past a bound label's width (1E17 written with 18 digits) the exact
    // exponent form, so that no one has to count zeros.
    std::string Text(long double v) const {
        const std::vector<std::string> forms = ValueForms(v, std::max(0, decimals));
        if (forms.front().size() <= 12) return forms.front();
        std::string shortest = forms.front();
        for (const std::string& form : forms)
            if (form.size() < shortest.size() &&
                std::fabs(std::strtold(form.c_str(), nullptr) - v) <= std::fabs(v) * 5e-12L)
                shortest = form;
        return shortest;
    }
};

struct TextBox {
    int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
    bool Meets(const TextBox& o, int gap) const {
        return x1 - gap <= o.x2 && o.x1 <= x2 + gap && y1 - gap <= o.y2 && o.y1 <= y2 + gap;
    }
};

// The texts of the axes, in the client area's pixels: value labels at their place when
// they fit there, otherwise moved inside the client area, otherwise in a shorter form;
// names cut to their room; graduation values left out where they would meet a text
// already written.
class AxisTexts {
  public:
    AxisTexts(const PlotSurface& plot, int width, int height)
        : m_plot(plot), m_width(width), m_height(height) {}

    int PixelX(long double x) const { return Round(m_plot.Mapping.ToPixel(x, 0).x); }
    int PixelY(long double y) const { return Round(m_plot.Mapping.ToPixel(0, y).y); }

    // Round graduations along the abscissa whose values, centred on them, keep apart.
    Graduations Horizontal(long double low, long double high) const {
        const PlotMapping& m = m_plot.Mapping;
        const long double perUnit = (m.Area().right - m.Area().left) / (m.WorldRight() - m.WorldLeft());
        return Choose(low, high, perUnit, [](const Graduations& g) {
            int widest = 0;
            for (long double v : g.values)
                widest = std::max(widest, TextWidth(g.Text(v)));
            return widest + 2 * CharWidth();
        });
    }
    // The same on a vertical axis; `scale` converts its units into main units.
    Graduations Vertical(long double low, long double high, long double scale) const {
        const PlotMapping& m = m_plot.Mapping;
        const long double perUnit =
            (m.Area().bottom - m.Area().top) / (m.WorldTop() - m.WorldBottom()) * scale;
        return Choose(low, high, perUnit, [](const Graduations&) { return 2 * FontHeight(); });
    }

    void Value(long double x, long double y, int h, int v, const std::string& specified,
               const std::vector<std::string>& forms) {
        const int px = PixelX(x), py = PixelY(y);
        const int fh = FontHeight();
        const int blanks = static_cast<int>(specified.find_first_not_of(' '));
        const int w = TextWidth(specified);
        const int left = px - (h == 1 ? w / 2 : h == 2 ? w : 0);
        const int top = py - (v == 0 ? fh - 1 : v == 1 ? fh / 2 : 0);
        const int visible = blanks > 0 ? TextWidth(specified.substr(0, static_cast<std::size_t>(blanks))) : 0;
        if (left + visible >= 0 && left + w <= m_width && top >= 0 && top + fh <= m_height) {
            if (!MeetsAny({left, top, left + w - 1, top + fh - 1})) {
                Write(left, top, specified);
                return;
            }
            // On a label already written (the two bounds at the origin of a low graph):
            // above or below it, where that leaves both whole.
            for (const int at : {Above(left, left + w - 1, top), Below(left, left + w - 1, top)})
                if (at >= 0 && at + fh <= m_height && !MeetsAny({left, at, left + w - 1, at + fh - 1})) {
                    Write(left, at, specified);
                    return;
                }
        }
        // Moved inside the client area. Beside a label of the same row it would meet, a
        // shorter form that reads as the same value; forms that round the value only when
        // nothing else fits in the width of the client area.
        const long double shown = std::strtold(specified.c_str(), nullptr);
        const int t = std::clamp(top, 0, std::max(0, m_height - fh));
        std::optional<std::pair<int, std::string>> fallback;
        for (std::size_t i = 0; i < forms.size(); ++i) {
            const std::string& form = forms[i];
            const int fw = TextWidth(form);
            if (fw > m_width) continue;
            const int l = std::clamp(px - (h == 1 ? fw / 2 : h == 2 ? fw : 0), 0, std::max(0, m_width - fw));
            const bool sameValue = std::strtold(form.c_str(), nullptr) == shown;
            if (!fallback) fallback.emplace(l, form);
            if (!sameValue) break;
            if (!MeetsRow({l, t, l + fw - 1, t + fh - 1})) {
                Write(l, t, form);
                return;
            }
            for (const int at : {Above(l, l + fw - 1, t), Below(l, l + fw - 1, t)})
                if (at >= 0 && at + fh <= m_height && !MeetsAny({l, at, l + fw - 1, at + fh - 1})) {
                    Write(l, at, form);
                    return;
                }
            fallback.emplace(l, form);
        }
        if (!fallback) fallback.emplace(0, forms.empty() ? specified : forms.back());
        Write(fallback->first, t, fallback->second);
    }
    // A name centred on x in the room its row leaves between the texts already written
    // there, cut to that room.
    void NameBetween(int x, int y, std::string_view name) {
        const int fh = FontHeight();
        int low = 0, high = m_width - 1;
        for (const Written& t : m_written) {
            if (!SameRow(t.box, y, fh)) continue;
            if ((t.box.x1 + t.box.x2) / 2 < x)
                low = std::max(low, t.box.x2 + 1 + CharWidth());
            else
                high = std::min(high, t.box.x1 - 1 - CharWidth());
        }
        const std::string text = CutToWidth(
            name, std::max(0, high - low + 1), [](std::string_view t) { return TextWidth(t); }, CutMark());
        if (text.empty()) return;
        const int w = TextWidth(text);
        Write(std::clamp(x - w / 2, low, std::max(low, high - w + 1)),
              std::clamp(y, 0, std::max(0, m_height - fh)), text);
    }
    // The last value label written with that text, again at the same place.
    void Redraw(const std::string& specified, const std::vector<std::string>& forms) {
        for (auto it = m_written.rbegin(); it != m_written.rend(); ++it)
            if (it->text == specified || std::find(forms.begin(), forms.end(), it->text) != forms.end()) {
                DrawAt(it->box.x1, it->box.y1, it->text);
                return;
            }
    }
    // A name at (x, y) with the horizontal justification h (top-aligned), cut to maxWidth.
    void NameAt(int x, int y, int h, std::string_view name, int maxWidth) {
        const std::string text = CutToWidth(
            name, std::max(0, maxWidth), [](std::string_view t) { return TextWidth(t); }, CutMark());
        if (text.empty()) return;
        const int w = TextWidth(text);
        Write(h == 1 ? x - w / 2 : h == 2 ? x - w + 1 : x, y, text);
    }
    // A graduation value; left out when it would leave the client area or meet a text.
    void Tick(int x, int y, int h, int v, const std::string& text) {
        const int w = TextWidth(text), fh = FontHeight();
        const TextBox box{h == 1 ? x - w / 2 : h == 2 ? x - w : x, v == 1 ? y - fh / 2 : y, 0, 0};
        const TextBox full{box.x1, box.y1, box.x1 + w - 1, box.y1 + fh - 1};
        if (full.x1 < 0 || full.x2 >= m_width || full.y1 < 0 || full.y2 >= m_height) return;
        for (const Written& t : m_written)
            if (t.box.Meets(full, 2)) return;
        Write(full.x1, full.y1, text);
    }

    // What was written, for the reading to keep whole over its lines.
    std::vector<AxisText> Texts() const {
        std::vector<AxisText> texts;
        for (const Written& t : m_written)
            texts.push_back({{t.box.x1, t.box.y1, t.box.x2, t.box.y2}, t.text, t.colour});
        return texts;
    }

  private:
    struct Written {
        TextBox box;
        std::string text;
        int colour = 0;
    };
    // The boxes hold the blank rows of the font above and below the glyphs: two texts
    // whose boxes share a row or two still read apart.
    bool MeetsAny(const TextBox& box) const {
        for (const Written& t : m_written)
            if (t.box.Meets(box, -2)) return true;
        return false;
    }
    // The top of a text of those columns just above (below) the texts it would meet at `top`.
    int Above(int x1, int x2, int top) const {
        int y = top;
        for (const Written& t : m_written)
            if (t.box.Meets({x1, top, x2, top + FontHeight() - 1}, -2))
                y = std::min(y, t.box.y1 - FontHeight());
        return y;
    }
    int Below(int x1, int x2, int top) const {
        int y = top;
        for (const Written& t : m_written)
            if (t.box.Meets({x1, top, x2, top + FontHeight() - 1}, -2)) y = std::max(y, t.box.y2 + 1);
        return y;
    }
    // Boxes of texts of one row overlap by more than half the height of the font.
    static bool SameRow(const TextBox& box, int top, int fh) {
        return std::min(box.y2, top + fh - 1) - std::max(box.y1, top) + 1 > fh / 2;
    }
    bool MeetsRow(const TextBox& box) const {
        for (const Written& t : m_written)
            if (SameRow(t.box, box.y1, FontHeight()) && t.box.Meets(box, CharWidth() / 2)) return true;
        return false;
    }
    static int Round(long double v) {
        return static_cast<int>(std::lround(std::clamp(v, -30000.0L, 30000.0L)));
    }

    template <typename Extent>
    static Graduations Choose(long double low, long double high, long double pixelsPerUnit, Extent extent) {
        Graduations g;
        long double step = RoundStep(high - low, 20);
        if (!(step > 0) || !(pixelsPerUnit > 0)) return g;
        for (int guard = 0; guard < 60; ++guard, step = NextRoundStep(step)) {
            g.values = RoundTicks(low, high, step);
            g.decimals = StepDecimals(step);
            if (g.values.size() <= 1 || step * pixelsPerUnit >= extent(g)) return g;
        }
        return g;
    }
    void Write(int left, int top, const std::string& text) {
        DrawAt(left, top, text);
        m_written.push_back(
            {{left, top, left + TextWidth(text) - 1, top + FontHeight() - 1}, text, GetColor()});
    }
    static void DrawAt(int left, int top, const std::string& text) {
        SetTextJustify(0, 2);
        DrawText(left, top, GetColor(), CopyMode, text);
    }

    const PlotSurface& m_plot;
    int m_width, m_height;
    std::vector<Written> m_written;
};

} // namespace

void GraphWindow::Draw() {
    if (!Frame || m_drawing || m_painting) return DrawContents(true);
    const bool first = FramePaintingHeld(Frame);
    HoldFramePainting(Frame, false);
    // A window that still acquires draws its points as they come, on the screen, once
    // its frame is shown (its contents are the acquisition's to draw); a shrunk one, or
    // one whose contents are hidden, is drawn where it stands.
    if (!Acquired || ContentsHidden || WindowShrunk(Record)) {
        if (first) {
            m_chromeOnly = true;
            RedrawFrame(Frame);
            m_chromeOnly = false;
        }
        return DrawContents(true);
    }
    // Painted by the toolkit, whole, into its kept image, which is then shown: the same
    // picture as drawing on the screen, kept for when the window is uncovered. The value
    // table is left first: leaving it gives the window back its place and size, which
    // cannot change while the window is being painted; the repaint of the move shows the
    // window cleared (it is drawing), not the table again.
    {
        DrawingFlag busy(m_drawing);
        Actions->LeaveTable(*this);
    }
    m_drawRequested = true;
    InvalidateFrameImage(Frame);
    RedrawFrame(Frame);
    m_drawRequested = false;
}

void GraphWindow::Refresh() {
    if (m_drawing || m_chromeOnly) return;
    // Called while the window is still held (not by the toolkit, which paints nothing
    // of it then): drawn as asked.
    if (Frame && FramePaintingHeld(Frame)) HoldFramePainting(Frame, false);
    const bool outer = m_painting;
    m_painting = true;
    // A repaint from the toolkit never starts an acquisition: the window shows its axes
    // until the creator's Draw measures.
    if (m_drawRequested)
        DrawContents(true);
    else if (Acquired)
        WindowAncestorType::Refresh();
    else
        DrawContents(false);
    m_painting = outer;
}

namespace {

// FNV-1a over 64-bit words, the tail byte by byte.
struct StampHash {
    std::uint64_t value = 14695981039346656037ull;
    void Add(const void* data, std::size_t bytes) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (; bytes >= 8; p += 8, bytes -= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            value = (value ^ word) * 1099511628211ull;
        }
        for (; bytes > 0; ++p, --bytes)
            value = (value ^ *p) * 1099511628211ull;
    }
    void Add(const core::Real& r) { Add(r.Bytes().data(), r.Bytes().size()); }
    void Add(bool b) { Add(&b, 1); }
    void Add(std::string_view text) {
        Add(text.data(), text.size());
        Add(static_cast<std::uint64_t>(text.size()));
    }
    void Add(std::uint64_t v) { Add(&v, sizeof v); }
};

} // namespace

std::uint64_t GraphWindow::ImageStamp() const {
    StampHash h;
    const unsigned n = Count();
    h.Add(static_cast<std::uint64_t>(n) << 8 | ColumnCount);
    for (SeriesKind kind : {AbscissaSeries, MainSeries, AuxSeries, FourthSeries})
        if (Data.Allocated()) h.Add(Data.Data(kind), sizeof(Real) * (n + 1));
    for (const Real& r :
         {m_bounds.xmax, m_bounds.xmin, m_bounds.pmax, m_bounds.pmin, m_bounds.amax, m_bounds.amin})
        h.Add(r);
    for (const Real& r : {m_lines.Time, m_lines.Main, m_lines.Aux})
        h.Add(r);
    for (bool b : {m_lines.TimeShown, m_lines.MainShown, m_lines.AuxShown, m_flags.JoinPoints,
                   m_flags.MarkPoints, m_flags.TheoryShown, m_flags.WitnessShown, m_flags.SpectrumMode,
                   m_flags.NumberedScale, m_flags.RoundScale, m_flags.ErrorBars, m_flags.ParametersShown,
                   Acquired, TableShown, ContentsHidden, Reading.Active, Reading.Zoom.empty()})
        h.Add(b);
    // The teacher's work kept on the graph: tangents and the title shown above it.
    h.Add(static_cast<std::uint64_t>(Reading.KeptTangents.size()));
    for (const TangentLine& t : Reading.KeptTangents) {
        const double line[3] = {static_cast<double>(t.X), static_cast<double>(t.Value),
                                static_cast<double>(t.Slope)};
        h.Add(line, sizeof line);
    }
    h.Add(Title.str());
    // The fitted models drawn over the points: their formulas, values and bands.
    h.Add(static_cast<std::uint64_t>(Models.size()));
    for (const FittedModel& model : Models) {
        h.Add(model.CurveText);
        h.Add(model.Band);
        h.Add(static_cast<std::uint64_t>(model.Result.Kind));
        h.Add(model.Result.FreeText);
        h.Add(model.Result.Values.data(), sizeof(double) * model.Result.Values.size());
        h.Add(model.Result.Covariance.data(), sizeof(double) * model.Result.Covariance.size());
    }
    for (std::string_view text : {std::string_view(XExpression), std::string_view(AbscissaName),
                                  std::string_view(MainName), std::string_view(AuxName)})
        h.Add(text);
    // The settings and the program-wide values the drawing reads.
    h.Add(Settings.AuxEnabled);
    h.Add(Settings.ThickLines);
    h.Add(static_cast<std::uint64_t>(Settings.Decimals));
    h.Add(Settings.MainUncertaintyText.str());
    h.Add(Settings.AuxUncertaintyText.str());
    h.Add(Graph().WitnessStored);
    if (m_flags.WitnessShown && Graph().WitnessStored)
        ForEachWitnessPoint([&h](long double t, long double v) {
            const double point[2] = {static_cast<double>(t), static_cast<double>(v)}; // no padding bytes
            h.Add(point, sizeof point);
        });
    return h.value;
}

void GraphWindow::DrawContents(bool acquire) {
    if (m_drawing || !IsOpen()) return;
    DrawingFlag busy(m_drawing);
    // A text that does not compile leaves the shared X form as another window compiled
    // it; that curve is not this window's, so none is drawn.
    // The curve a fit left is drawn from its model at the screen's resolution, not at
    // the points' abscissae.
    const bool fittedTheory =
        !Models.empty() && !Models.front().CurveText.empty() && Models.front().CurveText == XExpression.str();
    const bool theory = m_flags.TheoryShown && !fittedTheory &&
                        CompileExpression("X", XExpression.str(), Graph().Forms.XForm) == 0;
    MakeRoom(640000);
    // A picture drawn off the screen leaves the window where and as it stands.
    if (m_pictureScale == 0) Actions->LeaveTable(*this);
    TableShown = false;

    HideMouse();
    if (ContentsHidden) {
        ClientWidth = OuterWidth();
        ClientHeight = OuterHeight();
    } else if (m_pictureScale > 0) {
        FillBox({0, 0, ClientWidth - 1, ClientHeight - 1}, m_pictureBackground); // DrawPicture sized it
    } else {
        BaseWindowType::Draw(); // the contents area, cleared to the background
        ClientHeight -= ReadingStripHeight(*this);
    }
    PrepareDrawing();
    BeginPlot({0, 0, ClientWidth - 1, ClientHeight - 1}, Plot);
    Settings.FrameFlagCopy = SecondFrameFlag ? 0 : 1;
    if (ContentsHidden) {
        Settings.FrameFlagCopy = 1;
        ShowMouse();
        return;
    }
    ++DrawCount;
    DrawAxes();
    const int width = LineWidth();

    ResetText();
    PrepareTextArea();
    SelectFont(AxisFont);
    SetTextAttribute(0);
    SetSecondTextColour(15);
    PrepareDrawing();

    // Zoomed in, the points beyond the new bounds would run into the margins and over
    // the texts of the axes: the curves keep to the axes' rectangle.
    if (!Reading.Zoom.empty()) {
        const PixelPoint low = Plot.Mapping.ToPixel(m_bounds.xmin.Value(), m_bounds.pmax.Value());
        const PixelPoint high = Plot.Mapping.ToPixel(m_bounds.xmax.Value(), m_bounds.pmin.Value());
        auto pixel = [](long double v) { return static_cast<int>(std::clamp(v, -30000.0L, 30000.0L)); };
        Plot.Mapping.SetClipArea(
            {pixel(std::floor(std::min(low.x, high.x))), pixel(std::floor(std::min(low.y, high.y))),
             pixel(std::ceil(std::max(low.x, high.x))), pixel(std::ceil(std::max(low.y, high.y)))});
    }
    DrawWitness(width);

    if (!Acquired && acquire) {
        // A window left without series by a refused allocation never measures into them.
        if (Data.Allocated()) Actions->RunAcquisition(*this);
        Acquired = true;
        History.Clear();
    }

    const unsigned n = Acquired ? Count() : 0;
    // "barres d'incertitude": the channels' uncertainties at each point, when they read.
    const PointBars bars = UncertaintyBars(*this, n);
    const std::vector<double>& mainBars = bars.Main;
    const std::vector<double>& auxBars = bars.Aux;
    // The first error of f(X) in this drawing, for the command that shows it.
    int theoryError = 0;
    const MainAxisMap map = AxisMap();
    const bool threeColumns = ColumnCount > 2;
    // A segment is drawn when both its ends lie within the value bounds; zoomed in, the
    // curves are cut to the axes' rectangle instead, so that a zoom between two points
    // still shows the line that crosses it.
    const bool zoomed = !Reading.Zoom.empty();
    auto segmentShown = [&](long double y1, long double y2) {
        return zoomed || (map.Inside(y1) && map.Inside(y2));
    };
    // The theoretical curve (a fitted model) first, so that the measurements stay
    // visible above its line: f at the abscissa of every point from the second on, a
    // segment from the third point on (the segment from point 1 to point 2 is never
    // drawn). Where f has no value the curve breaks: no segment leads to or from it.
    if (theory) {
        SetColor(Brown);
        SetPlotStyle(0, 0, width, Plot);
        std::optional<long double> yPrev;
        for (unsigned i = 2; i <= n; ++i) {
            const long double x = Data.X(i).Value();
            const std::optional<long double> y = TheoryValue(Graph().Forms.XForm, x, theoryError);
            if (i > 2 && yPrev && y && segmentShown(*yPrev, *y))
                PlotLine(Data.X(i - 1).Value(), *yPrev, x, *y, Plot);
            yPrev = y;
        }
    }
    // The fitted models too, before the points; the first model hides with the
    // theoretical curve it is.
    DrawFittedModels(*this, fittedTheory && !m_flags.TheoryShown);
    long double xPrev = 0, pPrev = 0, aPrev = 0;
    long double x = n ? Data.X(1).Value() : 0, p = n ? Data.P(1).Value() : 0;
    long double a = n && threeColumns ? Data.A(1).Value() : 0;
    for (unsigned i = 1; i <= n; ++i) {
        const bool hasNext = i < n;
        const long double pNext = hasNext ? Data.P(i + 1).Value() : 0;
        const long double aNext = hasNext && threeColumns ? Data.A(i + 1).Value() : 0;

        SetColor(LightRed);
        if (m_flags.JoinPoints && i > 1 && !m_flags.SpectrumMode && !GapBefore(i)) {
            SetPlotStyle(0, 0, width, Plot);
            if (segmentShown(pPrev, p)) PlotLine(xPrev, pPrev, x, p, Plot);
            if (threeColumns) {
                SetColor(Green);
                PlotLine(xPrev, map.AuxToMain(aPrev), x, map.AuxToMain(a), Plot);
            }
        }
        SetColor(LightRed);
        if (m_flags.SpectrumMode && i > 1 && hasNext && pPrev < p && pNext < p) PlotLine(x, 0, x, p, Plot);
        if (m_flags.MarkPoints && !m_flags.SpectrumMode) PlotMark(x, p, Plot);
        if (!mainBars.empty()) {
            const long double u = mainBars[i - 1];
            const long double lo = std::max<long double>(p - u, map.low),
                              hi = std::min<long double>(p + u, map.high);
            if (lo <= hi) PlotLine(x, lo, x, hi, Plot);
        }
        if (threeColumns) {
            SetColor(Green);
            if (m_flags.MarkPoints && !m_flags.SpectrumMode) PlotMark(x, map.AuxToMain(a), Plot);
            if (!auxBars.empty()) {
                const long double u = auxBars[i - 1];
                const long double lo = std::max(map.AuxToMain(a - u), map.low);
                const long double hi = std::min(map.AuxToMain(a + u), map.high);
                if (lo <= hi) PlotLine(x, lo, x, hi, Plot);
            }
            if (m_flags.SpectrumMode && i > 1 && hasNext && aPrev < a && aNext < a)
                PlotLine(x, 0, x, map.AuxToMain(a), Plot);
        }

        xPrev = x;
        pPrev = p;
        aPrev = a;
        if (hasNext) {
            x = Data.X(i + 1).Value();
            p = pNext;
            a = aNext;
        }
    }

    TheoryError = theory ? theoryError : 0;

    DrawWitness(width);
    DrawKeptWork(width);
    Plot.Mapping.SetClipArea(Plot.Mapping.Area());
    SetPlotStyle(0, 1, 1, Plot);
    PaintReading(*this);
    ShowMouse();
}

namespace {

std::string Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

} // namespace

bool GraphWindow::HasOwnTitle() const {
    const std::string title = Trimmed(Title.str());
    return !title.empty() && title != "Mesures";
}

void GraphWindow::DrawKeptWork(int width) {
    const PlotMapping& m = Plot.Mapping;
    const long double left = m.WorldLeft(), right = m.WorldRight();
    SetColor(Cyan);
    SetPlotStyle(0, 0, width, Plot);
    for (const TangentLine& t : Reading.KeptTangents)
        PlotLine(left, t.At(left), right, t.At(right), Plot);
    SetPlotStyle(0, 1, 1, Plot);

    SelectFont(AxisFont);
    SetTextJustify(0, 2);
    const int fh = FontHeight();
    if (HasOwnTitle()) {
        const std::string title = Trimmed(Title.str());
        DrawText(std::max(0, (ClientWidth - TextWidth(title)) / 2), 1, Black, CopyMode, title);
    }
    const std::optional<FitSummary> fit = m_flags.ParametersShown ? FittedSummary(*this) : std::nullopt;
    if (fit) {
        std::vector<std::string> lines{fit->Model};
        lines.insert(lines.end(), fit->Parameters.begin(), fit->Parameters.end());
        int widest = 0;
        for (const std::string& l : lines)
            widest = std::max(widest, TextWidth(l));
        // In the top-right corner, below the names of the axes, in the window's colours.
        const int x2 = ClientWidth - 1 - 3 * fh, x1 = std::max(0, x2 - widest - 8);
        const int y1 = 3 * fh, y2 = y1 + static_cast<int>(lines.size()) * (fh + 1) + 5;
        FillBox({x1, y1, x2, y2}, BackgroundColour());
        SetColor(Black);
        Rectangle(x1, y1, x2, y2);
        for (std::size_t k = 0; k < lines.size(); ++k)
            DrawText(x1 + 4, y1 + 3 + static_cast<int>(k) * (fh + 1), Black, CopyMode, lines[k]);
    }
}

int GraphWindow::LineWidth() const {
    return Settings.ThickLines ? 3 : 1;
}

void GraphWindow::DrawWitness(int width) {
    if (!m_flags.WitnessShown || !Graph().WitnessStored || WitnessPointCount() < 2) return;
    SetColor(Black);
    SetPlotStyle(1, 0, width, Plot);
    bool first = true;
    ForEachWitnessPoint([&](long double t, long double v) {
        if (first)
            PlotLine(t, v, t, v, Plot);
        else
            PlotLineTo(t, v, Plot);
        first = false;
    });
}

void GraphWindow::DrawAxes() {
    const int width = LineWidth();
    const long double x0 = m_bounds.xmin.Value(), x1 = m_bounds.xmax.Value(), y0 = m_bounds.pmin.Value(),
                      y1 = m_bounds.pmax.Value();
    const long double dx = x1 - x0, dy = y1 - y0;
    const bool auxAxis = (!Acquired && Settings.AuxEnabled) || (Acquired && ColumnCount > 2);
    PrepareDrawing();
    BeginDrawing();
    SelectFont(AxisFont);
    AxisTexts texts(Plot, ClientWidth, ClientHeight);
    // With numbered graduations the ticks stand at round values and the bound labels get
    // the decimals the step needs.
    const MainAxisMap map = AxisMap();
    const long double auxLow = m_bounds.amin.Value(), auxHigh = m_bounds.amax.Value();
    Graduations xTicks, pTicks, aTicks;
    if (m_flags.NumberedScale) {
        xTicks = texts.Horizontal(x0, x1);
        pTicks = texts.Vertical(y0, y1, 1);
        if (auxAxis) aTicks = texts.Vertical(auxLow, auxHigh, map.auxScale);
    }
    auto label = [&](const Real& v, const Graduations& g) {
        const int decimals = std::max(3, g.decimals);
        return std::pair{FormatReal8(v.Value(), decimals).str(), ValueForms(v.Value(), decimals)};
    };

    SetColor(Black);
    SetPlotStyle(0, 1, width, Plot);
    PlotLine(x0, y0, x1, y0, Plot);
    PlotLine(x1, y0, x1 - dx / 30, y0 + dy / 50, Plot);
    PlotLine(x1, y0, x1 - dx / 30, y0 - dy / 50, Plot);
    SelectFont(AxisFont);
    if (m_lines.TimeShown && x0 < 999999 && x1 > -999999) {
        SetPlotStyle(1, 1, width, Plot);
        PlotLine(m_lines.Time.Value(), y0, m_lines.Time.Value(), y1, Plot);
        SetPlotStyle(0, 1, width, Plot);
    }
    if (m_flags.NumberedScale)
        for (long double x : xTicks.values)
            PlotLine(x, y0 - dy / 100, x, y0 + dy / 100, Plot);
    else
        for (int k = 0; k <= 10; ++k) {
            const long double x = x0 + dx * k / 10;
            PlotLine(x, y0 - dy / 100, x, y0 + dy / 100, Plot);
        }
    {
        const auto [minText, minForms] = label(m_bounds.xmin, xTicks);
        const auto [maxText, maxForms] = label(m_bounds.xmax, xTicks);
        texts.Value(x0, y0 - dy / 20, 1, 2, minText, minForms);
        texts.Value(x1, y0 - dy / 20, 1, 2, maxText, maxForms);
    }
    texts.NameBetween(texts.PixelX((x1 + x0) / 2), texts.PixelY(y0 - dy / 20), AbscissaName.str());

    SetColor(Red);
    PlotLine(x0, y0, x0, y1, Plot);
    PlotLine(x0, y1, x0 - dx / 50, y1 - dy / 30, Plot);
    PlotLine(x0, y1, x0 + dx / 50, y1 - dy / 30, Plot);
    const auto [pmaxText, pmaxForms] = label(m_bounds.pmax, pTicks);
    const auto [pminText, pminForms] = label(m_bounds.pmin, pTicks);
    texts.Value(x0, y1, 1, 0, pmaxText, pmaxForms);
    // The names start beside the arrow heads, never under them; the main and auxiliary
    // names share the row when they both fit in it, otherwise the auxiliary one goes a row
    // down, and a name longer than the room between the arrows is cut with "…".
    const int nameTop = texts.PixelY(y1) + 1;
    const int mainStart = texts.PixelX(x0 + dx / 50) + 2;
    const int auxEnd = texts.PixelX(x1 - dx / 50) - 2;
    const int room = (auxAxis ? auxEnd + 1 : ClientWidth) - mainStart;
    const int mainWidth = TextWidth(MainName.str()), auxWidth = TextWidth(AuxName.str());
    const bool shareRow = !auxAxis || mainWidth + auxWidth + 6 <= room;
    texts.NameAt(mainStart, nameTop, 0, MainName.str(), shareRow && auxAxis ? room - auxWidth - 6 : room);
    texts.Value(x0, y0 - dy / 100, 1, 2, pminText, pminForms);
    if (m_flags.NumberedScale)
        for (long double y : pTicks.values)
            PlotLine(x0 - dx / 100, y, x0 + dx / 100, y, Plot);
    else
        for (int k = 0; k <= 10; ++k) {
            const long double y = y0 + dy * k / 10;
            PlotLine(x0 - dx / 100, y, x0 + dx / 100, y, Plot);
        }
    if (m_lines.MainShown) {
        SetPlotStyle(1, 1, width, Plot);
        PlotLine(x0, m_lines.Main.Value(), x1, m_lines.Main.Value(), Plot);
        SetPlotStyle(0, 1, width, Plot);
    }
    SelectFont(AxisFont);
    // Written again over the reference line and the graduations, where they were.
    texts.Redraw(pmaxText, pmaxForms);
    texts.Redraw(pminText, pminForms);

    if (auxAxis) {
        SetColor(Green);
        PlotLine(x1, y0, x1, y1, Plot);
        PlotLine(x1, y1, x1 - dx / 50, y1 - dy / 30, Plot);
        PlotLine(x1, y1, x1 + dx / 50, y1 - dy / 30, Plot);
        if (m_flags.NumberedScale)
            for (long double a : aTicks.values) {
                const long double y = map.AuxToMain(a);
                PlotLine(x1 - dx / 100, y, x1 + dx / 100, y, Plot);
            }
        else
            for (int k = 0; k <= 10; ++k) {
                const long double y = y0 + dy * k / 10;
                PlotLine(x1 - dx / 100, y, x1 + dx / 100, y, Plot);
            }
        const auto [amaxText, amaxForms] = label(m_bounds.amax, aTicks);
        const auto [aminText, aminForms] = label(m_bounds.amin, aTicks);
        texts.Value(x1, y1, 1, 0, amaxText, amaxForms);
        texts.NameAt(auxEnd, shareRow ? nameTop : nameTop + FontHeight() + 1, 2, AuxName.str(),
                     shareRow ? auxWidth : room);
        texts.Value(x1, y0 - dy / 100, 1, 2, aminText, aminForms);
        if (m_lines.AuxShown) {
            SetPlotStyle(1, 1, width, Plot);
            const long double y = AuxToMain(m_lines.Aux.Value());
            PlotLine(x0, y, x1, y, Plot);
            SetPlotStyle(0, 1, width, Plot);
        }
    }

    if (m_flags.NumberedScale) {
        // The values of the graduations, wherever they leave the texts above whole.
        SetColor(Black);
        for (long double x : xTicks.values)
            texts.Tick(texts.PixelX(x), texts.PixelY(y0 - dy / 20), 1, 2, xTicks.Text(x));
        SetColor(Red);
        const int mainLeft = texts.PixelX(x0 + dx / 100) + 2;
        for (long double y : pTicks.values)
            texts.Tick(mainLeft, texts.PixelY(y), 0, 1, pTicks.Text(y));
        if (auxAxis) {
            SetColor(Green);
            const int auxRight = texts.PixelX(x1 - dx / 100) - 2;
            for (long double a : aTicks.values)
                texts.Tick(auxRight, texts.PixelY(map.AuxToMain(a)), 2, 1, aTicks.Text(a));
        }
    }
    AxisTextsDrawn = texts.Texts();
    SetTextJustify(1, 2);
    EndDrawing();
}

bool GraphWindow::GapBefore(unsigned i) const {
    if (Gaps.empty() || i < 2) return false;
    const long double before = Data.X(i - 1).Value(), after = Data.X(i).Value();
    return std::any_of(Gaps.begin(), Gaps.end(), [&](const auto& gap) {
        return gap.first.Value() == before && gap.second.Value() == after;
    });
}

} // namespace graph
