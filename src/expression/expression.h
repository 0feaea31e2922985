#pragma once
// The expression language of calibrations, the theoretical curve y = f(X) and the
// numeric function of P, A, T. Compile once, evaluate many times.
//
// CompileExpression(letters, text, form): the letters name the variables in order
// ("X", "P", "A", "PAT"); the result code is 0 when the text compiled, and the module
// keeps a French message with the position of the fault. Evaluation runs the guarded
// arithmetic in non-fatal mode: a failed operation gives 0 and the first error code
// is kept for the caller (LitErreur of the guarded layer).
//
// Syntax: numbers with a decimal point or comma and an optional exponent ("1,5E-3");
// + - * / and ^ (power, right-associative, above unary minus: -2^2 is -4); parentheses;
// function arguments separated by ";". Names and letters ignore case. Functions: sin
// cos tan tg asin acos atan arcsin arccos arctg sh ch th argsh argch argth exp ln log
// sqrt rac sqr abs ent sgn min max mod; constants pi and e. A one-letter name that is
// one of the letters is that variable. ent is the integer part as mathematics defines
// it (the largest integer not above x: ent(-2.5) is -3).

#include <memory>
#include <string>
#include <string_view>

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

// `x` is the value of the first variable; the others are 0.
long double EvaluateExpression(const CompiledExpression& form, long double x);
// P, A, T are the values of the first, second and third variables.
long double EvaluateExpressionPAT(const CompiledExpression& form, long double p, long double a,
                                  long double t);

// One French line naming an error code kept during evaluation (LitErreur), for the
// message a command shows instead of stopping: "Erreur de calcul : division par zéro
// ou dépassement dans une division". 0 gives an empty text.
std::string EvaluationErrorMessage(int code);

// The form of a text that is the first variable alone, built without the compiler.
CompiledExpression FirstVariableExpression();
