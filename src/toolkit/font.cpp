// Fonts: the built-in faces, fonts loaded at run time, and text drawing.

#include "toolkit/font.h"

#include "core/charset.h"
#include "toolkit/context.h"
#include "toolkit/font_file.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unordered_map>

using namespace core;

namespace toolkit {

namespace {

using toolkit::Ctx;
using toolkit::Font;

std::vector<std::unique_ptr<Font>>& Fonts() {
    return toolkit::Ctx().fonts.fonts;
}

void Ink(Font::Glyph& g, int height) {
    std::uint32_t all = 0;
    for (int y = 0; y < height; ++y)
        all |= g.Rows[y];
    if (!all) {
        g.Left = 0;
        g.Right = -1;
        return;
    }
    g.Left = __builtin_clz(all);
    g.Right = 31 - __builtin_ctz(all);
}

void LoadBuiltins() {
    auto& fonts = Fonts();
    if (!fonts.empty()) return;
    fonts.push_back(nullptr); // font 0 does not exist
    for (int i = 0; i < BuiltinFontCount; ++i) {
        const BuiltinFont& b = BuiltinFonts[i];
        auto f = std::make_unique<Font>();
        f->Width = b.Width;
        f->Height = b.Height;
        f->Ascent = b.Ascent;
        for (int k = 0; k < b.Count; ++k) {
            Font::Glyph g{b.Rows + k * b.Height, b.Advances[k], 0, 0};
            Ink(g, b.Height);
            f->Glyphs[b.Codes[k]] = g;
        }
        fonts.push_back(std::move(f));
    }
}

Font& Cur() {
    auto& fn = Ctx().fonts;
    LoadBuiltins();
    auto& fonts = Fonts();
    if (fn.current <= 0 || fn.current >= static_cast<int>(fonts.size()) || !fonts[fn.current])
        fn.current = SystemFont;
    return *fonts[fn.current];
}

const Font::Glyph* Find(Font& f, char32_t c) {
    auto it = f.Glyphs.find(c);
    if (it != f.Glyphs.end()) return &it->second;
    it = f.Glyphs.find(U'?');
    return it != f.Glyphs.end() ? &it->second : nullptr;
}

int UnscaledAdvance(const Font& f, const Font::Glyph* g) {
    auto& fn = Ctx().fonts;
    if (!g) return f.Width;
    if (!fn.proportional) return g->Advance;
    if (g->Right < g->Left) return std::max(2, g->Advance / 2); // blank
    return g->Right - g->Left + 2;
}
int Advance(const Font& f, const Font::Glyph* g) {
    return UnscaledAdvance(f, g) * DrawingScale();
}

// Draws a glyph whose cell's top-left is at screen-relative viewport (x, y).
int DrawGlyph(Font& f, const Font::Glyph* g, int x, int y, int colour, int mode) {
    auto& fn = Ctx().fonts;
    if (!g) return f.Width * DrawingScale();
    // In a scaled picture each glyph pixel is a block (PutPixel scales it), its place
    // scaled from the cell's top-left.
    const int scale = DrawingScale(), centre = (scale - 1) / 2;
    const int shift = fn.proportional && g->Right >= g->Left ? g->Left : 0;
    for (int row = 0; row < f.Height; ++row) {
        std::uint32_t bits = g->Rows[row] << shift;
        for (int col = 0; bits; ++col, bits <<= 1) {
            if (!(bits & 0x80000000u)) continue;
            const int px = x + col * scale + centre, py = y + row * scale + centre;
            const int prev = GetPixel(px, py);
            int v;
            switch (mode) {
            case 1:
                v = prev ^ colour;
                break;
            case 2:
                v = prev | colour;
                break;
            case 3:
                v = prev & colour;
                break;
            case 4:
                v = ~colour;
                break;
            default:
                v = colour;
                break;
            }
            PutPixel(px, py, v & 15);
        }
    }
    return Advance(f, g);
}

} // namespace

char32_t DecodeUtf8(std::string_view text, std::size_t& index) {
    const auto b = static_cast<unsigned char>(text[index++]);
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0) return U'?';
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 0; k < extra; ++k) {
        if (index >= text.size() || (static_cast<unsigned char>(text[index]) & 0xC0) != 0x80) return U'?';
        c = (c << 6) | (static_cast<unsigned char>(text[index++]) & 0x3F);
    }
    return c;
}

std::string EncodeUtf8(char32_t c) {
    std::string s;
    if (c < 0x80)
        s += static_cast<char>(c);
    else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

std::u32string Utf8ToU32(std::string_view utf8) {
    std::u32string out;
    std::size_t i = 0;
    while (i < utf8.size())
        out.push_back(DecodeUtf8(utf8, i));
    return out;
}

std::string U32ToUtf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text)
        out += EncodeUtf8(c);
    return out;
}

FontId LoadFontFile(std::string_view name) {
    LoadBuiltins();
    std::vector<std::string> candidates;
    const std::string n(name);
    if (n.empty()) return 0;
    if (n.find('/') != std::string::npos) {
        candidates.push_back(n);
    } else {
        candidates.push_back(n);
        if (const char* path = std::getenv("PATH")) {
            std::string_view rest = path;
            while (!rest.empty()) {
                const std::size_t colon = rest.find(':');
                std::string dir(rest.substr(0, colon));
                rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
                if (dir.empty()) dir.assign(1, '.');
                dir += '/';
                dir.append(n);
                candidates.push_back(std::move(dir));
            }
        }
    }
    for (const std::string& path : candidates) {
        std::vector<std::uint8_t> bytes;
        if (!ReadFontFileBytes(path, bytes)) continue;
        const core::Expected<FontGlyphs> parsed = ParseFontBytes(bytes);
        if (!parsed || parsed->Width > 32) continue;
        const FontGlyphs& glyphs = *parsed;
        auto f = std::make_unique<Font>();
        f->Width = std::max(1, glyphs.Width);
        f->Height = glyphs.Height;
        f->Ascent = glyphs.Ascent;
        f->Storage.reserve(glyphs.Glyphs.size() * static_cast<std::size_t>(glyphs.Height));
        std::vector<std::pair<char32_t, std::pair<std::size_t, int>>> index;
        for (const auto& [code, g] : glyphs.Glyphs) {
            char32_t c = code;
            if (glyphs.PositionalOnly && code < 256) { // positions follow code page 437
                const std::string u = Cp437ToUtf8(std::string(1, static_cast<char>(code)));
                std::size_t k = 0;
                c = u.empty() ? code : DecodeUtf8(u, k);
            }
            index.push_back({c, {f->Storage.size(), g.Advance}});
            f->Storage.insert(f->Storage.end(), g.Rows.begin(), g.Rows.end());
        }
        for (const auto& [c, where] : index) {
            Font::Glyph g{f->Storage.data() + where.first, where.second, 0, 0};
            Ink(g, f->Height);
            f->Glyphs.emplace(c, g);
        }
        Fonts().push_back(std::move(f));
        return static_cast<FontId>(Fonts().size() - 1);
    }
    return 0;
}

bool FontExists(FontId font) {
    LoadBuiltins();
    return font > 0 && font < static_cast<int>(Fonts().size()) && Fonts()[font];
}

void SelectFont(FontId font) {
    auto& fn = Ctx().fonts;
    LoadBuiltins();
    fn.current = FontExists(font) ? font : SystemFont;
}
FontId CurrentFont() {
    auto& fn = Ctx().fonts;
    Cur();
    return fn.current;
}
void SetProportional(bool on) {
    Ctx().fonts.proportional = on;
}
bool Proportional() {
    return Ctx().fonts.proportional;
}
void SetTextJustify(int horizontal, int vertical) {
    auto& fn = Ctx().fonts;
    fn.justifyH = std::clamp(horizontal, 0, 2);
    fn.justifyV = std::clamp(vertical, 0, 2);
}
void SetTextColor(int colour) {
    Ctx().fonts.textColour = colour & 15;
}
void SetTextMode(int mode) {
    Ctx().fonts.textMode = std::clamp(mode, 0, 4);
}

int TextWidth(std::string_view utf8) {
    Font& f = Cur();
    int w = 0;
    for (std::size_t i = 0; i < utf8.size();)
        w += Advance(f, Find(f, DecodeUtf8(utf8, i)));
    return w;
}
int CharWidth(char32_t character) {
    Font& f = Cur();
    return Advance(f, Find(f, character));
}
int FontHeight() {
    return Cur().Height * DrawingScale();
}
bool FontHasCharacter(char32_t character) {
    const Font& f = Cur();
    return f.Glyphs.find(character) != f.Glyphs.end();
}
std::string_view CutMark() {
    return FontHasCharacter(U'…') ? "…" : "...";
}

namespace {
// Moves (x, y) from the justification point to the top left of a text `width` wide.
void JustifiedOrigin(const Font& f, int width, int& x, int& y) {
    const auto& fn = Ctx().fonts;
    if (fn.justifyH == 1)
        x -= width / 2;
    else if (fn.justifyH == 2)
        x -= width;
    const int height = f.Height * DrawingScale();
    if (fn.justifyV == 0)
        y -= height - 1;
    else if (fn.justifyV == 1)
        y -= height / 2;
}
} // namespace

void DrawText(int x, int y, int colour, int mode, std::string_view utf8) {
    Font& f = Cur();
    JustifiedOrigin(f, TextWidth(utf8), x, y);
    for (std::size_t i = 0; i < utf8.size();)
        x += DrawGlyph(f, Find(f, DecodeUtf8(utf8, i)), x, y, colour, mode);
}

int DrawChar(int x, int y, char32_t character) {
    auto& fn = Ctx().fonts;
    Font& f = Cur();
    return DrawGlyph(f, Find(f, character), x, y, fn.textColour, fn.textMode);
}

std::string StripTildes(std::string_view label) {
    std::string s;
    for (char c : label)
        if (c != '~') s += c;
    return s;
}

char32_t HotLetter(std::string_view label) {
    const std::size_t t = label.find('~');
    if (t == std::string_view::npos || t + 1 >= label.size()) return 0;
    std::size_t i = t + 1;
    char32_t c = DecodeUtf8(label, i);
    if (c >= U'a' && c <= U'z') c -= 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) c -= 32;
    return c;
}

int HotTextWidth(std::string_view label) {
    return TextWidth(StripTildes(label));
}

void DrawHotText(int x, int y, int colour, std::string_view label) {
    Font& f = Cur();
    JustifiedOrigin(f, TextWidth(StripTildes(label)), x, y);
    bool inHot = false;
    for (std::size_t i = 0; i < label.size();) {
        const char32_t c = DecodeUtf8(label, i);
        if (c == U'~') {
            inHot = !inHot;
            continue;
        }
        const Font::Glyph* g = Find(f, c);
        const int adv = DrawGlyph(f, g, x, y, colour, 0);
        if (inHot) FillBox({x, y + f.Height - 1, x + adv - 2, y + f.Height - 1}, colour);
        x += adv;
    }
}

} // namespace toolkit
