/*
 * Compiles expression texts and checks their values, the messages for refused texts and what a
 * failed evaluation leaves behind. CompileExpression turns a text and its variable letters into a
 * form, which is then evaluated in one of two ways. EvaluateExpression leaves its first failure in
 * an error code shared by the whole program, while TryEvaluateExpression returns it with the
 * value. Reading the shared code with LitErreur also clears it, so the order of the reads matters,
 * and a code left unread would show up in a later check. The last test does the same for the three
 * forms of a channel.
 */
#include "expression/expression.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "expression/channel_expressions.h"
#include "guarded/guarded_real.h"
#include "guarded/module_trace.h"

using namespace core;
using namespace guarded;
using namespace expression;

namespace {

// The letters name the variables in order and take p, a and t in that order. With "X" alone, p is
// therefore the value of X, and with "PAT" each letter has its own.
struct ValueCase {
    const char* letters;
    const char* text;
    long double p, a, t;
    long double expected;
};

// The cases fix the grammar. Powers group from the right, so 2^3^2 is 2^9 = 512, and bind tighter
// than a leading minus, so -2^2 is -4; minus and divide group from the left, so 10-4-3 is 3. A
// comma is a decimal sign, which is why arguments are separated by a semicolon. ent rounds
// downwards: ent(2.7)+ent(-2.5) is 2-3 = -1.
TEST(Expression, TextsEvaluateToTheirValues) {
    const long double pi = guarded::Pi;
    const ValueCase cases[] = {
        {"P", "P", 3.5, 0, 0, 3.5},
        {"P", "p", -2, 0, 0, -2},
        {"X", "  x  ", 7, 0, 0, 7},
        {"PAT", "T", 1, 2, 3, 3},
        {"PAT", "a", 1, 2, 3, 2},
        {"X", "1+2*3", 0, 0, 0, 7},
        {"X", "(1+2)*3", 0, 0, 0, 9},
        {"X", "10-4-3", 0, 0, 0, 3},
        {"X", "8/4/2", 0, 0, 0, 1},
        {"X", "2^3^2", 0, 0, 0, 512},
        {"X", "-2^2", 0, 0, 0, -4},
        {"X", "2^-1", 0, 0, 0, 0.5},
        {"X", "-X*-X", 3, 0, 0, 9},
        {"X", "+X", 3, 0, 0, 3},
        {"X", "1,5+.5", 0, 0, 0, 2},
        {"X", "1.5e3", 0, 0, 0, 1500},
        {"X", "2,5E-1", 0, 0, 0, 0.25},
        {"X", "1E-50", 0, 0, 0, 0},
        {"X", "PI", 0, 0, 0, Real(pi)},
        {"X", "e", 0, 0, 0, ValeurE()},
        {"X", "sin(pi/2)+COS(0)", 0, 0, 0, 2},
        {"X", "tan(X)-tg(X)", 0.5, 0, 0, 0},
        {"X", "asin(1)*2", 0, 0, 0, Real(pi)},
        {"X", "arccos(-1)", 0, 0, 0, Real(pi)},
        {"X", "atan(1)*4-arctg(1)*4", 0, 0, 0, 0},
        {"X", "ch(0)+sh(0)+th(0)", 0, 0, 0, 1},
        {"X", "argsh(0)+argch(1)+argth(0)", 0, 0, 0, 0},
        {"X", "ln(exp(2))", 0, 0, 0, 2},
        {"X", "log(1000)", 0, 0, 0, 3},
        {"X", "sqrt(16)+rac(9)+sqr(3)", 0, 0, 0, 16},
        {"X", "abs(-3)+sgn(-5)+sgn(0)+sgn(2)", 0, 0, 0, 3},
        {"X", "ent(2.7)+ent(-2.5)", 0, 0, 0, -1},
        {"X", "min(3;-1)+max(3;-1)", 0, 0, 0, 2},
        {"X", "mod(-7;3)", 0, 0, 0, 2},
        {"X", "max(1;min(2;3))", 0, 0, 0, 2},
        {"PAT", "2*sin(P)+A/3-T^2", 1, 6, 3, 2 * std::sin(1.0L) + 2 - 9},
    };
    for (const ValueCase& c : cases) {
        CompiledExpression form;
        ASSERT_EQ(CompileExpression(c.letters, c.text, form), 0)
            << c.text << ": " << ExpressionErrorMessage();
        EXPECT_TRUE(ExpressionErrorMessage().empty());
        const long double got = EvaluateExpressionPAT(form, c.p, c.a, c.t);
        // The 1 added to the expected size keeps the tolerance above zero when the expected value
        // is 0; for 512 it comes to about 5E-8.
        EXPECT_NEAR(static_cast<double>(got), static_cast<double>(c.expected),
                    1E-10 * (1 + std::fabs(static_cast<double>(c.expected))))
            << c.text;
        EXPECT_EQ(LitErreur(), 0) << c.text;
    }
}

// The message is compared whole, so its wording and the position in it are part of what callers
// may rely on.
struct ErrorCase {
    const char* text;
    int code;
    const char* message;
};

// Positions count from 1. Something missing at the end is placed one past the last character:
// "2*(X+1" has six, so the parenthesis is missed at 7. A wrong argument count points to the
// function's name instead, at 3 in "2*sin(1;2)". In "2e" the e has no digits after it, so the
// number ends at 2 and the letter is the unexpected part.
TEST(Expression, FaultsAreReportedWithTheirPosition) {
    const ErrorCase cases[] = {
        {"", ExpressionEmpty, "expression vide"},
        {"   ", ExpressionEmpty, "expression vide"},
        {"2*3+)", ExpressionUnexpected, "caractère inattendu « ) » en position 5"},
        {"2+3)", ExpressionUnexpected, "caractère inattendu « ) » en position 4"},
        {"2 3", ExpressionUnexpected, "caractère inattendu « 3 » en position 3"},
        {"2#3", ExpressionUnexpected, "caractère inattendu « # » en position 2"},
        {"é+1", ExpressionUnexpected, "caractère inattendu « é » en position 1"},
        {"1+é", ExpressionUnexpected, "caractère inattendu « é » en position 3"},
        {"pi(2)", ExpressionUnexpected, "caractère inattendu « ( » en position 3"},
        {"(1;2)", ExpressionUnexpected, "caractère inattendu « ; » en position 3"},
        {"2e", ExpressionUnexpected, "caractère inattendu « e » en position 2"},
        {"2*(X+1", ExpressionMissingClose, "parenthèse fermante manquante en position 7"},
        {"min(1;2", ExpressionMissingClose, "parenthèse fermante manquante en position 8"},
        {"Y+1", ExpressionUnknownName, "nom inconnu « Y » en position 1"},
        {"1+sinus(X)", ExpressionUnknownName, "nom inconnu « sinus » en position 3"},
        {"XX", ExpressionUnknownName, "nom inconnu « XX » en position 1"},
        {"min(1)", ExpressionArgumentCount, "nombre d'arguments incorrect pour « min » en position 1"},
        {"2*sin(1;2)", ExpressionArgumentCount, "nombre d'arguments incorrect pour « sin » en position 3"},
        {"max()", ExpressionArgumentCount, "nombre d'arguments incorrect pour « max » en position 1"},
        {"1E40", ExpressionNumberTooLarge, "nombre trop grand « 1E40 » en position 1"},
        {"X+1e99999", ExpressionNumberTooLarge, "nombre trop grand « 1e99999 » en position 3"},
        {"2*", ExpressionIncomplete, "expression incomplète en position 3"},
        {"-", ExpressionIncomplete, "expression incomplète en position 2"},
        {"sin X", ExpressionMissingOpen, "parenthèse ouvrante attendue après « sin » en position 5"},
        {"sqrt", ExpressionMissingOpen, "parenthèse ouvrante attendue après « sqrt » en position 5"},
    };
    for (const ErrorCase& c : cases) {
        CompiledExpression form = FirstVariableExpression();
        // Taken before the compilation so that the later check compares the program itself: a
        // refused text must not replace it, even with one that gives equal values.
        const auto* before = form.program.get();
        EXPECT_EQ(CompileExpression("X", c.text, form), c.code) << c.text;
        EXPECT_EQ(ExpressionErrorCode(), c.code) << c.text;
        EXPECT_EQ(ExpressionErrorMessage(), c.message) << c.text;
        EXPECT_EQ(form.program.get(), before) << c.text << ": the form must be left unchanged";
    }
    // The last refused text left a code and position 5 behind; a successful compilation has to
    // reset both to 0.
    CompiledExpression form;
    ASSERT_EQ(CompileExpression("X", "X", form), 0);
    EXPECT_EQ(ExpressionErrorCode(), 0);
    EXPECT_EQ(ExpressionErrorPosition(), 0);
}

// Nesting this deep must come back as an error code instead of using up the call stack. Leading
// minus signs count as nesting too, although they open no parenthesis.
TEST(Expression, DeepNestingIsRefusedNotOverflowed) {
    const std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
    CompiledExpression form;
    EXPECT_EQ(CompileExpression("X", deep, form), ExpressionTooComplex);
    EXPECT_EQ(CompileExpression("X", std::string(100000, '-') + "1", form), ExpressionTooComplex);
    // Ordinary nesting must still pass. The two groups of 40 stand side by side, so the depth
    // never exceeds 40 although 80 parentheses are opened; the value is 1+1.
    std::string chain = "1";
    for (int i = 0; i < 40; ++i)
        chain = "(" + chain + ")";
    EXPECT_EQ(CompileExpression("X", chain + "+" + chain, form), 0);
    EXPECT_EQ(EvaluateExpression(form, 0), 2);
}

// The expected value is what the rest of the expression makes of the substitute for the failed
// operation; keptCode is what LitErreur must then return.
struct FailingCase {
    const char* text;
    long double x;
    long double expected;
    int keptCode;
};

// A failed operation yields a substitute and the calculation goes on. With X = -4, 2+sqrt(X)
// becomes 2+0 = 2; a failed power counts as 1. An infinite or NaN input is taken as 0, hence 1 for
// X+1. For X = 1E20 the first product, 1E40, already overflows, and 0 times X stays 0.
TEST(Expression, EvaluationNeverStopsTheProgram) {
    InitModuleTrace(0);
    // Fatal mode must be on here, otherwise the check that each evaluation restores it would prove
    // nothing.
    ASSERT_TRUE(LitFatal());
    const FailingCase cases[] = {
        {"1/X", 0, 0, CodeDiv},
        {"ln(X)+1/X", 0, 0, CodeLn}, // the first failure is kept
        {"2+sqrt(X)", -4, 2, CodeSqrt},
        {"X*X*X", 1E20, 0, CodeMult},
        {"X+1", std::numeric_limits<long double>::infinity(), 1, ExpressionInputCode},
        {"X", std::numeric_limits<long double>::quiet_NaN(), 0, ExpressionInputCode},
        {"X^0.5", -8, 1, CodePuissReal},
        {"argth(X)", 1, 0, CodeATh},
    };
    for (const FailingCase& c : cases) {
        CompiledExpression form;
        ASSERT_EQ(CompileExpression("X", c.text, form), 0) << c.text;
        EXPECT_EQ(EvaluateExpression(form, c.x), c.expected) << c.text;
        EXPECT_EQ(LitErreur(), c.keptCode) << c.text;
        EXPECT_TRUE(LitFatal()) << c.text << ": fatal mode must be restored";
        // A failure in the middle of a calculation must not leave an entry open in the trace.
        EXPECT_EQ(TraceDepth(), 0) << c.text;
    }
    // The opposite case: evaluation has to put back the mode it found, not simply switch fatal
    // mode on.
    FixeFatal(false);
    CompiledExpression form;
    ASSERT_EQ(CompileExpression("X", "1/X", form), 0);
    EvaluateExpression(form, 0);
    EXPECT_FALSE(LitFatal()) << "non-fatal mode set by the caller stays";
    // Mode and error code outlive the test, so both are put back: fatal mode on, and the code of
    // the division by zero cleared by reading it.
    FixeFatal(true);
    LitErreur();
}

// A negative base is accepted when the exponent is an integer or close enough to a fraction with
// an odd denominator: (-8)^(1/3) is -2, and so is the power 0.333333333333. The result of mod
// takes the sign of the divisor: mod(7;-3) is 7-9 = -2 and mod(-0.5;2) is -0.5+2 = 1.5.
TEST(Expression, PowersOfNegativeNumbersAndModFollowTheLanguageRules) {
    const struct {
        const char* text;
        long double x;
        long double expected;
    } cases[] = {
        {"(-2)^16", 0, 65536},
        {"X^16", -2, 65536},
        {"(-2)^3", 0, -8},
        {"(-2)^17", 0, -131072},
        {"(-2)^-16", 0, 1.0L / 65536},
        {"X^(-3)", -2, -0.125},
        {"(-8)^(1/3)", 0, -2},
        {"X^0.2", -32, -2},
        {"X^(-1/3)", -8, -0.5},
        {"X^(1/3)", 8, 2},
        {"(-8)^0.333333333333", 0, -2},
        {"mod(-6;3)", 0, 0},
        {"mod(7;-3)", 0, -2},
        {"mod(-7;-3)", 0, -1},
        {"mod(7;3)", 0, 1},
        {"mod(-7;3)", 0, 2},
        {"mod(7.5;2)", 0, 1.5},
        {"mod(-0.5;2)", 0, 1.5},
    };
    for (const auto& c : cases) {
        CompiledExpression form;
        ASSERT_EQ(CompileExpression("X", c.text, form), 0) << c.text;
        const ExpressionValue v = TryEvaluateExpression(form, c.x);
        EXPECT_TRUE(v.HasValue()) << c.text << ": " << EvaluationErrorMessage(v.error);
        // The tolerance is purely relative, so mod(-6;3), whose expected value is 0, must be
        // exactly 0.
        EXPECT_NEAR(static_cast<double>(v.value), static_cast<double>(c.expected),
                    1E-11 * std::fabs(static_cast<double>(c.expected)))
            << c.text;
        EXPECT_EQ(LitErreur(), 0) << c.text;
    }
    // The guarded remainder keeps its own rule.
    EXPECT_EQ(ModReal(Real(-6.0L), Real(3.0L)).Value(), 3);
}

// Computing sh(x) as a difference of exponentials loses the digits near zero: at 1E-15 both round
// to 1 in 40 bits and the result would be 0. The small arguments would expose such a formula.
TEST(Expression, HyperbolicFunctionsKeepTheirPrecisionNearZero) {
    const struct {
        const char* text;
        long double (*exact)(long double);
    } functions[] = {
        {"sh(X)", [](long double x) { return std::sinh(x); }},
        {"th(X)", [](long double x) { return std::tanh(x); }},
        {"argsh(X)", [](long double x) { return std::asinh(x); }},
        {"argth(X)", [](long double x) { return std::atanh(x); }},
    };
    for (const auto& f : functions) {
        CompiledExpression form;
        ASSERT_EQ(CompileExpression("X", f.text, form), 0);
        for (const long double x : {1E-6L, -3E-9L, 1E-15L, 0.3L, -0.9L}) {
            // The reference starts from x already rounded to a Real, so that the rounding of the
            // input is not counted as an error of the function.
            const long double exact = f.exact(Real(x).Value());
            const ExpressionValue v = TryEvaluateExpression(form, x);
            ASSERT_TRUE(v.HasValue()) << f.text << " at " << static_cast<double>(x);
            // A Real holds 40 bits: one rounding is within 2^-40 relative.
            EXPECT_LE(std::fabs(v.value - exact), 0x1p-40L * std::fabs(exact))
                << f.text << " at " << static_cast<double>(x);
        }
    }
}

// The exponents here lie just outside the accepted ones: 0.25 asks for an even root of -16, and
// 1/3+1E-9 is too far from 1/3 to pass for a cube root. X^40 at 1E10 overflows.
TEST(Expression, AFailedEvaluationHasNoValue) {
    InitModuleTrace(0);
    const struct {
        const char* text;
        long double x;
        int code;
    } cases[] = {
        {"1/X+5", 0, CodeDiv},
        {"2+sqrt(X)", -4, CodeSqrt},
        {"X^0.5", -8, CodePuissReal},
        {"X^0.25", -16, CodePuissReal},
        {"(X)^(1/3+1E-9)", -8, CodePuissReal},
        {"mod(5;X)", 0, CodeDiv},
        {"argth(X)", 1, CodeATh},
        {"X^40", 1E10, CodePuissReal},
        {"X+1", std::numeric_limits<long double>::infinity(), ExpressionInputCode},
    };
    for (const auto& c : cases) {
        CompiledExpression form;
        ASSERT_EQ(CompileExpression("X", c.text, form), 0) << c.text;
        const ExpressionValue v = TryEvaluateExpression(form, c.x);
        EXPECT_FALSE(v.HasValue()) << c.text;
        EXPECT_EQ(v.error, c.code) << c.text;
        EXPECT_EQ(LitErreur(), 0) << c.text << ": the error is in the result only";
        EXPECT_TRUE(LitFatal()) << c.text;
        // Even without a valid result, the value field holds the same substitute as the older
        // form, 2 for 2+sqrt(-4). Only the older call records a code, so the order in which the
        // two arguments are evaluated does not affect the next check.
        EXPECT_EQ(EvaluateExpression(form, c.x), TryEvaluateExpression(form, c.x).value) << c.text;
        EXPECT_EQ(LitErreur(), c.code) << c.text << ": the older form keeps it as before";
    }
    // A failure of the older form stays the one kept, whatever the Try forms meet next.
    CompiledExpression fails, works;
    // The division 1/0 leaves CodeDiv pending. The Try calls that follow, one failing on sqrt(1-9)
    // and one giving sqrt(1)+1+2+3 = 7, must neither report that code as their own nor replace or
    // clear it.
    ASSERT_EQ(CompileExpression("PAT", "P/A", fails), 0);
    ASSERT_EQ(CompileExpression("PAT", "sqrt(A-P)+P+A+T", works), 0);
    EvaluateExpressionPAT(fails, 1, 0, 0);
    EXPECT_EQ(TryEvaluateExpressionPAT(fails, 1, 0, 0).error, CodeDiv) << "its own failure";
    EXPECT_EQ(TryEvaluateExpressionPAT(works, 9, 1, 0).error, CodeSqrt);
    const ExpressionValue v = TryEvaluateExpressionPAT(works, 1, 2, 3);
    EXPECT_TRUE(v.HasValue());
    EXPECT_EQ(v.value, 7);
    EXPECT_EQ(LitErreur(), CodeDiv);
    EXPECT_TRUE(TryEvaluateExpression(CompiledExpression{}, 5).HasValue()) << "an empty form gives 0";
}

TEST(Expression, EvaluationErrorsHaveAFrenchLine) {
    struct Case {
        const char* text;
        long double x;
        const char* message;
    };
    const Case cases[] = {
        {"1/X", 0, "Erreur de calcul : division par zéro ou dépassement dans une division"},
        {"X^0.5", -1, "Erreur de calcul : puissance impossible"},
        {"sqrt(X)", -1, "Erreur de calcul : racine carrée d'un nombre négatif"},
        {"X", std::numeric_limits<long double>::infinity(),
         "Erreur de calcul : valeur hors des nombres réels"},
        {"X", 1, ""},
    };
    // Reading the code for the message also clears it, so the last case, which succeeds, gets code
    // 0 and an empty line.
    for (const Case& c : cases) {
        CompiledExpression form;
        ASSERT_EQ(CompileExpression("X", c.text, form), 0);
        EvaluateExpression(form, c.x);
        EXPECT_EQ(EvaluationErrorMessage(LitErreur()), c.message) << c.text;
    }
    // A code without a text of its own still gives a line, with its number.
    EXPECT_EQ(EvaluationErrorMessage(99), "Erreur de calcul n° 99");
}

// The one-value call assigns its number to the first letter only. 12.25 and 4.5 are exact in
// binary, so they can be compared without a tolerance.
TEST(Expression, EmptyFormGivesZeroAndOneLetterFormIsTheVariable) {
    EXPECT_EQ(EvaluateExpression(CompiledExpression{}, 5), 0);
    EXPECT_EQ(EvaluateExpression(FirstVariableExpression(), 12.25), 12.25);
    CompiledExpression form;
    ASSERT_EQ(CompileExpression("PAT", "P", form), 0);
    EXPECT_EQ(EvaluateExpression(form, 4.5), 4.5);
    ASSERT_EQ(CompileExpression("PAT", "T", form), 0);
    EXPECT_EQ(EvaluateExpression(form, 4.5), 0) << "variables after the first are 0";
}

// The texts are given in the order X form, main form, auxiliary form.
TEST(ChannelExpressions, CompileTheirTextsAndKeepTheOldFormOnFailure) {
    ChannelForms forms;
    EXPECT_EQ(EvaluateExpression(forms.MainForm, 321), 321) << "before any compilation";
    EXPECT_TRUE(CompileChannelExpressions({"X", "P", "A"}, forms).AllCompiled());
    EXPECT_EQ(EvaluateExpression(forms.XForm, 2), 2);
    EXPECT_EQ(EvaluateExpression(forms.MainForm, 3), 3);
    EXPECT_EQ(EvaluateExpression(forms.AuxForm, 4), 4);

    // Each form is compiled on its own, so two refused texts do not hold back the third: the main
    // form changes and gives 3*2 = 6, while the other two still return their argument as before.
    const ChannelCompileCodes codes = CompileChannelExpressions({"P", "P*2", "A+"}, forms);
    EXPECT_EQ(codes.main, 0);
    EXPECT_EQ(codes.aux, ExpressionIncomplete);
    EXPECT_EQ(codes.x, ExpressionUnknownName) << "X form has only the letter X";
    EXPECT_FALSE(codes.AllCompiled());
    EXPECT_EQ(EvaluateExpression(forms.MainForm, 3), 6);
    EXPECT_EQ(EvaluateExpression(forms.AuxForm, 4), 4);
    EXPECT_EQ(EvaluateExpression(forms.XForm, 2), 2);
}

} // namespace
