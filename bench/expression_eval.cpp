// A numeric function of P, A, T applied to a full window (10,921 points) through the
// path of the "Transformer" menu's numeric function: the text compiled, evaluated at
// every point, each result checked into a Real and stored. Beside it in the same run:
// the same formula compiled by the C++ compiler in long double and in double over the
// same values (the floors), and muparser (when libmuparser-dev is installed), another
// interpreter of formula texts, in double.

#include "core/series.h"
#include "processing/transforms.h"

#include "program_run.h"

#ifdef ONDIVAR_HAVE_MUPARSER
#include <muParser.h>
#endif

#include <cmath>
#include <cstdio>
#include <vector>

using namespace core;
using namespace processing;

namespace {

constexpr unsigned Points = 10921;
constexpr const char* Text = "2*sin(P)+A/3-T^2";

void Fill(Series& s) {
    s.ColumnCount = 3;
    s.SetCount(Points);
    for (unsigned i = 1; i <= Points; ++i) {
        s.X(i) = Real(i * 0.01L);
        s.P(i) = Real(500.0L + i % 100);
        s.A(i) = Real(250.0L - i % 50);
    }
}

template <typename F> F Formula(F p, F a, F t) {
    return 2 * std::sin(p) + a / 3 - t * t;
}

volatile double sink;

} // namespace

int main() {
    String79 text = Text;
    Series s;
    if (!s.Allocate(Points)) return 1;
    Fill(s);
    if (ApplyNumericFunction(s, text) != ProcessingError::None) {
        std::fprintf(stderr, "expression_eval: the numeric function was refused\n");
        return 1;
    }
    // The evaluator must give what the compiled formula gives.
    Series check;
    if (!check.Allocate(Points)) return 1;
    Fill(check);
    const long double want =
        Formula<long double>(check.P(Points).Value(), check.A(Points).Value(), check.X(Points).Value());
    if (std::fabs(static_cast<double>(s.P(Points).Value() - want)) >
        1e-6 * std::fabs(static_cast<double>(want))) {
        std::fprintf(stderr, "expression_eval: %Lg where the formula gives %Lg\n", s.P(Points).Value(), want);
        return 1;
    }

    std::vector<double> ours;
    for (int pass = 0; pass < 101; ++pass) {
        Fill(s);
        const auto start = std::chrono::steady_clock::now();
        (void)ApplyNumericFunction(s, text);
        ours.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const double path = benchrun::Median(ours);

    // The floors: the formula compiled, over the same values taken out of the window.
    std::vector<long double> p(Points), a(Points), t(Points), out(Points);
    for (unsigned i = 0; i < Points; ++i)
        p[i] = check.P(i + 1).Value(), a[i] = check.A(i + 1).Value(), t[i] = check.X(i + 1).Value();
    const double compiledLong = benchrun::MedianMilliseconds(101, [&] {
        for (unsigned i = 0; i < Points; ++i)
            out[i] = Formula<long double>(p[i], a[i], t[i]);
        sink = static_cast<double>(out[Points / 2]);
    });
    std::vector<double> pd(p.begin(), p.end()), ad(a.begin(), a.end()), td(t.begin(), t.end()), outd(Points);
    const double compiledDouble = benchrun::MedianMilliseconds(101, [&] {
        for (unsigned i = 0; i < Points; ++i)
            outd[i] = Formula<double>(pd[i], ad[i], td[i]);
        sink = outd[Points / 2];
    });
    std::printf(
        "expression_eval \"%s\", %u points, numeric-function path: median %.3f ms (%.1f ns per point); "
        "compiled long double %.3f ms, compiled double %.3f ms\n",
        Text, Points, path, path * 1e6 / Points, compiledLong, compiledDouble);
    benchrun::PrintFigure("numeric function of P, A, T on 10,921 points (median)", path, "ms", "ratio < 1.2",
                          "plancher: compiled C++ long double", compiledLong);
    benchrun::PrintFigure("numeric function of P, A, T on 10,921 points, against double (median)", path, "ms",
                          "-", "plancher: compiled C++ double", compiledDouble);
#ifdef ONDIVAR_HAVE_MUPARSER
    mu::Parser parser;
    double vp = 0, va = 0, vt = 0;
    parser.DefineVar("P", &vp);
    parser.DefineVar("A", &va);
    parser.DefineVar("T", &vt);
    parser.SetExpr(Text);
    const double muparser = benchrun::MedianMilliseconds(101, [&] {
        for (unsigned i = 0; i < Points; ++i) {
            vp = pd[i], va = ad[i], vt = td[i];
            outd[i] = parser.Eval();
        }
        sink = outd[Points / 2];
    });
    std::printf("muparser (double): %.3f ms\n", muparser);
    benchrun::PrintFigure("numeric function of P, A, T on 10,921 points, against muparser (median)", path,
                          "ms", "-", "muparser, double, same run", muparser);
#else
    std::printf("muparser: not measured (libmuparser-dev missing)\n");
#endif
    return 0;
}
