#include "graph/autoscale.h"

#include <gtest/gtest.h>

#include <vector>

using namespace core;
using namespace graph;

namespace {

struct Point {
    long double x, p, a;
};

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

long double R(long double v) {
    return Real(v).Value();
}

TEST(AutoScale, FirstPointWidensThenLaterPointsExtend) {
    Bounds b{};
    ScaleFromData(Make({{1, 10, 0}, {2, 12, 0}, {3, 11, 0}}), 2, b);
    EXPECT_EQ(b.pmin.Value(), R(8.99L));
    EXPECT_EQ(b.pmax.Value(), R(12));
    EXPECT_EQ(b.xmin.Value(), R(1));
    EXPECT_EQ(b.xmax.Value(), R(3));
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
    Bounds b{60, -30, 1000, 0, 500, 0};
    ScaleFromData(Make({}), 3, b);
    EXPECT_EQ(b.xmax.Value(), R(60));
    EXPECT_EQ(b.xmin.Value(), R(-30));
    EXPECT_EQ(b.pmax.Value(), R(1000));
    EXPECT_EQ(b.pmin.Value(), R(0));
    EXPECT_EQ(b.amax.Value(), R(500));
    EXPECT_EQ(b.amin.Value(), R(0));
}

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
        EXPECT_LE(b.pmin.Value(), Real(v).Value()) << v;
        EXPECT_GE(b.pmax.Value(), Real(v).Value()) << v;
        EXPECT_EQ(b.amax.Value(), b.pmax.Value()) << v;
        EXPECT_EQ(b.amin.Value(), b.pmin.Value()) << v;
    }
    Bounds b{};
    ScaleFromData(Make({{1, 1.6e38L, 0}}), 2, b);
    EXPECT_EQ(b.pmax.Value(), Real::MaxMagnitude);
    EXPECT_EQ(b.pmin.Value(), Real(1.6e38L * 0.9L - 0.01L).Value());
}

} // namespace
