// Scale, origin and axes: typed lengths, the refused scales, pixels to measurements and back.

#include "video/calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace video;

namespace {

// Checks the path from a typed length to a scale, and from a scale and axes to measurements of
// film pixels and back. Refusals come back as results holding a French message, so each result is
// tested before its value is used. Measured y grows upward while pixel rows grow downward, which
// decides the signs in the expected values.
TEST(Calibration, LengthsAsTyped) {
    // A comma or a point marks the decimals, the blank before the unit is optional, and a missing
    // unit gives an empty string.
    const struct {
        const char* text;
        double value;
        const char* unit;
    } good[] = {
        {"1 m", 1, "m"}, {"0,5 m", 0.5, "m"}, {"25cm", 25, "cm"}, {" 2 ", 2, ""}, {"1.25 mm", 1.25, "mm"}};
    for (const auto& c : good) {
        auto length = ParseLength(c.text);
        ASSERT_TRUE(length) << c.text << ": " << length.message();
        EXPECT_DOUBLE_EQ(length->Value, c.value) << c.text;
        EXPECT_EQ(length->Unit, c.unit) << c.text;
    }
    // Refused are a missing number, a second decimal mark, and anything after the number that is
    // not a single unit, such as the "2" in "1 2".
    for (const char* bad : {"", "m", "1,2,3 m", "1 m 2", "abc", "1 2"}) {
        auto length = ParseLength(bad);
        EXPECT_FALSE(length) << "« " << bad << " » read as " << (length ? length->Value : 0);
        if (!length) {
            EXPECT_NE(length.message().find("Longueur illisible"), std::string::npos);
        }
    }
}

TEST(Calibration, AZeroLengthScaleIsRefused) {
    // The scale is a length divided by a pixel distance, so coinciding points and zero pixels are
    // refused, as are lengths of zero or less.
    EXPECT_FALSE(ScaleFromPoints({10, 20}, {10, 20}, {1, "m"}));
    EXPECT_FALSE(ScaleFromPoints({10, 20}, {110, 20}, {0, "m"}));
    EXPECT_FALSE(ScaleFromPoints({10, 20}, {110, 20}, {-1, "m"}));
    EXPECT_FALSE(ScaleFromPixels(0, {1, "m"}));
    auto same = ScaleFromPoints({10, 20}, {10, 20}, {1, "m"});
    EXPECT_NE(same.message().find("confondus"), std::string::npos) << same.message();

    auto scale = ScaleFromPoints({10, 20}, {40, 60}, {1, "m"}); // 50 pixels apart
    ASSERT_TRUE(scale) << scale.message();
    // The points differ by 30 and 40 pixels, so they are 50 apart, and 1 m / 50 = 0.02 m per
    // pixel.
    EXPECT_DOUBLE_EQ(scale->UnitsPerPixel, 0.02);
    EXPECT_EQ(scale->Unit, "m");
}

TEST(Calibration, PixelsToMeasurementsAndBack) {
    const Scale half{0.5, "m"};
    // Origin at pixel (100, 200); the x axis to the right, or turned a quarter upward
    // (a second point straight above), or 45° down to the right.
    const Axes right = *AxesThrough({100, 200}, {150, 200});
    const Axes up = *AxesThrough({100, 200}, {100, 150});
    // Ten pixels right and ten down lie below the horizontal, so the angle is negative.
    const Axes downRight = *AxesThrough({100, 200}, {110, 210});
    EXPECT_NEAR(up.Angle, std::numbers::pi / 2, 1e-12);
    EXPECT_NEAR(downRight.Angle, -std::numbers::pi / 4, 1e-12);
    const struct {
        Axes axes;
        Point pixel;
        Point measure;
    } cases[] = {
        {right, {100, 200}, {0, 0}},
        {right, {120, 200}, {10, 0}},
        {right, {100, 180}, {0, 10}}, // y upward: a smaller pixel row is higher
        {up, {100, 180}, {10, 0}},
        {up, {120, 200}, {0, -10}},
        {downRight, {110, 210}, {std::sqrt(200.0) / 2, 0}},
        {DefaultAxes(360), {0, 359}, {0, 0}},
        {DefaultAxes(360), {40, 259}, {20, 50}},
    };
    // With the default axes for height 360 the origin is pixel (0, 359): pixel (40, 259) is 40
    // right and 100 up, giving (20, 50) at half a metre per pixel.
    for (const auto& c : cases) {
        const Calibration calibration{half, c.axes};
        const Point m = calibration.ToMeasure(c.pixel);
        EXPECT_NEAR(m.X, c.measure.X, 1e-9) << "pixel " << c.pixel.X << "," << c.pixel.Y;
        EXPECT_NEAR(m.Y, c.measure.Y, 1e-9) << "pixel " << c.pixel.X << "," << c.pixel.Y;
        const Point back = calibration.ToPixel(m);
        EXPECT_NEAR(back.X, c.pixel.X, 1e-9);
        EXPECT_NEAR(back.Y, c.pixel.Y, 1e-9);
    }
    auto same = AxesThrough({5, 5}, {5, 5});
    ASSERT_FALSE(same);
    EXPECT_NE(same.message().find("confondu"), std::string::npos);
}

} // namespace
