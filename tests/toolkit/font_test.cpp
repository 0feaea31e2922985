// Built-in faces and fonts loaded at run time from PSF and BDF files.

#include "toolkit/font.h"
#include "toolkit/graphics.h"
#include "toolkit/testing.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace toolkit;

namespace {

// The pixels of one character drawn at the top left, as a string of '#' and '.'.
std::string Picture(FontId font, std::string_view text) {
    // The font must be selected first, because FontHeight and CharWidth below describe the
    // selected one. It stays selected after the call.
    SelectFont(font);
    SetTextJustify(0, 2);
    // Drawing text sets only the pixels of the glyph, so the remains of an earlier picture would
    // show through without this.
    FillBox({0, 0, 63, 63}, Black);
    DrawText(0, 0, White, 0, text);
    std::string s;
    // Reads one character cell, row by row, so the string is width times height long. A longer
    // text is judged by its first character alone.
    for (int y = 0; y < FontHeight(); ++y)
        for (int x = 0; x < CharWidth(); ++x)
            s += GetPixel(x, y) == White ? '#' : '.';
    return s;
}

// Gives each test a scratch directory for font files. The directory object must be declared before
// the path, which is initialised from it.
class Fonts : public ::testing::Test {
  protected:
    void SetUp() override {
        UseHeadlessBackend();
        // A fatal failure here keeps the test body from running without a directory to write to.
        ASSERT_TRUE(scratch.Ok());
    }
    const testsupport::ScratchDir scratch{"ondivar-font"};
    const std::filesystem::path dir = scratch.Path();
};

TEST_F(Fonts, NamedFacesHaveTheirSizesAndTheLatin1Accents) {
    struct Case {
        FontId font;
        int width, height;
    } cases[] = {{SystemFont, 8, 8}, {SmallFont, 6, 12}, {LargeFont, 8, 16}, {MaximFont, 8, 16},
                 {BoxFont, 8, 14},   {AxisFont, 6, 9},   {TableFont, 8, 8}};
    for (const Case& c : cases) {
        SelectFont(c.font);
        EXPECT_EQ(CharWidth(U'M'), c.width) << c.font;
        EXPECT_EQ(FontHeight(), c.height) << c.font;
        // The ideograph stands for a character that none of these faces has. Its picture is the
        // yardstick for telling real accents from missing ones.
        const std::string e = Picture(c.font, "e"), acute = Picture(c.font, "é"),
                          grave = Picture(c.font, "è"), unknown = Picture(c.font, "\u4E00");
        EXPECT_NE(e, acute) << c.font;
        EXPECT_NE(acute, grave) << c.font;
        EXPECT_NE(acute, unknown) << c.font; // a missing character draws as '?'
        EXPECT_EQ(unknown, Picture(c.font, "?")) << c.font;
        for (std::string_view s : {"à", "ç", "ô", "ù", "É", "°", "µ"})
            EXPECT_NE(Picture(c.font, s), unknown) << c.font << " " << s;
    }
}

TEST_F(Fonts, ProportionalSpacingNarrowsThinLetters) {
    SelectFont(SystemFont);
    // With fixed spacing the width is just the number of characters times the cell: 2 * 8 = 16.
    EXPECT_EQ(TextWidth("il"), 16);
    SetProportional(true);
    EXPECT_LT(TextWidth("il"), 16);
    EXPECT_GT(TextWidth("MW"), TextWidth("il"));
    // Spacing is a toolkit-wide setting, and other tests count on fixed cells, so it is put back.
    SetProportional(false);
}

TEST_F(Fonts, LoadFontFileReadsPsfAndBdfAlongThePath) {
    // A PSF2 font of 2 glyphs, 8x4, with a Unicode table: 'A' and 'é'.
    std::vector<unsigned char> psf = {0x72, 0xb5, 0x4a, 0x86, 0, 0, 0, 0, 32, 0, 0, 0, 1, 0, 0, 0,
                                      2,    0,    0,    0,    4, 0, 0, 0, 4,  0, 0, 0, 8, 0, 0, 0};
    // Four bytes for each glyph, one for each row of eight pixels.
    psf.insert(psf.end(), {0xF0, 0x90, 0x90, 0xF0, 0x0F, 0x09, 0x09, 0x0F}); // two glyphs
    psf.insert(psf.end(), {'A', 0xFF, 0xC3, 0xA9, 0xFF});
    std::ofstream(dir / "mini.psf", std::ios::binary)
        .write(reinterpret_cast<const char*>(psf.data()), static_cast<std::streamsize>(psf.size()));
    const std::string bdf =
        "STARTFONT 2.1\nFONTBOUNDINGBOX 4 3 0 0\nFONT_ASCENT 3\nFONT_DESCENT 0\nCHARS 1\n"
        "STARTCHAR x\nENCODING 120\nDWIDTH 5 0\nBBX 4 3 0 0\nBITMAP\n90\n60\n90\nENDCHAR\n"
        // A glyph placed wholly right of the 32 columns a cell can hold: drawn empty.
        "STARTCHAR y\nENCODING 121\nDWIDTH 5 0\nBBX 4 3 40 0\nBITMAP\n90\n60\n90\nENDCHAR\nENDFONT\n";
    std::ofstream(dir / "mini.bdf") << bdf;
    std::ofstream(dir / "junk.psf") << "not a font";

    FontId psfFont, bdfFont, junk, missing;
    {
        // The first directory does not exist, so finding "mini.psf" shows that the search goes on
        // to later entries. The BDF font is given by its full path and needs no search.
        const testsupport::ScopedEnv path("PATH", "/nonexistent:" + dir.string());
        psfFont = LoadFontFile("mini.psf");
        bdfFont = LoadFontFile((dir / "mini.bdf").string());
        // This file is found but is not a font, while the next one is in neither directory. Both
        // cases return 0.
        junk = LoadFontFile("junk.psf");
        missing = LoadFontFile("TALL.CHR");
    }
    EXPECT_EQ(junk, 0);
    EXPECT_EQ(missing, 0);
    // Loaded fonts get numbers after the built-in faces, in the order of loading. The checks are
    // fatal because the code below draws with these fonts.
    ASSERT_GT(psfFont, TableFont);
    ASSERT_GT(bdfFont, psfFont);

    SelectFont(psfFont);
    EXPECT_EQ(FontHeight(), 4);
    // The glyph is found through the font's Unicode table: 'A' has code 65, far beyond the two
    // glyphs in the file.
    EXPECT_EQ(Picture(psfFont, "A"), "####...."
                                     "#..#...."
                                     "#..#...."
                                     "####....");
    EXPECT_EQ(Picture(psfFont, "é"), "....####"
                                     "....#..#"
                                     "....#..#"
                                     "....####");
    SelectFont(bdfFont);
    // The advance comes from DWIDTH, 5, and not from the 4-pixel bounding box.
    EXPECT_EQ(CharWidth(U'x'), 5);
    // The rows 90, 60 and 90 are hexadecimal with the leftmost pixel in the highest bit: 9 is
    // 1001, drawn "#..#". The fifth column is the blank left by the advance.
    EXPECT_EQ(Picture(bdfFont, "x"), "#..#."
                                     ".##.."
                                     "#..#.");
    FillBox({0, 0, 63, 63}, Black);
    DrawText(0, 0, White, 0, "y");
    int ink = 0;
    // The scan is 64 columns wide, so it would also catch ink at column 40, where the glyph was
    // placed.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 64; ++x)
            ink += GetPixel(x, y) == White;
    EXPECT_EQ(ink, 0);
}

TEST_F(Fonts, HotLettersAreUnderlinedAndFoundInLabels) {
    // HotLetter returns the marked letter in upper case, accents included, and 0 for a label
    // without a mark.
    EXPECT_EQ(HotLetter("~Q~uitter"), U'Q');
    EXPECT_EQ(HotLetter("T~i~tres"), U'I');
    EXPECT_EQ(HotLetter("~é~tat"), U'É');
    EXPECT_EQ(HotLetter("Sans"), 0u);
    EXPECT_EQ(StripTildes("sortie pro~G~ressive"), "sortie proGressive");
    SelectFont(SystemFont);
    // The tildes are marks and take up no width.
    EXPECT_EQ(HotTextWidth("~F~erme "), TextWidth("Ferme "));
    FillBox({0, 0, 63, 15}, Black);
    DrawHotText(0, 0, White, "a~b~c");
    // Only the hot letter's cell has its bottom row lit.
    int under = 0;
    // Three 8-pixel cells, with "b" in columns 8 to 15. A lit pixel there counts 1 and one
    // elsewhere counts 100, so a total of 7 proves both the underline and the absence of stray
    // ink.
    for (int x = 0; x < 24; ++x)
        under += GetPixel(x, 7) == White ? (x >= 8 && x < 16 ? 1 : 100) : 0;
    EXPECT_EQ(under, 7);
}

} // namespace

// A cut text ends with a mark the face really draws: the faces without "…" get "...",
// never the '?' of a missing glyph.
TEST_F(Fonts, TheCutMarkIsOneTheFaceDraws) {
    for (FontId font : {SystemFont, SmallFont, LargeFont, MaximFont, BoxFont, AxisFont, TableFont}) {
        SelectFont(font);
        const std::string_view mark = CutMark();
        EXPECT_EQ(FontHasCharacter(U'…'), mark == "…") << "font " << font;
        // DecodeUtf8 moves i past the character it reads, which is why the loop has no step of its
        // own.
        for (std::size_t i = 0; i < mark.size();)
            EXPECT_TRUE(FontHasCharacter(DecodeUtf8(mark, i))) << "font " << font;
        SelectFont(font);
        EXPECT_NE(Picture(font, std::string(mark)), Picture(font, "?")) << "font " << font;
    }
    SelectFont(SystemFont);
    EXPECT_FALSE(FontHasCharacter(U'\u4e2d'));
    EXPECT_TRUE(FontHasCharacter(U'é'));
}
