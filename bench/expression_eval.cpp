// Evaluates a numeric function of P, A, T over a full window of points, as the
// numeric-function command does, and prints the time per pass and per point.

#include <chrono>
#include <cstdio>

#include "expression/expression.h"

int main() {
    constexpr int kPoints = 10921;
    constexpr int kPasses = 200;
    const char* text = "2*sin(P)+A/3-T^2";
    CompiledExpression form;
    if (CompileExpression("PAT", text, form) != 0) {
        std::printf("compilation refusée : %s\n", ExpressionErrorMessage().c_str());
        return 1;
    }
    long double checksum = 0;
    double best = 1e30, total = 0;
    for (int pass = 0; pass < kPasses; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 1; i <= kPoints; ++i) {
            const long double t = i * 0.01L;
            checksum += EvaluateExpressionPAT(form, 500 + i % 100, 250 - i % 50, t);
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        best = ms < best ? ms : best;
        total += ms;
    }
    std::printf("expression_eval \"%s\", %d points: best %.3f ms, mean %.3f ms per pass (%.1f ns per point; "
                "goal < 2 ms)\n",
                text, kPoints, best, total / kPasses, best * 1e6 / kPoints);
    std::printf("checksum %.6Lg\n", checksum);
    return 0;
}
