/*
 * Fits a named or typed model to the points of a series by nonlinear least squares with GSL, and
 * turns the outcome into text, a curve expression or a series of model values and residuals.
 * FitSeries selects the points, builds a FitModel, finds starting values and hands all three to
 * FitPoints, which runs the solver and derives the uncertainties. The solver's callbacks share one
 * Problem holding the data, scratch vectors and an evaluation budget. For named models the order
 * of the parameters is a contract between the shape functions, the starting values, the units, the
 * curve patterns and the descriptions: a change in one needs the same change in the others.
 */
#include "processing/modelling.h"

#include "expression/expression.h"

#include <gsl/gsl_blas.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit_nlinear.h>
#include <gsl/gsl_vector.h>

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

namespace {

constexpr double TwoPi = 2.0 * std::numbers::pi;
// Residual given to the solver where a trial step leaves the model without a value:
// large enough to refuse the step, small enough that its square sums stay finite.
constexpr double NoValueResidual = 1e50;
// Applies to one solver run; FitPoints may make several, and the evaluation budget is what limits
// them together.
constexpr unsigned MaxIterations = 500;
// Relative noise of the values the expression language computes (Real arithmetic, a
// 39-bit mantissa, rounds every operation).
constexpr double RealNoise = 4e-12;

// --- named models ----------------------------------------------------------------------

struct NamedShape {
    ModelKind Kind;
    // Number of parameters, and so the width of the Jacobian row that `Value` writes through `g`.
    // It must equal the number of names in the model's description.
    std::size_t Count;
    // Value at x (NaN when none) and, when `g` is given, the derivatives by each parameter.
    double (*Value)(double x, const double* p, double* g);
};

// Like the other shape functions, takes the parameters in the order of the description and fills
// `g` in that same order. A null `g` asks for the value alone.
double LinearValue(double x, const double* p, double* g) {
    if (g) g[0] = x;
    return p[0] * x;
}
double AffineValue(double x, const double* p, double* g) {
    if (g) g[0] = x, g[1] = 1;
    return p[0] * x + p[1];
}
double ParabolaValue(double x, const double* p, double* g) {
    if (g) g[0] = x * x, g[1] = x, g[2] = 1;
    return (p[0] * x + p[1]) * x + p[2];
}
// The derivative by p[1] comes from d/dT exp(-x/T) = exp(-x/T) x / T². With p = {2, 1, 0.5} at x =
// 0 the value is 2.5 and the derivatives are 1, 0 and 1.
double ExponentialValue(double x, const double* p, double* g) {
    const double e = std::exp(-x / p[1]);
    if (g) g[0] = e, g[1] = p[0] * e * x / (p[1] * p[1]), g[2] = 1;
    return p[0] * e + p[2];
}
// Negative abscissae have no value here, even for a whole exponent. In that case `g` is left as it
// was, so the caller must hand over a zeroed row.
double PowerValue(double x, const double* p, double* g) {
    if (x < 0) return std::numeric_limits<double>::quiet_NaN();
    // Handled apart because log(0) would put an infinity or NaN into the derivative. Zero to a
    // positive exponent is 0; to a zero or negative exponent it counts as no value.
    if (x == 0) {
        if (g) g[0] = 0, g[1] = 0;
        return p[1] > 0 ? 0.0 : std::numeric_limits<double>::quiet_NaN();
    }
    const double xn = std::pow(x, p[1]);
    if (g) g[0] = xn, g[1] = p[0] * xn * std::log(x);
    return p[0] * xn;
}
// The fitted parameter is the period, not the pulsation w = 2 pi / p[1]. Since dw/dp[1] = -w /
// p[1], the derivative by the period is the cosine term times -w x / p[1].
double SineValue(double x, const double* p, double* g) {
    const double w = TwoPi / p[1];
    const double t = w * x + p[2];
    const double s = std::sin(t);
    if (g) {
        const double c = p[0] * std::cos(t);
        g[0] = s, g[1] = -c * w * x / p[1], g[2] = c, g[3] = 1;
    }
    return p[0] * s + p[3];
}
// Product of the decay of ExponentialValue and the oscillation of SineValue. The damping time is
// p[1] and the period p[2], so the period sits one place further than in the plain sine.
double DampedSineValue(double x, const double* p, double* g) {
    const double e = std::exp(-x / p[1]);
    const double w = TwoPi / p[2];
    const double t = w * x + p[3];
    const double s = std::sin(t);
    if (g) {
        const double c = p[0] * e * std::cos(t);
        g[0] = e * s, g[1] = p[0] * e * s * x / (p[1] * p[1]), g[2] = -c * w * x / p[2], g[3] = c, g[4] = 1;
    }
    return p[0] * e * s + p[4];
}
// `u` is the distance from the centre in units of p[2]. The derivative by the centre then carries
// u / p[2] and the one by the width u² / p[2]; both vanish at the centre itself.
double GaussianValue(double x, const double* p, double* g) {
    const double u = (x - p[1]) / p[2];
    const double e = std::exp(-0.5 * u * u);
    if (g) g[0] = e, g[1] = p[0] * e * u / p[2], g[2] = p[0] * e * u * u / p[2], g[3] = 1;
    return p[0] * e + p[3];
}

// Links each kind to its parameter count and function. The free model is absent, because its
// formula is known only as text.
constexpr std::array<NamedShape, 8> NamedShapes{{
    {ModelKind::Linear, 1, LinearValue},
    {ModelKind::Affine, 2, AffineValue},
    {ModelKind::Parabola, 3, ParabolaValue},
    {ModelKind::Exponential, 3, ExponentialValue},
    {ModelKind::Power, 2, PowerValue},
    {ModelKind::Sine, 4, SineValue},
    {ModelKind::DampedSine, 5, DampedSineValue},
    {ModelKind::Gaussian, 4, GaussianValue},
}};

// Returns null for a kind without a fixed shape; NamedModel turns that into a model without names.
// The pointer goes into a constant table, so it can be kept.
const NamedShape* FindShape(ModelKind kind) {
    for (const NamedShape& s : NamedShapes)
        if (s.Kind == kind) return &s;
    return nullptr;
}

// --- small linear least squares for the initial values ---------------------------------

// Least squares of y on up to four basis values per point; the coefficients, or empty
// when the normal equations are singular. `ss` gets the residual sum of squares.
template <std::size_t K, typename Basis>
std::optional<std::array<double, K>> LinearLeastSquares(const std::vector<double>& x,
                                                        const std::vector<double>& y, Basis basis,
                                                        double* ss = nullptr) {
    // Normal equations in augmented form: K columns for the products of the basis values, and
    // column K for their products with y.
    std::array<std::array<double, K + 1>, K> m{};
    std::array<double, K> b{};
    for (std::size_t i = 0; i < x.size(); ++i) {
        basis(x[i], b);
        for (std::size_t r = 0; r < K; ++r) {
            for (std::size_t c = 0; c < K; ++c)
                m[r][c] += b[r] * b[c];
            m[r][K] += b[r] * y[i];
        }
    }
    // Gaussian elimination with partial pivoting, on rows scaled by their diagonal.
    std::array<double, K> scale{};
    // With this scaling the diagonal becomes 1 whatever the units of the basis, so a single pivot
    // threshold suits all of them. A zero diagonal keeps the factor 1 and ends at the pivot test.
    for (std::size_t r = 0; r < K; ++r) {
        scale[r] = m[r][r] > 0 ? 1.0 / std::sqrt(m[r][r]) : 1.0;
    }
    for (std::size_t r = 0; r < K; ++r) {
        for (std::size_t c = 0; c < K; ++c)
            m[r][c] *= scale[r] * scale[c];
        m[r][K] *= scale[r];
    }
    for (std::size_t col = 0; col < K; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < K; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
        // The negated comparison also refuses a NaN pivot, which a plain `<=` test would let
        // through.
        if (!(std::fabs(m[pivot][col]) > 1e-13)) return std::nullopt;
        std::swap(m[pivot], m[col]);
        // Rows above the pivot are cleared as well as those below, which leaves a diagonal system
        // and needs no back substitution.
        for (std::size_t r = 0; r < K; ++r) {
            if (r == col) continue;
            const double f = m[r][col] / m[col][col];
            for (std::size_t c = col; c <= K; ++c)
                m[r][c] -= f * m[col][c];
        }
    }
    std::array<double, K> coef{};
    for (std::size_t r = 0; r < K; ++r) {
        // The scaled system was solved for coef[r] / scale[r], hence the last factor.
        coef[r] = m[r][K] / m[r][r] * scale[r];
        if (!std::isfinite(coef[r])) return std::nullopt;
    }
    // A second pass over the points with the final coefficients. `*ss` is written only on success,
    // so a caller must test the returned optional before reading it.
    if (ss) {
        double s = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            basis(x[i], b);
            double v = 0;
            for (std::size_t r = 0; r < K; ++r)
                v += coef[r] * b[r];
            s += (y[i] - v) * (y[i] - v);
        }
        *ss = s;
    }
    return coef;
}

struct Sorted {
    // Parallel vectors of the same length, x in ascending order.
    std::vector<double> x, y;
};

// The points sorted by abscissa, at most `limit` of them taken evenly.
Sorted SortedPoints(const std::vector<double>& x, const std::vector<double>& y, std::size_t limit) {
    std::vector<std::size_t> order(x.size());
    std::iota(order.begin(), order.end(), 0);
    // The sort goes through an index to keep x and y paired, and it is stable, so points with
    // equal abscissae stay in their measured order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) { return x[i] < x[j]; });
    Sorted s;
    const std::size_t n = order.size();
    const std::size_t m = std::min(n, limit);
    for (std::size_t k = 0; k < m; ++k) {
        // Spreads the choice over the whole range and keeps both ends: 5 points with a limit of 3
        // give indices 0, 2 and 4. A limit that cuts the data must be at least 2, as m - 1 is the
        // divisor.
        const std::size_t i = order[m == n ? k : k * (n - 1) / (m - 1)];
        s.x.push_back(x[i]);
        s.y.push_back(y[i]);
    }
    return s;
}

double Mean(const std::vector<double>& v) {
    return v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

// The period of an oscillation around `level` from its crossings (with hysteresis
// `band`): 0 when fewer than two crossings were seen.
double PeriodFromCrossings(const Sorted& s, double level, double band) {
    // 0 until the first value leaves the band, so the side on which the curve starts is not taken
    // for a crossing.
    int state = 0; // -1 below, +1 above
    std::vector<double> at;
    for (std::size_t i = 0; i < s.x.size(); ++i) {
        const double d = s.y[i] - level;
        const int now = d > band ? 1 : d < -band ? -1 : 0;
        // Values inside the band leave the state alone: a curve that hovers around the level is
        // counted once, when it comes out on the opposite side.
        if (now != 0 && state != 0 && now != state) at.push_back(s.x[i]);
        if (now != 0) state = now;
    }
    if (at.size() < 2) return 0;
    // Neighbouring crossings are half a period apart. Crossings at 1, 2 and 3 give 2 x (3 - 1) / 2
    // = 2.
    return 2.0 * (at.back() - at.front()) / static_cast<double>(at.size() - 1);
}

struct SineFit {
    // An infinite residual by default makes a trial whose system is singular lose against a finite
    // one in the grid searches.
    double a = 0, phi = 0, b = 0, ss = std::numeric_limits<double>::infinity();
};

// For a period and a damping time (infinite: none), the best amplitude, phase and
// offset by linear least squares.
SineFit SineAt(const Sorted& s, double period, double tau) {
    // a sin(wx + phi) equals (a cos phi) sin(wx) + (a sin phi) cos(wx). Once period and damping
    // are fixed, the unknowns are therefore linear and need no iteration or starting value.
    const double w = TwoPi / period;
    double ss = 0;
    const auto c = LinearLeastSquares<3>(
        s.x, s.y,
        [&](double x, std::array<double, 3>& b) {
            const double e = std::isinf(tau) ? 1.0 : std::exp(-x / tau);
            b[0] = e * std::sin(w * x);
            b[1] = e * std::cos(w * x);
            b[2] = 1;
        },
        &ss);
    SineFit f;
    if (!c) return f;
    // Back to amplitude and phase: the amplitude comes out zero or positive and the sign goes into
    // the phase. Coefficients 0 and 3 give a = 3 and phi = pi / 2.
    f.a = std::hypot((*c)[0], (*c)[1]);
    f.phi = std::atan2((*c)[1], (*c)[0]);
    f.b = (*c)[2];
    f.ss = ss;
    return f;
}

// Best period on a logarithmic grid between `low` and `high`.
double BestPeriod(const Sorted& s, double low, double high, int steps, double tau) {
    // If no trial has a finite residual, `low` is returned.
    double best = low, bestSs = std::numeric_limits<double>::infinity();
    for (int k = 0; k <= steps; ++k) {
        // Equal ratios rather than equal differences: from 1 to 4 in 2 steps the trials are 1, 2
        // and 4. Both ends are tried, so there are steps + 1 fits.
        const double t = low * std::pow(high / low, static_cast<double>(k) / steps);
        const SineFit f = SineAt(s, t, tau);
        if (f.ss < bestSs) bestSs = f.ss, best = t;
    }
    return best;
}

// No damping is the first candidate, and a finite time replaces it only by a smaller residual. The
// result can therefore be infinite, and callers have to deal with that.
double BestTau(const Sorted& s, double period, double low, double high, int steps) {
    double best = std::numeric_limits<double>::infinity();
    double bestSs = SineAt(s, period, best).ss;
    for (int k = 0; k <= steps; ++k) {
        const double t = low * std::pow(high / low, static_cast<double>(k) / steps);
        const SineFit f = SineAt(s, period, t);
        if (f.ss < bestSs) bestSs = f.ss, best = t;
    }
    return best;
}

// Equal neighbours are skipped. When no two abscissae differ the result is 1, so it stays usable
// as a positive width.
double SmallestStep(const Sorted& s) {
    double step = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < s.x.size(); ++i)
        if (s.x[i] > s.x[i - 1]) step = std::min(step, s.x[i] - s.x[i - 1]);
    return std::isfinite(step) ? step : 1.0;
}

// The first guess of the period: crossings of the mean, else the best of a wide grid.
double FirstPeriod(const Sorted& s, double level, double band) {
    const double span = s.x.back() - s.x.front();
    const double crossings = PeriodFromCrossings(s, level, band);
    // A period below two sampling steps cannot be told from a longer one. The second bound keeps
    // the wide scan from starting too low when two points happen to lie very close together.
    const double low = std::max(2.0 * SmallestStep(s), span / 2000.0);
    // Crossings already place the period well, so 41 trials between 0.8 and 1.25 times their
    // estimate are enough; without them 401 trials cover the whole plausible range.
    if (crossings > 0)
        return BestPeriod(s, crossings * 0.8, crossings * 1.25, 40, std::numeric_limits<double>::infinity());
    return BestPeriod(s, low, 4.0 * span, 400, std::numeric_limits<double>::infinity());
}

// Finds starting values by grid searches over the parameters that are not linear, with SineAt
// supplying the others at each trial. Needs at least one point, and distinct abscissae for a span
// above zero.
std::vector<double> SineStart(const Sorted& s, bool damped) {
    const double span = s.x.back() - s.x.front();
    const double level = Mean(s.y);
    double peak = 0;
    for (double v : s.y)
        peak = std::max(peak, std::fabs(v - level));
    const double inf = std::numeric_limits<double>::infinity();
    // The hysteresis band is a share of the largest deviation. It is narrower for a damped curve,
    // whose later swings would otherwise stay inside the band and go uncounted.
    double period = FirstPeriod(s, level, (damped ? 0.1 : 0.3) * peak);
    if (!damped) {
        const SineFit f = SineAt(s, period, inf);
        return {f.a, period, f.phi, f.b};
    }
    // Period and damping are refined in turn: the damping for the first period, the period within
    // 10 % for that damping, then the damping again within a factor of two.
    double tau = BestTau(s, period, span / 50.0, 50.0 * span, 40);
    period = BestPeriod(s, period * 0.9, period * 1.1, 40, tau);
    // The next grid runs from half to twice this value and needs finite ends.
    if (std::isinf(tau)) tau = 1000.0 * span;
    tau = BestTau(s, period, tau / 2.0, tau * 2.0, 20);
    // The second search can return infinity again, and FitPoints refuses starting values that are
    // not finite.
    if (std::isinf(tau)) tau = 1000.0 * span;
    const SineFit f = SineAt(s, period, tau);
    return {f.a, tau, period, f.phi, f.b};
}

// Gets the time constant without iteration from an integral relation, then the amplitude and the
// offset by a linear fit with that constant held.
std::vector<double> ExponentialStart(const Sorted& s) {
    const double span = s.x.back() - s.x.front();
    // y - y1 = -(1/τ) ∫(y - b) dx: a linear regression on the running integral.
    std::vector<double> integral(s.x.size(), 0.0), dy(s.x.size());
    // Running integral by the trapezium rule, starting from 0 at the first point.
    for (std::size_t i = 1; i < s.x.size(); ++i)
        integral[i] = integral[i - 1] + 0.5 * (s.y[i] + s.y[i - 1]) * (s.x[i] - s.x[i - 1]);
    std::vector<double> index(s.x.size());
    for (std::size_t i = 0; i < s.x.size(); ++i) {
        index[i] = static_cast<double>(i);
        dy[i] = s.y[i] - s.y[0];
    }
    double tau = span;
    // The basis function receives only an abscissa, so the point's index is passed in its place
    // and used to look up the integral and the distance from the first point.
    const auto c = LinearLeastSquares<2>(index, dy, [&](double k, std::array<double, 2>& b) {
        const auto i = static_cast<std::size_t>(k);
        b[0] = integral[i];
        b[1] = s.x[i] - s.x[0];
    });
    // The first coefficient is minus the inverse of the time constant: -0.5 gives 2. A positive
    // coefficient gives a negative constant, which stands for a growing exponential and is kept.
    if (c && (*c)[0] != 0 && std::isfinite(-1.0 / (*c)[0])) tau = -1.0 / (*c)[0];
    // Nearly straight data give an enormous constant; the cap keeps exp(-x / tau) from being
    // indistinguishable from the constant column in the fit below.
    if (!(std::fabs(tau) < 1e6 * std::max(span, 1e-300))) tau = 1e6 * span;
    const auto ab = LinearLeastSquares<2>(s.x, s.y, [&](double x, std::array<double, 2>& b) {
        b[0] = std::exp(-x / tau);
        b[1] = 1;
    });
    // When that fit is singular, the last value serves as the offset and the drop from the first
    // value to the last as the amplitude.
    if (!ab) return {s.y.front() - s.y.back(), tau, s.y.back()};
    return {(*ab)[0], tau, (*ab)[1]};
}

// Takes logarithms, where the law is a straight line: ln|y| = ln|a| + n ln x. Points (1, 2) and
// (2, 8) give slope 2 and intercept ln 2, so a = 2 and n = 2.
std::vector<double> PowerStart(const Sorted& s) {
    std::vector<double> lx, ly;
    int sign = 0;
    for (std::size_t i = 0; i < s.x.size(); ++i) {
        // These points have no logarithm; they are left out of the starting values only, not out
        // of the fit.
        if (s.x[i] <= 0 || s.y[i] == 0) continue;
        const int si = s.y[i] > 0 ? 1 : -1;
        if (sign == 0) sign = si;
        // The first usable point in order of abscissa sets the sign of `a`; points of the opposite
        // sign are ignored, since one power law cannot pass through both.
        if (si != sign) continue;
        lx.push_back(std::log(s.x[i]));
        ly.push_back(std::log(std::fabs(s.y[i])));
    }
    const auto c = LinearLeastSquares<2>(lx, ly, [](double x, std::array<double, 2>& b) {
        b[0] = x;
        b[1] = 1;
    });
    if (!c || lx.size() < 2) return {1.0, 1.0};
    return {sign * std::exp((*c)[1]), (*c)[0]};
}

// Reads the centre, width and base off the data, then lets a linear fit improve the height and the
// base. Needs at least one point.
std::vector<double> GaussianStart(const Sorted& s) {
    const auto [lo, hi] = std::minmax_element(s.y.begin(), s.y.end());
    std::vector<double> sortedY = s.y;
    // nth_element reorders its input, so it works on a copy; s.y must stay paired with s.x.
    std::nth_element(sortedY.begin(), sortedY.begin() + sortedY.size() / 2, sortedY.end());
    const double median = sortedY[sortedY.size() / 2];
    // Decides between a bump and a dip by which extreme lies further from the median. For y = 0,
    // 0, 5, 1, 0 the median is 0 and the maximum is 5 away, so it is a bump on base 0.
    const bool up = *hi - median >= median - *lo;
    const double base = up ? *lo : *hi;
    const std::size_t at = static_cast<std::size_t>((up ? hi : lo) - s.y.begin());
    const double height = s.y[at] - base;
    double left = s.x[at], right = s.x[at];
    for (std::size_t i = 0; i < s.x.size(); ++i) {
        // Keeps the outermost points that reach half the height. Absolute values make the same
        // test serve for a dip, whose height is negative.
        if (std::fabs(s.y[i] - base) >= 0.5 * std::fabs(height)) {
            left = std::min(left, s.x[i]);
            right = std::max(right, s.x[i]);
        }
    }
    const double mu = s.x[at];
    // The full width at half height of a Gaussian is 2.3548 sigma. The lower bound matters for a
    // peak held by a single point, where left equals right and sigma would be 0, a divisor below.
    const double sigma = std::max((right - left) / 2.3548, SmallestStep(s));
    const auto ab = LinearLeastSquares<2>(s.x, s.y, [&](double x, std::array<double, 2>& b) {
        const double u = (x - mu) / sigma;
        b[0] = std::exp(-0.5 * u * u);
        b[1] = 1;
    });
    if (!ab) return {height, mu, sigma, base};
    return {(*ab)[0], mu, sigma, (*ab)[1]};
}

// --- the engine -------------------------------------------------------------------------

struct Problem {
    // References, not copies: a Problem must not outlive the arguments of FitPoints.
    const std::vector<double>& x;
    const std::vector<double>& y;
    const FitModel& model;
    // Relative noise of the model's values; it sets the difference step and the solver's
    // tolerance.
    double noise;
    // Scratch space reused by the callbacks, overwritten at each call.
    std::vector<double> params, values, jac;
    std::vector<std::size_t> failed;
    // Evaluations of the model over all points, and how many the fit may make: a fit
    // that does not settle ends in bounded time instead of freezing the window.
    std::size_t evaluations = 0, budget = 0;
};

std::vector<double> ToVector(const gsl_vector* v) {
    std::vector<double> out(v->size);
    for (std::size_t i = 0; i < v->size; ++i)
        out[i] = gsl_vector_get(v, i);
    return out;
}

// Model values at the parameters; false when some point has none.
bool Evaluate(Problem& pr, const std::vector<double>& params, std::vector<double>& out) {
    // Parameters that are not finite are refused before the model is called, and do not count as
    // an evaluation. `out` is then left unchanged.
    for (double p : params)
        if (!std::isfinite(p)) return false;
    out.assign(pr.x.size(), 0.0);
    // Counted but not compared with the budget: only ResidualCallback stops the fit, so numeric
    // derivatives bring that stop nearer without being cut short themselves.
    ++pr.evaluations;
    if (!pr.model.Values(params, pr.x, out, nullptr)) return false;
    for (double v : out)
        if (!std::isfinite(v)) return false;
    return true;
}

int ResidualCallback(const gsl_vector* xv, void* data, gsl_vector* f) {
    auto& pr = *static_cast<Problem*>(data);
    if (pr.evaluations >= pr.budget) return GSL_EMAXITER; // the trial step is refused
    ++pr.evaluations;
    pr.params = ToVector(xv);
    // The model is always called with finite numbers, whatever trial the solver proposes.
    for (double& p : pr.params)
        if (!std::isfinite(p)) p = 0;
    pr.values.assign(pr.x.size(), 0.0);
    pr.failed.clear();
    const bool whole = pr.model.Values(pr.params, pr.x, pr.values, &pr.failed);
    for (std::size_t i = 0; i < pr.x.size(); ++i) {
        const double r = pr.values[i] - pr.y[i];
        // An infinite, undefined or huge difference becomes the same large constant, so the cost
        // of a bad trial stays finite and can be compared.
        gsl_vector_set(f, i, std::isfinite(r) && std::fabs(r) < NoValueResidual ? r : NoValueResidual);
    }
    // A failed point can still hold a finite number: a free model that does not compile lists all
    // points as failed and leaves their values at 0. The list therefore overrides what the loop
    // wrote.
    if (!whole)
        for (std::size_t i : pr.failed)
            if (i < pr.x.size()) gsl_vector_set(f, i, NoValueResidual);
    // Success is reported even when points failed. The large residuals make the solver reject the
    // trial and shorten its step, where an error code would end the run.
    return GSL_SUCCESS;
}

// Central differences with step `relative` of each parameter; with `richardson`, the
// extrapolation of steps h and h/2 (error of order h⁴) for the final uncertainties.
bool NumericJacobian(Problem& pr, const std::vector<double>& params, double relative, bool richardson,
                     std::vector<double>& jac) {
    // `jac` is stored by rows: the derivative of point i by parameter j is at i * p + j.
    const std::size_t n = pr.x.size(), p = params.size();
    jac.assign(n * p, 0.0);
    std::vector<double> up, down, up2, down2;
    for (std::size_t j = 0; j < p; ++j) {
        // Proportional to the parameter, or absolute when the parameter is 0, where a proportional
        // step would vanish.
        const double h = relative * (params[j] != 0 ? std::fabs(params[j]) : 1.0);
        auto shifted = [&](double d, std::vector<double>& out) {
            std::vector<double> q = params;
            q[j] += d;
            // The step really taken, after rounding of the sum; dividing by `d` instead would
            // bring that rounding into the derivative. A return of 0 marks a failed evaluation or
            // a step lost in rounding.
            const double step = q[j] - params[j];
            return Evaluate(pr, q, out) ? step : 0.0;
        };
        const double hu = shifted(h, up), hd = shifted(-h, down);
        if (hu == 0 || hd == 0) return false;
        if (!richardson) {
            // `hd` is negative, so hu - hd is the full distance between the two evaluations. For a
            // value of p² at p = 1 and h = 0.1 this is (1.21 - 0.81) / 0.2 = 2.
            for (std::size_t i = 0; i < n; ++i)
                jac[i * p + j] = (up[i] - down[i]) / (hu - hd);
            continue;
        }
        const double hu2 = shifted(h / 2, up2), hd2 = shifted(-h / 2, down2);
        if (hu2 == 0 || hd2 == 0) return false;
        for (std::size_t i = 0; i < n; ++i) {
            const double d1 = (up[i] - down[i]) / (hu - hd);
            const double d2 = (up2[i] - down2[i]) / (hu2 - hd2);
            // Halving the step divides the leading error by four, so this combination cancels it.
            // For p³ at p = 1 and h = 0.2, d1 = 3.04 and d2 = 3.01 give (12.04 - 3.04) / 3 = 3,
            // the exact derivative.
            jac[i * p + j] = (4.0 * d2 - d1) / 3.0;
        }
    }
    return true;
}

int JacobianCallback(const gsl_vector* xv, void* data, gsl_matrix* J) {
    auto& pr = *static_cast<Problem*>(data);
    const std::vector<double> params = ToVector(xv);
    const std::size_t n = pr.x.size(), p = params.size();
    bool ok = true;
    if (pr.model.Jacobian) {
        // Zeroed first, because a shape function may leave the row of a point without a value
        // untouched.
        pr.jac.assign(n * p, 0.0);
        pr.model.Jacobian(params, pr.x, pr.jac);
    } else {
        // The cube root balances the two errors of a central difference, the truncation growing as
        // h² and the noise as 1 / h. A noise of 4e-12 gives a relative step of about 1.6e-4.
        ok = NumericJacobian(pr, params, std::cbrt(pr.noise), false, pr.jac);
    }
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < p; ++j) {
            // Entries that are not finite go in as 0, so that no NaN spreads through the solver's
            // decompositions.
            const double v = ok ? pr.jac[i * p + j] : 0.0;
            gsl_matrix_set(J, i, j, std::isfinite(v) ? v : 0.0);
        }
    return GSL_SUCCESS;
}

struct Attempt {
    bool converged = false;
    // Remains infinite when the solver could not be allocated.
    double cost = std::numeric_limits<double>::infinity();
    unsigned iterations = 0;
    std::vector<double> params;
};

// Whether a full Gauss-Newton step from here would change nothing that matters: it
// removes a negligible part of the cost, or it moves no parameter beyond its last digits.
bool GaussNewtonStepNegligible(const gsl_matrix* J, const gsl_vector* f, const gsl_vector* x, double cost) {
    // The decomposition needs at least as many rows as columns; FitPoints ensures it by refusing
    // fits without more points than parameters.
    const std::size_t n = J->size1, p = J->size2;
    gsl_matrix* U = gsl_matrix_alloc(n, p);
    gsl_matrix* V = gsl_matrix_alloc(p, p);
    gsl_vector* s = gsl_vector_alloc(p);
    gsl_vector* work = gsl_vector_alloc(p);
    // gsl_linalg_SV_decomp overwrites its argument, and J still belongs to the solver's workspace.
    gsl_matrix_memcpy(U, J);
    bool negligible = false;
    if (gsl_linalg_SV_decomp(U, V, s, work) == GSL_SUCCESS) {
        double reduction = 0;
        std::vector<double> step(p, 0.0);
        for (std::size_t k = 0; k < p; ++k) {
            const double sk = gsl_vector_get(s, k);
            // Singular values come in descending order, so the first is the largest. A direction
            // far below it is not determined by the data, and dividing by it would give a
            // meaningless, huge step.
            if (!(sk > 1e-12 * gsl_vector_get(s, 0))) continue;
            gsl_vector_const_view u = gsl_matrix_const_column(U, k);
            double d = 0;
            gsl_blas_ddot(&u.vector, f, &d);
            // `d` is the part of the residual along this direction; in the linearised problem a
            // full step removes exactly d² from the cost.
            reduction += d * d;
            for (std::size_t j = 0; j < p; ++j)
                step[j] -= gsl_matrix_get(V, j, k) * d / sk;
        }
        double largest = 0;
        for (std::size_t j = 0; j < p; ++j)
            largest = std::max(largest, std::fabs(gsl_vector_get(x, j)));
        bool small = true;
        // The comparison is relative to each parameter, with a floor tied to the largest one;
        // otherwise a parameter that is 0 at the solution could never pass.
        for (std::size_t j = 0; j < p; ++j)
            small = small && std::fabs(step[j]) <= 1e-8 * (std::fabs(gsl_vector_get(x, j)) + 1e-8 * largest);
        // Either test is enough. With a cost of 4, a possible reduction of 1e-9 is under 4e-8 and
        // so negligible, whatever the step.
        negligible = reduction <= 1e-8 * cost || small;
    }
    gsl_vector_free(work);
    gsl_vector_free(s);
    gsl_matrix_free(V);
    gsl_matrix_free(U);
    return negligible;
}

// One run of one trust-region method from `initial`. The caller must already have turned GSL's
// error handler off, since the status codes are examined here.
Attempt RunSolver(Problem& pr, const std::vector<double>& initial, const gsl_multifit_nlinear_trs* trs,
                  const gsl_multifit_nlinear_scale* scale) {
    const std::size_t n = pr.x.size(), p = initial.size();
    gsl_multifit_nlinear_parameters parameters = gsl_multifit_nlinear_default_parameters();
    parameters.trs = trs;
    parameters.scale = scale;
    gsl_multifit_nlinear_fdf fdf{};
    fdf.f = ResidualCallback;
    fdf.df = JacobianCallback;
    fdf.fvv = nullptr; // second directional derivative by finite differences
    fdf.n = n;
    fdf.p = p;
    fdf.params = &pr;
    Attempt out;
    gsl_multifit_nlinear_workspace* w =
        gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &parameters, n, p);
    // A failed allocation is returned as an attempt that did not converge, so the caller moves on
    // to the next variant.
    if (!w) return out;
    gsl_vector* x0 = gsl_vector_alloc(p);
    for (std::size_t j = 0; j < p; ++j)
        gsl_vector_set(x0, j, initial[j]);
    int info = 0;
    int status = gsl_multifit_nlinear_init(x0, &fdf, w);
    // The free model's noise of 4e-12 gets the looser 1e-10: its values are too coarse to settle
    // to 1e-12.
    const double tolerance = pr.noise < 1e-13 ? 1e-12 : 1e-10;
    if (status == GSL_SUCCESS)
        status =
            gsl_multifit_nlinear_driver(MaxIterations, tolerance, tolerance, 0.0, nullptr, nullptr, &info, w);
    // The position, residual and Jacobian belong to the workspace, so what is needed is copied out
    // before it is freed.
    out.params = ToVector(gsl_multifit_nlinear_position(w));
    out.iterations = static_cast<unsigned>(gsl_multifit_nlinear_niter(w));
    const gsl_vector* f = gsl_multifit_nlinear_residual(w);
    double cost = 0;
    gsl_blas_ddot(f, f, &cost);
    out.cost = cost;
    // No progress at the minimum itself (a perfect fit, or the arithmetic's own noise)
    // is convergence: the Gauss-Newton step would then remove nothing of the cost.
    bool settled = status == GSL_SUCCESS;
    // Reached when the solver stopped without meeting its own tests, for instance on lack of
    // progress or at the iteration limit.
    if (!settled && std::isfinite(cost))
        settled = cost == 0 || GaussNewtonStepNegligible(gsl_multifit_nlinear_jac(w), f,
                                                         gsl_multifit_nlinear_position(w), cost);
    // One point without a value adds 1e50 squared to the cost. The last comparison thus refuses a
    // solution at which some point has no value.
    out.converged = settled && std::isfinite(cost) && cost < NoValueResidual;
    gsl_vector_free(x0);
    gsl_multifit_nlinear_free(w);
    return out;
}

// Lists at most eight numbers and marks the rest with an ellipsis, which keeps a message short
// when a whole series fails.
std::string JoinPointNumbers(const std::vector<std::size_t>& points) {
    std::string text;
    for (std::size_t k = 0; k < points.size() && k < 8; ++k) {
        if (k) text += ", ";
        text += std::to_string(points[k]);
    }
    if (points.size() > 8) text += "...";
    return text;
}

// French agreement: 0 and 1 take the singular, 2 and above the plural.
std::string Plural(std::size_t n, std::string_view word) {
    return std::to_string(n) + " " + std::string(word) + (n > 1 ? "s" : "");
}

// --- libre models -------------------------------------------------------------------

struct ParameterName {
    // The name used in results. ReadInitialValues compares with it too, so each spelling in
    // `Typed` leads to this one form.
    std::string_view Shown;
    std::array<std::string_view, 2> Typed; // lower-case ASCII spellings, or UTF-8 Greek
};
// The position in this table identifies a name elsewhere, as in FreeTemplate::nameOfParameter. An
// empty spelling means that there is no second one.
constexpr std::array<ParameterName, 11> FreeNames{{
    {"a", {"a", ""}},
    {"b", {"b", ""}},
    {"c", {"c", ""}},
    {"d", {"d", ""}},
    {"e", {"e", ""}},
    {"τ", {"tau", "τ"}},
    {"n", {"n", ""}},
    {"T", {"t", ""}},
    {"φ", {"phi", "φ"}},
    {"µ", {"mu", "µ"}},
    {"σ", {"sigma", "σ"}},
}};

// The whole word has to match: "ab" is not a times b. Only ASCII letters are lowered, so UTF-8
// bytes pass unchanged, and "t" and "T" name the same parameter. Returns -1 for other words, such
// as functions and the variable.
int FreeNameIndex(std::string_view word) {
    std::string lower(word);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // The Greek mu is also accepted for the micro sign.
    if (lower == "μ") lower = "µ";
    for (std::size_t k = 0; k < FreeNames.size(); ++k)
        for (std::string_view t : FreeNames[k].Typed)
            if (!t.empty() && lower == t) return static_cast<int>(k);
    return -1;
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigitChar(char c) {
    return c >= '0' && c <= '9';
}

// Where the number that starts at i ends, its exponent included: "2e-3" is one number,
// not 2 times the parameter e minus 3.
std::size_t NumberEnd(std::string_view text, std::size_t i) {
    std::size_t j = i;
    while (j < text.size() && (IsDigitChar(text[j]) || text[j] == '.' || text[j] == ','))
        ++j;
    // The letter belongs to the number only if a digit follows, with or without a sign. In "2e*x"
    // the number ends after the 2, and e remains a parameter.
    if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
        std::size_t k = j + 1;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
        if (k < text.size() && IsDigitChar(text[k])) {
            j = k;
            while (j < text.size() && IsDigitChar(text[j]))
                ++j;
        }
    }
    return j;
}
// Bytes of 0x80 and above count as word bytes, which keeps the bytes of a Greek letter in UTF-8
// together.
bool IsWordByte(char c) {
    return IsAsciiLetter(c) || IsDigitChar(c) || c == '_' || (static_cast<unsigned char>(c) & 0x80);
}

// The text cut into literal pieces and parameter references.
struct FreeTemplate {
    std::vector<std::string> literals; // literals.size() == slots.size() + 1
    std::vector<int> slots;            // index into the model's parameters
    std::vector<int> nameOfParameter;  // FreeNames index of each parameter
};

// "a*exp(-x/tau)+a" gives the literals "", "*exp(-x/", ")+" and "", the slots 0, 1, 0 and the
// names of a and tau. Unknown words such as exp and x stay in the literals.
FreeTemplate CutFreeText(std::string_view text) {
    FreeTemplate t;
    // Starting with one literal, and adding one after each slot, keeps the count of literals one
    // above that of slots even when a parameter opens or ends the text.
    t.literals.emplace_back();
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (IsDigitChar(c) || ((c == '.' || c == ',') && i + 1 < text.size() && IsDigitChar(text[i + 1]))) {
            // A number, with its exponent: "2e-3" is not the parameter e.
            const std::size_t j = NumberEnd(text, i);
            t.literals.back().append(text.substr(i, j - i));
            i = j;
            continue;
        }
        if (IsWordByte(c)) {
            std::size_t j = i;
            while (j < text.size() && IsWordByte(text[j]))
                ++j;
            const std::string_view word = text.substr(i, j - i);
            const int name = FreeNameIndex(word);
            if (name < 0) {
                t.literals.back().append(word);
            } else {
                // A repeated name shares one parameter. The order of first appearance becomes the
                // order of the parameters throughout the fit.
                auto found = std::find(t.nameOfParameter.begin(), t.nameOfParameter.end(), name);
                if (found == t.nameOfParameter.end()) {
                    t.nameOfParameter.push_back(name);
                    found = t.nameOfParameter.end() - 1;
                }
                t.slots.push_back(static_cast<int>(found - t.nameOfParameter.begin()));
                t.literals.emplace_back();
            }
            i = j;
            continue;
        }
        t.literals.back().push_back(c);
        ++i;
    }
    return t;
}

// Without a precision, to_chars gives the shortest text that reads back as the same double, so
// substituting a parameter loses no digits of it at this stage.
std::string NumberText(double v) {
    char buffer[40];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

std::string FillTemplate(const FreeTemplate& t, const std::vector<double>& params) {
    std::string text = t.literals[0];
    for (std::size_t k = 0; k < t.slots.size(); ++k) {
        // The parentheses keep a negative value together: a = -3 in "a^2" becomes "(-3)^2", not
        // "-3^2".
        text += '(';
        text += NumberText(params[static_cast<std::size_t>(t.slots[k])]);
        text += ')';
        text += t.literals[k + 1];
    }
    return text;
}

// The text for the compiler's check: each parameter replaced by a number of the same
// width in characters, so the position of a fault is the user's.
std::string CheckText(std::string_view text) {
    // Walks the text by the same word and number rules as CutFreeText, so both see the same
    // parameters.
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (IsWordByte(text[i]) && !IsDigitChar(text[i])) {
            std::size_t j = i;
            while (j < text.size() && IsWordByte(text[j]))
                ++j;
            const std::string_view word = text.substr(i, j - i);
            if (FreeNameIndex(word) >= 0) {
                std::size_t chars = 0;
                // Counts characters rather than bytes by skipping UTF-8 continuation bytes: a
                // Greek letter counts as one.
                for (char c : word)
                    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
                // "a" becomes "1", "mu" becomes "01", "tau" becomes "(1)" and "sigma" becomes
                // "(111)", each as wide as the name it replaces.
                out += chars == 1 ? "1" : chars == 2 ? "01" : "(" + std::string(chars - 2, '1') + ")";
            } else {
                out.append(word);
            }
            i = j;
            continue;
        }
        if (IsDigitChar(text[i])) {
            // Keep the exponent of a number with it.
            const std::size_t j = NumberEnd(text, i);
            out.append(text.substr(i, j - i));
            i = j;
            continue;
        }
        out.push_back(text[i++]);
    }
    return out;
}

std::string Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return std::string(s);
}

// Accepts a decimal comma or point. from_chars knows neither the comma nor a leading plus, so both
// are dealt with first; it must then consume the whole text, and "2x" is refused.
std::optional<double> ReadNumber(std::string_view text) {
    std::string s = Trimmed(text);
    std::replace(s.begin(), s.end(), ',', '.');
    if (!s.empty() && s.front() == '+') s.erase(0, 1);
    if (s.empty()) return std::nullopt;
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// "a=2; tau=0,5": the values for the parameters named; false with the message when a
// part does not read.
bool ReadInitialValues(std::string_view text, const std::vector<std::string>& names,
                       std::vector<double>& values, std::string& message) {
    // Parameters that the text does not mention start at 1.
    values.assign(names.size(), 1.0);
    std::size_t start = 0;
    // The last part ends at the end of the text, which puts `start` one beyond it and stops the
    // loop.
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string part = Trimmed(text.substr(start, end - start));
        start = end + 1;
        // Empty parts are allowed, so an empty text or a trailing semicolon is accepted.
        if (part.empty()) continue;
        const std::size_t eq = part.find('=');
        if (eq == std::string::npos) {
            message = "Valeurs initiales : « " + part + " » n'est pas de la forme nom=valeur";
            return false;
        }
        const int name = FreeNameIndex(Trimmed(std::string_view(part).substr(0, eq)));
        const std::optional<double> v = ReadNumber(std::string_view(part).substr(eq + 1));
        if (name < 0 || !v) {
            message = "Valeurs initiales : « " + part + " » ne se lit pas";
            return false;
        }
        const auto at = std::find(names.begin(), names.end(),
                                  std::string(FreeNames[static_cast<std::size_t>(name)].Shown));
        // A known name that the model does not use is ignored without a message, for example mu=3
        // with the model a*x.
        if (at != names.end()) values[static_cast<std::size_t>(at - names.begin())] = *v;
    }
    return true;
}

// Unit of a column from its name: "t (s)" gives "s"; "" when none.
std::string UnitOf(std::string_view name) {
    const std::size_t open = name.rfind('(');
    const std::size_t close = name.rfind(')');
    // The last condition refuses "()" and a closing parenthesis before the opening one. For "t
    // (s)" the positions are 2 and 4, which leaves "s".
    if (open == std::string_view::npos || close == std::string_view::npos || close < open + 2) return "";
    return Trimmed(name.substr(open + 1, close - open - 1));
}

std::string ParameterUnit(ModelKind kind, std::size_t k, const std::string& xu, const std::string& yu) {
    // Unit of y divided by a power of the unit of x: "m" and "s" with "²" give "m/s²". Without a
    // unit for y the numerator is "1", as in "1/s"; without either, the result is empty.
    auto ratio = [&](const std::string& power) {
        if (yu.empty() && xu.empty()) return std::string();
        return (yu.empty() ? "1" : yu) + (xu.empty() ? "" : "/" + xu + power);
    };
    // `k` is the position in the model's description; here too the damped sine has its period one
    // place after the damping time.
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

std::string Decimal(double v, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", std::max(decimals, 0), v);
    std::string s = buffer;
    // A small negative value that rounds to nothing would print as "-0.00"; when only zeros
    // remain, the sign is dropped.
    if (s == "-0" || s.find_first_not_of("-0.") == std::string::npos) {
        if (!s.empty() && s.front() == '-') s.erase(0, 1);
    }
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

// A number of the expression language with `digits` significant digits and a comma.
std::string CurveNumber(double v, int digits) {
    // The G format drops trailing zeros and changes to an exponent by itself for very large or
    // small values, which keeps the text short.
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.*G", digits, v);
    std::string s = buffer;
    // "1.5E-05" -> "1,5E-5"; the language reads both, the shorter fits the 79 characters.
    const std::size_t e = s.find('E');
    if (e != std::string::npos) {
        // The plus sign and the leading zeros go but at least one digit stays: "2E+06" becomes
        // "2E6".
        std::size_t k = e + 1;
        if (k < s.size() && s[k] == '+') s.erase(k, 1);
        if (k < s.size() && s[k] == '-') ++k;
        while (k + 1 < s.size() && s[k] == '0')
            s.erase(k, 1);
    }
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

// The named model's text with numbers: "{0}" … for parameters.
std::string_view CurvePattern(ModelKind kind) {
    // Each digit in braces is a parameter's position. The formula has to agree with the shape
    // function of the same kind, or the drawn curve would differ from the fitted one.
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

std::string FillPattern(std::string_view pattern, const std::vector<double>& v, int digits) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Only one digit is read between the braces, so a pattern can refer to parameters 0 to 9.
        if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}') {
            const std::size_t k = static_cast<std::size_t>(pattern[i + 1] - '0');
            std::string number = CurveNumber(v[k], digits);
            // "+-0,5" reads as "-0,5"; after '*', '/' or '^' a negative number goes in
            // parentheses, as the power binds above the unary minus.
            if (number.front() == '-') {
                // "{0}*X+{1}" with 2 and -0.5 gives "2*X-0,5". In the Gaussian pattern a centre of
                // -3 gives "X-(-3)". A negative number that opens the text stays bare.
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

std::string FreeCurveText(const std::string& freeText, const std::vector<double>& v, int digits) {
    const FreeTemplate t = CutFreeText(freeText);
    std::string text = t.literals[0];
    for (std::size_t k = 0; k < t.slots.size(); ++k) {
        std::string number = CurveNumber(v[static_cast<std::size_t>(t.slots[k])], digits);
        // The user's text around the slot is arbitrary, so a negative number goes in parentheses
        // wherever it stands.
        if (number.front() == '-') number = "(" + number + ")";
        text += number + t.literals[k + 1];
    }
    return text;
}

} // namespace

// --- descriptions ---------------------------------------------------------------------

const std::vector<ModelDescription>& ModelDescriptions() {
    // Built once at the first call, then shared by reference. The free entry must stay last,
    // because DescribeModel falls back on it.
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

// Wraps a shape function as a FitModel with exact derivatives. For a kind without a shape the
// model comes back without names, which FitSeries treats as a failure.
FitModel NamedModel(ModelKind kind) {
    FitModel m;
    const NamedShape* shape = FindShape(kind);
    if (!shape) return m;
    m.Names = DescribeModel(kind).Parameters;
    // The captured pointer refers to the static table, so the model can be copied and kept after
    // this call.
    m.Values = [shape](const std::vector<double>& p, const std::vector<double>& x, std::vector<double>& y,
                       std::vector<std::size_t>* failed) {
        bool whole = true;
        // Goes on after a point without a value, so `failed` receives them all and the message can
        // list them.
        for (std::size_t i = 0; i < x.size(); ++i) {
            y[i] = shape->Value(x[i], p.data(), nullptr);
            if (!std::isfinite(y[i])) {
                whole = false;
                if (failed) failed->push_back(i);
            }
        }
        return whole;
    };
    m.Jacobian = [shape](const std::vector<double>& p, const std::vector<double>& x,
                         std::vector<double>& jac) {
        const std::size_t k = shape->Count;
        // Each call writes one row of `Count` entries. The caller must provide x.size() x Count
        // entries set to 0, as some points may leave their row unwritten.
        for (std::size_t i = 0; i < x.size(); ++i)
            shape->Value(x[i], p.data(), &jac[i * k]);
    };
    return m;
}

// Builds a model from the typed text. On failure `message` is filled and the model has no names;
// on success it has no Jacobian, and the fit then uses numeric differences.
FitModel FreeModel(std::string_view text, std::string& message) {
    FitModel m;
    CompiledExpression check;
    // Compiles the text with numbers in place of the parameters, so a fault in the formula is
    // reported here and not in the middle of a fit.
    if (CompileExpression("X", CheckText(text), check) != 0) {
        message = "Modèle incorrect : " + ExpressionErrorMessage();
        return m;
    }
    // Shared ownership lets copies of the model use one template, which lives as long as the last
    // of them.
    auto t = std::make_shared<FreeTemplate>(CutFreeText(text));
    if (t->nameOfParameter.empty()) {
        message = "Modèle incorrect : aucun paramètre (a, b, c, d, e, tau, n, T, phi, mu, sigma)";
        return m;
    }
    m.Noise = RealNoise;
    for (int k : t->nameOfParameter)
        m.Names.emplace_back(FreeNames[static_cast<std::size_t>(k)].Shown);
    m.Values = [t](const std::vector<double>& p, const std::vector<double>& x, std::vector<double>& y,
                   std::vector<std::size_t>* failed) {
        // The parameters enter as text, so each call compiles the formula anew, once for all its
        // points. This makes an evaluation costly, whence the budget on their number.
        CompiledExpression form;
        if (CompileExpression("X", FillTemplate(*t, p), form) != 0) {
            if (failed)
                for (std::size_t i = 0; i < x.size(); ++i)
                    failed->push_back(i);
            return false;
        }
        bool whole = true;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const ExpressionValue v = TryEvaluateExpression(form, x[i]);
            if (!v.HasValue() || !std::isfinite(static_cast<double>(v.value))) {
                whole = false;
                y[i] = std::numeric_limits<double>::quiet_NaN();
                if (failed) failed->push_back(i);
            } else {
                y[i] = static_cast<double>(v.value);
            }
        }
        return whole;
    };
    return m;
}

// Gives the solver a start near the solution, in the parameter order of the description.
std::vector<double> InitialValues(ModelKind kind, const std::vector<double>& x,
                                  const std::vector<double>& y) {
    // The limit bounds the grid searches for the sines, which solve a least-squares problem over
    // all these points at each trial.
    const Sorted s = SortedPoints(x, y, 1000);
    // Basis for the parabola: square, abscissa and constant, in the order of its parameters.
    auto line = [](double v, std::array<double, 3>& b) {
        b[0] = v * v;
        b[1] = v;
        b[2] = 1;
    };
    switch (kind) {
    case ModelKind::Linear: {
        // Closed form over all the points, without sorting: (1, 2) and (2, 4) give 10 / 5 = 2. The
        // slope falls back to 1 if every abscissa is 0.
        double sxy = 0, sxx = 0;
        for (std::size_t i = 0; i < x.size(); ++i)
            sxy += x[i] * y[i], sxx += x[i] * x[i];
        return {sxx > 0 ? sxy / sxx : 1.0};
    }
    case ModelKind::Affine: {
        const auto c = LinearLeastSquares<2>(s.x, s.y, [](double v, std::array<double, 2>& b) {
            b[0] = v;
            b[1] = 1;
        });
        return c ? std::vector<double>{(*c)[0], (*c)[1]} : std::vector<double>{1.0, 0.0};
    }
    case ModelKind::Parabola: {
        const auto c = LinearLeastSquares<3>(s.x, s.y, line);
        return c ? std::vector<double>{(*c)[0], (*c)[1], (*c)[2]} : std::vector<double>{1.0, 1.0, 0.0};
    }
    case ModelKind::Exponential:
        return ExponentialStart(s);
    case ModelKind::Power:
        return PowerStart(s);
    case ModelKind::Sine:
        return SineStart(s, false);
    case ModelKind::DampedSine:
        return SineStart(s, true);
    case ModelKind::Gaussian:
        return GaussianStart(s);
    // No start can be guessed for a typed formula; FitSeries reads one from the user's text.
    case ModelKind::Free:
        return {};
    }
    return {};
}

// Checks the data and the start, tries the solver variants until one settles, then computes
// uncertainties at the solution. Expected failures come back as a status with a message, and
// numbers of failed points count from 1 within `x`.
FitResult FitPoints(const std::vector<double>& x, const std::vector<double>& y, const FitModel& model,
                    const std::vector<double>& initial, const FitLimits& limits) {
    FitResult r;
    r.Names = model.Names;
    r.Points = x.size();
    const std::size_t n = x.size(), p = initial.size();
    // At least one point more than the parameters is needed, since n - p divides the residual
    // variance.
    if (n <= p || p == 0) {
        r.Status = FitStatus::NotEnoughPoints;
        r.Message = "Pas assez de données ! (" + Plural(n, "point") + " pour " + Plural(p, "paramètre") + ")";
        return r;
    }
    if (std::all_of(x.begin(), x.end(), [&](double v) { return v == x.front(); })) {
        r.Status = FitStatus::EqualAbscissae;
        r.Message = "Toutes les abscisses sont égales : pas de modèle possible";
        return r;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) {
            r.Status = FitStatus::BadData;
            r.Message = "Mesure hors des nombres au point " + std::to_string(i + 1);
            return r;
        }
    }
    const double noise = model.Noise;
    // The budget counts evaluations over all points: a limit of 1,000,000 point evaluations with
    // 2,000 points allows 500. Long series still get 200.
    Problem pr{x,  y,  model, noise, {},
               {}, {}, {},    0,     std::max<std::size_t>(200, limits.PointEvaluations / n)};
    {
        std::vector<double> values(n);
        std::vector<std::size_t> failed;
        bool finite = std::all_of(initial.begin(), initial.end(), [](double v) { return std::isfinite(v); });
        // The model can report failure without naming a point; the first one then stands in, so
        // that the refusal below takes place.
        if (finite && !model.Values(initial, x, values, &failed) && failed.empty()) failed.push_back(0);
        // Values that are not finite are added even if the model did not list them, and without
        // duplicates.
        if (finite)
            for (std::size_t i = 0; i < n; ++i)
                if (!std::isfinite(values[i]) && std::find(failed.begin(), failed.end(), i) == failed.end())
                    failed.push_back(i);
        if (!finite || !failed.empty()) {
            std::sort(failed.begin(), failed.end());
            // From indices starting at 0 to point numbers starting at 1.
            for (std::size_t i : failed)
                r.FailedPoints.push_back(i + 1);
            r.Status = FitStatus::EvaluationFailed;
            r.Message = finite ? "Le modèle n'a pas de valeur en " + Plural(failed.size(), "point") +
                                     " (n° " + JoinPointNumbers(r.FailedPoints) + ") : ajustement refusé"
                               : "Valeurs initiales hors des nombres : ajustement refusé";
            if (!finite) r.FailedPoints.clear();
            return r;
        }
    }

    // GSL's default handler aborts the program on an error. The setting is global, so the returns
    // below this line have to be preceded by restoring `previous`.
    gsl_error_handler_t* previous = gsl_set_error_handler_off();
    struct Variant {
        const gsl_multifit_nlinear_trs* trs;
        const gsl_multifit_nlinear_scale* scale;
    };
    const std::array<Variant, 4> variants{{
        {gsl_multifit_nlinear_trs_lmaccel, gsl_multifit_nlinear_scale_more},
        {gsl_multifit_nlinear_trs_lm, gsl_multifit_nlinear_scale_more},
        {gsl_multifit_nlinear_trs_lmaccel, gsl_multifit_nlinear_scale_levenberg},
        {gsl_multifit_nlinear_trs_dogleg, gsl_multifit_nlinear_scale_more},
    }};
    // Geodesic acceleration first; the plainer variants only when it does not settle.
    Attempt best;
    unsigned iterations = 0;
    for (const Variant& v : variants) {
        // Each variant starts again from `initial`, not from where the one before it stopped; the
        // evaluation count in `pr` carries over.
        const Attempt a = RunSolver(pr, initial, v.trs, v.scale);
        iterations += a.iterations;
        if (a.converged && (!best.converged || a.cost < best.cost)) best = a;
        if (best.converged || pr.evaluations >= pr.budget) break;
    }
    // On success, the iterations of the variant that settled; otherwise the total of all those
    // tried, which the message reports.
    r.Iterations = best.converged ? best.iterations : iterations;
    if (!best.converged) {
        gsl_set_error_handler(previous);
        r.Status = FitStatus::NotConverged;
        r.Message =
            "L'ajustement ne converge pas (" + Plural(iterations, "itération") + ") : rien n'est changé";
        return r;
    }

    // Uncertainties from a fresh Jacobian at the solution.
    std::vector<double> jac;
    bool haveJac = true;
    if (model.Jacobian) {
        jac.assign(n * p, 0.0);
        model.Jacobian(best.params, x, jac);
    } else {
        // With the extrapolation the truncation error grows as h⁴, so the step that balances it
        // against the noise is the fifth root: about 5e-3 for a noise of 4e-12.
        haveJac = NumericJacobian(pr, best.params, std::pow(noise, 0.2), true, jac);
    }
    std::vector<double> values;
    const bool whole = Evaluate(pr, best.params, values);
    gsl_matrix* J = gsl_matrix_alloc(n, p);
    gsl_matrix* covar = gsl_matrix_alloc(p, p);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < p; ++j)
            gsl_matrix_set(J, i, j, haveJac ? jac[i * p + j] : 0.0);
    // Singular when a column is (numerically) a combination of the others.
    double rcond = 0;
    {
        gsl_matrix* copy = gsl_matrix_alloc(n, p);
        // The decomposition destroys its input, and J is still needed for the covariance.
        gsl_matrix_memcpy(copy, J);
        gsl_vector* s = gsl_vector_alloc(p);
        gsl_matrix* V = gsl_matrix_alloc(p, p);
        gsl_vector* work = gsl_vector_alloc(p);
        // Columns scaled to unit norm, so that the units of the parameters do not count.
        for (std::size_t j = 0; j < p; ++j) {
            gsl_vector_view col = gsl_matrix_column(copy, j);
            const double norm = gsl_blas_dnrm2(&col.vector);
            if (norm > 0) gsl_vector_scale(&col.vector, 1.0 / norm);
        }
        // Ratio of the smallest to the largest singular value: 1 for independent directions, near
        // 0 when the data cannot separate two parameters. It stays 0 if the decomposition fails.
        if (gsl_linalg_SV_decomp(copy, V, s, work) == GSL_SUCCESS && gsl_vector_get(s, 0) > 0)
            rcond = gsl_vector_get(s, p - 1) / gsl_vector_get(s, 0);
        gsl_vector_free(work);
        gsl_matrix_free(V);
        gsl_vector_free(s);
        gsl_matrix_free(copy);
    }
    // The tests are in this order so that the covariance is computed only from a usable, well
    // enough conditioned Jacobian.
    const bool covarOk = haveJac && rcond > 1e-12 && gsl_multifit_nlinear_covar(J, 0.0, covar) == GSL_SUCCESS;
    gsl_set_error_handler(previous);

    double ss = 0, mean = Mean(y), tot = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ss += (values[i] - y[i]) * (values[i] - y[i]);
        tot += (y[i] - mean) * (y[i] - mean);
    }
    r.ResidualSumOfSquares = ss;
    // Divided by n - p, not n, because the fit has used up p degrees of freedom.
    r.ResidualSd = std::sqrt(ss / static_cast<double>(n - p));
    // When all ordinates are equal there is no variation to explain: an exact fit then counts as 1
    // and any other as 0.
    r.RSquared = tot > 0 ? 1.0 - ss / tot : (ss == 0 ? 1.0 : 0.0);
    r.Values = best.params;
    r.Uncertainties.assign(p, 0.0);
    bool finite = whole && covarOk && std::isfinite(r.ResidualSd) && std::isfinite(r.RSquared);
    for (std::size_t j = 0; finite && j < p; ++j) {
        const double c = gsl_matrix_get(covar, j, j);
        // `covar` is the inverse of JᵀJ and has to be multiplied by the residual variance. A
        // diagonal entry of 0.04 with ss = 2 and n - p = 8 gives sqrt(0.04 x 0.25) = 0.1.
        r.Uncertainties[j] = std::sqrt(std::max(c, 0.0) * ss / static_cast<double>(n - p));
        // A negative or NaN diagonal entry makes the fit singular; the maximum above only keeps
        // the square root defined until this test.
        finite = std::isfinite(r.Uncertainties[j]) && std::isfinite(r.Values[j]) && c >= 0;
    }
    gsl_matrix_free(covar);
    gsl_matrix_free(J);
    if (!finite) {
        // Nothing of an undetermined fit is kept, so no caller can show values without a
        // meaningful uncertainty.
        r.Values.clear();
        r.Uncertainties.clear();
        r.ResidualSd = r.RSquared = r.ResidualSumOfSquares = 0;
        r.Status = FitStatus::Singular;
        r.Message =
            "Ajustement impossible : les mesures ne déterminent pas tous les paramètres (système singulier)";
        return r;
    }
    r.Status = FitStatus::Done;
    return r;
}

namespace {

struct RangePoints {
    // Parallel to `index`, which leads from a selected point back to its place in the series.
    std::vector<double> x, y;
    std::vector<std::size_t> index; // 1-based point numbers
};

RangePoints PointsOf(const Series& series, const FitRequest& request) {
    RangePoints pts;
    const unsigned n = series.Count();
    // The bounds may be given in either order, and both belong to the range.
    const double lo = std::min(request.From, request.To), hi = std::max(request.From, request.To);
    for (unsigned i = 1; i <= n; ++i) {
        const double x = static_cast<double>(series.X(i).Value());
        if (!request.WholeRange && !(lo <= x && x <= hi)) continue;
        pts.x.push_back(x);
        pts.y.push_back(static_cast<double>((request.Auxiliary ? series.A(i) : series.P(i)).Value()));
        pts.index.push_back(i);
    }
    return pts;
}

// A model without names means failure; the free model then leaves its reason in `message`.
FitModel ModelFor(const FitRequest& request, std::string& message) {
    if (request.Kind == ModelKind::Free) return FreeModel(request.FreeText, message);
    return NamedModel(request.Kind);
}

} // namespace

// Entry point for a window's series: model first, then points, then starting values, then the fit.
// Point numbers in the result refer to the series, not to the selected range.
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
    std::vector<double> initial;
    if (request.Kind == ModelKind::Free) {
        if (!ReadInitialValues(request.InitialValues, model.Names, initial, message)) {
            r.Status = FitStatus::BadInitialValues;
            r.Message = message;
            r.Names = model.Names;
            return r;
        }
    } else if (pts.x.size() > model.Names.size() &&
               !std::all_of(pts.x.begin(), pts.x.end(), [&](double v) { return v == pts.x.front(); })) {
        // Reached only with enough points and distinct abscissae, which the starting-value
        // functions rely on for a first point and a span above zero.
        initial = InitialValues(request.Kind, pts.x, pts.y);
    } else {
        // Placeholder values of the right number: FitPoints will refuse these data, and does so
        // with its own message.
        initial.assign(model.Names.size(), 1.0);
    }
    // Replaces the whole result, so the kind and the formula are set again after it.
    r = FitPoints(pts.x, pts.y, model, initial);
    r.Kind = request.Kind;
    if (request.Kind == ModelKind::Free) r.FreeText = request.FreeText;
    // With points 5 to 9 selected, failure number 2 is index[1], point 6 of the series.
    for (std::size_t& k : r.FailedPoints)
        k = pts.index[k - 1];
    // FitPoints wrote its message with numbers inside the selection, so it is rebuilt with those
    // of the series. Unusable starting values list no point, and their message is kept.
    if (r.Status == FitStatus::EvaluationFailed && !r.FailedPoints.empty())
        r.Message = "Le modèle n'a pas de valeur en " + Plural(r.FailedPoints.size(), "point") + " (n° " +
                    JoinPointNumbers(r.FailedPoints) + ") : ajustement refusé";
    return r;
}

bool ModelValues(const FitRequest& request, const FitResult& result, const std::vector<double>& x,
                 std::vector<double>& y) {
    // A result that is not Ok has no parameters to evaluate.
    if (!result.Ok()) return false;
    std::string message;
    const FitModel model = ModelFor(request, message);
    // Guards against a result whose number of parameters does not fit the request, which would
    // index past its values.
    if (model.Names.size() != result.Values.size()) return false;
    y.assign(x.size(), 0.0);
    if (!model.Values(result.Values, x, y, nullptr)) return false;
    return std::all_of(y.begin(), y.end(), [](double v) { return std::isfinite(v); });
}

std::string FormatFrenchNumber(double value, int digits) {
    if (!std::isfinite(value)) return "?";
    return CurveNumber(value, digits);
}

std::string FormatMeasurement(std::string_view name, double value, double uncertainty,
                              std::string_view unit) {
    std::string text = std::string(name) + " = ";
    const std::string tail = unit.empty() ? "" : " " + std::string(unit);
    if (!std::isfinite(value) || !std::isfinite(uncertainty)) return text + "?";
    // Covers an exact fit, whose uncertainty is 0 and has no logarithm; the value is then shown
    // with six significant digits.
    if (!(uncertainty > 0)) return text + FormatFrenchNumber(value, 6) + " ± 0" + tail;
    // Number of decimals that shows two significant digits: for 0.034 the logarithm rounds down to
    // -2, giving 3 decimals. It becomes negative for uncertainties of 100 and more.
    int decimals = 1 - static_cast<int>(std::floor(std::log10(uncertainty)));
    // Two significant digits of uncertainty, after its own rounding (0,0996 is 0,10).
    if (std::round(uncertainty * std::pow(10.0, decimals)) >= 100) --decimals;
    const double magnitude = std::max(std::fabs(value), uncertainty);
    const int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
    // 1234567 with an uncertainty of 2300 has exponent 6 and decimals -2, so 4 decimals remain
    // after scaling: (1,2346 ± 0,0023)E6.
    if (exponent >= 6 || exponent <= -4) {
        // One power of ten for both numbers.
        const double scale = std::pow(10.0, exponent);
        return text + "(" + Decimal(value / scale, decimals + exponent) + " ± " +
               Decimal(uncertainty / scale, decimals + exponent) + ")E" + std::to_string(exponent) + tail;
    }
    // Negative decimals mean rounding to tens or more, which a print format cannot do: 4567 and
    // 123 have decimals -1 and become 4570 ± 120.
    const double unitStep = std::pow(10.0, -decimals);
    const double v = decimals < 0 ? std::round(value / unitStep) * unitStep : value;
    const double u = decimals < 0 ? std::round(uncertainty / unitStep) * unitStep : uncertainty;
    return text + Decimal(v, decimals) + " ± " + Decimal(u, decimals) + tail;
}

std::string FitResultText(const FitResult& result, std::string_view abscissaName,
                          std::string_view ordinateName) {
    // A failed fit shows its message in place of the table.
    if (!result.Ok()) return result.Message;
    const ModelDescription& d = DescribeModel(result.Kind);
    const std::string xu = UnitOf(abscissaName), yu = UnitOf(ordinateName);
    // The free model shows the formula as the user typed it, the others that of their description.
    const std::string formula = result.Kind == ModelKind::Free && !result.FreeText.empty()
                                    ? "y = " + result.FreeText
                                    : std::string(d.Formula);
    std::string text = "Modèle " + std::string(d.Name) + " : " + formula + "\n";
    for (std::size_t k = 0; k < result.Values.size(); ++k)
        text += FormatMeasurement(result.Names[k], result.Values[k], result.Uncertainties[k],
                                  ParameterUnit(result.Kind, k, xu, yu)) +
                "\n";
    text += "points : " + std::to_string(result.Points) + "\n";
    // The residuals are in the unit of the ordinate.
    text += "écart-type des résidus : " + FormatFrenchNumber(result.ResidualSd, 3) +
            (yu.empty() ? "" : " " + yu) + "\n";
    text += "R² = " + Decimal(result.RSquared, 6) + "\n";
    text += "convergé en " + Plural(result.Iterations, "itération");
    return text;
}

std::string ModelCurveText(const FitRequest& request, const FitResult& result, std::size_t maxLength) {
    if (!result.Ok()) return "";
    // Gives up precision, from 10 significant digits down to 3, until the text fits; the first
    // that fits is the most precise. An empty result means that even 3 digits are too long.
    for (int digits = 10; digits >= 3; --digits) {
        const std::string text = request.Kind == ModelKind::Free
                                     ? FreeCurveText(request.FreeText, result.Values, digits)
                                     : FillPattern(CurvePattern(request.Kind), result.Values, digits);
        std::size_t chars = 0;
        // The limit is in characters, so UTF-8 continuation bytes are not counted.
        for (char c : text)
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
        if (chars <= maxLength) return text;
    }
    return "";
}

// Builds three columns for the points of the request's range: abscissa, model value and residual.
bool ModelSeries(const Series& source, const FitRequest& request, const FitResult& result, Series& out) {
    const RangePoints pts = PointsOf(source, request);
    std::vector<double> model;
    if (pts.x.empty() || !ModelValues(request, result, pts.x, model)) return false;
    // All values are checked before the allocation, so the conversions of model values in the loop
    // cannot fail halfway.
    for (double v : model)
        if (!Real::Checked(v)) return false;
    Series s;
    if (!s.Allocate(static_cast<unsigned>(pts.x.size()))) return false;
    for (std::size_t k = 0; k < pts.x.size(); ++k) {
        const auto i = static_cast<unsigned>(k + 1);
        s.X(i) = Real(static_cast<long double>(pts.x[k]));
        s.P(i) = Real(static_cast<long double>(model[k]));
        // Measurement minus model, the opposite sign of the residual handed to the solver.
        s.A(i) = Real(static_cast<long double>(pts.y[k]) - static_cast<long double>(model[k]));
    }
    s.SetCount(static_cast<unsigned>(pts.x.size()));
    s.ColumnCount = 3;
    // `out` is assigned only here, so it keeps its content when the function returns false.
    out = std::move(s);
    return true;
}

} // namespace processing
