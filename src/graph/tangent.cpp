#include "graph/tangent.h"

#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit.h>
#include <gsl/gsl_vector.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace core;

namespace graph {

namespace {

struct Workspace {
    gsl_matrix* X = nullptr;
    gsl_vector* y = nullptr;
    gsl_vector* c = nullptr;
    gsl_matrix* cov = nullptr;
    gsl_multifit_linear_workspace* work = nullptr;
    Workspace(std::size_t n, std::size_t p)
        : X(gsl_matrix_alloc(n, p)), y(gsl_vector_alloc(n)), c(gsl_vector_alloc(p)),
          cov(gsl_matrix_alloc(p, p)), work(gsl_multifit_linear_alloc(n, p)) {}
    ~Workspace() {
        if (work) gsl_multifit_linear_free(work);
        if (cov) gsl_matrix_free(cov);
        if (c) gsl_vector_free(c);
        if (y) gsl_vector_free(y);
        if (X) gsl_matrix_free(X);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    bool Ok() const { return X && y && c && cov && work; }
};

} // namespace

TangentLine LineThrough(long double x, long double value, long double slope) {
    TangentLine t;
    t.X = x;
    t.Value = value;
    t.Slope = slope;
    t.Intercept = value - slope * x;
    return t;
}

std::optional<TangentLine> LocalTangent(const Series& series, unsigned index, unsigned neighbours) {
    const unsigned n = series.Count();
    if (index < 1 || index > n) return std::nullopt;
    const unsigned first = index > neighbours ? index - neighbours : 1;
    const unsigned last = std::min(n, index + neighbours);
    if (last - first + 1 < 2) return std::nullopt;
    // The abscissae are taken relative to the point's and divided by the window's half
    // width, so that a late time (1E6 s and a step of 1E-3) keeps its digits and the
    // columns of powers stay of one size in the double arithmetic of the fit.
    const long double x0 = series.X(index).Value();
    std::vector<double> us, ys;
    long double span = 0;
    for (unsigned i = first; i <= last; ++i)
        span = std::max(span, std::fabs(series.X(i).Value() - x0));
    if (!(span > 0) || !std::isfinite(span)) return std::nullopt;
    for (unsigned i = first; i <= last; ++i) {
        us.push_back(static_cast<double>((series.X(i).Value() - x0) / span));
        ys.push_back(static_cast<double>(series.P(i).Value()));
    }
    std::vector<double> distinct = us;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());

    const bool bothSidesFull = index > neighbours && index + neighbours <= n && neighbours >= 2;
    unsigned degree = bothSidesFull ? 3 : 2;
    degree = std::min<unsigned>(degree, static_cast<unsigned>(distinct.size()) - 1);
    const std::size_t p = degree + 1, rows = us.size();
    Workspace ws(rows, p);
    if (!ws.Ok()) return std::nullopt;
    for (std::size_t r = 0; r < rows; ++r) {
        double power = 1;
        for (std::size_t j = 0; j < p; ++j) {
            gsl_matrix_set(ws.X, r, j, power);
            power *= us[r];
        }
        gsl_vector_set(ws.y, r, ys[r]);
    }
    double chisq = 0;
    if (gsl_multifit_linear(ws.X, ws.y, ws.c, ws.cov, &chisq, ws.work) != 0) return std::nullopt;
    const long double value = gsl_vector_get(ws.c, 0);
    const long double slope = gsl_vector_get(ws.c, 1) / span;
    if (!std::isfinite(value) || !std::isfinite(slope)) return std::nullopt;
    TangentLine t = LineThrough(x0, value, slope);
    t.Index = index;
    t.Neighbours = neighbours;
    t.Degree = degree;
    return t;
}

std::optional<PlanePoint> Intersection(const TangentLine& a, const TangentLine& b) {
    const long double ds = a.Slope - b.Slope;
    if (ds == 0 || !std::isfinite(ds)) return std::nullopt;
    // Solved from the points the lines pass through, not their intercepts: far from
    // the origin the intercepts are large numbers whose difference loses the digits.
    const long double x = b.X + (b.Value - a.Value + a.Slope * (a.X - b.X)) / ds;
    if (!std::isfinite(x)) return std::nullopt;
    return PlanePoint{x, a.At(x)};
}

} // namespace graph
