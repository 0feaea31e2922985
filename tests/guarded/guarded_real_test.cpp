#include "guarded/guarded_real.h"

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/halt.h"
#include "guarded/module_trace.h"

using namespace core;
using namespace guarded;

namespace {

using Operation = std::function<Real()>;

class GuardedReal : public ::testing::Test {
  protected:
    void SetUp() override {
        InitModuleTrace(0);
        FixeFatal(false);
    }
    void TearDown() override {
        FixeFatal(true);
        LitErreur();
    }
};

struct ValueCase {
    const char* what;
    Operation op;
    long double expected;
    long double relativeTolerance; // 0: exact
};

TEST_F(GuardedReal, ResultsInRangeAreComputedWithoutError) {
    const ValueCase cases[] = {
        {"AddReal(5E36, 4E36)", [] { return AddReal(5E36, 4E36); }, Real(9E36), 0},
        {"SubReal(1, 3)", [] { return SubReal(1, 3); }, -2, 0},
        {"AddReal(-5E36, -4E36)", [] { return AddReal(-5E36, -4E36); }, Real(-9E36), 0},
        {"MultReal(1E20, 5E16)", [] { return MultReal(1E20, 5E16); }, Real(5E36), 0},
        {"MultReal(0.5, 1E38) is not checked", [] { return MultReal(0.5, 1E38); }, Real(5E37), 0},
        {"DivReal(1E37, 2)", [] { return DivReal(1E37, 2); }, Real(5E36), 0},
        {"DivReal(1, 0.5)", [] { return DivReal(1, 0.5); }, 2, 0},
        {"Sqr(3.1E18)", [] { return Sqr(3.1E18); }, Real(3.1E18L * 3.1E18L), 1E-11L},
        {"Sqr(-0.5)", [] { return Sqr(-0.5); }, 0.25, 0},
        {"Sqrt(2)", [] { return Sqrt(2); }, std::sqrt(2.0L), 1E-11L},
        {"Exp(-86) is 0", [] { return Exp(-86); }, 0, 0},
        {"Exp(1)", [] { return Exp(1); }, std::exp(1.0L), 1E-11L},
        {"ValeurE", [] { return ValeurE(); }, std::exp(1.0L), 1E-11L},
        {"LOG(1000)", [] { return LOG(1000); }, 3, 1E-11L},
        {"PuissReal(2, 3)", [] { return PuissReal(2, 3); }, 8, 0},
        {"PuissReal(-2, 3) multiplies, no logarithm", [] { return PuissReal(-2, 3); }, -8, 0},
        {"PuissReal(-8, 3)", [] { return PuissReal(-8, 3); }, -512, 0},
        {"PuissReal(2, -2)", [] { return PuissReal(2, -2); }, 0.25, 0},
        {"PuissReal(2, 16) through Exp and Ln", [] { return PuissReal(2, 16); }, 65536, 1E-10L},
        {"PuissReal(2, 0.5)", [] { return PuissReal(2, 0.5); }, std::sqrt(2.0L), 1E-10L},
        {"PuissReal(0, 2)", [] { return PuissReal(0, 2); }, 0, 0},
        {"PuissReal(0, 2.5)", [] { return PuissReal(0, 2.5); }, 0, 0},
        {"PuissEntier(3, 0)", [] { return PuissEntier(3, 0); }, 1, 0},
        {"PuissEntier(2, -3)", [] { return PuissEntier(2, -3); }, 0.125, 0},
        {"ModReal(7, 3)", [] { return ModReal(7, 3); }, 1, 0},
        {"ModReal(-7, 3)", [] { return ModReal(-7, 3); }, 2, 0},
        {"ModReal(-6, 3)", [] { return ModReal(-6, 3); }, 3, 0},
        {"ModReal(-4, 2)", [] { return ModReal(-4, 2); }, 2, 0},
        {"ACos(0.5) via ASin", [] { return ACos(0.5); }, std::acos(0.5L), 1E-11L},
        {"ACos(0.9)", [] { return ACos(0.9); }, std::acos(0.9L), 1E-11L},
        {"ACos(-0.8) via pi - ACos(0.8)", [] { return ACos(-0.8); }, std::acos(-0.8L), 1E-11L},
        {"ACos(1)", [] { return ACos(1); }, 0, 0},
        {"ASin(0.7) at the switch", [] { return ASin(0.7); }, std::asin(Real(0.7).Value()), 1E-11L},
        {"ASin(-0.95)", [] { return ASin(-0.95); }, std::asin(Real(-0.95).Value()), 1E-11L},
        {"ATg(1)", [] { return ATg(1); }, guarded::Pi / 4, 1E-11L},
        {"ASh(0.5)", [] { return ASh(0.5); }, std::asinh(0.5L), 1E-11L},
        {"ASh(10)", [] { return ASh(10); }, std::asinh(10.0L), 1E-11L},
        {"ASh(-10)", [] { return ASh(-10); }, std::asinh(-10.0L), 1E-11L},
        {"ACh(1)", [] { return ACh(1); }, 0, 0},
        {"ACh(2)", [] { return ACh(2); }, std::acosh(2.0L), 1E-11L},
        {"ATh(0.5)", [] { return ATh(0.5); }, std::atanh(0.5L), 1E-11L},
        {"Ch(1)", [] { return Ch(1); }, std::cosh(1.0L), 1E-11L},
        {"Sh(-2)", [] { return Sh(-2); }, std::sinh(-2.0L), 1E-11L},
        {"Th(1)", [] { return Th(1); }, std::tanh(1.0L), 1E-11L},
        {"Th(-1)", [] { return Th(-1); }, std::tanh(-1.0L), 1E-11L},
        {"Th(1E38): 2x is beyond any Real", [] { return Th(1E38); }, 1, 0},
        {"Th(-1E38)", [] { return Th(-1E38); }, -1, 0},
        {"Tg(1)", [] { return Tg(1); }, std::tan(1.0L), 1E-10L},
        {"MinReal(2, -1)", [] { return MinReal(2, -1); }, -1, 0},
        {"MaxReal(2, -1)", [] { return MaxReal(2, -1); }, 2, 0},
    };
    for (const ValueCase& c : cases) {
        const long double got = c.op();
        if (c.relativeTolerance == 0)
            EXPECT_EQ(got, c.expected) << c.what;
        else
            EXPECT_NEAR(static_cast<double>(got), static_cast<double>(c.expected),
                        static_cast<double>(std::fabs(c.expected) * c.relativeTolerance))
                << c.what;
        EXPECT_EQ(LitErreur(), 0) << c.what;
    }
}

struct FailureCase {
    const char* what;
    Operation op;
    long double expected;
    int keptCode; // outermost traced operation
};

TEST_F(GuardedReal, NonFatalFailuresGiveZeroAndKeepTheOutermostCode) {
    const FailureCase cases[] = {
        {"AddReal(5E36, 6E36)", [] { return AddReal(5E36, 6E36); }, 0, CodeAdd},
        {"SubReal(-5E36, 6E36)", [] { return SubReal(-5E36, 6E36); }, 0, CodeAdd},
        {"MultReal(1E20, 2E17)", [] { return MultReal(1E20, 2E17); }, 0, CodeMult},
        {"DivReal(1, 0)", [] { return DivReal(1, 0); }, 0, CodeDiv},
        {"DivReal(1E37, 0.5)", [] { return DivReal(1E37, 0.5); }, 0, CodeDiv},
        {"Sqr(3.2E18)", [] { return Sqr(3.2E18); }, 0, CodeSqr},
        {"Sqrt(-1)", [] { return Sqrt(-1); }, 0, CodeSqrt},
        {"Ln(1E-38) although positive", [] { return Ln(1E-38); }, 0, CodeLn},
        {"Ln(0)", [] { return Ln(0); }, 0, CodeLn},
        {"LOG(0)", [] { return LOG(0); }, 0, CodeLn},
        {"Exp(86)", [] { return Exp(86); }, 0, CodeExp},
        {"ACh(0.5)", [] { return ACh(0.5); }, 0, CodeACh},
        {"ACos(1.5)", [] { return ACos(1.5); }, 0, CodeACos},
        {"ACos(-2) carries on to pi", [] { return ACos(-2); }, Real(guarded::Pi), CodeACos},
        {"ASin(-2) carries on to -pi/2", [] { return ASin(-2); }, Real(-guarded::PiHalf), CodeASin},
        {"ATh(1) fails twice and gives 0", [] { return ATh(1); }, 0, CodeATh},
        {"Ch(90)", [] { return Ch(90); }, Real(std::exp(-90.0L) / 2), CodeCh},
        {"Sh(90)", [] { return Sh(90); }, Real(-std::exp(-90.0L) / 2), CodeSh},
        {"PuissReal(-8, 0.5) gives Exp(0)", [] { return PuissReal(-8, 0.5); }, 1, CodePuissReal},
        {"PuissReal(-2, 16) is past the integer path", [] { return PuissReal(-2, 16); }, 1, CodePuissReal},
        {"PuissReal(0, -0.5) gives Exp(0)", [] { return PuissReal(0, -0.5); }, 1, CodePuissReal},
        {"PuissReal(0, -1)", [] { return PuissReal(0, -1); }, 0, CodePuissReal},
        {"PuissReal(2, 200)", [] { return PuissReal(2, 200); }, 0, CodePuissReal},
        {"PuissEntier(1E20, 2), untraced", [] { return PuissEntier(1E20, 2); }, 0, CodeMult},
        {"ModReal(5, 0), untraced", [] { return ModReal(5, 0); }, 5, CodeDiv},
    };
    for (const FailureCase& c : cases) {
        EXPECT_EQ(c.op().Value(), c.expected) << c.what;
        EXPECT_EQ(LitErreur(), c.keptCode) << c.what;
        EXPECT_EQ(TraceDepth(), 0) << c.what;
    }
}

TEST_F(GuardedReal, OnlyTheFirstFailureIsKeptUntilRead) {
    EXPECT_EQ(DivReal(1, 0).Value(), 0);
    EXPECT_EQ(Sqrt(-1).Value(), 0);
    EXPECT_EQ(LitErreur(), CodeDiv);
    EXPECT_EQ(LitErreur(), 0);
    EXPECT_EQ(Sqrt(-1).Value(), 0);
    EXPECT_EQ(LitErreur(), CodeSqrt);
}

TEST_F(GuardedReal, DerivedLimits) {
    EXPECT_NEAR(static_cast<double>(guarded::LnLimit), 85.1956, 1E-4);
    EXPECT_NEAR(static_cast<double>(guarded::LnTiny), -85.1956, 1E-4);
    EXPECT_NEAR(static_cast<double>(guarded::SqrtLimit), 3.1623E18, 1E14);
}

// The report goes to standard output; the child sends it to standard error so that
// the death test can read it.
void InFatalMode(const std::function<void()>& body) {
    dup2(STDERR_FILENO, STDOUT_FILENO);
    InitModuleTrace(0);
    body();
}

struct FatalCase {
    const char* what;
    std::function<void()> body;
    std::string report;
};

TEST(GuardedFatalDeathTest, ReportsNameTheErrorAndTheOutermostOperation) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const FatalCase cases[] = {
        {"division by zero outside any trace", [] { DivReal(1, 0); },
         "\nErreur fatale 3: 'division réelle par zéro'\ndétectée dans DivReal.\n"},
        {"an earlier error is mentioned",
         [] {
             NoteErreur(6);
             DivReal(1, 0);
         },
         "\nErreur fatale 3: 'division réelle par zéro'\n"
         "détectée dans DivReal, une erreur 6 s'étant produite auparavant.\n"},
        {"ErreurModule outside any trace", [] { ErreurModule(5, "essai"); },
         "\nErreur fatale -5: 'essai'\ndétectée dans le programme principal.\n"},
        {"inner division of ATh", [] { ATh(1); },
         "\nErreur fatale 3: 'division réelle par zéro'\ndétectée dans ATh.\n"},
        {"AddReal above", [] { AddReal(5E36, 6E36); },
         "Erreur fatale 1: 'Débordement arithmétique réel superieur'\ndétectée dans AddReal."},
        {"SubReal below", [] { SubReal(-5E36, 6E36); },
         "Erreur fatale 1: 'Débordement arithmétique réel inferieur'\ndétectée dans SubReal."},
        {"MultReal keeps its trailing blank", [] { MultReal(1E20, 2E17); },
         "Erreur fatale 2: 'Débordement arithmétique réel '\ndétectée dans MultReal."},
        {"DivReal overflow, lower-case", [] { DivReal(1E37, 0.5); },
         "Erreur fatale 3: 'débordement arithmétique réel'\ndétectée dans DivReal."},
        {"Sqr", [] { Sqr(3.2E18); }, "Erreur fatale 4: 'débordement arithmétique réel'\ndétectée dans Sqr."},
        {"Sqrt", [] { Sqrt(-1); },
         "Erreur fatale 5: 'Racine carrée d'un nombre négatif'\ndétectée dans Sqrt."},
        {"LOG", [] { LOG(1E-38); },
         "Erreur fatale 6: 'Logarithme d'un nombre négatif ou nul'\ndétectée dans LOG."},
        {"Exp", [] { Exp(86); }, "Erreur fatale 7: 'Débordement arithmétique réel'\ndétectée dans Exp."},
        {"ACh", [] { ACh(0); }, "Erreur fatale 8: 'Débordement arithmétique réel'\ndétectée dans ACh."},
        {"ASin over ACos", [] { ASin(1.5); },
         "Erreur fatale 9: 'Débordement arithmétique réel'\ndétectée dans ASin."},
        {"PuissReal over Exp", [] { PuissReal(2, 200); },
         "Erreur fatale 7: 'Débordement arithmétique réel'\ndétectée dans PuissReal."},
        {"the text mode is restored first when graphics are up",
         [] {
             SetTextModeRestorer([] { std::printf("[texte]"); });
             SetDisplayState(1);
             Sqrt(-1);
         },
         "[texte]\nErreur fatale 5:"},
    };
    for (const FatalCase& c : cases) {
        EXPECT_EXIT(InFatalMode(c.body), ::testing::ExitedWithCode(ExitFatalReport),
                    ::testing::HasSubstr(c.report))
            << c.what;
    }
}

} // namespace

namespace {

TEST(RoundToReal, MatchesTheStoreIntoAReal) {
    std::mt19937_64 random(12345);
    std::uniform_int_distribution<int> binade(-131, 126);
    std::uniform_int_distribution<std::uint64_t> bits;
    std::vector<long double> values = {0.0L,
                                       0.1L,
                                       1.0L / 3,
                                       Real::MaxMagnitude,
                                       Real::MinMagnitude,
                                       Real::MinMagnitude * (1 - 1E-13L),
                                       Real::MinMagnitude / 2};
    // Exact ties between two 40-bit neighbours, both parities, and values just below a power of two.
    for (std::uint64_t m : {0x8000000000ULL, 0x8000000001ULL, 0xFFFFFFFFFFULL, 0xABCDEF0123ULL}) {
        values.push_back(std::ldexp(static_cast<long double>(m) + 0.5L, -39));
        values.push_back(std::ldexp(static_cast<long double>(m) + 0.5L, -39 - 128));
    }
    values.push_back(std::nextafter(2.0L, 0.0L));
    values.push_back(std::nextafter(std::ldexp(1.0L, -128), 0.0L));
    for (int i = 0; i < 200000; ++i) {
        const long double mantissa = std::ldexp(static_cast<long double>(bits(random) | (1ULL << 63)), -63);
        values.push_back(std::ldexp(mantissa, binade(random)) * (i % 2 ? -1 : 1));
    }
    int mismatches = 0;
    for (long double v : values) {
        if (std::fabs(v) > Real::MaxMagnitude) continue;
        if (guarded::RoundToReal(v) != Real(v).Value() && ++mismatches < 5)
            ADD_FAILURE() << std::hexfloat << v << " gives " << guarded::RoundToReal(v) << ", a Real holds "
                          << Real(v).Value();
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace

namespace {

TEST(GuardedFast, InlineFormsAgreeWithTheTracedOperations) {
    using Pair = std::pair<double, double>;
    const Pair pairs[] = {{5E36, 4E36}, {5E36, 6E36}, {-5E36, -6E36}, {-5E36, 6E36}, {1E20, 2E17},
                          {1E20, 5E16}, {1, 0},       {1E37, 0.5},    {3, 7},        {0.1, 1.0 / 3},
                          {2, 15},      {2, 16},      {-8, 3},        {2, 200},      {-2, 0.5},
                          {0, 0},       {1E30, 1E-10}};
    using Fast = double (*)(double, double);
    struct Op {
        const char* name;
        Fast fast, traced;
    };
    const Op ops[] = {{"Add", guarded::AddFast, guarded::Add},
                      {"Sub", guarded::SubFast, guarded::Sub},
                      {"Mult", guarded::MultFast, guarded::Mult},
                      {"Div", guarded::DivFast, guarded::Div},
                      {"Power", guarded::PowerFast, guarded::Power}};
    InitModuleTrace(0);
    FixeFatal(false);
    for (const Op& op : ops) {
        for (const auto& [x, y] : pairs) {
            const double traced = op.traced(x, y);
            const int tracedCode = LitErreur();
            EXPECT_EQ(op.fast(x, y), traced) << op.name << "(" << x << ", " << y << ")";
            EXPECT_EQ(LitErreur(), tracedCode) << op.name << "(" << x << ", " << y << ")";
            EXPECT_EQ(TraceDepth(), 0);
        }
    }
    FixeFatal(true);
}

} // namespace
