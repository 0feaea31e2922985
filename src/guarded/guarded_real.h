#pragma once
// Guarded arithmetic on Real: each operation widens to long double, checks that the
// result stays within ±Limit (a factor of about 17 below the largest Real), computes,
// and rounds once to a Real. A failed check goes to ErreurModule with the operation's
// code and French message; in non-fatal mode the operation then gives 0.

#include <cstdint>
#include <string_view>

#include "core/real.h"

namespace guarded {
inline constexpr long double Limit = 1E37L;
inline constexpr long double Tiny = 1E-37L;
inline constexpr long double InverseTrigSwitch = 0.7L;
inline constexpr long double PiHalf = 1.570796326794896619231321691639751442L;
inline constexpr long double Pi = 3.141592653589793238462643383279502884L;
extern const long double LnLimit;  // about 85.1956
extern const long double LnTiny;   // about -85.1956
extern const long double SqrtLimit; // about 3.1623E18
} // namespace guarded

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

Real AddReal(Real x, Real y);
Real SubReal(Real x, Real y);
Real MultReal(Real x, Real y);
Real DivReal(Real x, Real y);
// x - y * q with q the quotient cut toward zero, minus 1 when the quotient is negative
// (so ModReal(-6, 3) is 3, not 0).
Real ModReal(Real x, Real y);
Real Sqr(Real x);
Real Sqrt(Real x);
Real Ln(Real x);  // fails for x <= Tiny, not only for x <= 0
Real LOG(Real x); // decimal logarithm
Real Exp(Real x); // 0 without error below ln(Tiny)
Real ValeurE();
Real ATg(Real x);
Real ACh(Real x);
Real ACos(Real x);
Real ASin(Real x);
Real ASh(Real x);
Real ATh(Real x);
Real Ch(Real x);
Real Sh(Real x);
Real Th(Real x);
Real Tg(Real x);
Real PuissEntier(Real x, std::int16_t n);
Real PuissReal(Real x, Real y);
Real MinReal(Real x, Real y); // x when equal
Real MaxReal(Real x, Real y); // y when equal
