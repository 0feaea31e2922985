#include "guarded/module_trace.h"
#include "processing/transforms.h"

#include <cstdio>

#include <optional>
#include <vector>

using namespace core;
using namespace guarded;
using namespace expression;

namespace processing {

ProcessingState& Processing() {
    static ProcessingState state;
    return state;
}

ProcessingError ApplyFunction(Series& series, const CompiledExpression& form) {
    FunctionFailure& failure = Processing().LastFailure;
    failure = {};
    const unsigned n = series.Count();
    std::vector<Real> result(n + 1);
    // A point where the function has no value (the guarded arithmetic's error, a result
    // beyond Real) leaves every point as it was: a 0 put in its place would be taken for
    // a measurement.
    LitErreur(); // an earlier error is not this function's
    for (unsigned i = 1; i <= n; ++i) {
        const long double value =
            EvaluateExpressionPAT(form, series.P(i).Value(), series.A(i).Value(), series.X(i).Value());
        const int error = LitErreur();
        const std::optional<Real> r = Real::Checked(value);
        if (error != 0 || !r) {
            failure = {i, series.X(i).Value(), error};
            return ProcessingError::RealOverflow;
        }
        result[i] = *r;
    }
    for (unsigned i = 1; i <= n; ++i)
        series.P(i) = result[i];
    return ProcessingError::None;
}

const FunctionFailure& LastFunctionFailure() {
    return Processing().LastFailure;
}

std::string FunctionFailureMessage(const FunctionFailure& failure) {
    if (failure.Point == 0) return {};
    const std::string reason = failure.EvaluationError != 0
                                   ? EvaluationErrorMessage(failure.EvaluationError)
                                   : std::string(ProcessingMessage(ProcessingError::RealOverflow));
    char where[96];
    std::snprintf(where, sizeof where, "au point %u (t = %.10Lg)", failure.Point, failure.Abscissa);
    return reason + "~" + where + ", rien n'est changé";
}

void BeginNumericFunctionEdit(const String79& text) {
    Processing().NumericFunctionBackup = text;
}

ProcessingError ApplyNumericFunction(Series& series, String79& text) {
    ProcessingState& state = Processing();
    state.LastFailure = {};
    const CompiledExpression previous = state.PATForm;
    if (CompileExpression("PAT", text.str(), state.PATForm) != 0) {
        text = state.NumericFunctionBackup;
        state.PATForm = previous;
        return ProcessingError::ExpressionError;
    }
    return ApplyFunction(series, state.PATForm);
}

} // namespace processing
