#pragma once
// Bitmap fonts: the faces converted at build time from the Debian console and X
// misc-fixed fonts (Latin-1 accents included), and fonts loaded at run time from PSF
// or BDF files. Text is UTF-8; characters a font lacks are drawn as '?'.

#include <string>
#include <string_view>

namespace toolkit {

using FontId = int;

// The program's named faces (always present).
inline constexpr FontId SystemFont = 1; // 8x8 VGA
inline constexpr FontId SmallFont = 2;  // 6x12 Terminus: menus, buttons, titles, small status window
inline constexpr FontId LargeFont = 3;  // 8x16 Terminus bold: splash title, large status window
inline constexpr FontId MaximFont = 4;  // 8x16 VGA: the splash maxims
inline constexpr FontId BoxFont = 5;    // 8x14 Terminus: message boxes
inline constexpr FontId AxisFont = 6;   // 6-pixel wide misc-fixed: axis graduations
inline constexpr FontId TableFont = 7;  // 8x8: value tables

// Loads a PSF (1 or 2) or BDF file; a name without '/' is searched in the current
// directory and then along PATH. Returns the new font number, or 0 when it cannot.
FontId LoadFontFile(std::string_view name);
bool FontExists(FontId font);

void SelectFont(FontId font); // an unknown font selects SystemFont
FontId CurrentFont();
// Proportional spacing: each glyph advances by its inked width plus one column.
void SetProportional(bool on);
bool Proportional();

// Horizontal 0 left, 1 centre, 2 right; vertical 0 bottom, 1 centre, 2 top.
void SetTextJustify(int horizontal, int vertical);
// Writing modes of glyph pixels over the screen; the pixels between glyph pixels are
// never touched.
enum TextMode { CopyMode = 0, XorMode = 1, OrMode = 2, AndMode = 3, NotMode = 4 };
// Draws text at (x, y) (viewport coordinates, justified) in the current font.
void DrawText(int x, int y, int colour, int mode, std::string_view utf8);
// Draws one character with its top-left at (x, y) in the current text colour and mode
// (SetTextColor/SetTextMode), no justification; returns its advance.
int DrawChar(int x, int y, char32_t character);
void SetTextColor(int colour);
void SetTextMode(int mode);
int TextWidth(std::string_view utf8);
int CharWidth(char32_t character = U'M'); // advance of that character
// Whether the current font has a glyph of its own for that character (not the '?').
bool FontHasCharacter(char32_t character);
// What ends a cut text in the current font: "…" when the font draws it, else "...".
std::string_view CutMark();
int FontHeight();

// Text with a hot letter between tildes ("~Q~uitter"): drawn without the tildes,
// the hot letter underlined. HotLetter gives the upper-cased letter, 0 when none.
void DrawHotText(int x, int y, int colour, std::string_view label);
int HotTextWidth(std::string_view label);
char32_t HotLetter(std::string_view label);
std::string StripTildes(std::string_view label);

// UTF-8 decoding and encoding shared by the toolkit and entry fields.
char32_t DecodeUtf8(std::string_view text, std::size_t& index);
std::string EncodeUtf8(char32_t character);
// A whole text between UTF-8 and one char32_t per character (entry fields edit those).
std::u32string Utf8ToU32(std::string_view utf8);
std::string U32ToUtf8(std::u32string_view text);

} // namespace toolkit
