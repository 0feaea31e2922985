#pragma once
// The expression language of calibrations, the theoretical curve y = f(X) and the
// numeric function of P, A, T. Compile once, evaluate many times.
//
// CompileExpression(letters, text, form): the letters name the variables in order
// ("X", "P", "A", "PAT"); the result code is 0 when the text compiled, and the module
// keeps a French message with the position of the fault. Evaluation runs the guarded
// arithmetic in non-fatal mode: a failed operation gives 0 and the first error code
// is kept for the caller (LitErreur of the guarded layer).

#include <memory>
#include <string>
#include <string_view>

struct ExpressionProgram; // defined by the compiler

// A compiled form; an empty form evaluates to 0.
struct CompiledExpression {
    std::shared_ptr<const ExpressionProgram> program;
    bool Valid() const { return program != nullptr; }
};

// Returns the error code (0 on success) and also keeps it for ExpressionErrorCode.
// On failure `form` is left unchanged.
int CompileExpression(std::string_view letters, std::string_view text, CompiledExpression& form);
int ExpressionErrorCode();
// French message of the last failed compilation, e.g. "parenthèse manquante (position 7)".
const std::string& ExpressionErrorMessage();

// `x` is the value of the first variable.
long double EvaluateExpression(const CompiledExpression& form, long double x);
// P, A, T are the values of the first, second and third variables.
long double EvaluateExpressionPAT(const CompiledExpression& form, long double p, long double a, long double t);
