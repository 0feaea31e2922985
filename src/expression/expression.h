#pragma once
// The expression language of calibrations, the theoretical curve y = f(X) and the
// numeric function of P, A, T. Compile once, evaluate many times.
//
// CompileExpression(letters, text, form): the letters name the variables in order
// ("X", "P", "A", "PAT"); the result code is 0 when the text compiled, and the module
// keeps a French message with the position of the fault. Evaluation runs the guarded
// arithmetic in non-fatal mode: a failed operation (division by zero, root of a negative
// number...) leaves the evaluation without a value, and the first error code is kept for
// the caller (LitErreur of the guarded layer).
//
// Syntax: numbers with a decimal point or comma and an optional exponent ("1,5E-3");
// + - * / and ^ (power, right-associative, above unary minus: -2^2 is -4); parentheses;
// function arguments separated by ";". Names and letters ignore case. Functions: sin
// cos tan tg asin acos atan arcsin arccos arctg sh ch th argsh argch argth exp ln log
// sqrt rac sqr abs ent sgn min max mod; constants pi and e. A one-letter name that is
// one of the letters is that variable. ent is the integer part as mathematics defines
// it (the largest integer not above x: ent(-2.5) is -3).
//
// The language's own arithmetic rules, beyond the guarded operations it runs on:
// - an integral power of a negative number has the sign of its parity: (-2)^16 is 65536,
//   (-2)^3 is -8;
// - a negative number has an odd root: (-8)^(1/3) is -2 when the exponent lies within
//   1E-12 of 1/n for an odd integer n; other fractional powers of a negative number fail;
// - mod(x;y) is the remainder x - y*ent(x/y), with the sign of the divisor:
//   mod(-7;3) is 2, mod(-6;3) is 0, mod(7;-3) is -2; mod(x;0) fails;
// - sh, th, argsh and argth keep their full precision near 0.

#include <memory>
#include <string>
#include <string_view>

namespace expression {

struct ExpressionProgram; // defined by the compiler

// A compiled form; an empty form evaluates to 0.
struct CompiledExpression {
    std::shared_ptr<const ExpressionProgram> program;
    bool Valid() const { return program != nullptr; }
};

// Result codes of CompileExpression.
enum ExpressionErrorCode : int {
    ExpressionOk = 0,
    ExpressionEmpty = 1,          // "expression vide"
    ExpressionUnexpected = 2,     // "caractère inattendu « ) » en position 5"
    ExpressionMissingClose = 3,   // "parenthèse fermante manquante en position 7"
    ExpressionUnknownName = 4,    // "nom inconnu « abc » en position 1"
    ExpressionArgumentCount = 5,  // "nombre d'arguments incorrect pour « min » en position 1"
    ExpressionNumberTooLarge = 6, // "nombre trop grand « 1E40 » en position 1"
    ExpressionIncomplete = 7,     // "expression incomplète en position 3"
    ExpressionTooComplex = 8,     // "expression trop complexe en position 65"
    ExpressionMissingOpen = 9,    // "parenthèse ouvrante attendue après « sin » en position 4"
};

// Kept (through NoteErreur) when a variable's value given to the evaluator is not a Real
// (infinite, not a number, or beyond the range of Real); the variable then counts as 0.
inline constexpr int ExpressionInputCode = 16;

// Returns the error code (0 on success) and also keeps it for ExpressionErrorCode.
// On failure `form` is left unchanged. At most three letters.
int CompileExpression(std::string_view letters, std::string_view text, CompiledExpression& form);
int ExpressionErrorCode();
// French message of the last failed compilation (empty after a success).
const std::string& ExpressionErrorMessage();
// Position (1-based, in characters) of the last fault; 0 after a success.
int ExpressionErrorPosition();

// The outcome of one evaluation: a value, or no value when an operation failed or a
// variable's value was not a Real. The Try forms give the error code here only: the
// error kept for LitErreur stays as it was, so a caller that deals with the failure
// leaves nothing behind for the next reader of LitErreur.
struct ExpressionValue {
    long double value = 0; // meaningful only when HasValue()
    int error = 0;         // the first error code of this evaluation; 0 when there is a value
    bool HasValue() const { return error == 0; }
};

// `x` is the value of the first variable; the others are 0. An empty form gives 0.
ExpressionValue TryEvaluateExpression(const CompiledExpression& form, long double x);
// P, A, T are the values of the first, second and third variables.
ExpressionValue TryEvaluateExpressionPAT(const CompiledExpression& form, long double p, long double a,
                                         long double t);

// The older entry points: the value alone, and the first error code kept for LitErreur.
// After a failure the value is what the evaluation gives when every failed operation
// gives 0, a number that means nothing; callers that show or keep the value use the Try
// forms above and treat "no value" as such.
long double EvaluateExpression(const CompiledExpression& form, long double x);
long double EvaluateExpressionPAT(const CompiledExpression& form, long double p, long double a,
                                  long double t);

// One French line naming an error code kept during evaluation (LitErreur), for the
// message a command shows instead of stopping: "Erreur de calcul : division par zéro
// ou dépassement dans une division". 0 gives an empty text.
std::string EvaluationErrorMessage(int code);

// The form of a text that is the first variable alone, built without the compiler.
CompiledExpression FirstVariableExpression();

} // namespace expression
