#pragma once
// Number-to-text formatting and small string helpers shared by the windows, the
// statistics and the command line.
//
// FormatReal(value, width, decimals) writes what a Real holds (12 significant digits,
// so 0.1 and 2.675 read back as typed) the way a Pascal Str(value:width:decimals) does:
// fixed notation with that many decimals, rounded half away from zero, right-aligned in
// `width` characters (the field grows for longer numbers). With a width of 0 or less it
// writes the exponent form. Pascal writes an extended real without width in 23
// characters, a blank or "-", one digit, ".", 14 digits, "E", the exponent's sign and
// 4 digits (" 1.23456789012346E+0003"); cutting that to 20 characters would cut the
// exponent off, so the 20 characters keep the same layout with 11 digits after the
// point: " 1.23456789012E+0003". The result never exceeds 20 characters: a width above
// 20 counts as 20, and a fixed text longer than 20 characters is given in exponent form
// rather than cut.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/bounded_string.h"
#include "core/real.h"

namespace core {

// A text of at most 20 characters that also converts to std::string.
class FormattedText : public String20 {
  public:
    using String20::String20;
    operator std::string() const { return str(); }
};

FormattedText FormatReal(long double value, int width, int decimals);
// Width 8 with that many decimals: FormatReal8(12.5, 3) is "  12.500".
FormattedText FormatReal8(long double value, int decimals);
// The larger of a and b; b when they are equal.
Real RealMax(Real a, Real b);
// Decimal text without leading blanks: IntToText(-5) is "-5".
FormattedText IntToText(std::int16_t n);
// The text without its leading blanks.
String79 TrimLeft(const String79& text);
// Letters a to z upper-cased; every other character as it is.
String79 UpperCase(const String79& text);

// In the texts of the message boxes "~" separates lines. A name put into such a text
// (a file name) goes through KeepTildes: its tildes become LiteralTilde, which the
// boxes show as "~".
inline constexpr std::string_view LiteralTilde = "\uE07E"; // a private-use character
std::string KeepTildes(std::string_view name);
// The text with every LiteralTilde back to "~".
std::string ShowTildes(std::string_view text);

} // namespace core
