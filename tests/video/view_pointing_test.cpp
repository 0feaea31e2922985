// The image fitted into a box and dithered to four greys; the sheet of pointed positions.

#include "video/pointing.h"
#include "video/view.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace video;

namespace {

TEST(ImageView, FitsWithTheAspectKeptAndMapsBothWays) {
    const struct {
        int iw, ih, bw, bh;
        double scale;
        int left, top, width, height;
    } cases[] = {
        {1920, 1080, 640, 480, 1.0 / 3, 0, 60, 640, 360}, // wide film: bands above and below
        {1080, 1920, 640, 480, 0.25, 185, 0, 270, 480},   // upright phone film: bands at the sides
        {320, 240, 640, 480, 2, 0, 0, 640, 480},          // small film enlarged
    };
    for (const auto& c : cases) {
        const ImageView v = ImageView::Fit(c.iw, c.ih, c.bw, c.bh);
        EXPECT_DOUBLE_EQ(v.Scale, c.scale) << c.iw << "x" << c.ih;
        EXPECT_EQ(v.Left, c.left) << c.iw << "x" << c.ih;
        EXPECT_EQ(v.Top, c.top) << c.iw << "x" << c.ih;
        EXPECT_EQ(v.Width, c.width) << c.iw << "x" << c.ih;
        EXPECT_EQ(v.Height, c.height) << c.iw << "x" << c.ih;
        const Point p = v.ToImage(v.Left + 100, v.Top + 50);
        const Point back = v.ToBox(p);
        EXPECT_NEAR(back.X, v.Left + 100, 1e-9);
        EXPECT_NEAR(back.Y, v.Top + 50, 1e-9);
    }
    // At a third, box pixel 0 covers image pixels 0 to 2: its centre is image pixel 1.
    const ImageView third = ImageView::Fit(1920, 1080, 640, 480);
    EXPECT_NEAR(third.ToImage(0, 60).X, 1, 1e-9);
    EXPECT_NEAR(third.ToImage(0, 60).Y, 1, 1e-9);
    EXPECT_FALSE(third.Contains(10, 59));
    EXPECT_TRUE(third.Contains(10, 60));
}

TEST(ImageView, DitheringKeepsTheMeanLevel) {
    for (int grey : {0, 40, 85, 128, 200, 255}) {
        const GreyImage image(64, 48, static_cast<std::uint8_t>(grey));
        const ImageView view = ImageView::Fit(64, 48, 32, 24);
        const auto levels = DitheredLevels(image, view, 4);
        ASSERT_EQ(levels.size(), 32u * 24u);
        const double mean =
            std::accumulate(levels.begin(), levels.end(), 0.0) / static_cast<double>(levels.size());
        EXPECT_NEAR(mean / 3 * 255, grey, 255.0 / 3 / 16 + 1) << "grey " << grey;
        for (auto level : levels)
            ASSERT_LE(level, 3);
    }
    // A fine checker of black and white shrunk by two is the mid grey, not one of the two.
    GreyImage checker(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            checker.At(x, y) = (x + y) % 2 ? 255 : 0;
    const auto levels = DitheredLevels(checker, ImageView::Fit(64, 48, 32, 24), 4);
    const double mean =
        std::accumulate(levels.begin(), levels.end(), 0.0) / static_cast<double>(levels.size());
    EXPECT_NEAR(mean, 1.5, 0.1);
}

TEST(PointingSheet, OnePointAnImageTheLastTakenBackMeasuredFromTheZeroImage) {
    PointingSheet sheet;
    sheet.Set(3, {10, 90});
    sheet.Set(1, {0, 100});
    sheet.Set(2, {5, 95});
    sheet.Set(3, {12, 88}); // replaces, and is now the last given
    EXPECT_EQ(sheet.Count(), 3);
    EXPECT_EQ(sheet.Images(), (std::vector<int>{1, 2, 3}));
    ASSERT_TRUE(sheet.RemoveLast());
    EXPECT_EQ(sheet.Images(), (std::vector<int>{1, 2}));
    EXPECT_EQ(sheet.At(3), nullptr);

    const std::vector<double> times{0, 0.04, 0.08, 0.12};
    const Calibration calibration{{0.01, "m"}, {{0, 100}, 0}};
    const auto rows = sheet.Measurements(times, 1, calibration);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(rows[0].T, 0);
    EXPECT_DOUBLE_EQ(rows[0].X, 0);
    EXPECT_DOUBLE_EQ(rows[0].Y, 0);
    EXPECT_DOUBLE_EQ(rows[1].T, 0.04);
    EXPECT_DOUBLE_EQ(rows[1].X, 0.05);
    EXPECT_DOUBLE_EQ(rows[1].Y, 0.05);

    ASSERT_TRUE(sheet.RemoveLast());
    ASSERT_TRUE(sheet.RemoveLast());
    EXPECT_FALSE(sheet.RemoveLast());
    EXPECT_TRUE(sheet.Empty());
}

} // namespace
