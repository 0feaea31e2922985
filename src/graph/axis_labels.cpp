#include "graph/axis_labels.h"

#include "core/format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace core;

namespace graph {

namespace {

std::string WithoutLeadingBlanks(const std::string& text) {
    const std::size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : text.substr(start);
}

std::string WithoutTrailingZeros(std::string fixed) {
    if (fixed.find('.') == std::string::npos || fixed.find('E') != std::string::npos) return fixed;
    while (!fixed.empty() && fixed.back() == '0')
        fixed.pop_back();
    if (!fixed.empty() && fixed.back() == '.') fixed.pop_back();
    if (fixed == "-0") fixed = "0";
    return fixed;
}

// "d.dddE+x" of snprintf with `digits` significant digits, as "d.ddEx" without the
// mantissa's trailing zeros and the exponent's sign and leading zeros.
std::string CompactExponent(long double value, int digits) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*Le", std::max(0, digits - 1), value);
    std::string text(buffer);
    const std::size_t e = text.find('e');
    if (e == std::string::npos) return text;
    std::string mantissa = text.substr(0, e);
    if (mantissa.find('.') != std::string::npos) {
        while (mantissa.back() == '0')
            mantissa.pop_back();
        if (mantissa.back() == '.') mantissa.pop_back();
    }
    const int exponent = std::atoi(text.c_str() + e + 1);
    return mantissa + "E" + std::to_string(exponent);
}

} // namespace

std::vector<std::string> ValueForms(long double value, int decimals) {
    std::vector<std::string> forms;
    auto add = [&forms](std::string form) {
        if (!form.empty() && std::find(forms.begin(), forms.end(), form) == forms.end())
            forms.push_back(form);
    };
    const std::string fixed = WithoutLeadingBlanks(FormatReal(value, 1, decimals).str());
    add(fixed);
    add(WithoutTrailingZeros(fixed));
    if (std::isfinite(value) && value != 0) {
        // The digits a Real holds, then fewer: the first form that reads back as the
        // value is the exact one; the others round it.
        std::string exact;
        for (int digits = 1; digits <= 12 && exact.empty(); ++digits) {
            const std::string form = CompactExponent(value, digits);
            const long double back = std::strtold(form.c_str(), nullptr);
            if (std::fabs(back - value) <= std::fabs(value) * 5e-12L) exact = form;
        }
        add(exact.empty() ? CompactExponent(value, 12) : exact);
        for (int digits = 11; digits >= 1; --digits) {
            const std::string form = CompactExponent(value, digits);
            if (form.size() < forms.back().size()) add(form);
        }
    }
    return forms;
}

long double RoundStep(long double span, int divisions) {
    if (!(span > 0) || !std::isfinite(span) || divisions < 1) return 0;
    const long double least = span / divisions;
    long double step = std::pow(10.0L, std::floor(std::log10(least)));
    while (step < least * (1 - 1e-12L))
        step = NextRoundStep(step);
    return step;
}

long double NextRoundStep(long double step) {
    const long double power = std::pow(10.0L, std::floor(std::log10(step) + 1e-9L));
    const long double mantissa = step / power;
    if (mantissa < 1.5L) return 2 * power;
    if (mantissa < 3.5L) return 5 * power;
    return 10 * power;
}

int StepDecimals(long double step) {
    if (!(step > 0)) return 0;
    const int exponent = static_cast<int>(std::floor(std::log10(step) + 1e-9L));
    return std::max(0, -exponent);
}

std::vector<long double> RoundTicks(long double low, long double high, long double step) {
    std::vector<long double> ticks;
    if (!(step > 0) || !(high >= low)) return ticks;
    const long double first = std::ceil(low / step - 1e-9L), last = std::floor(high / step + 1e-9L);
    if (!std::isfinite(first) || !std::isfinite(last) || last - first > 1000) return ticks;
    for (long double k = first; k <= last; ++k) {
        long double v = k * step;
        if (std::fabs(v) < step * 1e-9L) v = 0;
        ticks.push_back(v);
    }
    return ticks;
}

std::vector<std::string> Utf8Prefixes(std::string_view text) {
    std::vector<std::string> prefixes;
    for (std::size_t end = text.size(); end > 0;) {
        --end;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        if (end > 0) prefixes.emplace_back(text.substr(0, end));
    }
    return prefixes;
}

} // namespace graph
