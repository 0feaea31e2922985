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
    // The bounds' values, decoded again only when a bound changes: each point is compared
    // with all of them.
    long double xmin = 0, xmax = 0, pmin = 0, pmax = 0, amin = 0, amax = 0;
    // The data's own ranges, which the widening of the first point does not touch.
    long double lowP = 0, highP = 0, lowA = 0, highA = 0;
    for (unsigned i = 1; i <= n; ++i) {
        const long double x = series.X(i), p = series.P(i), a = series.A(i);
        if (i == 1) lowP = highP = p, lowA = highA = a;
        lowP = std::min(lowP, p), highP = std::max(highP, p);
        lowA = std::min(lowA, a), highA = std::max(highA, a);
        if (i == 1) {
            b.xmax = b.xmin = series.X(1);
            b.pmin = b.pmax = series.P(1);
            b.amin = b.amax = series.A(1);
            xmin = xmax = x;
            pmin = pmax = p;
            amin = amax = a;
        }
        if (x < xmin) b.xmin = series.X(i), xmin = x;
        if (x > xmax) b.xmax = series.X(i), xmax = x;
        if (p < pmin) b.pmin = series.P(i), pmin = p;
        if (p > pmax) b.pmax = series.P(i), pmax = p;
        if (columnCount > 2) {
            if (a < amin) b.amin = series.A(i), amin = a;
            if (a > amax) b.amax = series.A(i), amax = a;
        }
        if (columnCount > 2 && amax == amin) {
            WidenZeroRange(b.amax, b.amin);
            amax = b.amax.Value(), amin = b.amin.Value();
        }
        if (pmax == pmin) {
            WidenZeroRange(b.pmax, b.pmin);
            pmax = b.pmax.Value(), pmin = b.pmin.Value();
        }
    }
    // The first point's widening (a tenth of its value and 0,01 each way) frames data
    // that vary by a few units; data that vary by less than a tenth of that frame
    // (microamperes in amperes, a drift of 1 on 1000) would lie flat along one line of
    // it: they are framed on their own range instead.
    auto ownRange = [](long double low, long double high, Real& lower, Real& upper) {
        if (high > low && high - low < (upper.Value() - lower.Value()) / 10) {
            lower = Bound(low);
            upper = Bound(high);
        }
    };
    if (n > 0) {
        ownRange(lowP, highP, b.pmin, b.pmax);
        if (columnCount > 2) ownRange(lowA, highA, b.amin, b.amax);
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
