#include "graph/autoscale.h"

#include "graph/axis_labels.h"

#include <algorithm>
#include <cmath>
#include <optional>

using namespace core;

namespace graph {

namespace {

// A bound widened beyond the range of Real (a value near 1.7E38) stops at the largest
// Real, which still lies apart from the other bound.
Real Bound(long double v) {
    return std::clamp(v, -Real::MaxMagnitude, Real::MaxMagnitude);
}

} // namespace

void WidenZeroRange(Real& upper, Real& lower) {
    const long double v = upper.Value();
    if (v >= 0) {
        upper = Bound(v * 1.1L + 0.01L);
        lower = v * 0.9L - 0.01L;
        return;
    }
    Real high = v * 0.9L - 0.01L;
    Real low = Bound(v * 1.1L + 0.01L);
    if (!(low.Value() < v && v < high.Value())) {
        high = v * 0.9L + 0.01L;
        low = v * 1.1L - 0.01L;
    }
    upper = high;
    lower = low;
}

void ScaleFromData(const Series& series, unsigned columnCount, Bounds& b) {
    const unsigned n = series.Count();
    for (unsigned i = 1; i <= n; ++i) {
        const long double x = series.X(i), p = series.P(i), a = series.A(i);
        if (i == 1) {
            b.xmax = b.xmin = series.X(1);
            b.pmin = b.pmax = series.P(1);
            b.amin = b.amax = series.A(1);
        }
        if (x < b.xmin) b.xmin = series.X(i);
        if (x > b.xmax) b.xmax = series.X(i);
        if (p < b.pmin) b.pmin = series.P(i);
        if (p > b.pmax) b.pmax = series.P(i);
        if (columnCount > 2) {
            if (a < b.amin) b.amin = series.A(i);
            if (a > b.amax) b.amax = series.A(i);
        }
        if (columnCount > 2 && b.amax.Value() == b.amin.Value()) WidenZeroRange(b.amax, b.amin);
        if (b.pmax.Value() == b.pmin.Value()) WidenZeroRange(b.pmax, b.pmin);
    }
}

void RoundOutward(Real& upper, Real& lower) {
    const long double high = upper.Value(), low = lower.Value();
    const long double step = RoundStep(high - low, 5);
    if (!(step > 0)) return;
    // A bound already on a multiple (within rounding) stays where it is.
    const long double k0 = std::floor(low / step + 1e-9L), k1 = std::ceil(high / step - 1e-9L);
    const std::optional<Real> newLow = Real::Checked(k0 * step), newHigh = Real::Checked(k1 * step);
    if (!newLow || !newHigh || !(newLow->Value() <= low) || !(newHigh->Value() >= high)) {
        // A multiple rounded to a Real may land a hair inside the data; widen by a step.
        const std::optional<Real> l = Real::Checked((k0 - 1) * step), h = Real::Checked((k1 + 1) * step);
        if (!l || !h) return;
        lower = newLow && newLow->Value() <= low ? *newLow : *l;
        upper = newHigh && newHigh->Value() >= high ? *newHigh : *h;
        return;
    }
    lower = *newLow;
    upper = *newHigh;
}

void RoundBoundsOutward(const Series& series, unsigned columnCount, Bounds& b) {
    const unsigned n = series.Count();
    auto round = [&](Real& upper, Real& lower, auto value) {
        if (n == 0) return;
        Real low = value(1), high = value(1);
        for (unsigned i = 2; i <= n; ++i) {
            if (value(i).Value() < low.Value()) low = value(i);
            if (value(i).Value() > high.Value()) high = value(i);
        }
        if (high.Value() > low.Value()) {
            upper = high;
            lower = low;
        }
        RoundOutward(upper, lower);
    };
    round(b.xmax, b.xmin, [&](unsigned i) { return series.X(i); });
    round(b.pmax, b.pmin, [&](unsigned i) { return series.P(i); });
    if (columnCount > 2) round(b.amax, b.amin, [&](unsigned i) { return series.A(i); });
}

} // namespace graph
