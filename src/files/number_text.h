#pragma once
// Decimal text of the measurement files: reading a number with the plain decimal syntax
// and writing the fixed and scientific forms, independent of the C locale.

#include "core/real.h"

#include <optional>
#include <string_view>

// A Real from "[+-]digits[.digits]" (at least one digit; an exponent "E[+-]digits" too
// when allowExponent). Empty when the text does not follow that syntax or the value
// lies outside the range of Real.
std::optional<Real> ParseDecimalText(std::string_view text, bool allowExponent);
