#pragma once
// Texts of the axis values: the forms a value can be written in, from the usual one to
// ever shorter ones, for a label that must fit beside its axis; the round graduations
// of a span; a name cut to a width with an ellipsis.

#include <string>
#include <string_view>
#include <vector>

namespace graph {

// The value in fixed notation with that many decimals and no leading blanks, then with
// its trailing decimal zeros dropped, then in exponent form with the digits it needs
// ("1.1E17", "-1.0999999E5"), then in exponent form with ever fewer digits (these last
// ones round the value: a label that fits nowhere else). No form appears twice.
std::vector<std::string> ValueForms(long double value, int decimals);

// The smallest step of 1, 2 or 5 x 10^k that cuts `span` into at most `divisions` parts;
// 0 for a span that is not a positive finite number.
long double RoundStep(long double span, int divisions);
// The step after `step` in the sequence 1, 2, 5, 10, 20...
long double NextRoundStep(long double step);
// Decimals that write every multiple of a round step exactly (0 for steps of 1 and up).
int StepDecimals(long double step);
// The multiples of `step` within [low, high] (both included), -0 written as 0; empty for a
// step of 0 or more than 1000 multiples.
std::vector<long double> RoundTicks(long double low, long double high, long double step);

// The text cut at a character boundary and ended by the mark ("…" unless the font lacks it)
// so that `width(text)` is at most `maxWidth`; the text itself when it fits; the mark
// alone, or nothing, when little room is left.
template <typename Width>
std::string CutToWidth(std::string_view text, int maxWidth, Width width, std::string_view ellipsis = "…");

// --- implementation of the template ------------------------------------------------------
std::vector<std::string> Utf8Prefixes(std::string_view text); // longest first, without the text

template <typename Width>
std::string CutToWidth(std::string_view text, int maxWidth, Width width, std::string_view ellipsis) {
    if (width(text) <= maxWidth) return std::string(text);
    for (const std::string& prefix : Utf8Prefixes(text)) {
        std::string cut = prefix + std::string(ellipsis);
        if (width(cut) <= maxWidth) return cut;
    }
    return width(ellipsis) <= maxWidth ? std::string(ellipsis) : std::string();
}

} // namespace graph
