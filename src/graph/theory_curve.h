#pragma once
// The theoretical curve y = f(X) of a graph window: the check of the text typed in its
// dialog, and the value of f at one abscissa, absent where the evaluation fails so that
// the curve breaks there instead of falling to a made-up value.

#include "expression/expression.h"

#include <optional>
#include <string>
#include <string_view>

namespace graph {

// True for a text of blanks only: such a text switches the curve off.
bool TheoryTextIsBlank(std::string_view text);

// Empty when the text compiles for the variable X (or is blank); otherwise the French
// refusal with the position of the fault, and for an unknown name the hint that the
// variable is X.
std::string TheoryTextProblem(std::string_view text);

// f(x), or nothing when the evaluation fails; the first failure's code goes into
// `firstError` when that is still 0.
std::optional<long double> TheoryValue(const expression::CompiledExpression& form, long double x,
                                       int& firstError);

} // namespace graph
