#include "processing/transforms.h"

#include <optional>
#include <utility>
#include <vector>

using namespace core;
using namespace expression;

namespace processing {

namespace {

// Main values 0..n, changed point by point and copied back by Commit.
using Scratch = std::vector<Real>;

Scratch MainCopy(const Series& series, unsigned n) {
    const Real* main = series.Data(MainSeries);
    return Scratch(main, main + n + 1);
}

void Commit(Series& series, const Scratch& scratch) {
    Real* main = series.Data(MainSeries);
    for (unsigned i = 1; i < scratch.size(); ++i)
        main[i] = scratch[i];
}

bool Store(Real& target, long double value) {
    const std::optional<Real> r = Real::Checked(value);
    if (!r) return false;
    target = *r;
    return true;
}

} // namespace

ProcessingError Derivative(Series& series) {
    const unsigned n = series.Count();
    if (n < 2) return ProcessingError::NotEnoughData;
    const Real* x = series.Data(AbscissaSeries);
    const Real* main = series.Data(MainSeries);
    Scratch result(n + 1);
    long double x0 = x[1].Value(), p0 = main[1].Value();
    for (unsigned i = 1; i < n; ++i) {
        const long double x1 = x[i + 1].Value(), p1 = main[i + 1].Value();
        if (x1 == x0) return ProcessingError::EqualAbscissae;
        if (!Store(result[i], (p1 - p0) / (x1 - x0))) return ProcessingError::RealOverflow;
        x0 = x1;
        p0 = p1;
    }
    result[n] = result[n - 1];
    Commit(series, result);
    return ProcessingError::None;
}

ProcessingError Integral(Series& series) {
    const unsigned n = series.Count();
    if (n == 0) return ProcessingError::None;
    const Real* x = series.Data(AbscissaSeries);
    const Real* main = series.Data(MainSeries);
    Scratch result(n + 1);
    result[1] = Real(0);
    // Rectangles on the new point: each value times the step that leads to it, so a
    // constant 2.2 V over 5 s gives 11 V.s whatever the sampling. A repeated abscissa
    // is a step of zero width and adds nothing.
    long double sum = 0, x0 = x[1].Value(); // sum: the value stored at the previous point
    for (unsigned i = 2; i <= n; ++i) {
        const long double x1 = x[i].Value();
        if (!Store(result[i], sum + main[i].Value() * (x1 - x0))) return ProcessingError::RealOverflow;
        sum = result[i].Value();
        x0 = x1;
    }
    Commit(series, result);
    return ProcessingError::None;
}

void SortByAbscissa(Series& series) {
    const unsigned n = series.Count();
    // Abscissae as long double (exact) so the n^2 comparisons do not decode Reals.
    std::vector<long double> key(n + 1);
    for (unsigned i = 1; i <= n; ++i)
        key[i] = series.X(i).Value();
    Real* rows[4] = {series.Data(AbscissaSeries), series.Data(MainSeries), series.Data(AuxSeries),
                     series.Data(FourthSeries)};
    for (unsigned i = 1; i <= n; ++i) {
        for (unsigned j = 1; j <= n; ++j) {
            if (key[j] > key[i]) {
                std::swap(key[i], key[j]);
                for (Real* s : rows)
                    std::swap(s[i], s[j]);
            }
        }
    }
}

ProcessingError Smooth(Series& series) {
    const unsigned n = series.Count();
    if (n < 4) return ProcessingError::NotEnoughData;
    Scratch m = MainCopy(series, n);
    // v mirrors m: the values the series holds at each moment, decoded once.
    std::vector<long double> v(n + 1);
    for (unsigned i = 1; i <= n; ++i)
        v[i] = m[i].Value();
    auto set = [&](unsigned i, long double value) {
        if (!Store(m[i], value)) return false;
        v[i] = m[i].Value();
        return true;
    };
    // The terms are added in this order, each weight a multiplication, the sum divided by 10.
    if (!set(2, (5 * v[2] + 2 * v[3] + v[4] + 2 * v[1]) / 10)) return ProcessingError::RealOverflow;
    if (!set(n - 1, (5 * v[n - 1] + 2 * v[n - 2] + v[n - 3] + 2 * v[n]) / 10))
        return ProcessingError::RealOverflow;
    for (unsigned i = 3; i + 2 <= n; ++i) {
        if (!set(i, (4 * v[i] + 2 * v[i + 1] + v[i + 2] + 2 * v[i - 1] + v[i - 2]) / 10))
            return ProcessingError::RealOverflow;
    }
    Commit(series, m);
    return ProcessingError::None;
}

void SwapMainAux(Series& series) {
    const unsigned n = series.Count();
    for (unsigned i = 1; i <= n; ++i)
        std::swap(series.P(i), series.A(i));
    String40 name = series.MainName;
    series.MainName = series.AuxName;
    series.AuxName = name;
}

} // namespace processing
