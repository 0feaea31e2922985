/*
 * Fits a named or typed model to the points of a series and turns the result into French text, a
 * curve formula, a confidence band or a new series. FitSeries selects the points, reads the
 * starting values and any uncertainties, then hands everything to FitPoints and translates its
 * point numbers back to those of the series. The functions that use a result afterwards rebuild
 * the model from the same FitRequest, so request and result must be passed as a pair. Parameters
 * travel as plain vectors in the order of the model's names, and the units, curve patterns and
 * descriptions here rely on that order.
 */
#include "processing/modelling.h"

#include "processing/modelling_internal.h"

#include "expression/expression.h"
#include "processing/formula.h"

#include <gsl/gsl_cdf.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <numeric>
#include <optional>

using namespace core;
using namespace expression;

namespace processing {

using namespace modelling_detail;

namespace {

// The most significant digits a double's value is shown with.
constexpr int MaxSignificantDigits = 15;

// Takes the last parenthesised group of a channel name: "Temps (s)" has its brackets at 6 and 8
// and gives "s". Missing, reversed or adjacent brackets, as in "U ()", give an empty unit, which
// callers treat as no unit.
std::string UnitOf(std::string_view name) {
    const std::size_t open = name.rfind('(');
    const std::size_t close = name.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open + 2) return "";
    return Trimmed(name.substr(open + 1, close - open - 1));
}

// Derives a parameter's unit from those of the axes. The index k follows the parameter order of
// ModelDescriptions, so reordering a model's parameters there means changing its case here. Free
// models get no unit, since nothing is known of their formula's dimensions.
std::string ParameterUnit(ModelKind kind, std::size_t k, const std::string& xu, const std::string& yu) {
    // With "V" and "s" a power of "²" gives "V/s²"; without an ordinate unit the numerator becomes
    // 1, as in "1/s²", and without either unit the result stays empty rather than "1".
    auto ratio = [&](const std::string& power) {
        if (yu.empty() && xu.empty()) return std::string();
        return (yu.empty() ? "1" : yu) + (xu.empty() ? "" : "/" + xu + power);
    };
    switch (kind) {
    case ModelKind::Linear:
        return ratio("");
    case ModelKind::Affine:
        return k == 0 ? ratio("") : yu;
    case ModelKind::Parabola:
        return k == 0 ? ratio("²") : k == 1 ? ratio("") : yu;
    case ModelKind::Exponential:
        return k == 1 ? xu : yu;
    case ModelKind::Power:
        return k == 0 ? yu : "";
    case ModelKind::Sine:
        return k == 1 ? xu : k == 2 ? "rad" : yu;
    case ModelKind::DampedSine:
        return k == 1 || k == 2 ? xu : k == 3 ? "rad" : yu;
    case ModelKind::Gaussian:
        return k == 1 || k == 2 ? xu : yu;
    case ModelKind::Free:
        return "";
    }
    return "";
}

// Fixed-point text with a decimal comma. A negative count of decimals is taken as 0, so a caller
// wanting tens or hundreds must round the value beforehand, as FormatMeasurement does.
std::string Decimal(double v, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", std::max(decimals, 0), v);
    std::string s = buffer;
    // A small negative value can round to "-0.00"; when no digit other than 0 is left the sign is
    // dropped, so that it reads "0,00".
    if (s == "-0" || s.find_first_not_of("-0.") == std::string::npos) {
        if (!s.empty() && s.front() == '-') s.erase(0, 1);
    }
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

// A number of the expression language with `digits` significant digits and a comma.

} // namespace

namespace modelling_detail {

// Writes a number so that it can be pasted into a formula of the expression language. The G format
// drops trailing zeros and takes an exponent only for very large or very small values. It does not
// filter infinities or NaN: FormatFrenchNumber does that before calling it.
std::string CurveNumber(double v, int digits) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.*G", digits, v);
    std::string s = buffer;
    // "1.5E-05" -> "1,5E-5"; the language reads both, the shorter fits the 79 characters.
    const std::size_t e = s.find('E');
    if (e != std::string::npos) {
        std::size_t k = e + 1;
        if (k < s.size() && s[k] == '+') s.erase(k, 1);
        if (k < s.size() && s[k] == '-') ++k;
        // Leading zeros of the exponent go, but the bound k + 1 keeps its last digit, so an
        // exponent is never left empty.
        while (k + 1 < s.size() && s[k] == '0')
            s.erase(k, 1);
    }
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

// The named model's text with numbers: "{0}" … for parameters.

} // namespace modelling_detail

namespace {

// The numbers in braces are indices into the fitted values, hence in the same order as the
// parameters of ModelDescriptions. Free has no pattern: ModelCurveText writes it through
// FreeCurveText instead.
std::string_view CurvePattern(ModelKind kind) {
    switch (kind) {
    case ModelKind::Linear:
        return "{0}*X";
    case ModelKind::Affine:
        return "{0}*X+{1}";
    case ModelKind::Parabola:
        return "{0}*sqr(X)+{1}*X+{2}";
    case ModelKind::Exponential:
        return "{0}*exp(-X/{1})+{2}";
    case ModelKind::Power:
        return "{0}*X^{1}";
    case ModelKind::Sine:
        return "{0}*sin(2*pi*X/{1}+{2})+{3}";
    case ModelKind::DampedSine:
        return "{0}*exp(-X/{1})*sin(2*pi*X/{2}+{3})+{4}";
    case ModelKind::Gaussian:
        return "{0}*exp(-sqr((X-{1})/{2})/2)+{3}";
    case ModelKind::Free:
        return "";
    }
    return "";
}

// Replaces each "{k}" by value k. With the values 2 and -1, "{0}*X^{1}" becomes "2*X^(-1)" and
// "{0}*X+{1}" becomes "2*X-1".
std::string FillPattern(std::string_view pattern, const std::vector<double>& v, int digits) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}') {
            // The index is a single digit and is not checked against the vector: v must hold a
            // value for every placeholder of the pattern.
            const std::size_t k = static_cast<std::size_t>(pattern[i + 1] - '0');
            std::string number = CurveNumber(v[k], digits);
            // "+-0,5" reads as "-0,5"; after '*', '/' or '^' a negative number goes in
            // parentheses, as the power binds above the unary minus.
            if (number.front() == '-') {
                if (!out.empty() && out.back() == '+')
                    out.pop_back();
                else if (!out.empty() && out.back() != '(')
                    number = "(" + number + ")";
            }
            out += number;
            i += 2;
            continue;
        }
        out.push_back(pattern[i]);
    }
    return out;
}

} // namespace

// --- descriptions ---------------------------------------------------------------------

const std::vector<ModelDescription>& ModelDescriptions() {
    // The order matters twice: ReadModelText accepts the position, counted from 1, as a typed
    // choice, and DescribeModel falls back on the last entry, which must therefore remain the free
    // model.
    static const std::vector<ModelDescription> list{
        {ModelKind::Linear, "linéaire", "y = a·x", {"a"}},
        {ModelKind::Affine, "affine", "y = a·x + b", {"a", "b"}},
        {ModelKind::Parabola, "parabole", "y = a·x² + b·x + c", {"a", "b", "c"}},
        {ModelKind::Exponential, "exponentielle", "y = a·exp(-x/τ) + b", {"a", "τ", "b"}},
        {ModelKind::Power, "puissance", "y = a·x^n", {"a", "n"}},
        {ModelKind::Sine, "sinusoïde", "y = a·sin(2π·x/T + φ) + b", {"a", "T", "φ", "b"}},
        {ModelKind::DampedSine,
         "sinusoïde amortie",
         "y = a·exp(-x/τ)·sin(2π·x/T + φ) + b",
         {"a", "τ", "T", "φ", "b"}},
        {ModelKind::Gaussian, "gaussienne", "y = a·exp(-(x-µ)²/(2σ²)) + b", {"a", "µ", "σ", "b"}},
        {ModelKind::Free, "libre", "y = f(x)", {}},
    };
    return list;
}

const ModelDescription& DescribeModel(ModelKind kind) {
    for (const ModelDescription& d : ModelDescriptions())
        if (d.Kind == kind) return d;
    return ModelDescriptions().back();
}

namespace {

// The selected points as parallel arrays: entry k of each belongs to the same point. The two
// channel arrays stay empty when no uncertainty is asked, so they may be read only in that case.
struct RangePoints {
    std::vector<double> x, y;
    std::vector<double> main, auxiliary; // both channels, when an uncertainty is asked
    std::vector<std::size_t> index;      // 1-based point numbers
};

// Collects the points of the request's range, bounds included and accepted in either order.
// FitSeries and ModelSeries both call it, so for the same request and series they see the same
// points in the same order.
RangePoints PointsOf(const Series& series, const FitRequest& request) {
    RangePoints pts;
    const unsigned n = series.Count();
    const double lo = std::min(request.From, request.To), hi = std::max(request.From, request.To);
    // Both channels only for an uncertainty, which may be written in either.
    const bool both = !Trimmed(request.Uncertainty).empty();
    // Written through plain pointers and sized at the end: thousands of points, and the
    // vectors' own bookkeeping would be most of the work.
    auto resize = [&](std::size_t size) {
        pts.x.resize(size);
        pts.y.resize(size);
        pts.index.resize(size);
        if (both) {
            pts.main.resize(size);
            pts.auxiliary.resize(size);
        }
    };
    // Sized for the case where every point is kept. The pointers taken below stay valid because no
    // vector is resized again until the loop has finished.
    resize(n);
    const Real* xs = series.Data(AbscissaSeries);
    const Real* ys = series.Data(request.Auxiliary ? AuxSeries : MainSeries);
    const Real* ps = series.Data(MainSeries);
    const Real* as = series.Data(AuxSeries);
    double* x = pts.x.data();
    double* y = pts.y.data();
    std::size_t* index = pts.index.data();
    std::size_t count = 0;
    // The series data is indexed from 1 while the output starts at 0, and index[] records the link
    // between them. With points 5 to 9 selected, x[0] is point 5 and index[0] is 5.
    for (unsigned i = 1; i <= n; ++i) {
        const double xi = xs[i].ToDouble();
        if (!request.WholeRange && !(lo <= xi && xi <= hi)) continue;
        x[count] = xi;
        y[count] = ys[i].ToDouble();
        if (both) {
            pts.main[count] = ps[i].ToDouble();
            pts.auxiliary[count] = as[i].ToDouble();
        }
        index[count] = i;
        ++count;
    }
    resize(count);
    return pts;
}

// Only the free model can fail here, through its text; the failure shows as a model without names,
// with the reason in message.
FitModel ModelFor(const FitRequest& request, std::string& message) {
    if (request.Kind == ModelKind::Free) return FreeModel(request.FreeText, message);
    return NamedModel(request.Kind);
}

} // namespace

// Turns what the user typed into a request: a model's name, its number in the list, or else a free
// formula. Empty when nothing was typed or when the free model was named without a formula.
std::optional<FitRequest> ReadModelText(std::string_view text) {
    // Case and accents are optional when typing a name: "Lineaire", "sinusoide".
    auto lowered = [](std::string_view t) {
        const std::string trimmed = Trimmed(t);
        std::string out;
        for (std::size_t i = 0; i < trimmed.size();) {
            const std::string_view rest = std::string_view(trimmed).substr(i);
            // These accented letters take two bytes in UTF-8, hence the step of 2; advancing by
            // one would leave half a character in the text.
            if (rest.starts_with("é") || rest.starts_with("É")) {
                out += 'e';
                i += 2;
            } else if (rest.starts_with("ï")) {
                out += 'i';
                i += 2;
            } else {
                const char c = trimmed[i++];
                out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            }
        }
        return out;
    };
    const std::string typed = lowered(text);
    const auto& models = ModelDescriptions();
    FitRequest request;
    for (std::size_t k = 0; k < models.size(); ++k) {
        // Both sides go through the same lowering, so accents in the list's own names do not
        // matter. Numbers win over formulas: "2" selects the affine model, whereas "10", past the
        // end of the list, is read as a free formula.
        if (typed == lowered(models[k].Name) || typed == std::to_string(k + 1)) {
            if (models[k].Kind == ModelKind::Free) return std::nullopt;
            request.Kind = models[k].Kind;
            return request;
        }
    }
    if (typed.empty()) return std::nullopt;
    // The formula is kept as typed, apart from the outer spaces; the lowered copy served only for
    // the comparison with names.
    request.Kind = ModelKind::Free;
    request.FreeText = Trimmed(text);
    return request;
}

// Each preparatory step that fails returns early with its own status and message. The names are
// filled in as soon as the model is known, so that a caller can still show the parameters after a
// refusal of the initial values or uncertainties.
FitResult FitSeries(const Series& series, const FitRequest& request) {
    FitResult r;
    r.Kind = request.Kind;
    std::string message;
    const FitModel model = ModelFor(request, message);
    if (model.Names.empty()) {
        r.Status = FitStatus::BadExpression;
        r.Message = message;
        return r;
    }
    const RangePoints pts = PointsOf(series, request);
    InitialSettings settings;
    if (!ReadInitialSettings(request.InitialValues, model.Names, settings, message)) {
        r.Status = FitStatus::BadInitialValues;
        r.Message = message;
        r.Names = model.Names;
        return r;
    }
    FitOptions options;
    options.Parameters = settings.Constraints;
    if (!Trimmed(request.Uncertainty).empty()) {
        auto u = PointUncertainties(request.Uncertainty, pts.x, pts.main, pts.auxiliary, request.Auxiliary);
        if (!u) {
            r.Status = FitStatus::BadData;
            r.Message = u.error().Message;
            r.Names = model.Names;
            return r;
        }
        options.Uncertainties = std::move(*u);
    }
    // The automatic start needs at least two different abscissae and more points than parameters.
    // Otherwise the values from the settings are kept and FitPoints is still called.
    const bool distinct = pts.x.size() > 1 && !std::all_of(pts.x.begin(), pts.x.end(),
                                                           [&](double v) { return v == pts.x.front(); });
    std::vector<double> initial = settings.Values;
    if (request.Kind != ModelKind::Free && distinct && pts.x.size() > model.Names.size()) {
        // The automatic start, but for what the user named.
        const std::vector<double> automatic = InitialValues(request.Kind, pts.x, pts.y);
        for (std::size_t k = 0; k < initial.size() && k < automatic.size(); ++k)
            if (!settings.Given[k]) initial[k] = automatic[k];
    } else if (request.Kind == ModelKind::Free && !pts.x.empty()) {
        // An equation's y0 (and v0) start from the first measurements.
        std::size_t first = 0, second = 0;
        // The points need not be in order of abscissa, so the earliest is searched for; among
        // equal abscissae the first met is kept.
        for (std::size_t i = 1; i < pts.x.size(); ++i)
            if (pts.x[i] < pts.x[first]) first = i;
        second = first;
        // Finds the next larger abscissa, skipping duplicates of the first so that the slope below
        // never divides by zero. For x = 3, 1, 1, 2 the first is at position 1 and the second at
        // 3, and v0 starts at (y[3] - y[1]) / (2 - 1).
        for (std::size_t i = 0; i < pts.x.size(); ++i)
            if (pts.x[i] > pts.x[first] && (second == first || pts.x[i] < pts.x[second])) second = i;
        for (std::size_t k = 0; k < initial.size(); ++k) {
            // A parameter the user gave or bounded keeps its setting: a measured start could fall
            // outside the bounds.
            if (settings.Given[k] || std::isfinite(settings.Constraints[k].Low) ||
                std::isfinite(settings.Constraints[k].High))
                continue;
            if (model.Names[k] == "y0") initial[k] = pts.y[first];
            if (model.Names[k] == "v0" && second != first)
                initial[k] = (pts.y[second] - pts.y[first]) / (pts.x[second] - pts.x[first]);
        }
    }
    // This replaces the whole result, so the kind and the free text must be set after it.
    r = FitPoints(pts.x, pts.y, model, initial, options);
    r.Kind = request.Kind;
    if (request.Kind == ModelKind::Free) r.FreeText = request.FreeText;
    // FitPoints numbers the points it received from 1. With points 5 to 9 selected, its point 2 is
    // index[1], that is point 6 of the series. The message below is built after this step so that
    // it quotes the series' own numbers.
    for (std::size_t& k : r.FailedPoints)
        k = pts.index[k - 1];
    if (r.Status == FitStatus::EvaluationFailed && !r.FailedPoints.empty())
        r.Message = "Le modèle n'a pas de valeur en " + Plural(r.FailedPoints.size(), "point") + " (n° " +
                    JoinPointNumbers(r.FailedPoints) + ") : ajustement refusé";
    return r;
}

// Gives one uncertainty per point, from a percentage of the fitted channel or from an expression
// in X, P and A. p and a must be as long as x. A single point without a strictly positive
// uncertainty refuses the whole set.
Expected<std::vector<double>> PointUncertainties(std::string_view text, const std::vector<double>& x,
                                                 const std::vector<double>& p, const std::vector<double>& a,
                                                 bool auxiliary) {
    std::string t = Trimmed(text);
    const std::vector<double>& values = auxiliary ? a : p;
    std::vector<double> u(x.size());
    auto refuse = [&](std::size_t i) {
        return Unexpected("Incertitude « " + t + " » nulle ou sans valeur au point " + std::to_string(i + 1) +
                          " : ajustement pondéré impossible");
    };
    if (!t.empty() && t.back() == '%') {
        std::string number = Trimmed(std::string_view(t).substr(0, t.size() - 1));
        // std::from_chars reads only a point as decimal separator, whatever the locale. It also
        // stops quietly at the first foreign character, which is why the end pointer is compared
        // below: "2,5%" gives 2.5 but "2x%" is refused.
        std::replace(number.begin(), number.end(), ',', '.');
        double percent = 0;
        const auto res = std::from_chars(number.data(), number.data() + number.size(), percent);
        if (res.ec != std::errc() || res.ptr != number.data() + number.size() || !(percent > 0))
            return Unexpected("Incertitude « " + t + " » : un pourcentage positif attendu (exemple : 2%)");
        for (std::size_t i = 0; i < x.size(); ++i) {
            // Relative to the magnitude, so 2% of -5 is 0.1. An ordinate of 0 gives 0 and is
            // refused.
            u[i] = std::fabs(values[i]) * percent / 100;
            if (!(u[i] > 0)) return refuse(i);
        }
        return u;
    }
    CompiledExpression check;
    // Compiled here only for its error message; the evaluation below uses Formula, in double.
    if (CompileExpression("XPA", t, check) != 0)
        return Unexpected("Incertitude « " + t + " » : " + ExpressionErrorMessage());
    // The slots must match the order of vars in the loop below: X is 0, P is 1, A is 2. Any other
    // word returns -1 and is left to the language's own constants and functions.
    const auto formula = Formula::Compile(t, 3, [](std::string_view w) {
        return w == "X" || w == "x" ? 0 : w == "P" || w == "p" ? 1 : w == "A" || w == "a" ? 2 : -1;
    });
    if (!formula) return Unexpected("Incertitude « " + t + " » ne se lit pas");
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double vars[3] = {x[i], p[i], a[i]};
        u[i] = formula->Value(vars);
        // Written as a negation so that NaN, Formula's answer for an operation without a value, is
        // caught along with zero and negative values.
        if (!(u[i] > 0) || !std::isfinite(u[i])) return refuse(i);
    }
    return u;
}

namespace {

// Values of the model at x; an equation starts from the first abscissa fitted, so it has
// values from there on only.
bool ValuesOf(const FitModel& model, const FitResult& result, const std::vector<double>& params,
              const std::vector<double>& x, std::vector<double>& y) {
    y.assign(x.size(), 0.0);
    if (model.Differential) {
        // The starting abscissa is put in front of the requested ones, since the initial values of
        // the equation hold there and not at x[0].
        std::vector<double> from{result.From};
        for (double v : x) {
            if (!(v >= result.From)) return false;
            from.push_back(v);
        }
        std::vector<double> values(from.size());
        if (!model.Values(params, from, values, nullptr)) return false;
        // Skips the value at the added starting abscissa, so that y lines up with x again.
        std::copy(values.begin() + 1, values.end(), y.begin());
    } else if (!model.Values(params, x, y, nullptr)) {
        return false;
    }
    return std::all_of(y.begin(), y.end(), [](double v) { return std::isfinite(v); });
}

} // namespace

bool ModelValues(const FitRequest& request, const FitResult& result, const std::vector<double>& x,
                 std::vector<double>& y) {
    if (!result.Ok()) return false;
    std::string message;
    const FitModel model = ModelFor(request, message);
    // Catches a request that does not belong to this result, and a free text that no longer
    // compiles, whose model has no names.
    if (model.Names.size() != result.Values.size()) return false;
    return ValuesOf(model, result, result.Values, x, y);
}

// Half-width at each x of the 95% confidence band of the fitted curve, by propagating the
// parameters' covariance through the model. On failure halfWidth is left as it was.
bool ConfidenceBand(const FitRequest& request, const FitResult& result, const std::vector<double>& x,
                    std::vector<double>& halfWidth) {
    if (!result.Ok()) return false;
    std::string message;
    const FitModel model = ModelFor(request, message);
    const std::size_t p = result.Values.size(), n = x.size();
    if (model.Names.size() != p || result.Covariance.size() != p * p) return false;
    std::vector<double> y;
    if (!ValuesOf(model, result, result.Values, x, y)) return false;
    // The model's derivatives by each parameter at x, by central differences.
    std::vector<double> grad(n * p, 0.0), up, down;
    for (std::size_t j = 0; j < p; ++j) {
        // A parameter with zero variance, such as a fixed one, adds nothing to the band. Skipping
        // it leaves its column of grad at 0 and avoids a step of 0, which would make the
        // difference 0 / 0.
        if (result.Covariance[j * p + j] == 0) continue;
        // The step follows the parameter's own uncertainty, so it suits any scale: a variance of
        // 0.04 is a standard deviation of 0.2 and gives a step of 0.0002.
        const double h = 1e-3 * std::sqrt(result.Covariance[j * p + j]);
        std::vector<double> q = result.Values;
        q[j] = result.Values[j] + h;
        if (!ValuesOf(model, result, q, x, up)) return false;
        q[j] = result.Values[j] - h;
        if (!ValuesOf(model, result, q, x, down)) return false;
        for (std::size_t i = 0; i < n; ++i)
            grad[i * p + j] = (up[i] - down[i]) / (2 * h);
    }
    // With uncertainties the covariance is known: the normal law; without, Student's t.
    const double k = result.Weighted
                         ? gsl_cdf_ugaussian_Pinv(0.975)
                         : gsl_cdf_tdist_Pinv(0.975, static_cast<double>(result.DegreesOfFreedom));
    halfWidth.assign(n, 0.0);
    // The variance at point i is g C g', g being row i of grad. Rounding can bring it slightly
    // below 0, hence the max before the square root. The 0.975 quantile leaves 2.5% on each side:
    // about 1.96 for the normal law, 2.23 for Student's t with 10 degrees of freedom.
    for (std::size_t i = 0; i < n; ++i) {
        double v = 0;
        for (std::size_t a = 0; a < p; ++a)
            for (std::size_t b = 0; b < p; ++b)
                v += grad[i * p + a] * result.Covariance[a * p + b] * grad[i * p + b];
        halfWidth[i] = k * std::sqrt(std::max(v, 0.0));
    }
    return true;
}

std::string FormatFrenchNumber(double value, int digits) {
    if (!std::isfinite(value)) return "?";
    return CurveNumber(value, digits);
}

// Writes "name = value ± uncertainty unit", both numbers cut at the same decimal, which the
// uncertainty sets.
std::string FormatMeasurement(std::string_view name, double value, double uncertainty,
                              std::string_view unit) {
    std::string text = std::string(name) + " = ";
    const std::string tail = unit.empty() ? "" : " " + std::string(unit);
    if (!std::isfinite(value) || !std::isfinite(uncertainty)) return text + "?";
    if (!(uncertainty > 0)) return text + FormatFrenchNumber(value, 6) + " ± 0" + tail;
    // The decimals that leave two significant digits: for 0.0234 the logarithm's floor is -2, so 3
    // decimals and "0,023". For 0.0996 this also gives 3, but 99.6 rounds to 100, so one is taken
    // off. Large uncertainties give a negative count.
    int decimals = 1 - static_cast<int>(std::floor(std::log10(uncertainty)));
    // Two significant digits of uncertainty, after its own rounding (0,0996 is 0,10).
    if (std::round(uncertainty * std::pow(10.0, decimals)) >= 100) --decimals;
    const double magnitude = std::max(std::fabs(value), uncertainty);
    // The larger of the two numbers sets the exponent, so a value much smaller than its
    // uncertainty does not force a needless power of ten. The sum exponent + decimals + 1 is then
    // the number of digits to show: 1 + 3 + 1 = 5 for 12,345.
    const int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
    // A double holds 15 significant digits and no more: past them the value is shown
    // rounded and the uncertainty as a bound.
    if (exponent + decimals + 1 > MaxSignificantDigits)
        return text +
               Decimal(value, MaxSignificantDigits - 1 -
                                  static_cast<int>(std::floor(std::log10(std::fabs(value))))) +
               tail + " (incertitude < 1E-14 relative)";
    if (exponent >= 6 || exponent <= -4) {
        // One power of ten for both numbers.
        const double scale = std::pow(10.0, exponent);
        // Dividing by the power of ten moves the last shown digit by as many places, hence
        // decimals + exponent: 1234567 with 2345 has decimals -2 and exponent 6, so 4 decimals and
        // "(1,2346 ± 0,0023)E6".
        return text + "(" + Decimal(value / scale, decimals + exponent) + " ± " +
               Decimal(uncertainty / scale, decimals + exponent) + ")E" + std::to_string(exponent) + tail;
    }
    // With negative decimals both numbers are rounded to tens, hundreds and so on before printing:
    // 12342 with 234 has decimals -1 and a step of 10, and reads "12340 ± 230".
    const double unitStep = std::pow(10.0, -decimals);
    const double v = decimals < 0 ? std::round(value / unitStep) * unitStep : value;
    const double u = decimals < 0 ? std::round(uncertainty / unitStep) * unitStep : uncertainty;
    return text + Decimal(v, decimals) + " ± " + Decimal(u, decimals) + tail;
}

// The report shown to the user, one line per parameter and then the quality of the fit. A refused
// fit gives its message alone, and the units come from the parentheses in the axis names.
std::string FitResultText(const FitResult& result, std::string_view abscissaName,
                          std::string_view ordinateName) {
    if (!result.Ok()) return result.Message;
    const ModelDescription& d = DescribeModel(result.Kind);
    const std::string xu = UnitOf(abscissaName), yu = UnitOf(ordinateName);
    // A free text that already holds an equals sign, such as a differential equation, is shown as
    // typed; a bare expression gets "y = " in front.
    const std::string formula =
        result.Kind == ModelKind::Free && !result.FreeText.empty()
            ? (result.FreeText.find('=') != std::string::npos ? Trimmed(result.FreeText)
                                                              : "y = " + result.FreeText)
            : std::string(d.Formula);
    std::string text = "Modèle " + std::string(d.Name) + " : " + formula + "\n";
    for (std::size_t k = 0; k < result.Values.size(); ++k) {
        const std::string unit = ParameterUnit(result.Kind, k, xu, yu);
        // A fixed parameter has no uncertainty to set its digits, so it is shown with all that a
        // double can hold. Fixed may be shorter than Values; the parameters beyond it count as
        // fitted.
        if (k < result.Fixed.size() && result.Fixed[k])
            text += result.Names[k] + " = " + FormatFrenchNumber(result.Values[k], MaxSignificantDigits) +
                    (unit.empty() ? "" : " " + unit) + " (fixé)\n";
        else
            text +=
                FormatMeasurement(result.Names[k], result.Values[k], result.Uncertainties[k], unit) + "\n";
    }
    text += "de " + FormatFrenchNumber(result.From, 6) + " à " + FormatFrenchNumber(result.To, 6) +
            (xu.empty() ? "" : " " + xu) + ", " + Plural(result.Points, "point") + "\n";
    text += "écart-type des résidus : " + FormatFrenchNumber(result.ResidualSd, 3) +
            (yu.empty() ? "" : " " + yu) + "\n";
    text += result.RSquaredDefined ? "R² = " + Decimal(result.RSquared, 6) + "\n" : "R² indéfini\n";
    if (result.Weighted) {
        // The floor of 1 avoids a division by zero when there are as many points as free
        // parameters.
        const double perDof =
            result.ChiSquare / static_cast<double>(std::max<std::size_t>(result.DegreesOfFreedom, 1));
        text += "χ² = " + FormatFrenchNumber(result.ChiSquare, 4) +
                " ; ddl = " + std::to_string(result.DegreesOfFreedom) +
                " ; χ²/ddl = " + FormatFrenchNumber(perDof, 3) + "\n";
        text += "P(χ² ≥ " + FormatFrenchNumber(result.ChiSquare, 4) +
                ") = " + FormatFrenchNumber(result.ChiSquareProbability, 3) + "\n";
        text += "incertitudes tirées des incertitudes de mesure\n";
    } else {
        text += "incertitudes tirées de la dispersion des résidus\n";
    }
    text += "convergé en " + Plural(result.Iterations, "itération");
    return text;
}

// Writes the fitted curve as an expression of at most maxLength characters, giving up precision to
// make it fit. Empty when the fit failed, when the model is a differential equation, or when even
// 3 digits are too long.
std::string ModelCurveText(const FitRequest& request, const FitResult& result, std::size_t maxLength) {
    if (!result.Ok()) return "";
    if (request.Kind == ModelKind::Free) {
        // An equation has no formula in X to write.
        std::string message;
        if (FreeModel(request.FreeText, message).Differential) return "";
    }
    for (int digits = 10; digits >= 3; --digits) {
        const std::string text = request.Kind == ModelKind::Free
                                     ? FreeCurveText(request.FreeText, result.Values, digits)
                                     : FillPattern(CurvePattern(request.Kind), result.Values, digits);
        // Counts characters, not bytes: in UTF-8 the continuation bytes have 10 as their top bits
        // and are skipped, so "τ", two bytes long, counts once.
        std::size_t chars = 0;
        for (char c : text)
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
        if (chars <= maxLength) return text;
    }
    return "";
}

// Builds a three-column series from the points of the request's range: abscissa, model value, and
// measured value minus model, so 5.2 measured against 5.0 gives 0.2. On failure out is left
// untouched.
bool ModelSeries(const Series& source, const FitRequest& request, const FitResult& result, Series& out) {
    const RangePoints pts = PointsOf(source, request);
    std::vector<double> model;
    if (pts.x.empty() || !ModelValues(request, result, pts.x, model)) return false;
    // The values are tested before anything is built because a double reaches beyond the range of
    // Real; one value that does not fit refuses the whole series.
    for (double v : model)
        if (!Real::Checked(v)) return false;
    Series s;
    if (!s.Allocate(static_cast<unsigned>(pts.x.size()))) return false;
    for (std::size_t k = 0; k < pts.x.size(); ++k) {
        const auto i = static_cast<unsigned>(k + 1);
        s.X(i) = Real(static_cast<long double>(pts.x[k]));
        s.P(i) = Real(static_cast<long double>(model[k]));
        s.A(i) = Real(static_cast<long double>(pts.y[k]) - static_cast<long double>(model[k]));
    }
    s.SetCount(static_cast<unsigned>(pts.x.size()));
    s.ColumnCount = 3;
    out = std::move(s);
    return true;
}

} // namespace processing
