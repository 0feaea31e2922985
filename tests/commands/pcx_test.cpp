// The PCX decoder on small images made here byte by byte, the reduction to the screen
// palette, malformed files refused cleanly, and the image window.

#include "commands_fixture.h"

#include "commands/general_commands.h"
#include "commands/pcx_viewer.h"
#include "toolkit/testing.h"
#include "toolkit/toolkit.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace core;
using namespace toolkit;
using namespace windows;
using namespace commands;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A 128-byte header: manufacturer, version 5, RLE, bits, window, planes, bytes per line.
Bytes Header(int bits, int planes, int width, int height, int bytesPerLine, const Bytes& palette16 = {}) {
    // Bytes 4 to 7, the lower corner of the window, stay zero, so the upper corner is the size
    // less one, low byte first: a width of 9000 is stored as 8999, 0x2327, hence 0x27 then 0x23.
    Bytes h(128, 0);
    h[0] = 0x0A;
    h[1] = 5;
    h[2] = 1;
    h[3] = static_cast<std::uint8_t>(bits);
    h[8] = static_cast<std::uint8_t>((width - 1) & 0xFF);
    h[9] = static_cast<std::uint8_t>((width - 1) >> 8);
    h[10] = static_cast<std::uint8_t>((height - 1) & 0xFF);
    h[11] = static_cast<std::uint8_t>((height - 1) >> 8);
    // At most 48 bytes, sixteen colours of three, fit here; a longer palette would run over the
    // planes and line length set just below.
    if (!palette16.empty())
        std::memcpy(h.data() + 16, palette16.data(), std::min<std::size_t>(48, palette16.size()));
    h[65] = static_cast<std::uint8_t>(planes);
    h[66] = static_cast<std::uint8_t>(bytesPerLine & 0xFF);
    h[67] = static_cast<std::uint8_t>(bytesPerLine >> 8);
    return h;
}

// RLE as writers make it: runs of up to 63, and single bytes of 0xC0 or more escaped.
Bytes Rle(const Bytes& raw) {
    // The bytes 200, 200, 0, 200 come out as C2 C8, 00, C1 C8: a pair, a plain zero and an escaped
    // single byte.
    Bytes out;
    for (std::size_t i = 0; i < raw.size();) {
        std::size_t run = 1;
        // The count has six bits, so 64 equal bytes are split into a run of 63 and one more byte.
        while (i + run < raw.size() && raw[i + run] == raw[i] && run < 63)
            ++run;
        // A lone byte of 0xC0 or more would be read as a count, so it goes out as a run of one.
        if (run > 1 || raw[i] >= 0xC0) out.push_back(static_cast<std::uint8_t>(0xC0 | run));
        out.push_back(raw[i]);
        i += run;
    }
    return out;
}

// The first part is taken by value, so the caller's bytes stay as they were and calls can be
// nested: header, then data, then palette.
Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Pixels are stored row after row and nothing is checked here, so the tests assert the image's
// size before they read from it.
Rgb At(const RgbImage& image, int x, int y) {
    return image.Pixels[static_cast<std::size_t>(y) * image.Width + x];
}
bool Same(Rgb a, Rgb b) {
    return a.R == b.R && a.G == b.G && a.B == b.B;
}

} // namespace

TEST(PcxDecoder, ReadsAnInlineTwoColourImage) {
    // 10 x 2 pixels, 1 bit, 1 plane, 2 bytes per line.
    const Bytes file = Join(Header(1, 1, 10, 2, 2),
                            {
                                0xC2, 0xF0, // line 1: a run of two 0xF0 -> pixels 1111 0000 1111 0000 ...
                                0x80, 0x40, // line 2: 1000 0000 0100 0000 as single bytes
                            });
    const Expected<RgbImage> decoded = DecodePcx(file);
    ASSERT_TRUE(decoded) << decoded.message();
    const RgbImage& image = *decoded;
    ASSERT_EQ(image.Width, 10);
    ASSERT_EQ(image.Height, 2);
    const std::string expected[2] = {"1111000011", "1000000001"};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(At(image, x, y).R, expected[y][x] == '1' ? 255 : 0) << x << "," << y;
}

TEST(PcxDecoder, ReadsEveryPixelForm) {
    const Bytes palette16 = {0, 0, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 1,  1,   1,   2,
                             2, 2, 3, 3,  3,  4,  4,  4,  5,  5,  5,  6,  6,  6,   7,   7,
                             7, 8, 8, 8,  9,  9,  9,  11, 11, 11, 12, 12, 12, 200, 100, 50};
    // Four pixels of each image, the colours expected for indices 0, 1, 3, 15 (or as noted).
    struct Case {
        const char* name;
        Bytes file;
        std::vector<Rgb> pixels;
    };
    Bytes vga(769, 0);
    vga[0] = 0x0C;
    vga[1 + 3 * 200] = 9, vga[2 + 3 * 200] = 8, vga[3 + 3 * 200] = 7;
    const Case cases[] = {
        {"4 bits, 1 plan",
         Join(Header(4, 1, 4, 1, 2, palette16), Rle({0x01, 0x3F})),
         {{0, 0, 0}, {10, 20, 30}, {70, 80, 90}, {200, 100, 50}}},
        {"2 bits, 1 plan",
         Join(Header(2, 1, 4, 1, 2, palette16), Rle({0x1B, 0x00})),
         {{0, 0, 0}, {10, 20, 30}, {40, 50, 60}, {70, 80, 90}}},
        // 16 colours in four bit planes: pixel indices 0, 1, 3, 15.
        {"1 bit, 4 plans",
         Join(Header(1, 4, 4, 1, 2, palette16), Rle({0x70, 0, 0x30, 0, 0x10, 0, 0x10, 0})),
         {{0, 0, 0}, {10, 20, 30}, {70, 80, 90}, {200, 100, 50}}},
        {"8 bits et palette",
         Join(Join(Header(8, 1, 4, 1, 4), Rle({200, 200, 0, 200})), vga),
         {{9, 8, 7}, {9, 8, 7}, {0, 0, 0}, {9, 8, 7}}},
        {"8 bits, 3 plans",
         Join(Header(8, 3, 4, 1, 4), Rle({255, 0, 0, 1, 0, 255, 0, 2, 0, 0, 255, 3})),
         {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {1, 2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Expected<RgbImage> decoded = DecodePcx(c.file);
        ASSERT_TRUE(decoded) << decoded.message();
        const RgbImage& image = *decoded;
        ASSERT_EQ(image.Width, 4);
        for (int x = 0; x < 4; ++x) {
            const Rgb p = At(image, x, 0);
            EXPECT_TRUE(Same(p, c.pixels[x]))
                << "pixel " << x << ": " << int(p.R) << " " << int(p.G) << " " << int(p.B);
        }
    }
}

TEST(PcxDecoder, RunsMayCrossTheEndOfALine) {
    // 4 x 3, 8 bits, one run of twelve bytes of 200 for the whole image.
    Bytes vga(769, 0);
    vga[0] = 0x0C;
    const Bytes file = Join(Join(Header(8, 1, 4, 3, 4), {0xCC, 200}), vga);
    const Expected<RgbImage> decoded = DecodePcx(file);
    ASSERT_TRUE(decoded) << decoded.message();
    const RgbImage& image = *decoded;
    EXPECT_EQ(image.Pixels.size(), 12u);
}

TEST(PcxDecoder, RefusesWhatItCannotRead) {
    const Bytes good = Join(Header(4, 1, 4, 2, 2), Rle({1, 2, 3, 4}));
    Bytes notPcx = good;
    notPcx[0] = 'P';
    Bytes notRle = good;
    notRle[2] = 0;
    Bytes shortLines = Header(4, 1, 9, 1, 2); // nine 4-bit pixels need 5 bytes
    Bytes inverted = good;
    inverted[8] = 0, inverted[4] = 5; // xmax below xmin
    const Bytes truncated(good.begin(), good.end() - 1);
    const Bytes runWithoutValue = Join(Header(4, 1, 4, 1, 2), {0xC2});
    const Bytes huge = Header(8, 1, 9000, 2, 9000);
    // Sizes within the limits, but far more pixels than so few bytes can make.
    const Bytes bigClaim = Join(Header(1, 4, 8000, 2000, 1000), Bytes(64, 0xFF));
    struct Case {
        const char* name;
        Bytes file;
        const char* reason;
    } const cases[] = {
        {"vide", {}, "ce n'est pas une image PCX"},
        {"autre fichier", notPcx, "ce n'est pas une image PCX"},
        {"sans RLE", notRle, "codage inconnu"},
        {"2 plans de 8 bits", Join(Header(8, 2, 4, 1, 4), Bytes(8, 1)), "forme non prise en charge"},
        {"lignes trop courtes", shortLines, "lignes trop courtes"},
        {"fenêtre inversée", inverted, "dimensions impossibles"},
        {"trop grande", huge, "dimensions impossibles"},
        {"tronquée", truncated, "tronquée"},
        {"grande image annoncée", bigClaim, "tronquée"},
        {"répétition sans valeur", runWithoutValue, "tronquée"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Expected<RgbImage> refused = DecodePcx(c.file);
        EXPECT_FALSE(refused);
        EXPECT_NE(refused.message().find(c.reason), std::string::npos) << refused.message();
    }
}

TEST(PcxDecoder, ColoursGoToTheNearestOfTheSixteen) {
    const Rgb* palette = Palette();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(NearestPaletteColour(palette[i]), i);
    EXPECT_EQ(NearestPaletteColour({250, 250, 250}), White);
    EXPECT_EQ(NearestPaletteColour({10, 0, 0}), Black);
    EXPECT_EQ(NearestPaletteColour({180, 10, 5}), Red);
    RgbImage image{2, 1, {{0, 0, 0}, {255, 255, 255}}};
    const PaletteImage reduced = ReduceToPalette(image);
    EXPECT_EQ(reduced.Pixels, (std::vector<std::uint8_t>{Black, White}));
}

TEST_F(CommandsTest, ShowPcxImageOpensAWindowOrReportsTheFile) {
    // 2 x 1, 8 bits: a red pixel and a white one.
    Bytes vga(769, 0);
    vga[0] = 0x0C;
    // Colour 1 starts at byte 4 and colour 2 at byte 7, after the marker and the three bytes of
    // colour 0.
    vga[1 + 3] = 255;                                     // colour 1: red
    vga[1 + 6] = 255, vga[2 + 6] = 255, vga[3 + 6] = 255; // colour 2: white
    const Bytes file = Join(Join(Header(8, 1, 2, 1, 2), {1, 2}), vga);
    const std::string path = dir + "/image.pcx";
    WriteFile(path, std::string(file.begin(), file.end()));

    ShowPcxImage(path);
    RunEventsUntilIdle();
    // The cast gives null when the top frame belongs to another kind of window, so the next check
    // covers both the opening and the type.
    auto* window = dynamic_cast<PcxWindow*>(BaseWindowType::FromFrame(TopFrame()));
    ASSERT_NE(window, nullptr);
    const int x = FrameOriginX(window->Frame), y = FrameOriginY(window->Frame);
    EXPECT_EQ(GetPixel(x, y), NearestPaletteColour({255, 0, 0}));
    EXPECT_EQ(GetPixel(x + 1, y), White);
    // Kept aside so that the check after Esc does not have to go through the closed window.
    toolkit::Frame* frame = window->Frame;
    PushKeyName("esc");
    RunEventsUntilIdle();
    EXPECT_FALSE(FrameIsOpen(frame)) << "Esc closes the image";

    WriteFile(dir + "/faux.pcx", "ceci n'est pas une image");
    ShowPcxImage(dir + "/faux.pcx");
    EXPECT_TRUE(Noted(CommandNoteKind::Message, "faux.pcx : ce n'est pas une image PCX"));
    ShowPcxImage(dir + "/absente.pcx");
    EXPECT_TRUE(Noted(CommandNoteKind::Message, "absente.pcx : fichier introuvable"));
}

bool PcxRefusedWith(const std::string& path, const std::string& expected) {
    const Expected<PaletteImage> loaded = LoadPcxFile(path);
    return !loaded && loaded.message() == expected;
}

TEST_F(CommandsTest, ShowPcxImageRefusesPipesAndHugeFilesWithoutWaiting) {
    const std::string fifo = dir + "/tube.pcx";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = dir + "/huge.pcx";
    WriteFile(huge, "");
    // The file is extended without writing its contents: 65 MiB, one more than the limit named in
    // the message.
    ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>(65) << 20), 0);
    const struct {
        std::string path, expected;
    } cases[] = {
        {fifo, fifo + " : ce n'est pas un fichier ordinaire"},
        {"/dev/zero", "/dev/zero : ce n'est pas un fichier ordinaire"},
        {huge, huge + " : image trop grande (64 Mio au plus)"},
    };
    // Each load runs in a child of its own. If it blocks, the alarm ends the child by a signal
    // after ten seconds, which does not count as exit code 0, so the test fails instead of
    // hanging.
    for (const auto& c : cases) {
        // No one writes into the pipe: a reader that waited would never return.
        EXPECT_EXIT(
            {
                alarm(10);
                std::_Exit(PcxRefusedWith(c.path, c.expected) ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << c.path;
    }
    ShowPcxImage(huge);
    EXPECT_TRUE(Noted(CommandNoteKind::Message, huge + " : image trop grande (64 Mio au plus)"));
}

TEST(PcxWindow, ALargeImageIsShrunkToFitTheScreen) {
    // This test has no fixture, so it chooses the backend itself before it makes a window.
    UseHeadlessBackend();
    PaletteImage big{1600, 300, std::vector<std::uint8_t>(1600 * 300, Blue)};
    auto* window = new PcxWindow(std::move(big), "grande");
    window->Open();
    // The image is reduced by a whole number: half of 1600 is 800, still too wide, and a third is
    // about 533.
    EXPECT_EQ(window->Shrink(), 3);
    EXPECT_LE(window->X2, ScreenMaxX());
    window->Close();
    RunEventsUntilIdle();
}
