#include "core/settings.h"
#include "processing/transforms.h"

#include <optional>
#include <vector>

String255 NumericFunctionBackup;
CompiledExpression PATForm;

ProcessingError ApplyFunction(Series& series, const CompiledExpression& form) {
    const unsigned n = series.Count();
    std::vector<Real> result(n + 1);
    for (unsigned i = 1; i <= n; ++i) {
        const long double value =
            EvaluateExpressionPAT(form, series.P(i).Value(), series.A(i).Value(), series.X(i).Value());
        const std::optional<Real> r = Real::Checked(value);
        if (!r) return ProcessingError::RealOverflow;
        result[i] = *r;
    }
    for (unsigned i = 1; i <= n; ++i) series.P(i) = result[i];
    return ProcessingError::None;
}

void BeginNumericFunctionEdit() { NumericFunctionBackup = Settings.NumericFunctionText; }

ProcessingError ApplyNumericFunction(Series& series) {
    const CompiledExpression previous = PATForm;
    if (CompileExpression("PAT", Settings.NumericFunctionText.str(), PATForm) != 0) {
        Settings.NumericFunctionText = NumericFunctionBackup;
        PATForm = previous;
        return ProcessingError::ExpressionError;
    }
    return ApplyFunction(series, PATForm);
}
