// Reading films: the container's times, decoding on demand with a few images kept, and
// the files that are no film.

#include "video/film.h"

#include "test_support.h"
#include "video_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace video;
using namespace videotest;
using testsupport::ScratchDir;

namespace {

double Mean(const GreyImage& image) {
    return std::accumulate(image.Pixels.begin(), image.Pixels.end(), 0.0) /
           static_cast<double>(image.Pixels.size());
}

#define REQUIRE_FFMPEG()                                                                                     \
    if (!HaveFfmpeg())                                                                                       \
    GTEST_SKIP() << "ffmpeg absent (paquet ffmpeg) : les films des tests ne peuvent être faits"

TEST(Film, VariableFrameRateKeepsTheContainersTimes) {
    REQUIRE_FFMPEG();
    ScratchDir dir("ondivar-video");
    const std::string path = dir.File("vfr.mp4");
    // Image n shown at n²/100 s: every gap differs from the one before.
    std::string err;
    ASSERT_TRUE(
        MakeFilm(path,
                 {"-f", "lavfi", "-i", "testsrc=s=160x120:r=10:d=1.2", "-vf", "settb=1/1000,setpts='N*N*10'",
                  "-fps_mode", "passthrough", "-enc_time_base", "1/1000", "-video_track_timescale", "1000",
                  "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"},
                 &err))
        << err;
    auto film = Film::Open(path);
    ASSERT_TRUE(film) << film.message();
    ASSERT_EQ((*film)->ImageCount(), 12);
    EXPECT_EQ((*film)->Width(), 160);
    EXPECT_EQ((*film)->Height(), 120);
    for (int n = 0; n < 12; ++n)
        EXPECT_NEAR((*film)->Time(n), n * n / 100.0, 1e-9) << "image " << n;
}

// Image n of this film is grey level 20 + 2n all over, so an image tells its number, and a
// keyframe comes every 25 images with B-frames between (the order of decoding differs
// from the order of showing).
class NumberedFilm : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_FFMPEG();
        std::string err;
        ASSERT_TRUE(MakeFilm(m_dir.File("numbered.mp4"),
                             {"-f",
                              "lavfi",
                              "-i",
                              "color=c=black:s=64x48:r=25:d=4",
                              "-vf",
                              "format=yuv420p,geq=lum='20+2*N':cb=128:cr=128",
                              "-c:v",
                              "libx264",
                              "-preset",
                              "ultrafast",
                              "-bf",
                              "2",
                              "-g",
                              "25",
                              "-keyint_min",
                              "25",
                              "-sc_threshold",
                              "0",
                              "-pix_fmt",
                              "yuv420p"},
                             &err))
            << err;
    }
    // The number that image `index` shows.
    static int Shown(Film& film, int index) {
        auto image = film.Image(index);
        EXPECT_TRUE(image) << image.message();
        if (!image) return -1;
        return static_cast<int>(std::lround((Mean(**image) * 219.0 / 255.0 + 16.0 - 20.0) / 2.0));
    }
    ScratchDir m_dir{"ondivar-video"};
};

TEST_F(NumberedFilm, AnyOrderOfImagesGivesTheImageAsked) {
    auto film = Film::Open(m_dir.File("numbered.mp4"));
    ASSERT_TRUE(film) << film.message();
    Film& f = **film;
    ASSERT_EQ(f.ImageCount(), 100);
    EXPECT_NEAR(f.Time(99), 99 * 0.04, 1e-9);
    // Forward, backward over keyframes, far jumps, the last image, back to the first.
    for (int index : {0, 1, 2, 30, 29, 28, 99, 50, 24, 25, 26, 75, 74, 0, 98, 99, 3})
        EXPECT_EQ(Shown(f, index), index) << "image " << index;
}

TEST_F(NumberedFilm, DecodesOnDemandAndKeepsAFewImages) {
    auto film = Film::Open(m_dir.File("numbered.mp4"), 8);
    ASSERT_TRUE(film) << film.message();
    Film& f = **film;
    EXPECT_EQ(f.DecodedImages(), 0) << "opening decodes nothing";

    ASSERT_EQ(Shown(f, 60), 60);
    // From the keyframe at 50: eleven images, one seek.
    EXPECT_LE(f.DecodedImages(), 11 + 3);
    EXPECT_EQ(f.Seeks(), 1);

    // Stepping forward goes on decoding: one image a step, no seek.
    for (int index = 61; index <= 70; ++index) {
        const auto before = f.DecodedImages();
        ASSERT_EQ(Shown(f, index), index);
        EXPECT_LE(f.DecodedImages() - before, 1 + 2) << "image " << index;
    }
    EXPECT_EQ(f.Seeks(), 1);

    // The images just behind are kept: stepping back costs nothing.
    const auto before = f.DecodedImages();
    for (int index = 69; index >= 63; --index)
        ASSERT_EQ(Shown(f, index), index);
    EXPECT_EQ(f.DecodedImages(), before);

    // Past the kept ones, a step back seeks to the keyframe and keeps the images before
    // the one asked, so that the next steps back are free again.
    ASSERT_EQ(Shown(f, 55), 55);
    EXPECT_EQ(f.Seeks(), 2);
    const auto afterSeek = f.DecodedImages();
    for (int index = 54; index >= 50; --index)
        ASSERT_EQ(Shown(f, index), index);
    EXPECT_EQ(f.DecodedImages(), afterSeek);
    EXPECT_LT(f.DecodedImages(), 60) << "never the whole film";
}

TEST(Film, WhatIsNoFilmIsRefusedWithAFrenchMessage) {
    REQUIRE_FFMPEG();
    ScratchDir dir("ondivar-video");
    ASSERT_TRUE(testsupport::WriteFile(dir / "texte.mp4", "ceci n'est pas un film\n"));
    ASSERT_TRUE(testsupport::WriteFile(dir / "vide.mp4", ""));
    std::string err;
    ASSERT_TRUE(MakeFilm(dir.File("son.m4a"), {"-f", "lavfi", "-i", "sine=frequency=440:duration=0.5"}, &err))
        << err;
    const struct {
        const char* name;
        const char* words;
    } cases[] = {
        {"absent.mp4", "fichier introuvable"},
        {"texte.mp4", "Impossible de lire le film « "},
        {"vide.mp4", "Impossible de lire le film « "},
        {"son.m4a", "ne contient pas de vidéo"},
    };
    for (const auto& c : cases) {
        auto film = Film::Open(dir.File(c.name));
        ASSERT_FALSE(film) << c.name;
        EXPECT_NE(film.message().find(c.words), std::string::npos) << c.name << ": " << film.message();
        EXPECT_NE(film.message().find(c.name), std::string::npos) << c.name << ": " << film.message();
    }
}

TEST_F(NumberedFilm, AnImageOutsideTheFilmIsAMessage) {
    auto film = Film::Open(m_dir.File("numbered.mp4"));
    ASSERT_TRUE(film) << film.message();
    for (int index : {-1, 100}) {
        auto image = (*film)->Image(index);
        ASSERT_FALSE(image);
        EXPECT_NE(image.message().find("images 1 à 100"), std::string::npos) << image.message();
    }
}

} // namespace
