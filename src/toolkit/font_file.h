#pragma once
// Bitmap font files: PSF 1 and 2, BDF and PCF readers into one cell-based glyph form,
// shared by the run-time loader and the build-time converter (which must link nothing
// else of the program: core/expected.h is a header alone).

#include "core/expected.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace toolkit {

struct FontGlyphs {
    int Width = 0;  // cell width, at most 32
    int Height = 0; // cell height
    int Ascent = 0; // rows above the baseline
    // Each glyph: Height rows, bit 31 is the leftmost column; plus its advance.
    struct Glyph {
        std::vector<std::uint32_t> Rows;
        int Advance = 0;
    };
    std::map<char32_t, Glyph> Glyphs;
    // PSF files without a Unicode table: glyphs are numbered by position only.
    bool PositionalOnly = false;
};

// Reads a font from the bytes of a file (any of the four formats, gzip-compressed or
// not): the glyphs, or an error text when the bytes are not a font it can read.
[[nodiscard]] core::Expected<FontGlyphs> ParseFontBytes(const std::vector<std::uint8_t>& bytes);
// Reads a whole file, undoing gzip compression when the file is compressed.
bool ReadFontFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes);

// Fonts built into the program at build time.
struct BuiltinFont {
    const char* Name;
    int Width, Height, Ascent;
    int Count;
    const char32_t* Codes; // sorted
    const std::uint8_t* Advances;
    const std::uint32_t* Rows; // Count * Height rows
};
extern const BuiltinFont BuiltinFonts[];
extern const int BuiltinFontCount;

} // namespace toolkit
