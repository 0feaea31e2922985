/*
 * Turns numbers into text and adjusts short strings. FormatReal is the core: non-finite values get
 * a fixed word, other values go through FixedForm or ExponentForm, and both of these start from
 * the same 12 decimal digits made by SignificantDigits. Working on decimal digits keeps binary
 * noise out of the later rounding. Padding comes last, and the string helpers at the end share no
 * state with the number code.
 */
#include "core/format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace core {

namespace {

constexpr int kSignificant = 12; // what a Real's 40-bit mantissa holds
constexpr int kMaxText = 20;

// The value as 12 significant digits rounded half away from zero, and the decimal
// exponent of the first one (value = d.ddddddddddd * 10^exponent). Zero gives 12 zeros.
struct Digits {
    std::string digits;
    int exponent = 0;
};

// The caller passes a finite magnitude without its sign, since the parsing below expects digits, a
// point and an exponent.
Digits SignificantDigits(long double magnitude) {
    Digits d;
    if (magnitude == 0) {
        d.digits.assign(kSignificant, '0');
        return d;
    }
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%.39Le", magnitude); // 40 digits, correctly rounded
    const std::string_view text(buffer);
    const std::size_t e = text.find('e');
    std::string all;
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.') all += text[i];
    d.exponent = std::atoi(buffer + e + 1);
    d.digits = all.substr(0, kSignificant);
    // The 13th digit alone decides, because 5 or more there means at least half. A carry runs left
    // through nines: 9.999999999996 turns into twelve zeros, then becomes 1.00000000000 with the
    // exponent one higher.
    if (all[kSignificant] >= '5') {
        int i = kSignificant - 1;
        while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9')
            d.digits[static_cast<std::size_t>(i--)] = '0';
        if (i < 0) {
            d.digits.insert(0, "1");
            d.digits.pop_back();
            ++d.exponent;
        } else {
            ++d.digits[static_cast<std::size_t>(i)];
        }
    }
    return d;
}

std::string ExponentForm(long double value) {
    const Digits d = SignificantDigits(std::fabs(value));
    const bool zero = d.digits.find_first_not_of('0') == std::string::npos;
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "%c%04d", d.exponent < 0 ? '-' : '+',
                  std::abs(zero ? 0 : d.exponent));
    return std::string(1, value < 0 && !zero ? '-' : ' ') + d.digits[0] + "." + d.digits.substr(1) + "E" +
           exponent;
}

// Rounds a second time, from the 12 digits to the decimals asked for: 2.675 with 2 decimals gives
// 267500000000, keeps 267, sees the 5 and returns "2.68".
std::string FixedForm(long double value, int decimals) {
    const Digits d = SignificantDigits(std::fabs(value));
    std::string full = d.digits;
    int point = d.exponent + 1; // digits before the decimal point
    // Leading zeros give small values one integral digit: 0.05 has exponent -2, so point is -1 and
    // two zeros go in front, making 0.0500...
    if (point <= 0) {
        full.insert(0, static_cast<std::size_t>(1 - point), '0');
        point = 1;
    }
    const std::size_t keep = static_cast<std::size_t>(point + decimals);
    // Pads one digit beyond those kept, so that full[keep] exists.
    if (full.size() <= keep) full.append(keep + 1 - full.size(), '0');
    const char next = full[keep];
    full.resize(keep);
    if (next >= '5') { // half away from zero, on the magnitude
        std::size_t i = keep;
        while (i > 0 && full[i - 1] == '9')
            full[--i] = '0';
        if (i == 0) {
            full.insert(0, "1");
            ++point;
        } else {
            ++full[i - 1];
        }
    }
    std::string integral = full.substr(0, static_cast<std::size_t>(point));
    const std::size_t firstNonZero = integral.find_first_not_of('0');
    integral = firstNonZero == std::string::npos ? "0" : integral.substr(firstNonZero);
    // Tested after rounding, so -0.001 with 2 decimals gives "0.00" without a minus sign.
    const bool zero = full.find_first_not_of('0') == std::string::npos;
    std::string text = (value < 0 && !zero ? "-" : "") + integral;
    if (decimals > 0) text += "." + full.substr(static_cast<std::size_t>(point));
    return text;
}

std::string NonFinite(long double value) {
    if (std::isnan(value)) return "NAN";
    return value < 0 ? "-INF" : "+INF";
}

// Only pads; a text already as long as the width is returned whole.
std::string RightAligned(std::string text, int width) {
    const int w = std::min(width, kMaxText);
    if (static_cast<int>(text.size()) < w) text.insert(0, static_cast<std::size_t>(w) - text.size(), ' ');
    return text;
}

} // namespace

FormattedText FormatReal(long double value, int width, int decimals) {
    if (!std::isfinite(value)) return FormattedText(RightAligned(NonFinite(value), width));
    if (width <= 0) return FormattedText(ExponentForm(value));
    std::string text = FixedForm(value, std::clamp(decimals, 0, kMaxText));
    // Must come before the conversion to FormattedText, which would cut the text at 20 characters
    // and lose digits silently. The exponent form is exactly 20 long.
    if (text.size() > kMaxText) text = ExponentForm(value);
    return FormattedText(RightAligned(std::move(text), width));
}

FormattedText FormatReal8(long double value, int decimals) {
    return FormatReal(value, 8, decimals);
}

Real RealMax(Real a, Real b) {
    return a.Value() > b.Value() ? a : b;
}

FormattedText IntToText(std::int16_t n) {
    return FormattedText(std::to_string(n));
}

String79 TrimLeft(const String79& text) {
    const std::string& s = text.str();
    const std::size_t first = s.find_first_not_of(' ');
    return String79(first == std::string::npos ? std::string_view() : std::string_view(s).substr(first));
}

String79 UpperCase(const String79& text) {
    std::string s = text.str();
    // Bytes of multi-byte UTF-8 characters lie outside a to z, so accented letters pass unchanged.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return String79(s);
}

std::string KeepTildes(std::string_view name) {
    std::string kept;
    for (const char c : name)
        if (c == '~')
            kept += LiteralTilde;
        else
            kept += c;
    return kept;
}

std::string ShowTildes(std::string_view text) {
    std::string shown(text);
    // Each replacement shortens the text, so the search resumes just after the "~" written at this
    // position.
    for (std::size_t at = shown.find(LiteralTilde); at != std::string::npos;
         at = shown.find(LiteralTilde, at + 1))
        shown.replace(at, LiteralTilde.size(), "~");
    return shown;
}

} // namespace core
