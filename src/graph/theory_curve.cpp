#include "graph/theory_curve.h"

#include <cmath>

using namespace expression;

namespace graph {

bool TheoryTextIsBlank(std::string_view text) {
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

std::string TheoryTextProblem(std::string_view text) {
    if (TheoryTextIsBlank(text)) return {};
    CompiledExpression trial;
    const int code = CompileExpression("X", text, trial);
    if (code == ExpressionOk) return {};
    std::string problem = "fonction de X refusée : " + ExpressionErrorMessage();
    if (code == ExpressionUnknownName) problem += " ; la variable est X (l'abscisse)";
    return problem;
}

// A failed operation leaves the evaluation without a value; a value that is not a finite
// number is no value either. The Try form leaves the error kept by the guarded layer as
// it was: the drawing reports the first failure itself.
std::optional<long double> TheoryValue(const CompiledExpression& form, long double x, int& firstError) {
    const ExpressionValue y = TryEvaluateExpression(form, x);
    if (!y.HasValue()) {
        if (firstError == 0) firstError = y.error;
        return std::nullopt;
    }
    if (!std::isfinite(y.value)) return std::nullopt;
    return y.value;
}

} // namespace graph
