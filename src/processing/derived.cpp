#include "processing/derived.h"

#include "core/memory_budget.h"

#include <optional>
#include <vector>

using namespace core;

namespace processing {

namespace {

// A new series with the source's capacity and the names a new window starts with.
ProcessingError Prepare(const Series& source, Series& built, const SeriesNames& names) {
    if (!source.Allocated()) return ProcessingError::NotEnoughData;
    if (MemoryFree() <= DerivedWindowMinFreeBytes) return ProcessingError::OutOfMemory;
    if (!built.Allocate(source.Capacity())) return ProcessingError::OutOfMemory;
    built.Title = names.Title;
    built.AbscissaName = names.AbscissaName;
    built.MainName = names.MainName;
    built.AuxName = names.AuxName;
    return ProcessingError::None;
}

// The new main values, point by point, stored into the series only when all of them fit.
class MainResult {
  public:
    explicit MainResult(unsigned n) : m_values(n + 1) {}
    bool Set(unsigned i, long double value) {
        const std::optional<Real> r = Real::Checked(value);
        if (!r) return false;
        m_values[i] = *r;
        return true;
    }
    void CommitTo(Series& series) const {
        for (unsigned i = 1; i < m_values.size(); ++i)
            series.P(i) = m_values[i];
    }

  private:
    std::vector<Real> m_values;
};

// The derivative at x[at] of the parabola through the three points a, b, c (b the
// middle one by index, `at` any of them), by the Lagrange weights written with the two
// steps; nullopt when two of the abscissae are equal.
std::optional<long double> ParabolaSlope(const Series& s, unsigned a, unsigned b, unsigned c, unsigned at) {
    const long double xa = s.X(a).Value(), xb = s.X(b).Value(), xc = s.X(c).Value();
    const long double h1 = xb - xa, h2 = xc - xb, h = xc - xa;
    if (h1 == 0 || h2 == 0 || h == 0) return std::nullopt;
    const long double pa = s.P(a).Value(), pb = s.P(b).Value(), pc = s.P(c).Value();
    if (at == a) return -(h1 + h) / (h1 * h) * pa + h / (h1 * h2) * pb - h1 / (h2 * h) * pc;
    if (at == c) return h2 / (h1 * h) * pa - h / (h1 * h2) * pb + (h2 + h) / (h2 * h) * pc;
    return -h2 / (h1 * h) * pa + (h2 - h1) / (h1 * h2) * pb + h1 / (h2 * h) * pc;
}

} // namespace

ProcessingError CentredDerivative(Series& series) {
    const unsigned n = series.Count();
    if (n < 2) return ProcessingError::NotEnoughData;
    MainResult result(n);
    if (n == 2) {
        const long double dx = series.X(2).Value() - series.X(1).Value();
        if (dx == 0) return ProcessingError::EqualAbscissae;
        const long double slope = (series.P(2).Value() - series.P(1).Value()) / dx;
        if (!result.Set(1, slope) || !result.Set(2, slope)) return ProcessingError::RealOverflow;
        result.CommitTo(series);
        return ProcessingError::None;
    }
    for (unsigned i = 1; i <= n; ++i) {
        const unsigned middle = i == 1 ? 2 : i == n ? n - 1 : i;
        const std::optional<long double> slope = ParabolaSlope(series, middle - 1, middle, middle + 1, i);
        if (!slope) return ProcessingError::EqualAbscissae;
        if (!result.Set(i, *slope)) return ProcessingError::RealOverflow;
    }
    result.CommitTo(series);
    return ProcessingError::None;
}

ProcessingError TrapezoidIntegral(Series& series) {
    const unsigned n = series.Count();
    if (n == 0) return ProcessingError::None;
    MainResult result(n);
    result.Set(1, 0);
    long double sum = 0;
    for (unsigned i = 2; i <= n; ++i) {
        const long double dx = series.X(i).Value() - series.X(i - 1).Value();
        sum += (series.P(i - 1).Value() + series.P(i).Value()) / 2 * dx;
        if (!result.Set(i, sum)) return ProcessingError::RealOverflow;
    }
    result.CommitTo(series);
    return ProcessingError::None;
}

ProcessingError CopySeries(const Series& source, Series& copy, bool dropAux, const SeriesNames& names) {
    Series built;
    if (const ProcessingError e = Prepare(source, built, names); e != ProcessingError::None) return e;
    built.ColumnCount = dropAux ? 2 : source.ColumnCount;
    const unsigned n = source.Count();
    for (unsigned i = 0; i <= n; ++i) {
        built.X(i) = source.X(i);
        built.P(i) = source.P(i);
        built.A(i) = source.A(i);
    }
    copy = std::move(built);
    return ProcessingError::None;
}

ProcessingError MainVersusAux(const Series& source, Series& result, const SeriesNames& names) {
    Series built;
    if (const ProcessingError e = Prepare(source, built, names); e != ProcessingError::None) return e;
    built.ColumnCount = 2;
    built.X(0) = source.X(0);
    built.P(0) = source.X(0);
    const unsigned n = source.Count();
    for (unsigned i = 1; i <= n; ++i) {
        built.X(i) = source.A(i);
        built.P(i) = source.P(i);
    }
    built.AbscissaName = source.AuxName;
    built.MainName = source.MainName;
    result = std::move(built);
    return ProcessingError::None;
}

} // namespace processing
