#include "processing/transforms.h"

#include <optional>
#include <utility>
#include <vector>

namespace {

// Main values 0..n, changed point by point and copied back by Commit.
using Scratch = std::vector<Real>;

Scratch MainCopy(const Series& series, unsigned n) {
    const Real* main = series.Data(MainSeries);
    return Scratch(main, main + n + 1);
}

void Commit(Series& series, const Scratch& scratch) {
    Real* main = series.Data(MainSeries);
    for (unsigned i = 1; i < scratch.size(); ++i) main[i] = scratch[i];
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
    for (unsigned i = 1; i < n; ++i) {
        const long double step = x[i + 1].Value() - x[i].Value();
        if (step == 0.0L) return ProcessingError::EqualAbscissae;
        if (!Store(result[i], (main[i + 1].Value() - main[i].Value()) / step))
            return ProcessingError::RealOverflow;
    }
    result[n] = result[n - 1];
    Commit(series, result);
    return ProcessingError::None;
}

ProcessingError Integral(Series& series) {
    const unsigned n = series.Count();
    if (n == 0) return ProcessingError::None;
    const Real* x = series.Data(AbscissaSeries);
    Scratch result = MainCopy(series, n);
    result[1] = Real(0);
    for (unsigned i = 2; i <= n; ++i) {
        const long double step = x[i].Value() - x[i - 1].Value();
        if (step == 0.0L) return ProcessingError::EqualAbscissae;
        // result[i] still holds the value before this step, result[i - 1] the one just stored.
        if (!Store(result[i], result[i - 1].Value() + result[i].Value() / step))
            return ProcessingError::RealOverflow;
    }
    Commit(series, result);
    return ProcessingError::None;
}

void SortByAbscissa(Series& series) {
    const unsigned n = series.Count();
    // Abscissae as long double (exact) so the n^2 comparisons do not decode Reals.
    std::vector<long double> key(n + 1);
    for (unsigned i = 1; i <= n; ++i) key[i] = series.X(i).Value();
    Real* rows[4] = {series.Data(AbscissaSeries), series.Data(MainSeries), series.Data(AuxSeries),
                     series.Data(FourthSeries)};
    for (unsigned i = 1; i <= n; ++i) {
        for (unsigned j = 1; j <= n; ++j) {
            if (key[j] > key[i]) {
                std::swap(key[i], key[j]);
                for (Real* s : rows) std::swap(s[i], s[j]);
            }
        }
    }
}

ProcessingError Smooth(Series& series) {
    const unsigned n = series.Count();
    if (n < 4) return ProcessingError::NotEnoughData;
    Scratch m = MainCopy(series, n);
    auto v = [&m](unsigned i) { return m[i].Value(); };
    // The terms are added in this order, each weight a multiplication, the sum divided by 10.
    if (!Store(m[2], (5 * v(2) + 2 * v(3) + v(4) + 2 * v(1)) / 10)) return ProcessingError::RealOverflow;
    if (!Store(m[n - 1], (5 * v(n - 1) + 2 * v(n - 2) + v(n - 3) + 2 * v(n)) / 10))
        return ProcessingError::RealOverflow;
    for (unsigned i = 3; i + 2 <= n; ++i) {
        if (!Store(m[i], (4 * v(i) + 2 * v(i + 1) + v(i + 2) + 2 * v(i - 1) + v(i - 2)) / 10))
            return ProcessingError::RealOverflow;
    }
    Commit(series, m);
    return ProcessingError::None;
}

void SwapMainAux(Series& series) {
    const unsigned n = series.Count();
    for (unsigned i = 1; i <= n; ++i) std::swap(series.P(i), series.A(i));
    String40 name = series.MainName;
    series.MainName = series.AuxName;
    series.AuxName = name;
}
