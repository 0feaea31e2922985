#pragma once
// Decimal text of the measurement files: reading a number with the plain decimal syntax
// and writing the fixed and scientific forms, independent of the C locale.

#include "core/real.h"

#include <optional>
#include <string>
#include <string_view>

namespace files {

// A Real from "[+-]digits[.digits]" (at least one digit; an exponent "E[+-]digits" too
// when allowExponent). Empty when the text does not follow that syntax or the value
// lies outside the range of Real.
std::optional<core::Real> ParseDecimalText(std::string_view text, bool allowExponent);
// Whether the text follows that syntax, whatever its value.
bool IsDecimalSyntax(std::string_view text, bool allowExponent);

// FormatValue by the digits of the shortest decimal that reads back to the same Real,
// rounded half up at the last decimal kept. FormatValue gives the same bytes by a
// quicker path wherever it can, and falls back on this one.
std::string FormatValueByDigits(core::Real x, std::string_view extension, unsigned decimals);

} // namespace files
