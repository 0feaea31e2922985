// The second-order derivative and integral, on curves whose answers are known: their
// values at the first point, inside and at the last point against the exact ones.

#include "processing/derived.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

using namespace core;
using namespace processing;

namespace {

using Curve = std::function<long double(long double)>;

std::vector<long double> Even(long double from, long double to, long double step) {
    std::vector<long double> x;
    for (int i = 0; from + i * step <= to + step / 2; ++i)
        x.push_back(from + i * step);
    return x;
}

const std::vector<long double> kUneven{0, 0.1L, 0.3L, 0.4L, 1, 1.2L, 2, 2.05L, 3};

struct KnownCase {
    const char* what;
    std::vector<long double> x;
    Curve f, exact;     // the curve and its derivative (or its primitive from x[0])
    long double within; // absolute
};

void Check(ProcessingError (*op)(Series&), const KnownCase& c) {
    SCOPED_TRACE(c.what);
    std::vector<long double> p, a;
    for (long double t : c.x) {
        p.push_back(c.f(t));
        a.push_back(-t);
    }
    Series s = MakeSeries(c.x, p, a);
    ASSERT_EQ(op(s), ProcessingError::None);
    for (unsigned i = 1; i <= s.Count(); ++i) {
        const long double t = c.x[i - 1];
        EXPECT_NEAR(s.P(i).Value(), c.exact(t), c.within) << "point " << i << ", t = " << t;
        EXPECT_EQ(s.X(i).Value(), Real(t).Value());
        EXPECT_EQ(s.A(i).Value(), Real(-t).Value());
    }
}

const Curve kRc = [](long double t) { return 5 * (1 - std::exp(-t / 2)); };
const Curve kSine = [](long double t) { return 3 * std::sin(2 * std::numbers::pi_v<long double> * t); };

TEST(CentredDerivative, KnownCurvesAtTheEndsAndInside) {
    const auto square = [](long double t) { return t * t; };
    const auto twice = [](long double t) { return 2 * t; };
    const KnownCase cases[] = {
        {"t² at step 0.5: 0 at t = 0, 10 at t = 5", Even(0, 5, 0.5L), square, twice, 1e-9L},
        {"t² on uneven abscissae", kUneven, square, twice, 1e-9L},
        {"t² on three points", {-1, 0, 2}, square, twice, 1e-9L},
        {"a line", kUneven, [](long double t) { return 3 * t + 1; }, [](long double) { return 3.0L; }, 1e-9L},
        {"a constant", kUneven, [](long double) { return 7.5L; }, [](long double) { return 0.0L; }, 1e-9L},
        {"two points",
         {1, 3},
         [](long double t) { return 4 - t; },
         [](long double) { return -1.0L; },
         1e-12L},
        // the error of a parabola's slope: h² f''' / 6 inside, h² f''' / 3 at the ends
        {"RC charge at step 0.1", Even(0, 10, 0.1L), kRc,
         [](long double t) { return 2.5L * std::exp(-t / 2); }, 2.5e-3L},
        {"sine of amplitude 3 at 100 points a period", Even(0, 1, 0.01L), kSine,
         [](long double t) {
             return 6 * std::numbers::pi_v<long double> * std::cos(2 * std::numbers::pi_v<long double> * t);
         },
         2.5e-2L},
    };
    for (const KnownCase& c : cases)
        Check(CentredDerivative, c);
}

TEST(TrapezoidIntegral, KnownPrimitivesAtTheEndsAndInside) {
    const KnownCase cases[] = {
        {"a constant on uneven abscissae", kUneven, [](long double) { return 2.2L; },
         [](long double t) { return 2.2L * t; }, 1e-9L},
        {"a line", kUneven, [](long double t) { return 3 * t + 1; },
         [](long double t) { return 1.5L * t * t + t; }, 1e-9L},
        // h² (f'(t) - f'(0)) / 12 at t
        {"t² at step 0.05", Even(0, 5, 0.05L), [](long double t) { return t * t; },
         [](long double t) { return t * t * t / 3; }, 2.2e-3L},
        {"RC charge at step 0.1", Even(0, 10, 0.1L), kRc,
         [](long double t) { return 5 * t - 10 * (1 - std::exp(-t / 2)); }, 2.2e-3L},
        {"one point", {4}, [](long double) { return 9.0L; }, [](long double) { return 0.0L; }, 0},
    };
    for (const KnownCase& c : cases)
        Check(TrapezoidIntegral, c);
}

TEST(SecondOrder, RefusalsLeaveTheSeriesUnchanged) {
    const struct {
        const char* what;
        ProcessingError (*op)(Series&);
        std::vector<long double> x, p;
        ProcessingError want;
    } cases[] = {
        {"one point", CentredDerivative, {1}, {1}, ProcessingError::NotEnoughData},
        {"two points at one abscissa", CentredDerivative, {1, 1}, {1, 2}, ProcessingError::EqualAbscissae},
        {"equal abscissae at the end",
         CentredDerivative,
         {0, 1, 2, 3, 3},
         {1, 2, 3, 4, 5},
         ProcessingError::EqualAbscissae},
        // back to where it was: the parabola through 1, 2, 1 has no slope to give
        {"there and back",
         CentredDerivative,
         {0, 1, 2, 1, 3},
         {1, 2, 3, 4, 5},
         ProcessingError::EqualAbscissae},
        {"steep slope",
         CentredDerivative,
         {0, 1, 2, 3, 3.000001L},
         {1, 2, 3, 0, 1e35L},
         ProcessingError::RealOverflow},
        {"large sum",
         TrapezoidIntegral,
         {0, 2, 4, 6},
         {0, 5e37L, 5e37L, 5e37L},
         ProcessingError::RealOverflow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Series s = MakeSeries(c.x, c.p, std::vector<long double>(c.x.size(), 7));
        const Series before = Duplicate(s);
        EXPECT_EQ(c.op(s), c.want);
        EXPECT_TRUE(SameSeries(s, before));
    }
}

} // namespace
