#pragma once
// The in-place transforms of a window's series: derivative, integral, sort, smoothing,
// exchange of the two channels and the numeric function of P, A and T. Each works on
// points 1..Count(); results are computed in long double into a scratch copy, stored
// through Real::Checked, and committed only when every point succeeded, so a refused
// transform leaves the series exactly as they were. Drawing is the caller's.

#include "core/bounded_string.h"
#include "core/series.h"
#include "expression/expression.h"
#include "processing/result.h"

#include <string>

namespace processing {

// main[i] := (main[i+1] - main[i]) / (abscissa[i+1] - abscissa[i]); the last point
// repeats the last slope. Needs 2 points.
[[nodiscard]] ProcessingError Derivative(core::Series& series);

// main[1] := 0; main[i] := main[i-1] + main[i] * (abscissa[i] - abscissa[i-1]): rectangles
// on the new point, each value times its abscissa step.
[[nodiscard]] ProcessingError Integral(core::Series& series);

// Exchange sort over the whole range, moving the rows of all four series; rows with
// equal abscissae are never exchanged with each other. Quadratic in the point count.
void SortByAbscissa(core::Series& series);

// Binomial smoothing of the main series in place (weights 1 2 4 2 1 / 10, and 2 5 2 1
// next to the ends); main[1] and main[n] are kept. Needs 4 points.
[[nodiscard]] ProcessingError Smooth(core::Series& series);

// Exchanges main and auxiliary values of every point and the two column names.
void SwapMainAux(core::Series& series);

// main[i] := f(main[i], auxiliary[i], abscissa[i]) for a form compiled with "PAT". At
// a point where f has no value (an error of the guarded arithmetic, a result beyond
// Real) nothing changes: RealOverflow, and LastFunctionFailure() names the point.
[[nodiscard]] ProcessingError ApplyFunction(core::Series& series, const expression::CompiledExpression& form);
struct FunctionFailure {
    unsigned Point = 0; // 1..Count(); 0 when the last application succeeded
    long double Abscissa = 0;
    int EvaluationError = 0; // the guarded arithmetic's code; 0 for a result beyond Real
};
const FunctionFailure& LastFunctionFailure();
// "Erreur de calcul : division par zéro ou dépassement dans une division~au point 1
// (t = 0), rien n'est changé"; empty when nothing failed.
std::string FunctionFailureMessage(const FunctionFailure& failure);

// The numeric function of the "Transformer" menu. `text` is the one the user edits (the
// program's setting); the dialog copies it into NumericFunctionBackup when it opens
// (BeginNumericFunctionEdit). ApplyNumericFunction compiles the text into PATForm: when
// it does not compile, the text and the previous form come back and the result is
// ExpressionError ("Erreur !   "); otherwise the form is applied to the series.
void BeginNumericFunctionEdit(const core::String79& text);
[[nodiscard]] ProcessingError ApplyNumericFunction(core::Series& series, core::String79& text);

// What the processing layer keeps between two uses of the numeric function: the text as
// it was when the dialog opened, the last form that compiled, and where the last
// application failed.
struct ProcessingState {
    core::String255 NumericFunctionBackup;
    expression::CompiledExpression PATForm;
    FunctionFailure LastFailure;
};
// The processing layer's state, made at its first use.
ProcessingState& Processing();

} // namespace processing
