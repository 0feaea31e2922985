#include "graph/tangent.h"

#include <gsl/gsl_fit.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace core;

namespace graph {

std::optional<TangentLine> LocalTangent(const Series& series, unsigned index, unsigned neighbours) {
    const unsigned n = series.Count();
    if (index < 1 || index > n) return std::nullopt;
    const unsigned first = index > neighbours ? index - neighbours : 1;
    const unsigned last = std::min(n, index + neighbours);
    if (last - first + 1 < 2) return std::nullopt;
    // The abscissae are taken relative to the point's, so that a late time (1E6 s and
    // a step of 1E-3) keeps its digits in the double arithmetic of the fit.
    const long double x0 = series.X(index).Value();
    std::vector<double> xs, ys;
    for (unsigned i = first; i <= last; ++i) {
        xs.push_back(static_cast<double>(series.X(i).Value() - x0));
        ys.push_back(static_cast<double>(series.P(i).Value()));
    }
    if (std::all_of(xs.begin(), xs.end(), [&](double x) { return x == xs.front(); })) return std::nullopt;
    double c0 = 0, c1 = 0, cov00 = 0, cov01 = 0, cov11 = 0, sumsq = 0;
    if (gsl_fit_linear(xs.data(), 1, ys.data(), 1, xs.size(), &c0, &c1, &cov00, &cov01, &cov11, &sumsq) != 0)
        return std::nullopt;
    if (!std::isfinite(c0) || !std::isfinite(c1)) return std::nullopt;
    return TangentLine{index, c1, c0 - c1 * x0};
}

std::optional<PlanePoint> Intersection(const TangentLine& a, const TangentLine& b) {
    const long double ds = a.Slope - b.Slope;
    if (ds == 0 || !std::isfinite(ds)) return std::nullopt;
    const long double x = (b.Intercept - a.Intercept) / ds;
    if (!std::isfinite(x)) return std::nullopt;
    return PlanePoint{x, a.At(x)};
}

} // namespace graph
