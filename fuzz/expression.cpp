// Compiles any text as an expression of P, A, T and evaluates what compiles at a few
// points: compilation must fail cleanly or give a form whose values are Reals.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/real.h"
#include "expression/expression.h"
#include "guarded/module_trace.h"

using namespace core;
using namespace guarded;
using namespace expression;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CompiledExpression form;
    if (CompileExpression("PAT", text, form) != 0) {
        if (form.Valid() || ExpressionErrorMessage().empty()) std::abort();
        return 0;
    }
    const long double points[][3] = {{0, 0, 0}, {1, -1, 0.5}, {-3E37, 1E-30, 1.7E38}, {65535, 32768, 1E-38}};
    for (const auto& p : points) {
        const long double value = EvaluateExpressionPAT(form, p[0], p[1], p[2]);
        if (!std::isfinite(value) || std::fabs(value) > Real::MaxMagnitude) std::abort();
        if (!LitFatal() || TraceDepth() != 0) std::abort();
        LitErreur();
    }
    return 0;
}
