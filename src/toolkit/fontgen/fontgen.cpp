// Build-time converter: reads the Debian console (PSF) and X misc-fixed (PCF, BDF)
// fonts named on the command line and writes a C++ source holding their glyphs for
// the characters the program shows (ASCII, Latin-1, a few symbols, box drawing).
// Usage: fontgen OUTPUT.cpp NAME=FONTFILE...

#include "toolkit/font_file.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

bool Wanted(char32_t c) {
    return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF) || c == 0x152 || c == 0x153 || c == 0x178 ||
           c == 0x20AC || c == 0x2022 || c == 0x2026 || (c >= 0x2190 && c <= 0x2195) || c == 0x221A ||
           c == 0x221E || c == 0x2248 || c == 0x2260 || c == 0x2264 || c == 0x2265 ||
           (c >= 0x2500 && c <= 0x25CF) || c == 0x2713 || c == 0x3A9 || c == 0x3C0 || c == 0x3A3 ||
           c == 0x394 || c == 0x3B1 || c == 0x3B2 || c == 0x3C9;
}

} // namespace

using namespace toolkit;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: fontgen OUTPUT.cpp NAME=FONTFILE...\n";
        return 2;
    }
    std::string out = "// Generated at build time from the system's bitmap fonts; do not edit.\n"
                      "#include \"toolkit/font_file.h\"\n\nnamespace toolkit {\n\n";
    std::string table = "const BuiltinFont BuiltinFonts[] = {\n";
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::size_t eq = arg.find('=');
        if (eq == std::string::npos) {
            std::cerr << "fontgen: bad argument " << arg << "\n";
            return 2;
        }
        const std::string name = arg.substr(0, eq), path = arg.substr(eq + 1);
        std::vector<std::uint8_t> bytes;
        if (!ReadFontFileBytes(path, bytes)) {
            std::cerr << "fontgen: cannot read " << path << ": \n";
            return 1;
        }
        const core::Expected<FontGlyphs> parsed = ParseFontBytes(bytes);
        if (!parsed) {
            std::cerr << "fontgen: cannot read " << path << ": " << parsed.message() << "\n";
            return 1;
        }
        const FontGlyphs& font = *parsed;
        std::string codes, advances, rows;
        int count = 0;
        for (const auto& [code, glyph] : font.Glyphs) {
            if (!Wanted(code)) continue;
            ++count;
            codes += std::to_string(static_cast<unsigned>(code)) + "u,";
            advances += std::to_string(glyph.Advance) + ",";
            for (std::uint32_t r : glyph.Rows) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "0x%08Xu,", r);
                rows += buf;
            }
            rows += "\n";
        }
        if (count < 95 + 96) {
            std::cerr << "fontgen: " << path << " lacks Latin-1 characters (" << count << ")\n";
            return 1;
        }
        out += "static const char32_t codes_" + name + "[] = {" + codes + "};\n";
        out += "static const std::uint8_t advances_" + name + "[] = {" + advances + "};\n";
        out += "static const std::uint32_t rows_" + name + "[] = {\n" + rows + "};\n\n";
        table += "    {\"" + name + "\", " + std::to_string(font.Width) + ", " + std::to_string(font.Height) +
                 ", " + std::to_string(font.Ascent) + ", " + std::to_string(count) + ", codes_" + name +
                 ", advances_" + name + ", rows_" + name + "},\n";
    }
    table += "};\nconst int BuiltinFontCount = " + std::to_string(argc - 2) + ";\n\n} // namespace toolkit\n";
    std::ofstream file(argv[1]);
    file << out << table;
    return file.good() ? 0 : 1;
}
