/*
 * Checks how a graph's frame bounds are derived from its data points. Points pass through Make
 * into a Series, ScaleFromData writes its result into a Bounds, and the tests compare that with
 * worked values or with ReferenceScale, a slow scan kept here as a model. WidenZeroRange, which
 * opens a range of zero width, is also tested directly. Expected values go through Real before
 * exact comparisons, because the bounds are stored as Real.
 */
#include "graph/autoscale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace core;
using namespace graph;

namespace {

struct Point {
    long double x, p, a;
};

// Series is indexed from 1, so points[0] lands at index 1. The check is an EXPECT because the
// ASSERT macros return void and would not compile in a function that returns a value.
Series Make(const std::vector<Point>& points) {
    Series s;
    EXPECT_TRUE(s.Allocate(static_cast<unsigned>(points.size()) + 2));
    for (unsigned i = 0; i < points.size(); ++i) {
        s.X(i + 1) = points[i].x;
        s.P(i + 1) = points[i].p;
        s.A(i + 1) = points[i].a;
    }
    s.SetCount(static_cast<unsigned>(points.size()));
    return s;
}

// Gives a literal the rounding a stored bound has undergone; 8.99L itself need not equal the same
// number read back from a Real.
long double R(long double v) {
    return Real(v).Value();
}

// The scaling as first written, reading the bounds back at every comparison: the fast
// one must give the same bounds, widened ranges met on the way included.
void ReferenceScale(const Series& series, unsigned columnCount, Bounds& b) {
    for (unsigned i = 1; i <= series.Count(); ++i) {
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
        // Widening belongs inside the loop: the first point makes both bounds equal, so its range
        // opens at once and later points are compared with the opened one. For 10, 12, 11 that
        // gives 8.99 to 12; widening after the loop would give 10 to 12. The abscissa is never
        // widened.
        if (columnCount > 2 && b.amax.Value() == b.amin.Value()) WidenZeroRange(b.amax, b.amin);
        if (b.pmax.Value() == b.pmin.Value()) WidenZeroRange(b.pmax, b.pmin);
    }
}

TEST(AutoScale, GivesTheBoundsOfTheReferenceScalingOnRandomSeries) {
    // The fixed seed repeats the same series on each run with a given standard library, so a
    // reported round can be reproduced.
    std::mt19937 gen(5);
    for (int round = 0; round < 200; ++round) {
        // Few distinct values, so that equal bounds and their widening come up often.
        std::uniform_int_distribution<int> value(-3, 3), size(1, 12);
        std::vector<Point> points(static_cast<std::size_t>(size(gen)));
        for (auto& pt : points)
            pt = {value(gen) * 0.5L, value(gen) * 0.25L, value(gen) * 2.0L};
        for (unsigned columns : {2u, 3u}) {
            const Series s = Make(points);
            Bounds fast{}, slow{};
            ScaleFromData(s, columns, fast);
            ReferenceScale(s, columns, slow);
            const Real got[] = {fast.xmax, fast.xmin, fast.pmax, fast.pmin, fast.amax, fast.amin};
            const Real want[] = {slow.xmax, slow.xmin, slow.pmax, slow.pmin, slow.amax, slow.amin};
            for (int k = 0; k < 6; ++k)
                ASSERT_EQ(got[k].Value(), want[k].Value()) << "round " << round << " bound " << k;
        }
    }
}

TEST(AutoScale, FirstPointWidensThenLaterPointsExtend) {
    Bounds b{};
    // 10 opens to 8.99 and 11.01; 12 then raises the top, and 11 lies inside.
    ScaleFromData(Make({{1, 10, 0}, {2, 12, 0}, {3, 11, 0}}), 2, b);
    EXPECT_EQ(b.pmin.Value(), R(8.99L));
    EXPECT_EQ(b.pmax.Value(), R(12));
    EXPECT_EQ(b.xmin.Value(), R(1));
    EXPECT_EQ(b.xmax.Value(), R(3));
}

// The first point 2e-6 alone would open to about -0.01 and 0.01, some 20000 times the data's
// spread of 1e-6; 1000 would open to 899.99 and 1100.01. In the units case 12 lies beyond 11.01,
// so the low bound stays at 8.99.
TEST(AutoScale, DataThatVaryByLittleAreFramedOnTheirOwnRange) {
    // Microamperes written in amperes, or a drift of 1 on 1000: within the first point's
    // widening they would lie flat along one line of the frame. Framed on their own
    // range, main and auxiliary alike; data varying by units keep the widened frame.
    struct Case {
        const char* what;
        std::vector<Point> points;
        long double pmin, pmax, amin, amax;
    } cases[] = {
        {"microamperes",
         {{0, 2e-6L, 1e-5L}, {1, 3e-6L, 3e-5L}, {2, 2.5e-6L, 2e-5L}},
         2e-6L,
         3e-6L,
         1e-5L,
         3e-5L},
        {"drift on 1000", {{0, 1000, 5}, {1, 1000.5L, 5}, {2, 1001, 5}}, 1000, 1001, 4.49L, 5.51L},
        {"units", {{1, 10, 0}, {2, 12, 0}, {3, 11, 0}}, 8.99L, 12, -0.01L, 0.01L},
    };
    for (const Case& c : cases) {
        Bounds b{};
        ScaleFromData(Make(c.points), 3, b);
        EXPECT_EQ(b.pmin.Value(), R(c.pmin)) << c.what;
        EXPECT_EQ(b.pmax.Value(), R(c.pmax)) << c.what;
        // The widened auxiliary bounds to the digits of a Real.
        EXPECT_NEAR(static_cast<double>(b.amin.Value()), static_cast<double>(c.amin),
                    1e-9 * std::fabs(static_cast<double>(c.amin)))
            << c.what;
        EXPECT_NEAR(static_cast<double>(b.amax.Value()), static_cast<double>(c.amax),
                    1e-9 * std::fabs(static_cast<double>(c.amax)))
            << c.what;
    }
}

TEST(AutoScale, SinglePointWithThreeColumnsWidensMainAndAuxButNotAbscissa) {
    Bounds b{};
    ScaleFromData(Make({{5, 5, 5}}), 3, b);
    EXPECT_EQ(b.pmin.Value(), R(4.49L));
    EXPECT_EQ(b.pmax.Value(), R(5.51L));
    EXPECT_EQ(b.amin.Value(), R(4.49L));
    EXPECT_EQ(b.amax.Value(), R(5.51L));
    EXPECT_EQ(b.xmin.Value(), R(5));
    EXPECT_EQ(b.xmax.Value(), R(5));
}

// With two columns the auxiliary bounds are neither scanned nor widened: both stay at 7 despite
// the later -100 and 100.
TEST(AutoScale, TwoColumnsKeepTheFirstAuxiliaryValue) {
    Bounds b{};
    ScaleFromData(Make({{1, 1, 7}, {2, 2, -100}, {3, 3, 100}}), 2, b);
    EXPECT_EQ(b.amin.Value(), R(7));
    EXPECT_EQ(b.amax.Value(), R(7));
}

TEST(AutoScale, ThreeColumnsScanTheAuxiliary) {
    Bounds b{};
    ScaleFromData(Make({{1, 1, 7}, {2, 2, -100}, {3, 3, 100}}), 3, b);
    EXPECT_EQ(b.amin.Value(), R(-100));
    EXPECT_EQ(b.amax.Value(), R(100));
}

TEST(AutoScale, NoPointLeavesTheBounds) {
    // The initialisers run xmax, xmin, pmax, pmin, amax, amin, upper before lower.
    Bounds b{60, -30, 1000, 0, 500, 0};
    ScaleFromData(Make({}), 3, b);
    EXPECT_EQ(b.xmax.Value(), R(60));
    EXPECT_EQ(b.xmin.Value(), R(-30));
    EXPECT_EQ(b.pmax.Value(), R(1000));
    EXPECT_EQ(b.pmin.Value(), R(0));
    EXPECT_EQ(b.amax.Value(), R(500));
    EXPECT_EQ(b.amin.Value(), R(0));
}

// Zero and positive values give 1.1v + 0.01 and 0.9v - 0.01. For -5 the upper is 0.9v - 0.01 =
// -4.51 and the lower 1.1v + 0.01 = -5.49. At -0.05 that upper would be -0.055, below the value
// itself, so the 0.01 changes sign and gives -0.035 and -0.065. At -0.1 it would just equal the
// value.
TEST(AutoScale, ZeroRangeWideningKeepsUpperAboveLowerAroundTheValue) {
    struct Case {
        long double v, upper, lower;
    } cases[] = {
        {10, 11.01L, 8.99L},
        {0, 0.01L, -0.01L},
        {-5, -4.51L, -5.49L},
        {-100, -90.01L, -109.99L},
        // Between -0.1 and 0 the negative rule would cross; the mirror of the positive one holds.
        {-0.05L, -0.035L, -0.065L},
        {-0.1L, -0.08L, -0.12L},
    };
    for (const auto& c : cases) {
        Real upper = c.v, lower = c.v;
        WidenZeroRange(upper, lower);
        EXPECT_NEAR(static_cast<double>(upper.Value()), static_cast<double>(c.upper), 1e-9) << c.v;
        EXPECT_NEAR(static_cast<double>(lower.Value()), static_cast<double>(c.lower), 1e-9) << c.v;
        EXPECT_LT(lower.Value(), Real(c.v).Value()) << c.v;
        EXPECT_GT(upper.Value(), Real(c.v).Value()) << c.v;
    }
}

TEST(AutoScale, ConstantNegativeMainGivesAnOrderedRange) {
    Bounds b{};
    // A repeated value has no spread of its own to frame, so the first point's widening stands.
    ScaleFromData(Make({{1, -5, 0}, {2, -5, 0}}), 2, b);
    EXPECT_GT(b.pmax.Value(), b.pmin.Value());
    EXPECT_EQ(b.pmax.Value(), R(-4.51L));
    EXPECT_EQ(b.pmin.Value(), R(-5.49L));
}

} // namespace

namespace {

// Near the top of the Real range the widened bound would leave it: it stops at the
// largest Real instead, still apart from the other bound.
TEST(AutoScale, WideningNearTheLimitOfRealStaysInRange) {
    for (long double v : {1.6e38L, -1.6e38L, static_cast<long double>(Real::MaxMagnitude)}) {
        Bounds b{};
        ScaleFromData(Make({{1, v, v}}), 3, b);
        EXPECT_GT(b.pmax.Value(), b.pmin.Value()) << v;
        // Not strict, unlike the check between the two bounds: at MaxMagnitude the upper bound
        // cannot rise above the value, and only the lower one moves away.
        EXPECT_LE(b.pmin.Value(), Real(v).Value()) << v;
        EXPECT_GE(b.pmax.Value(), Real(v).Value()) << v;
        EXPECT_EQ(b.amax.Value(), b.pmax.Value()) << v;
        EXPECT_EQ(b.amin.Value(), b.pmin.Value()) << v;
    }
    Bounds b{};
    ScaleFromData(Make({{1, 1.6e38L, 0}}), 2, b);
    // 1.6e38 * 1.1 is 1.76e38, past the largest Real, so the top is held there while the lower
    // bound follows the usual rule.
    EXPECT_EQ(b.pmax.Value(), Real::MaxMagnitude);
    EXPECT_EQ(b.pmin.Value(), Real(1.6e38L * 0.9L - 0.01L).Value());
}

} // namespace
