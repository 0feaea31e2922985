#include "graph/plot_mapping.h"

#include <gtest/gtest.h>

using namespace graph;

namespace {

PlotMapping Mapping() {
    PlotMapping m;
    m.SetPixelArea({10, 20, 110, 220}); // 100 x 200 pixels
    m.SetWorldWindow(0, 10, 100, -10);  // x 0..100, y -10..10 upwards
    return m;
}

TEST(PlotMapping, MapsLinearlyWithYUpwards) {
    const PlotMapping m = Mapping();
    struct Case {
        long double x, y, px, py;
    } cases[] = {
        {0, 10, 10, 20},
        {100, -10, 110, 220},
        {50, 0, 60, 120},
        {25, 5, 35, 70},
    };
    for (const auto& c : cases) {
        const PixelPoint p = m.ToPixel(c.x, c.y);
        EXPECT_DOUBLE_EQ(static_cast<double>(p.x), static_cast<double>(c.px)) << c.x << "," << c.y;
        EXPECT_DOUBLE_EQ(static_cast<double>(p.y), static_cast<double>(c.py)) << c.x << "," << c.y;
    }
}

TEST(PlotMapping, ZeroSpanIsASpanOfOneCentredOnTheValue) {
    PlotMapping m;
    m.SetPixelArea({0, 0, 100, 100});
    m.SetWorldWindow(5, 3, 5, 3);
    EXPECT_EQ(m.WorldLeft(), 4.5L);
    EXPECT_EQ(m.WorldRight(), 5.5L);
    EXPECT_EQ(m.WorldTop(), 3.5L);
    EXPECT_EQ(m.WorldBottom(), 2.5L);
    const PixelPoint p = m.ToPixel(5, 3);
    EXPECT_DOUBLE_EQ(static_cast<double>(p.x), 50.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(p.y), 50.0);
}

TEST(PlotMapping, ClipsSegmentsToTheAreaEdge) {
    const PlotMapping m = Mapping();
    struct Case {
        const char* what;
        long double x1, y1, x2, y2;
        bool visible;
        long double cx1, cy1, cx2, cy2; // clipped, in pixels
    } cases[] = {
        {"inside", 10, 0, 90, 0, true, 20, 120, 100, 120},
        {"right end outside", 50, 0, 150, 0, true, 60, 120, 110, 120},
        {"both ends outside across", -50, 0, 150, 0, true, 10, 120, 110, 120},
        {"wholly above", 0, 20, 100, 30, false, 0, 0, 0, 0},
        {"huge values", 50, 0, 50, 1e37L, true, 60, 120, 60, 20},
        {"huge both sides", -1e37L, 0, 1e37L, 0, true, 10, 120, 110, 120},
        {"huge and outside", 1e37L, 1e37L, 2e37L, -1e37L, false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        PixelPoint a = m.ToPixel(c.x1, c.y1), b = m.ToPixel(c.x2, c.y2);
        ASSERT_EQ(m.ClipSegment(a, b), c.visible) << c.what;
        if (!c.visible) continue;
        EXPECT_NEAR(static_cast<double>(a.x), static_cast<double>(c.cx1), 1e-6) << c.what;
        EXPECT_NEAR(static_cast<double>(a.y), static_cast<double>(c.cy1), 1e-6) << c.what;
        EXPECT_NEAR(static_cast<double>(b.x), static_cast<double>(c.cx2), 1e-6) << c.what;
        EXPECT_NEAR(static_cast<double>(b.y), static_cast<double>(c.cy2), 1e-6) << c.what;
    }
}

TEST(PlotMapping, ClippedEndsNeverLeaveTheAreaEvenForSteepHugeLines) {
    const PlotMapping m = Mapping();
    const long double big[] = {-3e37L, -1e37L, -1e20L, -7, 0, 55, 1e20L, 1e37L, 3e37L};
    for (long double x1 : big)
        for (long double y1 : big)
            for (long double x2 : big)
                for (long double y2 : big) {
                    PixelPoint a = m.ToPixel(x1, y1), b = m.ToPixel(x2, y2);
                    if (!m.ClipSegment(a, b)) continue;
                    ASSERT_TRUE(m.Inside(a) && m.Inside(b)) << x1 << " " << y1 << " " << x2 << " " << y2;
                }
}

} // namespace

namespace {

// Beyond about 1E18 a span of 1 vanishes beside the value; the point must still land in
// the middle of the area rather than nowhere.
TEST(PlotMapping, ZeroSpanAtHugeValuesStillMapsToTheMiddle) {
    for (long double v : {1e20L, -3e25L, 1.7e38L}) {
        PlotMapping m;
        m.SetPixelArea({0, 0, 100, 100});
        m.SetWorldWindow(v, v, v, v);
        EXPECT_LT(m.WorldLeft(), m.WorldRight()) << v;
        EXPECT_GT(m.WorldTop(), m.WorldBottom()) << v;
        const PixelPoint p = m.ToPixel(v, v);
        EXPECT_NEAR(static_cast<double>(p.x), 50.0, 1e-6) << v;
        EXPECT_NEAR(static_cast<double>(p.y), 50.0, 1e-6) << v;
    }
}

} // namespace
