/*
 * Checked arithmetic and elementary functions on Real values held as doubles, followed by thin
 * Real forms that unpack their operands, call the double version and pack its result. Add, Mult,
 * Div and ExpOf carry the range checks that most composite functions lean on, so a bad argument is
 * often caught several calls down. Those nested calls stack up on the module trace, which keeps
 * the name of the outermost one for the report. Intermediate results are usually rounded to a Real
 * before the next step uses them.
 */
#include "guarded/guarded_real.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "guarded/module_trace.h"

using namespace core;

namespace guarded {

namespace msg = guarded_message;

const long double LnLimit = std::log(Limit);
const long double LnTiny = std::log(Tiny);
const long double SqrtLimit = std::sqrt(Limit);

namespace {

// Keeps a traced operation on the trace for its whole body.
class Traced {
  public:
    // The trace keeps a view of this name, so pass only string literals.
    Traced(int code, std::string_view literalName) { DebutModuleStatic(code, literalName); }
    // Runs on every return path, failures included, which keeps the trace depth balanced in
    // non-fatal mode.
    ~Traced() { FinModule(); }
    // A copy would leave the trace twice for a single entry.
    Traced(const Traced&) = delete;
    Traced& operator=(const Traced&) = delete;
};

// Returns only in non-fatal mode. Callers go on computing with this 0, so the noted error code is
// what tells a failure from a true zero.
double Failed(int code, std::string_view message) {
    ErreurModule(code, message);
    return 0;
}

// Exp of an extended argument, so that Th can pass 2x for any Real x.
double ExpOf(long double x) {
    Traced t(CodeExp, "Exp");
    if (x >= LnLimit) return Failed(CodeExp, msg::Domain);
    if (x < LnTiny) return 0;
    return RoundToReal(std::exp(x));
}

} // namespace

double Add(double xd, double yd) {
    Traced t(CodeAdd, "AddReal");
    const long double x = xd, y = yd;
    // Only the bound on the side of x's sign is tested, by subtraction from the limit: with x =
    // 9E36 the room left is 1E36, so y = 2E36 is refused.
    if (x >= 0) {
        if (y > Limit - x) return Failed(CodeAdd, msg::AddAbove);
    } else if (y < -Limit - x) {
        return Failed(CodeAdd, msg::AddBelow);
    }
    return RoundToReal(x + y);
}

double Sub(double x, double y) {
    Traced t(CodeAdd, "SubReal");
    // The inner Add does the check, so an overflow carries Add's message but is reported under the
    // name SubReal when this is the outermost operation.
    return Add(x, -y);
}

double Mult(double xd, double yd) {
    Traced t(CodeMult, "MultReal");
    const long double x = xd, y = yd;
    const long double ax = std::fabs(x), ay = std::fabs(y);
    // A product can outgrow both factors only when both exceed 1 in size. For 1E20 * 1E18 the room
    // is 1E37 / 1E20 = 1E17, less than 1E18, so it fails.
    if (ax > 1 && ay > 1 && !((1 / ax) * Limit > ay)) return Failed(CodeMult, msg::Mult);
    return RoundToReal(x * y);
}

double Div(double xd, double yd) {
    Traced t(CodeDiv, "DivReal");
    const long double x = xd, y = yd;
    const long double ay = std::fabs(y);
    // Only a divisor smaller than 1 can enlarge x. Zero is tested first to get its own message; 1
    // / 1E-38 then fails because 1E37 * 1E-38 = 0.1 is not above 1.
    if (ay < 1) {
        if (y == 0) return Failed(CodeDiv, msg::DivByZero);
        if (!(Limit * ay > std::fabs(x))) return Failed(CodeDiv, msg::Overflow);
    }
    return RoundToReal(x / y);
}

double Mod(double x, double y) {
    const double quotient = Div(x, y);
    double q = std::trunc(quotient); // exact: a Real's integer part is a Real
    // For -7 and 3 the quotient -2.33 is cut to -2 and lowered to -3, giving -7 + 9 = 2.
    if (quotient < 0) q = RoundToReal(static_cast<long double>(q) - 1);
    return Sub(x, Mult(y, q));
}

double Square(double xd) {
    Traced t(CodeSqr, "Sqr");
    const long double x = xd;
    const long double ax = std::fabs(x);
    if (ax > 1 && !((1 / ax) * Limit > ax)) return Failed(CodeSqr, msg::Overflow);
    return RoundToReal(x * x);
}

double SquareRoot(double xd) {
    Traced t(CodeSqrt, "Sqrt");
    const long double x = xd;
    if (x < 0) return Failed(CodeSqrt, msg::NegativeRoot);
    return RoundToReal(std::sqrt(x));
}

double NaturalLog(double xd) {
    Traced t(CodeLn, "Ln");
    const long double x = xd;
    if (x <= Tiny) return Failed(CodeLn, msg::BadLogarithm);
    return RoundToReal(std::log(x));
}

double DecimalLog(double x) {
    Traced t(CodeLn, "LOG");
    return RoundToReal(static_cast<long double>(NaturalLog(x)) / NaturalLog(10));
}

double Exponential(double x) {
    return ExpOf(x);
}

double ArcTan(double x) {
    return RoundToReal(std::atan(static_cast<long double>(x)));
}

double ArgCh(double xd) {
    Traced t(CodeACh, "ACh");
    const long double x = xd;
    if (x < 1) return Failed(CodeACh, msg::Domain);
    // Equals ln(x + sqrt(x² - 1)) with x/2 factored out; at x = 1 it is ln 2 + ln 0.5 = 0.
    return RoundToReal(std::log(2.0L) + std::log((x / 2) * (1 + std::sqrt(1 - 1 / (x * x)))));
}

double ArcCos(double xd) {
    Traced t(CodeACos, "ACos");
    const long double x = xd;
    // ArcCos and ArcSin call each other, each computing directly where the other's formula could
    // divide by zero. Keep this test strict and ArcSin's inclusive: if both passed on the same
    // value, they would recurse without end.
    if (std::fabs(x) < InverseTrigSwitch) return RoundToReal(PiHalf - ArcSin(xd));
    if (x > 0) {
        if (x > 1) return Failed(CodeACos, msg::Domain);
        return RoundToReal(std::atan(std::sqrt(1 / x / x - 1)));
    }
    // The mirrored call also checks the domain: -2 is rejected there as 2.
    return RoundToReal(Pi - ArcCos(-xd));
}

double ArcSin(double xd) {
    Traced t(CodeASin, "ASin");
    const long double x = xd;
    if (std::fabs(x) <= InverseTrigSwitch) return RoundToReal(std::atan(x / std::sqrt(1 - x * x)));
    return RoundToReal(PiHalf - ArcCos(xd));
}

double ArgSh(double xd) {
    const long double x = xd;
    if (std::fabs(x) <= 1) return RoundToReal(std::log(x + std::sqrt(x * x + 1)));
    if (x > 1) return RoundToReal(std::log(x) + std::log(1 + std::sqrt(1 / x / x + 1)));
    // Odd symmetry avoids x + sqrt(x² + 1) for large negative x, where two nearly equal sizes
    // would cancel.
    return -ArgSh(-xd);
}

double ArgTh(double x) {
    Traced t(CodeATh, "ATh");
    // The domain is checked by the inner calls: x = 1 divides by zero, while x = -1 or |x| > 1
    // hands Ln a value that is not positive.
    return RoundToReal(0.5L * NaturalLog(Div(Add(x, 1), Sub(1, x))));
}

double Cosh(double x) {
    Traced t(CodeCh, "Ch");
    return RoundToReal(static_cast<long double>(Exponential(x)) / 2 +
                       static_cast<long double>(Exponential(-x)) / 2);
}

double Sinh(double x) {
    Traced t(CodeSh, "Sh");
    return RoundToReal((static_cast<long double>(Exponential(x)) - Exponential(-x)) / 2);
}

double Tanh(double xd) {
    // 2x may lie beyond any Real; Exp takes it as extended, where it simply gives 0.
    const long double x = xd;
    if (x >= 0) {
        // Both branches pass an exponent that is never positive, so ExpOf's upper check cannot
        // fail. At x = 50 it gets -100, returns 0, and the result is exactly 1.
        const long double e = ExpOf(-2 * x);
        return RoundToReal((1 - e) / (1 + e));
    }
    const long double e = ExpOf(2 * x);
    return RoundToReal((e - 1) / (e + 1));
}

double Tangent(double x) {
    Traced t(CodeTg, "Tg");
    const long double xl = x;
    return Div(RoundToReal(std::sin(xl)), RoundToReal(std::cos(xl)));
}

double IntegerPower(double x, std::int16_t n) {
    if (n == 0) return 1;
    if (n < 0) {
        // -(-32768) does not fit a 16-bit integer: take one factor out first.
        if (n == INT16_MIN) return Div(1, Mult(IntegerPower(x, INT16_MAX), x));
        // The positive power is formed first and must itself stay within the limit; 2 to the -3 is
        // 1 / 8.
        return Div(1, IntegerPower(x, static_cast<std::int16_t>(-n)));
    }
    double r = 1;
    // One checked and rounded product per step. PowerFast multiplies in the same order, so
    // regrouping the factors here could make their last digits differ.
    for (int i = 0; i < n; ++i)
        r = Mult(r, x);
    return r;
}

double Power(double x, double y) {
    Traced t(CodePuissReal, "PuissReal");
    // Small whole exponents avoid the logarithm and so accept a negative x: -2 to the 3 is -8,
    // whereas an exponent of 17 reaches Ln and fails.
    if (std::fabs(y) <= 15 && y == std::trunc(y)) return IntegerPower(x, static_cast<std::int16_t>(y));
    // Must come before the logarithm, which rejects 0.
    if (x == 0 && y > 0) return 0;
    return Exponential(Mult(y, NaturalLog(x)));
}

// The cast to double loses nothing, here and in the forms below.
Real AddReal(Real x, Real y) {
    return Real(Add(static_cast<double>(x.Value()), static_cast<double>(y.Value())));
}
Real SubReal(Real x, Real y) {
    return Real(Sub(static_cast<double>(x.Value()), static_cast<double>(y.Value())));
}
Real MultReal(Real x, Real y) {
    return Real(Mult(static_cast<double>(x.Value()), static_cast<double>(y.Value())));
}
Real DivReal(Real x, Real y) {
    return Real(Div(static_cast<double>(x.Value()), static_cast<double>(y.Value())));
}
Real ModReal(Real x, Real y) {
    return Real(Mod(static_cast<double>(x.Value()), static_cast<double>(y.Value())));
}
Real Sqr(Real x) {
    return Real(Square(static_cast<double>(x.Value())));
}
Real Sqrt(Real x) {
    return Real(SquareRoot(static_cast<double>(x.Value())));
}
Real Ln(Real x) {
    return Real(NaturalLog(static_cast<double>(x.Value())));
}
Real LOG(Real x) {
    return Real(DecimalLog(static_cast<double>(x.Value())));
}
Real Exp(Real x) {
    return Real(Exponential(static_cast<double>(x.Value())));
}
Real ValeurE() {
    return Real(std::exp(1.0L));
}
Real ATg(Real x) {
    return Real(ArcTan(static_cast<double>(x.Value())));
}
Real ACh(Real x) {
    return Real(ArgCh(static_cast<double>(x.Value())));
}
Real ACos(Real x) {
    return Real(ArcCos(static_cast<double>(x.Value())));
}
Real ASin(Real x) {
    return Real(ArcSin(static_cast<double>(x.Value())));
}
Real ASh(Real x) {
    return Real(ArgSh(static_cast<double>(x.Value())));
}
Real ATh(Real x) {
    return Real(ArgTh(static_cast<double>(x.Value())));
}
Real Ch(Real x) {
    return Real(Cosh(static_cast<double>(x.Value())));
}
Real Sh(Real x) {
    return Real(Sinh(static_cast<double>(x.Value())));
}
Real Th(Real x) {
    return Real(Tanh(static_cast<double>(x.Value())));
}
Real Tg(Real x) {
    return Real(Tangent(static_cast<double>(x.Value())));
}
Real PuissEntier(Real x, std::int16_t n) {
    return Real(IntegerPower(static_cast<double>(x.Value()), n));
}
Real PuissReal(Real x, Real y) {
    return Real(Power(static_cast<double>(x.Value()), static_cast<double>(y.Value())));
}
Real MinReal(Real x, Real y) {
    return y.Value() >= x.Value() ? x : y;
}
Real MaxReal(Real x, Real y) {
    return y.Value() >= x.Value() ? y : x;
}

} // namespace guarded
