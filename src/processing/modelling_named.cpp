// The named models: their values with exact derivatives, and the initial values each
// computes from the points.

#include "processing/modelling_internal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <numbers>
#include <numeric>
#include <optional>

namespace processing {

namespace modelling_detail {

double Mean(const std::vector<double>& v) {
    return v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

} // namespace modelling_detail

using modelling_detail::Mean;

namespace {

constexpr double TwoPi = 2.0 * std::numbers::pi;

// --- named models ----------------------------------------------------------------------

struct NamedShape {
    ModelKind Kind;
    std::size_t Count;
    // Value at x (NaN when none) and, when `g` is given, the derivatives by each parameter.
    double (*Value)(double x, const double* p, double* g);
};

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
double ExponentialValue(double x, const double* p, double* g) {
    const double e = std::exp(-x / p[1]);
    if (g) g[0] = e, g[1] = p[0] * e * x / (p[1] * p[1]), g[2] = 1;
    return p[0] * e + p[2];
}
double PowerValue(double x, const double* p, double* g) {
    if (x < 0) return std::numeric_limits<double>::quiet_NaN();
    if (x == 0) {
        if (g) g[0] = 0, g[1] = 0;
        return p[1] > 0 ? 0.0 : std::numeric_limits<double>::quiet_NaN();
    }
    const double xn = std::pow(x, p[1]);
    if (g) g[0] = xn, g[1] = p[0] * xn * std::log(x);
    return p[0] * xn;
}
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
double GaussianValue(double x, const double* p, double* g) {
    const double u = (x - p[1]) / p[2];
    const double e = std::exp(-0.5 * u * u);
    if (g) g[0] = e, g[1] = p[0] * e * u / p[2], g[2] = p[0] * e * u * u / p[2], g[3] = 1;
    return p[0] * e + p[3];
}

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
    std::array<std::array<double, K + 1>, K> m{};
    std::array<double, K> b{};
    // With the residuals wanted, each point's basis values are kept for their second
    // pass: they are exponentials and sines, most of the work.
    std::vector<std::array<double, K>> kept;
    if (ss) kept.resize(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        basis(x[i], b);
        if (ss) kept[i] = b;
        for (std::size_t r = 0; r < K; ++r) {
            for (std::size_t c = 0; c < K; ++c)
                m[r][c] += b[r] * b[c];
            m[r][K] += b[r] * y[i];
        }
    }
    // Gaussian elimination with partial pivoting, on rows scaled by their diagonal.
    std::array<double, K> scale{};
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
        if (!(std::fabs(m[pivot][col]) > 1e-13)) return std::nullopt;
        std::swap(m[pivot], m[col]);
        for (std::size_t r = 0; r < K; ++r) {
            if (r == col) continue;
            const double f = m[r][col] / m[col][col];
            for (std::size_t c = col; c <= K; ++c)
                m[r][c] -= f * m[col][c];
        }
    }
    std::array<double, K> coef{};
    for (std::size_t r = 0; r < K; ++r) {
        coef[r] = m[r][K] / m[r][r] * scale[r];
        if (!std::isfinite(coef[r])) return std::nullopt;
    }
    if (ss) {
        double s = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            double v = 0;
            for (std::size_t r = 0; r < K; ++r)
                v += coef[r] * kept[i][r];
            s += (y[i] - v) * (y[i] - v);
        }
        *ss = s;
    }
    return coef;
}

struct Sorted {
    std::vector<double> x, y;
};

// The points sorted by abscissa, at most `limit` of them taken evenly.
Sorted SortedPoints(const std::vector<double>& x, const std::vector<double>& y, std::size_t limit) {
    std::vector<std::size_t> order(x.size());
    std::iota(order.begin(), order.end(), 0);
    // Measurements mostly come in order already: no sort for them.
    if (!std::is_sorted(x.begin(), x.end()))
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t i, std::size_t j) { return x[i] < x[j]; });
    Sorted s;
    const std::size_t n = order.size();
    const std::size_t m = std::min(n, limit);
    for (std::size_t k = 0; k < m; ++k) {
        const std::size_t i = order[m == n ? k : k * (n - 1) / (m - 1)];
        s.x.push_back(x[i]);
        s.y.push_back(y[i]);
    }
    return s;
}

// The period of an oscillation around `level` from its crossings (with hysteresis
// `band`): 0 when fewer than two crossings were seen.
double PeriodFromCrossings(const Sorted& s, double level, double band) {
    int state = 0; // -1 below, +1 above
    std::vector<double> at;
    for (std::size_t i = 0; i < s.x.size(); ++i) {
        const double d = s.y[i] - level;
        const int now = d > band ? 1 : d < -band ? -1 : 0;
        if (now != 0 && state != 0 && now != state) at.push_back(s.x[i]);
        if (now != 0) state = now;
    }
    if (at.size() < 2) return 0;
    return 2.0 * (at.back() - at.front()) / static_cast<double>(at.size() - 1);
}

struct SineFit {
    double a = 0, phi = 0, b = 0, ss = std::numeric_limits<double>::infinity();
};

// For a period and a damping time (infinite: none), the best amplitude, phase and
// offset by linear least squares.
SineFit SineAt(const Sorted& s, double period, double tau) {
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
    f.a = std::hypot((*c)[0], (*c)[1]);
    f.phi = std::atan2((*c)[1], (*c)[0]);
    f.b = (*c)[2];
    f.ss = ss;
    return f;
}

// The minimum of cost(t) for t between `low` and `high`: a logarithmic grid of `steps`
// finds its valley, a golden-section search on the logarithm of t its bottom.
template <typename Cost> double LogSearch(double low, double high, int steps, double& bestCost, Cost cost) {
    double best = low;
    bestCost = std::numeric_limits<double>::infinity();
    int at = 0;
    const double ratio = std::log(high / low);
    std::vector<double> costs(static_cast<std::size_t>(steps) + 1);
    for (int k = 0; k <= steps; ++k) {
        costs[static_cast<std::size_t>(k)] = cost(low * std::exp(ratio * k / steps));
        if (costs[static_cast<std::size_t>(k)] < bestCost)
            bestCost = costs[static_cast<std::size_t>(k)], at = k;
    }
    best = low * std::exp(ratio * at / steps);
    double a = std::log(low) + ratio * std::max(at - 1, 0) / steps;
    double b = std::log(low) + ratio * std::min(at + 1, steps) / steps;
    constexpr double golden = 0.6180339887498949;
    double c = b - golden * (b - a), d = a + golden * (b - a);
    double fc = cost(std::exp(c)), fd = cost(std::exp(d));
    for (int k = 0; k < 12; ++k) {
        if (fc < fd) {
            b = d, d = c, fd = fc;
            c = b - golden * (b - a);
            fc = cost(std::exp(c));
        } else {
            a = c, c = d, fc = fd;
            d = a + golden * (b - a);
            fd = cost(std::exp(d));
        }
    }
    const double m = fc < fd ? c : d, fm = std::min(fc, fd);
    if (fm < bestCost) bestCost = fm, best = std::exp(m);
    return best;
}

// Best period between `low` and `high`.
double BestPeriod(const Sorted& s, double low, double high, int steps, double tau) {
    double ss = 0;
    return LogSearch(low, high, steps, ss, [&](double t) { return SineAt(s, t, tau).ss; });
}

// Best damping time between `low` and `high`, or none (infinite) when that fits better.
double BestTau(const Sorted& s, double period, double low, double high, int steps) {
    double ss = 0;
    const double best = LogSearch(low, high, steps, ss, [&](double t) { return SineAt(s, period, t).ss; });
    return SineAt(s, period, std::numeric_limits<double>::infinity()).ss <= ss
               ? std::numeric_limits<double>::infinity()
               : best;
}

double SmallestStep(const Sorted& s) {
    double step = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < s.x.size(); ++i)
        if (s.x[i] > s.x[i - 1]) step = std::min(step, s.x[i] - s.x[i - 1]);
    return std::isfinite(step) ? step : 1.0;
}

// The first guess of the period: crossings of the mean, else the best of a wide grid.
// Every k-th point, so that a grid search costs less; at least 16 points per period of
// `period` and 256 in all are kept, so that the sample cannot alias the oscillation.
Sorted Thinned(const Sorted& s, double period) {
    const double span = s.x.back() - s.x.front();
    const double periods = period > 0 ? span / period : 0.0;
    const std::size_t keep = static_cast<std::size_t>(std::max(256.0, 16.0 * std::min(periods, 1e6)));
    if (keep >= s.x.size()) return s;
    Sorted t;
    const std::size_t n = s.x.size();
    for (std::size_t k = 0; k < keep; ++k) {
        const std::size_t i = k * (n - 1) / (keep - 1);
        t.x.push_back(s.x[i]);
        t.y.push_back(s.y[i]);
    }
    return t;
}

double FirstPeriod(const Sorted& s, double level, double band) {
    const double span = s.x.back() - s.x.front();
    const double crossings = PeriodFromCrossings(s, level, band);
    const double low = std::max(2.0 * SmallestStep(s), span / 2000.0);
    if (crossings > 0)
        return BestPeriod(Thinned(s, crossings * 0.8), crossings * 0.8, crossings * 1.25, 12,
                          std::numeric_limits<double>::infinity());
    return BestPeriod(s, low, 4.0 * span, 400, std::numeric_limits<double>::infinity());
}

std::vector<double> SineStart(const Sorted& s, bool damped) {
    const double span = s.x.back() - s.x.front();
    const double level = Mean(s.y);
    double peak = 0;
    for (double v : s.y)
        peak = std::max(peak, std::fabs(v - level));
    const double inf = std::numeric_limits<double>::infinity();
    double period = FirstPeriod(s, level, (damped ? 0.1 : 0.3) * peak);
    if (!damped) {
        const SineFit f = SineAt(s, period, inf);
        return {f.a, period, f.phi, f.b};
    }
    // The damping and the period refined on a thinned sample, the amplitude and phase
    // from every point.
    const Sorted g = Thinned(s, period * 0.9);
    double tau = BestTau(g, period, span / 50.0, 50.0 * span, 12);
    period = BestPeriod(g, period * 0.9, period * 1.1, 8, tau);
    if (std::isinf(tau)) tau = 1000.0 * span;
    tau = BestTau(g, period, tau / 2.0, tau * 2.0, 6);
    if (std::isinf(tau)) tau = 1000.0 * span;
    const SineFit f = SineAt(s, period, tau);
    return {f.a, tau, period, f.phi, f.b};
}

std::vector<double> ExponentialStart(const Sorted& s) {
    const double span = s.x.back() - s.x.front();
    // y - y1 = -(1/τ) ∫(y - b) dx: a linear regression on the running integral.
    std::vector<double> integral(s.x.size(), 0.0), dy(s.x.size());
    for (std::size_t i = 1; i < s.x.size(); ++i)
        integral[i] = integral[i - 1] + 0.5 * (s.y[i] + s.y[i - 1]) * (s.x[i] - s.x[i - 1]);
    std::vector<double> index(s.x.size());
    for (std::size_t i = 0; i < s.x.size(); ++i) {
        index[i] = static_cast<double>(i);
        dy[i] = s.y[i] - s.y[0];
    }
    double tau = span;
    const auto c = LinearLeastSquares<2>(index, dy, [&](double k, std::array<double, 2>& b) {
        const auto i = static_cast<std::size_t>(k);
        b[0] = integral[i];
        b[1] = s.x[i] - s.x[0];
    });
    if (c && (*c)[0] != 0 && std::isfinite(-1.0 / (*c)[0])) tau = -1.0 / (*c)[0];
    if (!(std::fabs(tau) < 1e6 * std::max(span, 1e-300))) tau = 1e6 * span;
    const auto ab = LinearLeastSquares<2>(s.x, s.y, [&](double x, std::array<double, 2>& b) {
        b[0] = std::exp(-x / tau);
        b[1] = 1;
    });
    if (!ab) return {s.y.front() - s.y.back(), tau, s.y.back()};
    return {(*ab)[0], tau, (*ab)[1]};
}

std::vector<double> PowerStart(const Sorted& s) {
    std::vector<double> lx, ly;
    int sign = 0;
    for (std::size_t i = 0; i < s.x.size(); ++i) {
        if (s.x[i] <= 0 || s.y[i] == 0) continue;
        const int si = s.y[i] > 0 ? 1 : -1;
        if (sign == 0) sign = si;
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

std::vector<double> GaussianStart(const Sorted& s) {
    const auto [lo, hi] = std::minmax_element(s.y.begin(), s.y.end());
    std::vector<double> sortedY = s.y;
    std::nth_element(sortedY.begin(), sortedY.begin() + sortedY.size() / 2, sortedY.end());
    const double median = sortedY[sortedY.size() / 2];
    const bool up = *hi - median >= median - *lo;
    const double base = up ? *lo : *hi;
    const std::size_t at = static_cast<std::size_t>((up ? hi : lo) - s.y.begin());
    const double height = s.y[at] - base;
    double left = s.x[at], right = s.x[at];
    for (std::size_t i = 0; i < s.x.size(); ++i) {
        if (std::fabs(s.y[i] - base) >= 0.5 * std::fabs(height)) {
            left = std::min(left, s.x[i]);
            right = std::max(right, s.x[i]);
        }
    }
    const double mu = s.x[at];
    const double sigma = std::max((right - left) / 2.3548, SmallestStep(s));
    const auto ab = LinearLeastSquares<2>(s.x, s.y, [&](double x, std::array<double, 2>& b) {
        const double u = (x - mu) / sigma;
        b[0] = std::exp(-0.5 * u * u);
        b[1] = 1;
    });
    if (!ab) return {height, mu, sigma, base};
    return {(*ab)[0], mu, sigma, (*ab)[1]};
}

} // namespace

FitModel NamedModel(ModelKind kind) {
    FitModel m;
    const NamedShape* shape = FindShape(kind);
    if (!shape) return m;
    m.Names = DescribeModel(kind).Parameters;
    // The solver asks the derivatives where it has just asked the values: both come from
    // one pass (the exponentials and sines are most of the work) and the derivatives wait
    // for the question. The cache belongs to this model, which one fit uses at a time;
    // it knows its abscissae by their place and count (the fit's, which stay put while
    // it runs), and gives its derivatives away instead of copying them.
    struct Cache {
        std::vector<double> params, jac;
        const double* x = nullptr;
        std::size_t count = 0;
    };
    auto cache = std::make_shared<Cache>();
    m.Values = [shape, cache](const std::vector<double>& p, const std::vector<double>& x,
                              std::vector<double>& y, std::vector<std::size_t>* failed) {
        const std::size_t k = shape->Count;
        cache->jac.resize(x.size() * k);
        bool whole = true;
        for (std::size_t i = 0; i < x.size(); ++i) {
            y[i] = shape->Value(x[i], p.data(), &cache->jac[i * k]);
            if (!std::isfinite(y[i])) {
                whole = false;
                if (failed) failed->push_back(i);
            }
        }
        cache->params = p;
        cache->x = x.data();
        cache->count = x.size();
        return whole;
    };
    m.Jacobian = [shape, cache](const std::vector<double>& p, const std::vector<double>& x,
                                std::vector<double>& jac) {
        const std::size_t k = shape->Count;
        if (cache->params == p && cache->x == x.data() && cache->count == x.size() &&
            cache->jac.size() == x.size() * k && jac.size() == x.size() * k) {
            jac.swap(cache->jac);
            cache->params.clear();
            return;
        }
        for (std::size_t i = 0; i < x.size(); ++i)
            shape->Value(x[i], p.data(), &jac[i * k]);
    };
    return m;
}

std::vector<double> InitialValues(ModelKind kind, const std::vector<double>& x,
                                  const std::vector<double>& y) {
    const Sorted s = SortedPoints(x, y, 1000);
    auto line = [](double v, std::array<double, 3>& b) {
        b[0] = v * v;
        b[1] = v;
        b[2] = 1;
    };
    switch (kind) {
    case ModelKind::Linear: {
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
    case ModelKind::Free:
        return {};
    }
    return {};
}

} // namespace processing
