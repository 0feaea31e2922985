/*
 * Translates the state of a graph window into a drawing description made of axes, curves, segments
 * and texts, and into the header that goes with it. Every ordinate is stored in units of the main
 * axis, so auxiliary values pass through the window's axis map first. Curves are added from back
 * to front, and a NaN in one marks a place where its line is interrupted. The summary of the
 * fitted models is built once and serves both the box on the graph and the header.
 */
#include "graph/graph_page.h"
#include "graph/uncertainty_bars.h"

#include "core/settings.h"
#include "expression/channel_expressions.h"
#include "graph/axis_labels.h"
#include "graph/cursors.h"
#include "graph/fitted_models.h"
#include "graph/graph_state.h"
#include "graph/graph_window.h"
#include "graph/theory_curve.h"
#include "graph/witness.h"
#include "processing/modelling.h"
#include "toolkit/graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

using namespace core;
using namespace print;
using namespace toolkit;

namespace graph {

namespace {

// Stands for a point that cannot be drawn. It keeps its place in the list, so X and Y stay the
// same length and the curve is interrupted there instead of joining the points on either side.
constexpr double Break = std::numeric_limits<double>::quiet_NaN();

// Beyond this many characters a graduation's fixed form (1E30 in full, 1E-12 with its
// twelve decimals) crowds the axis: the axis is written in the shortest exact forms.
constexpr std::size_t LongestFixedLabel = 10;

// The shortest form of the value that reads back as it, within a thousandth of the step.
std::string ShortestExactForm(long double v, int decimals, long double step) {
    // The first form is the fallback, and another replaces it only when strictly shorter and close
    // enough when read back. With a step of 0.5 the allowed difference is 0.0005, too small to
    // confuse two graduations.
    const std::vector<std::string> forms = ValueForms(v, decimals);
    std::string best = forms.front();
    for (const std::string& form : forms) {
        const long double back = std::strtold(form.c_str(), nullptr);
        if (form.size() < best.size() && std::fabs(back - v) <= step * 1e-3L) best = form;
    }
    return best;
}

// Round graduations, about eight to an axis, written as the screen writes them.
void Graduate(DrawingAxis& axis) {
    const long double step = RoundStep(static_cast<long double>(axis.Max) - axis.Min, 8);
    // Written as a negation so that a NaN step is refused too; the axis then has no graduations.
    if (!(step > 0)) return;
    const int decimals = StepDecimals(step);
    bool crowded = false;
    for (long double v : RoundTicks(axis.Min, axis.Max, step)) {
        axis.Ticks.push_back(static_cast<double>(v));
        axis.TickLabels.push_back(ValueForms(v, decimals).front());
        crowded = crowded || axis.TickLabels.back().size() > LongestFixedLabel;
    }
    // A single label over the limit rewrites all of them, so that one axis does not mix long fixed
    // forms with short ones. The ticks themselves do not move.
    if (crowded)
        for (std::size_t i = 0; i < axis.Ticks.size(); ++i)
            axis.TickLabels[i] = ShortestExactForm(axis.Ticks[i], decimals, step);
}

DrawingAxis Axis(const Real& low, const Real& high, const std::string& name, int colour) {
    DrawingAxis axis;
    // The bounds may come in either order: 10 and 2 give an axis from 2 to 10.
    axis.Min = static_cast<double>(std::min(low.Value(), high.Value()));
    axis.Max = static_cast<double>(std::max(low.Value(), high.Value()));
    // Two bounds of 3 become 2.5 and 3.5, which keeps the axis from having zero length.
    if (!(axis.Max > axis.Min)) {
        // Equal bounds: one unit around them, as the screen keeps a single point visible.
        axis.Min -= 0.5;
        axis.Max += 0.5;
    }
    axis.Name = name;
    axis.Colour = colour;
    Graduate(axis);
    return axis;
}

// A horizontal line across the plot at y, dashed as the screen's reference lines.
DrawingSegment Across(const DrawingAxis& x, double y, int colour) {
    return {x.Min, y, x.Max, y, colour, true};
}

// "pente = 0.72 à t (s) = 1.25": the slope and where the tangent was taken.
std::string TangentSlopeText(const GraphWindow& w, const TangentLine& t) {
    // Point numbers start at 1, so 0 can mean that the tangent's point is not in the series, for
    // instance after points were removed. The text then gives the slope alone.
    const unsigned i = t.Index >= 1 && t.Index <= w.Count() ? t.Index : 0;
    std::string text = "pente = " + ReadoutNumber(t.Slope);
    if (i > 0) text += " à " + w.AbscissaName.str() + " = " + ReadoutNumber(w.Data.X(i).Value());
    return text;
}

} // namespace

GraphDrawing DrawingOfWindow(GraphWindow& w, bool screenColours) {
    GraphDrawing d;
    d.Background = screenColours ? w.BackgroundColour() : White;
    d.Foreground = Black;
    const Bounds& b = w.Scale();
    const PlotFlags& flags = w.Flags();
    const bool aux = w.ColumnCount > 2;
    d.X = Axis(b.xmin, b.xmax, w.AbscissaName.str(), Black);
    d.Y = Axis(b.pmin, b.pmax, w.MainName.str(), Red);
    if (aux) d.Aux = Axis(b.amin, b.amax, w.AuxName.str(), Green);
    const MainAxisMap map = w.AxisMap();
    // Without acquired data n is 0, which skips the theoretical curve and the loop over the
    // points; axes, fitted models and reference lines are still described.
    const unsigned n = w.Acquired ? w.Count() : 0;

    // The witness curve, then the model, then the measurements above them.
    if (flags.WitnessShown && Graph().WitnessStored && WitnessPointCount() >= 2) {
        DrawingCurve witness;
        witness.Colour = Black;
        witness.Dashed = true;
        ForEachWitnessPoint([&](long double t, long double v) {
            witness.X.push_back(static_cast<double>(t));
            witness.Y.push_back(static_cast<double>(v));
        });
        d.Curves.push_back(std::move(witness));
    }
    // The fitted models, drawn from their model across the bounds; the theoretical curve
    // a fit left is its first model.
    const bool fittedTheory = !w.Models.empty() && !w.Models.front().CurveText.empty() &&
                              w.Models.front().CurveText == w.XExpression.str();
    for (std::size_t k = 0; k < w.Models.size(); ++k) {
        const FittedModel& m = w.Models[k];
        if (!m.Result.Ok() || (k == 0 && fittedTheory && !flags.TheoryShown)) continue;
        DrawingCurve model;
        model.Colour = FittedModelColour(k);
        model.Thick = Settings.ThickLines;
        constexpr int Steps = 400;
        // Gives 401 evenly spaced abscissae with both ends included; an axis from 0 to 8 is
        // sampled every 0.02. Multiplying before dividing makes the last one fall on the upper
        // bound, up to rounding.
        for (int i = 0; i <= Steps; ++i)
            model.X.push_back(d.X.Min + (d.X.Max - d.X.Min) * i / Steps);
        // A differential equation starts at the first abscissa fitted.
        const bool equation =
            m.Request.Kind == processing::ModelKind::Free &&
            std::find(m.Result.Names.begin(), m.Result.Names.end(), "y0") != m.Result.Names.end();
        // The abscissae are trimmed before any evaluation, because values and half must match them
        // one for one. If fewer than two remain, the model is skipped.
        if (equation) std::erase_if(model.X, [&](double x) { return x < m.Result.From; });
        if (model.X.size() < 2) continue;
        std::vector<double> values;
        if (!processing::ModelValues(m.Request, m.Result, model.X, values) ||
            values.size() != model.X.size()) {
            // A model with no value at some abscissae (1/X at 0, a power of a negative
            // number) is drawn where it has one, value by value.
            values.assign(model.X.size(), Break);
            std::vector<double> one;
            for (std::size_t i = 0; i < model.X.size(); ++i)
                if (processing::ModelValues(m.Request, m.Result, {model.X[i]}, one) && one.size() == 1)
                    values[i] = one[0];
        }
        // Its 95 % band, dotted and thin around it, when asked and where it has a value.
        std::vector<double> half;
        // The band is optional: if it cannot be computed for the whole list of abscissae, the
        // model is drawn without it.
        const bool band = m.Band && processing::ConfidenceBand(m.Request, m.Result, model.X, half) &&
                          half.size() == model.X.size();
        DrawingCurve above, below;
        if (band) {
            for (DrawingCurve* c : {&above, &below}) {
                c->X = model.X;
                c->Colour = model.Colour;
                c->Dashed = true;
            }
            // The band's edges are formed in the model's own units, before onAxis converts the
            // values and before they are moved into the curve. A value that is already a break
            // gives a break on both edges.
            for (std::size_t i = 0; i < values.size(); ++i) {
                above.Y.push_back(values[i] + half[i]);
                below.Y.push_back(values[i] - half[i]);
            }
        }
        // A model of the auxiliary channel is drawn on its axis.
        const auto onAxis = [&](std::vector<double>& ys) {
            for (double& v : ys) {
                // Conversion comes first because Inside is asked about main axis ordinates.
                // Anything not finite or outside the plot then becomes a break, so the line is
                // interrupted at the edge and not drawn beyond it.
                if (m.Request.Auxiliary && std::isfinite(v)) v = static_cast<double>(map.AuxToMain(v));
                if (!std::isfinite(v) || !map.Inside(v)) v = Break;
            }
        };
        onAxis(values);
        model.Y = std::move(values);
        d.Curves.push_back(std::move(model));
        if (band)
            for (DrawingCurve* c : {&above, &below}) {
                onAxis(c->Y);
                d.Curves.push_back(std::move(*c));
            }
    }
    // The expression is compiled last, only when the curve is wanted, and 0 means success. The
    // result goes into the shared XForm, which TheoryValue reads in the loop below.
    if (flags.TheoryShown && !fittedTheory && n >= 2 &&
        CompileExpression("X", w.XExpression.str(), Graph().Forms.XForm) == 0) {
        DrawingCurve model;
        model.Colour = Brown;
        model.Thick = Settings.ThickLines;
        int error = 0;
        // Evaluated at the measured abscissae, not at the 401 steps used for fitted models, so its
        // detail follows the spacing of the points.
        for (unsigned i = 1; i <= n; ++i) {
            const long double x = w.Data.X(i).Value();
            const std::optional<long double> y = TheoryValue(Graph().Forms.XForm, x, error);
            model.X.push_back(static_cast<double>(x));
            model.Y.push_back(y && map.Inside(*y) ? static_cast<double>(*y) : Break);
        }
        d.Curves.push_back(std::move(model));
    }
    const PointBars bars = UncertaintyBars(w, n);
    DrawingCurve main, second;
    main.Colour = LightRed;
    second.Colour = Green;
    for (DrawingCurve* c : {&main, &second}) {
        // In spectrum mode the points are neither joined nor marked: the vertical bars added in
        // the loop below show them.
        c->Joined = flags.JoinPoints && !flags.SpectrumMode;
        c->Mark = flags.MarkPoints && !flags.SpectrumMode ? MarkShape::Cross : MarkShape::None;
        c->Thick = Settings.ThickLines;
    }
    for (unsigned i = 1; i <= n; ++i) {
        if (w.GapBefore(i))
            // A point lost by the acquisition: the joined lines break there, as on the screen.
            for (DrawingCurve* c : {&main, &second}) {
                // The break goes into both lists before the point itself, so the point after the
                // gap is kept and starts a new line.
                c->X.push_back(Break);
                c->Y.push_back(Break);
            }
        const double x = static_cast<double>(w.Data.X(i).Value());
        const long double p = w.Data.P(i).Value();
        main.X.push_back(x);
        main.Y.push_back(map.Inside(p) ? static_cast<double>(p) : Break);
        if (aux) {
            second.X.push_back(x);
            second.Y.push_back(static_cast<double>(map.AuxToMain(w.Data.A(i).Value())));
        }
        // The bars at each point, cut at the plot's edges as the curves are.
        if (!bars.Main.empty()) {
            // The bar lists count from 0 while the points count from 1. A bar runs from p - u to p
            // + u: a value of 5 with an uncertainty of 0.2 gives 4.8 to 5.2.
            const long double u = bars.Main[i - 1];
            d.Segments.push_back(
                {x, static_cast<double>(p - u), x, static_cast<double>(p + u), LightRed, false});
        }
        if (!bars.Aux.empty()) {
            const long double a = w.Data.A(i).Value(), u = bars.Aux[i - 1];
            // Each end is converted on its own, since the uncertainty is in auxiliary units and
            // cannot be added to a main axis ordinate.
            d.Segments.push_back({x, static_cast<double>(map.AuxToMain(a - u)), x,
                                  static_cast<double>(map.AuxToMain(a + u)), Green, false});
        }
        // A peak needs a neighbour on each side, so the first and last points get no bar. Both
        // must be strictly lower: 2, 5, 3 gives a bar at 5, but 2, 5, 5, 3 gives none.
        if (flags.SpectrumMode && i > 1 && i < n) {
            // A bar at each peak, as the screen draws the spectrum.
            if (w.Data.P(i - 1).Value() < p && w.Data.P(i + 1).Value() < p)
                d.Segments.push_back({x, 0, x, static_cast<double>(p), LightRed, false});
            if (aux) {
                const long double a = w.Data.A(i).Value();
                if (w.Data.A(i - 1).Value() < a && w.Data.A(i + 1).Value() < a)
                    d.Segments.push_back({x, 0, x, static_cast<double>(map.AuxToMain(a)), Green, false});
            }
        }
    }
    // The main curve is added after the auxiliary one and so comes last in the list.
    if (aux) d.Curves.push_back(std::move(second));
    d.Curves.push_back(std::move(main));

    const References& refs = w.ReferenceLines();
    if (refs.TimeShown) {
        const double t = static_cast<double>(refs.Time.Value());
        d.Segments.push_back({t, d.Y.Min, t, d.Y.Max, Black, true});
    }
    if (refs.MainShown) d.Segments.push_back(Across(d.X, static_cast<double>(refs.Main.Value()), Red));
    if (aux && refs.AuxShown)
        d.Segments.push_back(Across(d.X, static_cast<double>(map.AuxToMain(refs.Aux.Value())), Green));
    // A tangent is a straight line, so its values at the two ends of the abscissa axis are enough
    // to draw it across the whole plot.
    for (const TangentLine& t : w.Reading.KeptTangents)
        d.Segments.push_back({d.X.Min, static_cast<double>(t.At(d.X.Min)), d.X.Max,
                              static_cast<double>(t.At(d.X.Max)), Cyan, false});
    if (w.HasOwnTitle()) d.Title = w.Title.str();
    const std::optional<FitSummary> fit = FittedSummary(w);
    if (flags.ParametersShown && fit) {
        DrawingText box;
        box.X = 0.62;
        box.Y = 0.97;
        box.Lines.push_back(fit->Model);
        box.Lines.insert(box.Lines.end(), fit->Parameters.begin(), fit->Parameters.end());
        box.Colour = Black;
        box.Boxed = true;
        box.Background = d.Background;
        d.Texts.push_back(std::move(box));
    }
    return d;
}

std::optional<FitSummary> FittedSummary(const GraphWindow& w) {
    FitSummary summary;
    for (const FittedModel& m : w.Models) {
        // Models of the auxiliary channel and failed fits are left out. The names of several
        // remaining models are joined by semicolons, and their parameters follow one another in
        // the same order.
        if (m.Request.Auxiliary || !m.Result.Ok()) continue;
        const std::string text = processing::FitResultText(m.Result, w.AbscissaName.str(), w.MainName.str());
        std::vector<std::string> lines;
        // Splits the text at its line breaks. The test includes the end of the text, so even an
        // empty text yields one line and lines[0] below exists. For "A\nB" start takes the values
        // 0 and 2, then 4 stops the loop.
        for (std::size_t start = 0; start <= text.size();) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        constexpr std::string_view prefix = "Modèle ";
        const std::string name = lines[0].starts_with(prefix) ? lines[0].substr(prefix.size()) : lines[0];
        summary.Model += (summary.Model.empty() ? "" : " ; ") + name;
        // The first line is the name, so parameter k is on line k + 1. The second test stops at
        // the last line: three values with only two lines after the name give two parameters.
        for (std::size_t k = 0; k < m.Result.Values.size() && k + 1 < lines.size(); ++k)
            summary.Parameters.push_back(lines[k + 1]);
    }
    if (summary.Model.empty()) return std::nullopt;
    return summary;
}

PageHeader HeaderOfWindow(const GraphWindow& w, std::time_t when) {
    PageHeader h;
    const std::string file = std::filesystem::path(w.FileName.str()).filename().string();
    // The file's name without its folder is preferred; a window with no file uses its own title.
    h.Title = !file.empty() ? file : w.Title.str();
    // The user's title is added only when it differs from the main one, so that the header does
    // not show the same text twice.
    if (w.HasOwnTitle() && h.Title != w.Title.str()) h.UserTitle = w.Title.str();
    h.When = when;
    h.Channels.push_back(w.AbscissaName.str());
    h.Channels.push_back(w.MainName.str());
    if (w.ColumnCount > 2) h.Channels.push_back(w.AuxName.str());
    // Without a usable fit, the model and its parameters stay empty in the header.
    if (const std::optional<FitSummary> fit = FittedSummary(w)) {
        h.Model = fit->Model;
        h.Parameters = fit->Parameters;
    }
    for (const TangentLine& t : w.Reading.KeptTangents)
        h.Tangents.push_back(TangentSlopeText(w, t));
    return h;
}

} // namespace graph
