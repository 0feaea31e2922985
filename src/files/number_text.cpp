#include "files/number_text.h"

#include "files/measure_file.h"
#include "files/reader_passes.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

using namespace core;

namespace files {

bool IsDecimalSyntax(std::string_view text, bool allowExponent) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0) return false;
    if (allowExponent && i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    return i == text.size();
}

std::optional<Real> ParseDecimalText(std::string_view text, bool allowExponent) {
    if (!IsDecimalSyntax(text, allowExponent)) return std::nullopt;
    std::size_t numberStart = 0;
    if (text[0] == '+' || text[0] == '-') numberStart = 1;
    double value = 0;
    const char* first = text.data() + numberStart;
    const char* last = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone then: strtod tells an underflow (read as
        // zero) from an overflow (refused).
        const std::string copy(first, last);
        if (std::fabs(std::strtod(copy.c_str(), nullptr)) >= 1) return std::nullopt;
        value = 0;
    } else if (ec != std::errc() || ptr != last) {
        return std::nullopt;
    }
    if (text[0] == '-') value = -value;
    return Real::Checked(value);
}

Real ParseCellNumber(std::string_view text, std::string_view extension) {
    text = text.substr(0, 30);
    const FileFormat format = FormatOfExtension(extension);
    const bool dif = format == FileFormat::Dif || format == FileFormat::Div;
    // `kept` holds the characters that can make a plain decimal; `withExponent` keeps the
    // letters E and e as well, for the exponent form that spreadsheets write ("1e+06").
    std::string kept, withExponent;
    kept.reserve(text.size());
    withExponent.reserve(text.size());
    bool hasExponent = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (dif && i < 2) continue;
        if (c == 'E' || c == 'e') {
            withExponent += c;
            hasExponent = true;
            continue;
        }
        const bool keep = dif ? (c >= ',' && c <= '9') : (c >= '+' && c <= '9');
        if (!keep) continue;
        kept += c == ',' ? '.' : c;
        withExponent += c == ',' ? '.' : c;
    }
    if (hasExponent && IsDecimalSyntax(withExponent, true)) {
        // A number in exponent form beyond the range of Real is no number.
        const auto value = ParseDecimalText(withExponent, true);
        return value ? *value : Real(7.77);
    }
    if (const auto value = ParseDecimalText(kept, false)) return *value;
    return Real(7.77);
}

namespace {

// A Real's value is exact in a double (40-bit mantissa, exponents within range), so the
// double conversions, correctly rounded and quick, serve for every Real.

// |v| (v finite) in scientific form with `digits` significant digits, into buffer.
std::string_view Scientific(double v, int digits, char (&buffer)[64]) {
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(v),
                                      std::chars_format::scientific, digits - 1);
    return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
}

// The significant digits of a scientific text, trailing zeros dropped (at least one kept),
// and the power of ten of the first one.
void SplitScientific(std::string_view text, std::string& digits, int& exponent) {
    const std::size_t e = text.find('e');
    digits.clear();
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.') digits += text[i];
    const std::size_t last = digits.find_last_not_of('0');
    digits.resize(last == std::string::npos ? 1 : last + 1);
    exponent = 0;
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
}

// A double rounded to the 40-bit mantissa of a Real, ties to even, as Real stores it
// (the exponent range does not matter near a value that already is a Real).
double RoundedToReal(double x) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    constexpr int dropped = 52 - 39;
    constexpr std::uint64_t mask = (std::uint64_t{1} << dropped) - 1;
    bits += (mask >> 1) + ((bits >> dropped) & 1);
    bits &= ~mask;
    std::memcpy(&x, &bits, sizeof bits);
    return x;
}

// Whether a scientific text reads back as v, a value that is a Real.
bool ReadsBackAs(std::string_view text, double v) {
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back, std::chars_format::scientific);
    return RoundedToReal(back) == v;
}

// The digits of the shortest decimal that reads back to the same Real: the value as it
// was typed, for a typed value. 14 digits always read back; fewer usually do.
void TypedDigits(double v, std::string& digits, int& exponent) {
    const double original = std::fabs(v);
    char buffer[64];
    std::string_view text;
    int count = 12;
    for (; count < 14; ++count)
        if (ReadsBackAs(text = Scientific(v, count, buffer), original)) break;
    if (count == 14) text = Scientific(v, 14, buffer);
    SplitScientific(text, digits, exponent);
    // Shorter forms that still read back (1e20 rather than 9.99999999999e19).
    char shorter[64];
    for (int fewer = static_cast<int>(digits.size()) - 1; fewer >= 1; --fewer) {
        const std::string_view candidate = Scientific(v, fewer, shorter);
        if (!ReadsBackAs(candidate, original)) break;
        SplitScientific(candidate, digits, exponent);
        fewer = static_cast<int>(digits.size());
    }
}

} // namespace

std::string FormatValueByDigits(Real x, std::string_view extension, unsigned decimals) {
    const double v = static_cast<double>(x.Value());
    std::string text;
    if (v == 0) {
        text = "0";
        if (decimals > 0) text += "." + std::string(decimals, '0');
    } else {
        // Rounding half up works on the shortest decimal of the Real, so that 1.005
        // with two decimals gives 1.01 although its binary image lies a little below.
        std::string all;
        int exponent = 0;
        TypedDigits(v, all, exponent);
        long pointPos = exponent + 1L;
        if (pointPos < 0) {
            all.insert(0, static_cast<std::size_t>(-pointPos), '0');
            pointPos = 0;
        }
        const std::size_t keep = static_cast<std::size_t>(pointPos) + decimals;
        if (all.size() <= keep) {
            all.append(keep - all.size(), '0');
        } else {
            const bool up = all[keep] >= '5';
            all.resize(keep);
            if (up) {
                std::size_t i = keep;
                while (i > 0 && all[i - 1] == '9')
                    all[--i] = '0';
                if (i == 0) {
                    all.insert(all.begin(), '1');
                    ++pointPos;
                } else {
                    ++all[i - 1];
                }
            }
        }
        std::string integer = all.substr(0, static_cast<std::size_t>(pointPos));
        const std::size_t firstNonZero = integer.find_first_not_of('0');
        integer = firstNonZero == std::string::npos ? "0" : integer.substr(firstNonZero);
        const std::string fraction = all.substr(static_cast<std::size_t>(pointPos));
        // A negative value that rounds to zero keeps its sign ("-0.000"), as in the memo.
        text = (v < 0 ? "-" : "") + integer;
        if (decimals > 0) text += "." + fraction;
    }
    const FileFormat format = FormatOfExtension(extension);
    if (format == FileFormat::Wor || format == FileFormat::Div)
        for (char& c : text)
            if (c == '.') c = ',';
    if (format == FileFormat::Div) text.insert(0, "  ");
    return text;
}

namespace {

constexpr long double kPowersOfTen[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L, 1e9L,
                                        1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L};

// The quick path of AppendValue: the value scaled by 10^decimals in extended precision
// and rounded there. It gives the digits of the rounding on the shortest decimal
// whenever no rounding boundary lies within two units of the Real's last bit of the
// value, for the shortest decimal lies within one; next to a boundary it decides by
// whether the tie itself reads back. False when it cannot tell.
bool AppendScaled(std::string& out, double v, FileFormat format, unsigned decimals) {
    if (decimals >= std::size(kPowersOfTen)) return false;
    const long double scale = kPowersOfTen[decimals];
    const long double scaled = std::fabs(static_cast<long double>(v)) * scale;
    if (!(scaled < 9e18L)) return false;
    int exponent = 0;
    std::frexp(v, &exponent);
    // One unit of the 40-bit mantissa, in units of the last decimal written.
    const long double unit = std::ldexp(1.0L, exponent - 40) * scale;
    const long double whole = std::floor(scaled);
    const long double fraction = scaled - whole;
    bool up = fraction > 0.5L;
    if (!(std::fabs(fraction - 0.5L) > 2 * unit + 1e-9L)) {
        // Next to the tie t = whole + 0.5: when t itself reads back as the Real, t is its
        // shortest decimal (no decimal with fewer digits lies that close), and rounds up;
        // otherwise every decimal that reads back lies on the value's side of t.
        if (!(unit < 0.05L) || !(scaled < 9e17L)) return false;
        char tie[40];
        char* end = std::to_chars(tie, tie + 24, static_cast<std::uint64_t>(whole) * 10 + 5).ptr;
        *end++ = 'e';
        *end++ = '-';
        end = std::to_chars(end, tie + sizeof tie, decimals + 1).ptr;
        double back = 0;
        std::from_chars(tie, end, back, std::chars_format::scientific);
        if (RoundedToReal(back) == std::fabs(v)) up = true;
    }
    const auto rounded = static_cast<std::uint64_t>(whole) + (up ? 1 : 0);

    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, rounded).ptr;
    auto count = static_cast<std::size_t>(end - digits);
    if (format == FileFormat::Div) out += "  ";
    if (v < 0) out += '-';
    if (decimals == 0) {
        out.append(digits, count);
        return true;
    }
    if (count <= decimals) {
        out += '0';
    } else {
        out.append(digits, count - decimals);
    }
    out += format == FileFormat::Wor || format == FileFormat::Div ? ',' : '.';
    if (count < decimals) out.append(decimals - count, '0');
    out.append(count <= decimals ? digits : digits + count - decimals, count < decimals ? count : decimals);
    return true;
}

} // namespace

void AppendValue(std::string& out, Real x, std::string_view extension, unsigned decimals) {
    const FileFormat format = FormatOfExtension(extension);
    const double v = static_cast<double>(x.Value());
    if (v != 0 && AppendScaled(out, v, format, decimals)) return;
    out += FormatValueByDigits(x, extension, decimals);
}

std::string FormatValue(Real x, std::string_view extension, unsigned decimals) {
    std::string text;
    AppendValue(text, x, extension, decimals);
    return text;
}

std::string FormatScientific(Real x) {
    const double v = static_cast<double>(x.Value());
    std::string digits = "0";
    int exponent = 0;
    if (v != 0) {
        char buffer[64];
        SplitScientific(Scientific(v, 15, buffer), digits, exponent);
    }
    digits.resize(15, '0');
    std::string text;
    text.reserve(23);
    text += v < 0 ? '-' : ' ';
    text += digits[0];
    text += '.';
    text.append(digits, 1, 14);
    text += 'E';
    text += exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    char exp[16];
    std::snprintf(exp, sizeof exp, "%04d", magnitude);
    text += exp;
    return text;
}

} // namespace files
