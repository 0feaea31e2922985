#include "guarded/guarded_real.h"

#include <cmath>

#include "guarded/module_trace.h"

using namespace guarded;
namespace msg = guarded_message;

const long double guarded::LnLimit = std::log(Limit);
const long double guarded::LnTiny = std::log(Tiny);
const long double guarded::SqrtLimit = std::sqrt(Limit);

namespace {

// Keeps a traced operation on the trace for its whole body.
class Traced {
public:
    Traced(int code, std::string_view name) { DebutModule(code, name); }
    ~Traced() { FinModule(); }
    Traced(const Traced&) = delete;
    Traced& operator=(const Traced&) = delete;
};

// Exp on a long double argument, so that Th can pass 2x for any Real x.
Real TracedExp(long double x) {
    Traced t(CodeExp, "Exp");
    if (x >= LnLimit) {
        ErreurModule(CodeExp, msg::Domain);
        return Real();
    }
    if (x < LnTiny) return Real();
    return Real(std::exp(x));
}

} // namespace

Real AddReal(Real xr, Real yr) {
    Traced t(CodeAdd, "AddReal");
    const long double x = xr, y = yr;
    if (x >= 0) {
        if (y > Limit - x) {
            ErreurModule(CodeAdd, msg::AddAbove);
            return Real();
        }
    } else if (y < -Limit - x) {
        ErreurModule(CodeAdd, msg::AddBelow);
        return Real();
    }
    return Real(x + y);
}

Real SubReal(Real x, Real y) {
    Traced t(CodeAdd, "SubReal");
    return AddReal(x, Real(-static_cast<long double>(y)));
}

Real MultReal(Real xr, Real yr) {
    Traced t(CodeMult, "MultReal");
    const long double x = xr, y = yr;
    const long double ax = std::fabs(x), ay = std::fabs(y);
    if (ax > 1 && ay > 1 && !((1 / ax) * Limit > ay)) {
        ErreurModule(CodeMult, msg::Mult);
        return Real();
    }
    return Real(x * y);
}

Real DivReal(Real xr, Real yr) {
    Traced t(CodeDiv, "DivReal");
    const long double x = xr, y = yr;
    const long double ay = std::fabs(y);
    if (ay < 1) {
        if (y == 0) {
            ErreurModule(CodeDiv, msg::DivByZero);
            return Real();
        }
        if (!(Limit * ay > std::fabs(x))) {
            ErreurModule(CodeDiv, msg::Overflow);
            return Real();
        }
    }
    return Real(x / y);
}

Real ModReal(Real x, Real y) {
    const long double quotient = DivReal(x, y);
    long double q = std::trunc(quotient);
    if (quotient < 0) q -= 1;
    return SubReal(x, MultReal(y, Real(q)));
}

Real Sqr(Real xr) {
    Traced t(CodeSqr, "Sqr");
    const long double x = xr;
    const long double ax = std::fabs(x);
    if (ax > 1 && !((1 / ax) * Limit > ax)) {
        ErreurModule(CodeSqr, msg::Overflow);
        return Real();
    }
    return Real(x * x);
}

Real Sqrt(Real xr) {
    Traced t(CodeSqrt, "Sqrt");
    const long double x = xr;
    if (x < 0) {
        ErreurModule(CodeSqrt, msg::NegativeRoot);
        return Real();
    }
    return Real(std::sqrt(x));
}

Real Ln(Real xr) {
    Traced t(CodeLn, "Ln");
    const long double x = xr;
    if (x <= Tiny) {
        ErreurModule(CodeLn, msg::BadLogarithm);
        return Real();
    }
    return Real(std::log(x));
}

Real LOG(Real x) {
    Traced t(CodeLn, "LOG");
    const long double lnX = Ln(x);
    const long double lnTen = Ln(Real(10));
    return Real(lnX / lnTen);
}

Real Exp(Real x) { return TracedExp(x); }

Real ValeurE() { return Real(std::exp(1.0L)); }

Real ATg(Real x) { return Real(std::atan(static_cast<long double>(x))); }

Real ACh(Real xr) {
    Traced t(CodeACh, "ACh");
    const long double x = xr;
    if (x < 1) {
        ErreurModule(CodeACh, msg::Domain);
        return Real();
    }
    return Real(std::log(2.0L) + std::log((x / 2) * (1 + std::sqrt(1 - 1 / (x * x)))));
}

Real ACos(Real xr) {
    Traced t(CodeACos, "ACos");
    const long double x = xr;
    if (std::fabs(x) < InverseTrigSwitch) return Real(PiHalf - static_cast<long double>(ASin(xr)));
    if (x > 0) {
        if (x > 1) {
            ErreurModule(CodeACos, msg::Domain);
            return Real();
        }
        return Real(std::atan(std::sqrt(1 / x / x - 1)));
    }
    return Real(Pi - static_cast<long double>(ACos(Real(-x))));
}

Real ASin(Real xr) {
    Traced t(CodeASin, "ASin");
    const long double x = xr;
    if (std::fabs(x) <= InverseTrigSwitch) return Real(std::atan(x / std::sqrt(1 - x * x)));
    return Real(PiHalf - static_cast<long double>(ACos(xr)));
}

Real ASh(Real xr) {
    const long double x = xr;
    if (std::fabs(x) <= 1) return Real(std::log(x + std::sqrt(x * x + 1)));
    if (x > 1) return Real(std::log(x) + std::log(1 + std::sqrt(1 / x / x + 1)));
    return Real(-static_cast<long double>(ASh(Real(-x))));
}

Real ATh(Real x) {
    Traced t(CodeATh, "ATh");
    return Real(0.5L * static_cast<long double>(Ln(DivReal(AddReal(x, Real(1)), SubReal(Real(1), x)))));
}

Real Ch(Real xr) {
    Traced t(CodeCh, "Ch");
    const long double x = xr;
    return Real(static_cast<long double>(TracedExp(x)) / 2 + static_cast<long double>(TracedExp(-x)) / 2);
}

Real Sh(Real xr) {
    Traced t(CodeSh, "Sh");
    const long double x = xr;
    return Real((static_cast<long double>(TracedExp(x)) - static_cast<long double>(TracedExp(-x))) / 2);
}

Real Th(Real xr) {
    const long double x = xr;
    if (x >= 0) {
        const long double e = TracedExp(-2 * x);
        return Real((1 - e) / (1 + e));
    }
    const long double e = TracedExp(2 * x);
    return Real((e - 1) / (e + 1));
}

Real Tg(Real xr) {
    Traced t(CodeTg, "Tg");
    const long double x = xr;
    return DivReal(Real(std::sin(x)), Real(std::cos(x)));
}

Real PuissEntier(Real x, std::int16_t n) {
    if (n == 0) return Real(1);
    if (n < 0) {
        // -(-32768) does not fit a 16-bit integer: take one factor out first.
        if (n == INT16_MIN) return DivReal(Real(1), MultReal(PuissEntier(x, INT16_MAX), x));
        return DivReal(Real(1), PuissEntier(x, static_cast<std::int16_t>(-n)));
    }
    Real r(1);
    for (int i = 0; i < n; ++i) r = MultReal(r, x);
    return r;
}

Real PuissReal(Real xr, Real yr) {
    Traced t(CodePuissReal, "PuissReal");
    const long double x = xr, y = yr;
    if (std::fabs(y) <= 15 && y == std::trunc(y)) return PuissEntier(xr, static_cast<std::int16_t>(y));
    if (x == 0 && y > 0) return Real();
    return Exp(MultReal(yr, Ln(xr)));
}

Real MinReal(Real x, Real y) { return static_cast<long double>(y) >= static_cast<long double>(x) ? x : y; }
Real MaxReal(Real x, Real y) { return static_cast<long double>(y) >= static_cast<long double>(x) ? y : x; }
