#include "files/number_text.h"

#include "files/measure_file.h"
#include "files/reader_passes.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

std::optional<Real> ParseDecimalText(std::string_view text, bool allowExponent) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t numberStart = i;
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (allowExponent && i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++expDigits;
        if (expDigits == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;

    long double value = 0;
    const char* first = text.data() + numberStart;
    const char* last = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Too small for long double reads as zero; too large is refused below.
        if (std::fabs(value) < 1) value = 0;
        else return std::nullopt;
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
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool keep = dif ? (c >= ',' && c <= '9' && i >= 2) : (c >= '+' && c <= '9');
        if (keep) kept += c == ',' ? '.' : c;
    }
    if (const auto value = ParseDecimalText(kept, false)) return *value;
    return Real(7.77);
}

namespace {

// The significant digits of |v| (v finite, non-zero) and the power of ten of the
// first one: |v| ~ 0.d1d2d3... x 10^(exponent + 1).
void ScientificDigits(long double v, int precision, std::string& digits, int& exponent) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(v),
                                      std::chars_format::scientific, precision);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');
    digits.clear();
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.') digits += text[i];
    exponent = 0;
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    exponent);
}

// The fewest significant digits (1 to 13) that read back to the same Real: the value
// as it was typed, for a typed value.
int ShortestPrecision(long double v) {
    const Real original(v);
    int low = 1, high = 13;
    while (low < high) {
        const int mid = (low + high) / 2;
        char buffer[64];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific,
                                       mid - 1).ptr;
        long double back = 0;
        std::from_chars(buffer, end, back, std::chars_format::scientific);
        const auto real = Real::Checked(back);
        if (real && real->Bytes() == original.Bytes()) high = mid;
        else low = mid + 1;
    }
    return low;
}

} // namespace

std::string FormatValue(Real x, std::string_view extension, unsigned decimals) {
    const long double v = x.Value();
    std::string text;
    if (v == 0) {
        text = "0";
        if (decimals > 0) text += "." + std::string(decimals, '0');
    } else {
        // Rounding half up works on the shortest decimal of the Real, so that 1.005
        // with two decimals gives 1.01 although its binary image lies a little below.
        std::string all;
        int exponent = 0;
        ScientificDigits(v, ShortestPrecision(v) - 1, all, exponent);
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
                while (i > 0 && all[i - 1] == '9') all[--i] = '0';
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
        // A negative value that rounds to zero is written without its sign.
        const bool negative = v < 0 && all.find_first_not_of('0') != std::string::npos;
        text = (negative ? "-" : "") + integer;
        if (decimals > 0) text += "." + fraction;
    }
    const FileFormat format = FormatOfExtension(extension);
    if (format == FileFormat::Wor || format == FileFormat::Div)
        for (char& c : text)
            if (c == '.') c = ',';
    if (format == FileFormat::Div) text.insert(0, "  ");
    return text;
}

std::string FormatScientific(Real x) {
    const long double v = x.Value();
    std::string digits = "000000000000000";
    int exponent = 0;
    if (v != 0) ScientificDigits(v, 14, digits, exponent);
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
