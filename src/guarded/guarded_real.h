#pragma once
// Guarded arithmetic on Real: each operation widens to long double, checks that the
// result stays within ±Limit (a factor of about 17 below the largest Real), computes,
// and rounds once to a Real. A failed check goes to ErreurModule with the operation's
// code and French message; in non-fatal mode the operation then gives 0.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "core/real.h"

namespace guarded {

inline constexpr long double Limit = 1E37L;
inline constexpr long double Tiny = 1E-37L;
inline constexpr long double InverseTrigSwitch = 0.7L;
inline constexpr long double PiHalf = 1.570796326794896619231321691639751442L;
inline constexpr long double Pi = 3.141592653589793238462643383279502884L;
extern const long double LnLimit;   // about 85.1956
extern const long double LnTiny;    // about -85.1956
extern const long double SqrtLimit; // about 3.1623E18

// Operation codes given to DebutModule and ErreurModule.
enum GuardedCode : int {
    CodeAdd = 1,
    CodeMult = 2,
    CodeDiv = 3,
    CodeSqr = 4,
    CodeSqrt = 5,
    CodeLn = 6,
    CodeExp = 7,
    CodeACh = 8,
    CodeACos = 9,
    CodeASin = 10,
    CodeATh = 11,
    CodeCh = 12,
    CodeSh = 13,
    CodeTg = 14,
    CodePuissReal = 15,
};

// Failure messages, spelled as the program has always printed them.
namespace guarded_message {
inline constexpr std::string_view AddAbove = "Débordement arithmétique réel superieur";
inline constexpr std::string_view AddBelow = "Débordement arithmétique réel inferieur";
inline constexpr std::string_view Mult = "Débordement arithmétique réel "; // trailing blank
inline constexpr std::string_view DivByZero = "division réelle par zéro";
inline constexpr std::string_view Overflow = "débordement arithmétique réel"; // DivReal, Sqr
inline constexpr std::string_view NegativeRoot = "Racine carrée d'un nombre négatif";
inline constexpr std::string_view BadLogarithm = "Logarithme d'un nombre négatif ou nul";
inline constexpr std::string_view Domain = "Débordement arithmétique réel"; // Exp, ACh, ACos
} // namespace guarded_message

// The same operations on the values of Reals held as doubles (a double holds every Real
// exactly), giving such a value, rounded as a store into a Real rounds; they compute in
// long double inside. The evaluator of expressions keeps its operands this way: doubles
// move between registers and memory without the stalls of 80-bit values, and no bytes
// are packed between operations.
// What Real(x).Value() gives for a finite x within the range of Real, without packing.
// Veltkamp's split with the factor 2^24 + 1 leaves the 40 leading bits of the 64-bit
// extended mantissa rounded to nearest, ties to even, as the store into a Real rounds
// (a test checks the two agree, ties included); then what lies below 2^-128 becomes 0.
inline double RoundToReal(long double x) {
    static_assert(std::numeric_limits<long double>::digits == 64, "x86 extended long double expected");
    constexpr long double kSplitter = 16777217.0L; // 2^24 + 1
    constexpr long double kSmallest = 0x1p-128L;
    const long double scaled = kSplitter * x;
    const long double high = scaled + (x - scaled);
    if (std::fabs(high) < kSmallest) return 0;
    return static_cast<double>(high);
}

double Add(double x, double y);
double Sub(double x, double y);
double Mult(double x, double y);
double Div(double x, double y);
double Mod(double x, double y);
double Square(double x);
double SquareRoot(double x);
double NaturalLog(double x);
double DecimalLog(double x);
double Exponential(double x);
double ArcTan(double x);
double ArgCh(double x);
double ArcCos(double x);
double ArcSin(double x);
double ArgSh(double x);
double ArgTh(double x);
double Cosh(double x);
double Sinh(double x);
double Tanh(double x);
double Tangent(double x);
double IntegerPower(double x, std::int16_t n);
double Power(double x, double y);

// Inline forms of the commonest operations for evaluation loops: when the check passes
// they compute here, with the same result; otherwise they make the traced call, which
// fails and reports exactly as it always does.
inline double AddFast(double xd, double yd) {
    const long double x = xd, y = yd;
    if (x >= 0 ? y > Limit - x : y < -Limit - x) return Add(xd, yd);
    return RoundToReal(x + y);
}
inline double SubFast(double xd, double yd) {
    const long double x = xd, y = -static_cast<long double>(yd);
    if (x >= 0 ? y > Limit - x : y < -Limit - x) return Sub(xd, yd);
    return RoundToReal(x + y);
}
inline bool MultPasses(long double x, long double y) {
    const long double ax = std::fabs(x), ay = std::fabs(y);
    return !(ax > 1 && ay > 1) || (1 / ax) * Limit > ay;
}
inline double MultFast(double xd, double yd) {
    const long double x = xd, y = yd;
    if (!MultPasses(x, y)) return Mult(xd, yd);
    return RoundToReal(x * y);
}
inline double DivFast(double xd, double yd) {
    const long double x = xd, y = yd;
    const long double ay = std::fabs(y);
    if (ay < 1 && (y == 0 || !(Limit * ay > std::fabs(x)))) return Div(xd, yd);
    return RoundToReal(x / y);
}
// Positive integral exponents up to 15 multiply here; everything else is Power itself.
inline double PowerFast(double xd, double yd) {
    if (!(yd >= 1 && yd <= 15 && yd == std::trunc(yd))) return Power(xd, yd);
    const long double x = xd;
    long double r = 1;
    for (int i = 0, n = static_cast<int>(yd); i < n; ++i) {
        if (!MultPasses(r, x)) return Power(xd, yd);
        r = RoundToReal(r * x);
    }
    return static_cast<double>(r);
}

core::Real AddReal(core::Real x, core::Real y);
core::Real SubReal(core::Real x, core::Real y);
core::Real MultReal(core::Real x, core::Real y);
core::Real DivReal(core::Real x, core::Real y);
// x - y * q with q the quotient cut toward zero, minus 1 when the quotient is negative
// (so ModReal(-6, 3) is 3, not 0).
core::Real ModReal(core::Real x, core::Real y);
core::Real Sqr(core::Real x);
core::Real Sqrt(core::Real x);
core::Real Ln(core::Real x);  // fails for x <= Tiny, not only for x <= 0
core::Real LOG(core::Real x); // decimal logarithm
core::Real Exp(core::Real x); // 0 without error below ln(Tiny)
core::Real ValeurE();
core::Real ATg(core::Real x);
core::Real ACh(core::Real x);
core::Real ACos(core::Real x);
core::Real ASin(core::Real x);
core::Real ASh(core::Real x);
core::Real ATh(core::Real x);
core::Real Ch(core::Real x);
core::Real Sh(core::Real x);
core::Real Th(core::Real x);
core::Real Tg(core::Real x);
core::Real PuissEntier(core::Real x, std::int16_t n);
core::Real PuissReal(core::Real x, core::Real y);
core::Real MinReal(core::Real x, core::Real y); // x when equal
core::Real MaxReal(core::Real x, core::Real y); // y when equal

} // namespace guarded
