// Reading films: the container's times, decoding on demand with a few images kept, and
// the files that are no film.

#include "video/film.h"

#include "test_support.h"
#include "video_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <optional>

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

// The smallest rectangle holding the light pixels (above mid-grey): x0, y0 included, x1,
// y1 excluded.
struct Box {
    int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    bool operator==(const Box&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << "[" << b.X0 << ", " << b.X1 << ") x [" << b.Y0 << ", " << b.Y1 << ")";
}
Box LightBox(const GreyImage& image) {
    Box box{image.Width, image.Height, 0, 0};
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x)
            if (image.At(x, y) > 128) {
                box.X0 = std::min(box.X0, x);
                box.Y0 = std::min(box.Y0, y);
                box.X1 = std::max(box.X1, x + 1);
                box.Y1 = std::max(box.Y1, y + 1);
            }
    return box;
}

// A phone's film is turned by its display matrix: written by ffmpeg's "rotate" tag, or
// any of the eight turns and mirrors written into the track header. The stored picture is
// 64 x 48, black with a light 16 x 8 mark in its top-left corner, losslessly encoded, so
// the mark tells exactly where each corner went.
TEST(Film, ImagesAreTurnedTheWayTheFilmIsMeantToBeSeen) {
    REQUIRE_FFMPEG();
    ScratchDir dir("ondivar-video");
    const std::string stored = dir.File("stored.mp4");
    std::string err;
    ASSERT_TRUE(MakeFilm(stored,
                         {"-f", "lavfi", "-i", "color=c=black:s=64x48:r=25:d=0.2", "-vf",
                          "format=yuv420p,geq=lum='if(lt(X,16)*lt(Y,8),235,16)':cb=128:cr=128", "-c:v",
                          "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p"},
                         &err))
        << err;
    const struct {
        const char* name;
        const char* rotateTag;        // through ffmpeg's tag, or
        std::optional<int> matrix[4]; // a, b, c, d written into the track header
        int width, height, turns;
        bool mirrored;
        Box mark;
    } cases[] = {
        {"as stored", nullptr, {}, 64, 48, 0, false, {0, 0, 16, 8}},
        {"rotate=90", "90", {}, 48, 64, 3, false, {0, 48, 8, 64}},
        {"rotate=180", "180", {}, 64, 48, 2, false, {48, 40, 64, 48}},
        {"rotate=270", "270", {}, 48, 64, 1, false, {40, 0, 48, 16}},
        {"quarter turn clockwise", nullptr, {0, 1, -1, 0}, 48, 64, 1, false, {40, 0, 48, 16}},
        {"half turn", nullptr, {-1, 0, 0, -1}, 64, 48, 2, false, {48, 40, 64, 48}},
        {"mirrored left to right", nullptr, {-1, 0, 0, 1}, 64, 48, 0, true, {48, 0, 64, 8}},
        {"mirrored top to bottom", nullptr, {1, 0, 0, -1}, 64, 48, 2, true, {0, 40, 16, 48}},
        {"transposed", nullptr, {0, 1, 1, 0}, 48, 64, 3, true, {0, 0, 8, 16}},
        {"transposed the other way", nullptr, {0, -1, -1, 0}, 48, 64, 1, true, {40, 48, 48, 64}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("turned" + std::to_string(n++) + ".mp4");
        std::vector<std::string> options;
        if (c.rotateTag) options = {"-metadata:s:v:0", std::string("rotate=") + c.rotateTag};
        ASSERT_TRUE(Remux(stored, path, options, &err)) << err;
        if (c.matrix[0]) {
            ASSERT_TRUE(SetTrackMatrix(path, *c.matrix[0], *c.matrix[1], *c.matrix[2], *c.matrix[3]));
        }
        auto film = Film::Open(path);
        ASSERT_TRUE(film) << film.message();
        EXPECT_EQ((*film)->Width(), c.width);
        EXPECT_EQ((*film)->Height(), c.height);
        EXPECT_EQ((*film)->QuarterTurns(), c.turns);
        EXPECT_EQ((*film)->Mirrored(), c.mirrored);
        auto image = (*film)->Image(1);
        ASSERT_TRUE(image) << image.message();
        ASSERT_EQ((*image)->Width, c.width);
        ASSERT_EQ((*image)->Height, c.height);
        EXPECT_EQ(LightBox(**image), c.mark);
        // ffmpeg itself shows the tagged films the same way, pixel for pixel.
        if (c.rotateTag) {
            const std::string shown = ShownByFfmpeg(path);
            ASSERT_EQ(shown.size(), (*image)->Pixels.size());
            int differing = 0;
            for (std::size_t i = 0; i < shown.size(); ++i)
                differing += std::abs(static_cast<std::uint8_t>(shown[i]) - (*image)->Pixels[i]) > 2;
            EXPECT_EQ(differing, 0);
        }
    }
}

// Non-square pixels are stretched to square ones: a disc drawn at the film's display
// aspect (an ellipse in the stored pixels) is as wide as it is tall.
TEST(Film, NonSquarePixelsAreShownAtTheirAspect) {
    REQUIRE_FFMPEG();
    ScratchDir dir("ondivar-video");
    const struct {
        const char* aspect;
        int storedWidth, storedHeight;
        double kx, ky; // the stored pixel's width and height in shown pixels
        double radius; // the disc's, in shown pixels
        const char* rotateTag;
        int width, height;
    } cases[] = {
        {"2/1", 64, 48, 2, 1, 16, nullptr, 128, 48},
        {"1/2", 64, 48, 1, 2, 16, nullptr, 64, 96},
        {"16/15", 720, 576, 16.0 / 15, 1, 100, nullptr, 768, 576},
        {"16/15", 720, 576, 16.0 / 15, 1, 100, "90", 576, 768},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.aspect) + (c.rotateTag ? " turned" : ""));
        const std::string path = dir.File("aspect" + std::to_string(n++) + ".mp4");
        char source[96], filter[256];
        std::snprintf(source, sizeof source, "color=c=black:s=%dx%d:r=25:d=0.2", c.storedWidth,
                      c.storedHeight);
        std::snprintf(
            filter, sizeof filter,
            "setsar=%s,format=yuv420p,geq=lum='if(lte(hypot((X-%d)*%g,(Y-%d)*%g),%g),235,16)':cb=128:"
            "cr=128",
            c.aspect, c.storedWidth / 2, c.kx, c.storedHeight / 2, c.ky, c.radius);
        std::string err;
        ASSERT_TRUE(MakeFilm(path,
                             {"-f", "lavfi", "-i", source, "-vf", filter, "-c:v", "libx264", "-preset",
                              "ultrafast", "-pix_fmt", "yuv420p"},
                             &err))
            << err;
        std::string opened = path;
        if (c.rotateTag) {
            opened = dir.File("aspect-turned" + std::to_string(n) + ".mp4");
            ASSERT_TRUE(Remux(path, opened, {"-metadata:s:v:0", std::string("rotate=") + c.rotateTag}, &err))
                << err;
        }
        auto film = Film::Open(opened);
        ASSERT_TRUE(film) << film.message();
        EXPECT_EQ((*film)->Width(), c.width);
        EXPECT_EQ((*film)->Height(), c.height);
        auto image = (*film)->Image(0);
        ASSERT_TRUE(image) << image.message();
        const Box disc = LightBox(**image);
        EXPECT_NEAR(disc.X1 - disc.X0, 2 * c.radius + 1, 2.5) << disc;
        EXPECT_NEAR(disc.Y1 - disc.Y0, 2 * c.radius + 1, 2.5) << disc;
    }
}

// A slow-motion film's times are those of its shooting: the rate the user gives wins,
// else the tag of Android phones; without either the container's times are kept. A film
// stored at the rate it was shot (tagged with that rate) keeps its times too.
TEST(Film, TimesFollowTheRateTheFilmWasShotAt) {
    REQUIRE_FFMPEG();
    ScratchDir dir("ondivar-video");
    std::string err;
    auto make = [&](const std::string& name, int rate, const char* tag) {
        const std::string plain = dir.File(name + "-plain.mp4"), path = dir.File(name + ".mp4");
        EXPECT_TRUE(MakeFilm(plain,
                             {"-f", "lavfi", "-i", "testsrc=s=64x48:r=" + std::to_string(rate) + ":d=0.5",
                              "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"},
                             &err))
            << err;
        if (!tag) return plain;
        EXPECT_TRUE(Remux(
            plain, path,
            {"-metadata", std::string("com.android.capture.fps=") + tag, "-movflags", "use_metadata_tags"},
            &err))
            << err;
        return path;
    };
    const std::string untagged = make("normal", 30, nullptr), slow = make("ralenti", 30, "240.000000"),
                      realTime = make("rapide", 240, "240");
    const struct {
        const char* name;
        const std::string& path;
        std::optional<double> tagged, given;
        double nominal, step;
    } cases[] = {
        {"no tag, no rate", untagged, std::nullopt, std::nullopt, 30, 1.0 / 30},
        {"no tag, 120 given", untagged, std::nullopt, 120, 30, 1.0 / 120},
        {"tagged 240", slow, 240, std::nullopt, 30, 1.0 / 240},
        {"tagged 240, 120 given", slow, 240, 120, 30, 1.0 / 120},
        {"stored at its 240", realTime, 240, std::nullopt, 240, 1.0 / 240},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto film = Film::Open(c.path);
        ASSERT_TRUE(film) << film.message();
        Film& f = **film;
        EXPECT_NEAR(f.NominalRate(), c.nominal, 1e-6);
        EXPECT_EQ(f.TaggedCaptureRate(), c.tagged);
        ASSERT_TRUE(f.SetCaptureRate(c.given));
        ASSERT_GE(f.ImageCount(), 10);
        for (int i : {1, 9})
            EXPECT_NEAR(f.Time(i), i * c.step, 1e-6) << "image " << i;
        EXPECT_NEAR(f.Times()[5], 5 * c.step, 1e-6);
        // A rate that is no positive number changes nothing; none given goes back to the tag.
        for (double bad : {0.0, -30.0, std::nan("")})
            EXPECT_FALSE(f.SetCaptureRate(bad));
        EXPECT_NEAR(f.Time(9), 9 * c.step, 1e-6);
        ASSERT_TRUE(f.SetCaptureRate(std::nullopt));
        EXPECT_NEAR(f.Time(9), 9 / c.tagged.value_or(c.nominal), 1e-6);
    }
}

} // namespace
