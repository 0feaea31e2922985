// Automatic pointing: the blob and the patch found on drawn images, then a thrown ball in
// an H.264 film, from which g and the horizontal speed come back within 1 %.

#include "video/tracking.h"

#include "video/film.h"

#include "test_support.h"
#include "video_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace video;
using namespace videotest;

namespace {

// A disc of radius r at (cx, cy) on a plain level, its edge blended over a pixel.
GreyImage Disc(int w, int h, double cx, double cy, double r, int ground = 50, int level = 200) {
    GreyImage image(w, h, static_cast<std::uint8_t>(ground));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double cover = std::clamp(r + 0.5 - std::hypot(x - cx, y - cy), 0.0, 1.0);
            image.At(x, y) = static_cast<std::uint8_t>(std::lround(ground + (level - ground) * cover));
        }
    return image;
}

TEST(MovingBlob, CentroidBetweenPixelsAndTheRefusedCases) {
    const GreyImage background(120, 90, 50);
    const struct { double x, y, r; } discs[] = {{40.3, 30.7, 8}, {60, 45, 3}, {100.5, 20.25, 10}};
    for (const auto& d : discs) {
        auto found = FindMovingBlob(Disc(120, 90, d.x, d.y, d.r), background);
        ASSERT_TRUE(found) << d.x << "," << d.y;
        EXPECT_NEAR(found->X, d.x, 0.05);
        EXPECT_NEAR(found->Y, d.y, 0.05);
    }
    // A dark object on a light ground is found as well.
    auto dark = FindMovingBlob(Disc(120, 90, 30.5, 60, 6, 200, 40), GreyImage(120, 90, 200));
    ASSERT_TRUE(dark);
    EXPECT_NEAR(dark->X, 30.5, 0.05);
    // Nothing moved; a speck below the least area; the object cut by the image's edge.
    EXPECT_FALSE(FindMovingBlob(background, background));
    EXPECT_FALSE(FindMovingBlob(Disc(120, 90, 60, 45, 0.6), background));
    EXPECT_FALSE(FindMovingBlob(Disc(120, 90, 3, 45, 8), background));
}

TEST(MovingBlob, TheMedianIsTheBackgroundUnderAMovingObject) {
    std::vector<GreyImage> images;
    for (int i = 0; i < 7; ++i)
        images.push_back(Disc(80, 60, 10 + 10 * i, 30, 5));
    std::vector<const GreyImage*> pointers;
    for (const auto& image : images)
        pointers.push_back(&image);
    const GreyImage background = MedianBackground(pointers);
    for (std::uint8_t level : background.Pixels)
        ASSERT_EQ(level, 50);
}

TEST(Template, FollowsAndIsCorrected) {
    // The disc crosses the image at 7 px across and 5 px down an image, then the user
    // corrects the position at the fifth image.
    TemplateTracker tracker(Disc(200, 150, 20, 30, 6), {20, 30});
    for (int i = 1; i <= 12; ++i) {
        auto found = tracker.Next(Disc(200, 150, 20 + 7 * i, 30 + 5 * i, 6));
        ASSERT_TRUE(found) << "image " << i;
        EXPECT_NEAR(found->X, 20 + 7 * i, 0.3) << "image " << i;
        EXPECT_NEAR(found->Y, 30 + 5 * i, 0.3) << "image " << i;
    }
    // Gone from the window: nothing found rather than a guess.
    EXPECT_FALSE(tracker.Next(GreyImage(200, 150, 50)));
    tracker.Correct(Disc(200, 150, 150, 100, 6), {150, 100});
    auto found = tracker.Next(Disc(200, 150, 140, 104, 6));
    ASSERT_TRUE(found);
    EXPECT_NEAR(found->X, 140, 0.3);
    EXPECT_NEAR(found->Y, 104, 0.3);
}

// g and the horizontal speed of the thrown ball, from the pixels found (y turned upward).
void ExpectThrow(const std::vector<TrackedPoint>& points, Film& film, const Throw& ball,
                 std::size_t atLeast) {
    ASSERT_GE(points.size(), atLeast);
    std::vector<double> t, x, y;
    for (const auto& p : points) {
        t.push_back(film.Time(p.Image));
        x.push_back(p.Pixel.X);
        y.push_back(-p.Pixel.Y);
    }
    const double g = -2 * FitParabola(t, y).C2, vx = FitLine(t, x).C1;
    EXPECT_NEAR(g, ball.G, 0.01 * ball.G);
    EXPECT_NEAR(vx, ball.Vx, 0.01 * ball.Vx);
}

TEST(ThrownBall, FoundAutomaticallyGivesGAndTheSpeed) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg absent (paquet ffmpeg) : le film du test ne peut être fait";
    for (bool textured : {false, true}) {
        SCOPED_TRACE(textured ? "textured, noisy background" : "plain background");
        testsupport::ScratchDir dir("ondivar-video");
        Throw ball;
        ball.Textured = textured;
        std::string err;
        ASSERT_TRUE(MakeThrowFilm(dir.File("lancer.mp4"), ball, &err)) << err;
        auto film = Film::Open(dir.File("lancer.mp4"));
        ASSERT_TRUE(film) << film.message();
        Film& f = **film;
        ASSERT_EQ(f.ImageCount(), 25);

        auto blob = TrackMovingBlob(f, 0, f.ImageCount() - 1);
        ASSERT_TRUE(blob) << blob.message();
        // The ball leaves the image by the bottom for its last images.
        ExpectThrow(*blob, f, ball, 20);
        EXPECT_LT(blob->size(), 25u);

        auto followed = TrackTemplate(f, 0, f.ImageCount() - 1, {ball.X0, ball.Y0});
        ASSERT_TRUE(followed) << followed.message();
        ExpectThrow(*followed, f, ball, 20);
        EXPECT_LT(followed->size(), 25u) << "a ball gone from the image is lost, not guessed";

        EXPECT_FALSE(TrackMovingBlob(f, 10, 30));
    }
}

} // namespace
