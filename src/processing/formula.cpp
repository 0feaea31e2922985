/*
 * Turns the text of an expression into postfix instructions and evaluates them on a small stack.
 * Compile has the Parser emit the instructions, folds the constant parts, then measures the stack
 * depth and checks the variable slots. The evaluators rely on those checks and test neither stack
 * nor slot bounds themselves. Value works out one point, Values a whole column of points, and
 * ValueAndGradient one point with its partial derivatives; they share the Unary and Binary
 * kernels, so the arithmetic rules are the same in each. A result that is undefined or infinite
 * comes back as NaN.
 */
#include "processing/formula.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>

namespace processing {

namespace {

using Op = Formula::Op;
using Instruction = Formula::Instruction;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Names are stored in lower case because the parser lowers a word before comparing; several names
// may share an operation.
struct NamedFunction {
    std::string_view name;
    Op op;
    int arity;
};

// An operation listed with arity 2 must also be in IsBinary: the parser checks the argument count
// by this table, but the evaluators pop operands by IsBinary.
constexpr std::array<NamedFunction, 28> Functions{{
    {"sin", Op::Sin, 1},       {"cos", Op::Cos, 1},      {"tan", Op::Tan, 1},     {"tg", Op::Tan, 1},
    {"asin", Op::ArcSin, 1},   {"acos", Op::ArcCos, 1},  {"atan", Op::ArcTan, 1}, {"arcsin", Op::ArcSin, 1},
    {"arccos", Op::ArcCos, 1}, {"arctg", Op::ArcTan, 1}, {"sh", Op::Sh, 1},       {"ch", Op::Ch, 1},
    {"th", Op::Th, 1},         {"argsh", Op::ArgSh, 1},  {"argch", Op::ArgCh, 1}, {"argth", Op::ArgTh, 1},
    {"exp", Op::Exp, 1},       {"ln", Op::Ln, 1},        {"log", Op::Log, 1},     {"sqrt", Op::Sqrt, 1},
    {"rac", Op::Sqrt, 1},      {"sqr", Op::Sqr, 1},      {"abs", Op::Abs, 1},     {"ent", Op::Ent, 1},
    {"sgn", Op::Sgn, 1},       {"min", Op::Min, 2},      {"max", Op::Max, 2},     {"mod", Op::Mod, 2},
}};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsWordStart(char c) {
    // Bytes from 0x80 up count as letters, so accented or Greek names pass whole, without being
    // decoded.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (static_cast<unsigned char>(c) & 0x80);
}
bool IsWordByte(char c) {
    return IsWordStart(c) || IsDigit(c) || c == '_';
}
// Changes ASCII letters alone, whatever the locale; the bytes of accented letters stay as they
// are.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Recursive descent with one method per precedence level: Sum, Product, Unary, Primary. Each emits
// its operands before its operator, so 2*X+1 becomes 2, X, Mul, 1, Add. A false return ends the
// whole parse and leaves m_code half built, so a Parser serves for one text.
class Parser {
  public:
    Parser(std::string_view text, const std::function<int(std::string_view)>& resolve)
        : m_text(text), m_resolve(resolve) {}

    bool Parse(std::vector<Instruction>& code) {
        Skip();
        if (!Sum(0)) return false;
        Skip();
        // Text left over is an error: there is no implied product, so "2 X" stops after the 2 and
        // is refused here.
        if (m_pos != m_text.size()) return false;
        code = std::move(m_code);
        return true;
    }

  private:
    void Skip() {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t'))
            ++m_pos;
    }
    // Skips blanks but does not consume the character; after a true result m_pos stands on it and
    // the caller must step over it.
    bool At(char c) {
        Skip();
        return m_pos < m_text.size() && m_text[m_pos] == c;
    }
    // `change` is the instruction's net effect on the stack: 1 for an operand, 0 for a unary
    // operation, -1 for a binary one. Refusing a depth above MaxStack here is what lets the
    // evaluators use fixed arrays.
    bool Emit(Instruction in, int change) {
        m_code.push_back(in);
        m_depth += change;
        return m_depth <= static_cast<int>(Formula::MaxStack);
    }
    bool Sum(int nesting) {
        // The nesting limit bounds the recursion, so a long run of opening parentheses is refused
        // instead of exhausting the call stack.
        if (nesting > 64 || !Product(nesting)) return false;
        // Emitting each operator as soon as its right operand is read groups to the left: 5-2-1 is
        // (5-2)-1 = 2.
        while (At('+') || At('-')) {
            const Op op = m_text[m_pos++] == '+' ? Op::Add : Op::Sub;
            if (!Product(nesting) || !Emit({op}, -1)) return false;
        }
        return true;
    }
    bool Product(int nesting) {
        if (!Unary(nesting)) return false;
        while (At('*') || At('/')) {
            const Op op = m_text[m_pos++] == '*' ? Op::Mul : Op::Div;
            if (!Unary(nesting) || !Emit({op}, -1)) return false;
        }
        return true;
    }
    bool Unary(int nesting) {
        if (nesting > 64) return false;
        if (At('-') || At('+')) {
            const bool negate = m_text[m_pos++] == '-';
            // A sign counts as a nesting level, since a run of signs recurses too. Negate is
            // emitted after the whole operand, its power included; a plus emits nothing.
            if (!Unary(nesting + 1)) return false;
            return !negate || Emit({Op::Negate}, 0);
        }
        if (!Primary(nesting)) return false;
        // The power binds above the unary minus and to the right: -2^2 is -4.
        if (At('^')) {
            ++m_pos;
            // Reading the exponent as a Unary admits 2^-1 and groups to the right: 2^3^2 is 2^9 =
            // 512.
            if (!Unary(nesting + 1) || !Emit({Op::Power}, -1)) return false;
        }
        return true;
    }
    bool Primary(int nesting) {
        Skip();
        if (m_pos >= m_text.size()) return false;
        const char c = m_text[m_pos];
        // The comma is a decimal mark like the point, which is why function arguments are
        // separated by semicolons.
        if (IsDigit(c) || ((c == '.' || c == ',') && m_pos + 1 < m_text.size() && IsDigit(m_text[m_pos + 1])))
            return Number();
        if (c == '(') {
            ++m_pos;
            if (!Sum(nesting + 1) || !At(')')) return false;
            ++m_pos;
            return true;
        }
        if (IsWordStart(c)) return Name(nesting);
        return false;
    }
    bool Number() {
        // The number is rebuilt with a point because from_chars does not accept a decimal comma:
        // "2,5" is converted as "2.5".
        std::string digits;
        std::size_t j = m_pos;
        while (j < m_text.size() && IsDigit(m_text[j]))
            digits += m_text[j++];
        if (j < m_text.size() && (m_text[j] == '.' || m_text[j] == ',')) {
            digits += '.';
            ++j;
            while (j < m_text.size() && IsDigit(m_text[j]))
                digits += m_text[j++];
        }
        if (j < m_text.size() && (m_text[j] == 'e' || m_text[j] == 'E')) {
            std::size_t k = j + 1;
            if (k < m_text.size() && (m_text[k] == '+' || m_text[k] == '-')) ++k;
            // The letter e belongs to the number only when a digit follows it, after an optional
            // sign; otherwise it is left unread.
            if (k < m_text.size() && IsDigit(m_text[k])) {
                digits += 'e';
                digits.append(m_text.substr(j + 1, k - j - 1));
                j = k;
                while (j < m_text.size() && IsDigit(m_text[j]))
                    digits += m_text[j++];
            }
        }
        double value = 0;
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec == std::errc::result_out_of_range)
            value = 0;
        else if (ec != std::errc() || ptr != digits.data() + digits.size())
            return false;
        m_pos = j;
        return Emit({Op::Constant, 0, value}, 1);
    }
    bool Name(int nesting) {
        std::size_t j = m_pos;
        while (j < m_text.size() && IsWordByte(m_text[j]))
            ++j;
        // y' and y'' are words of differential equations.
        while (j < m_text.size() && m_text[j] == '\'')
            ++j;
        const std::string_view word = m_text.substr(m_pos, j - m_pos);
        m_pos = j;
        // The caller's variables come first and see the word in its own case, so a variable called
        // e or pi hides the constant. A negative slot means the word is not a variable.
        const int slot = m_resolve(word);
        if (slot >= 0) return Emit({Op::Variable, static_cast<unsigned>(slot)}, 1);
        const std::string lower = Lower(word);
        if (lower == "pi") return Emit({Op::Constant, 0, std::numbers::pi}, 1);
        if (lower == "e") return Emit({Op::Constant, 0, std::numbers::e}, 1);
        const NamedFunction* function = nullptr;
        for (const NamedFunction& f : Functions)
            if (lower == f.name) function = &f;
        // A function name needs its parenthesis: "sin X" is refused.
        if (!function || !At('(')) return false;
        ++m_pos;
        int count = 0;
        if (!At(')')) {
            for (;;) {
                if (!Sum(nesting + 1)) return false;
                ++count;
                if (!At(';')) break;
                ++m_pos;
            }
            if (!At(')')) return false;
        }
        ++m_pos;
        // The arguments are replaced by one result, hence 1 - count: 0 for one argument, -1 for
        // two. An empty list reaches this point with count 0 and fails the arity test.
        return count == function->arity && Emit({function->op}, 1 - count);
    }

    std::string_view m_text;
    // Held by reference, so the callable must outlive the parser.
    const std::function<int(std::string_view)>& m_resolve;
    std::size_t m_pos = 0;
    std::vector<Instruction> m_code;
    int m_depth = 0;
};

// x^y by the language's rules: a negative number to an integral power has the sign of
// its parity, and has an odd root.
double Power(double x, double y) {
    // Written as a negation so that a NaN base also goes to pow. Zero to a negative power has no
    // value here, where pow would give an infinity.
    if (!(x < 0)) {
        if (x == 0 && y < 0) return NaN;
        return std::pow(x, y);
    }
    if (y == std::trunc(y)) return std::pow(x, y);
    // An exponent close enough to 1/n with n odd is taken as an odd root: for y = 1/3, n is 3 and
    // -8 gives -2. For y = 2/3, 1/y = 1.5 rounds to 2, which is even, so a negative base has no
    // value.
    const double n = std::round(1.0 / y);
    if (std::fabs(n) < 1E5 && std::fmod(n, 2.0) != 0 && std::fabs(y - 1 / n) <= 1E-12)
        return -std::pow(-x, y);
    return NaN;
}

double Mod(double x, double y) {
    if (y == 0) return NaN;
    double r = std::fmod(x, y);
    // The remainder takes the divisor's sign: -1 mod 3 goes from fmod's -1 to 2, and 1 mod -3
    // gives -2. A zero remainder is left alone, or exact multiples would return y.
    if (r != 0 && (r < 0) != (y < 0)) r += y;
    return r;
}

// One unary operation: its value and, when Derivative, its derivative by its operand.
template <bool Derivative> double Unary(Op op, double x, double& d) {
    // Derivatives that need another function call are computed only when Derivative is set; the
    // cheap ones are written regardless. The NaN returns leave d unwritten, so callers must
    // initialise it.
    switch (op) {
    case Op::Negate:
        d = -1;
        return -x;
    case Op::Sin:
        if constexpr (Derivative) d = std::cos(x);
        return std::sin(x);
    case Op::Cos:
        if constexpr (Derivative) d = -std::sin(x);
        return std::cos(x);
    case Op::Tan: {
        const double c = std::cos(x);
        if (c == 0) return NaN;
        d = 1 / (c * c);
        return std::tan(x);
    }
    case Op::ArcSin:
        // The negated test also refuses a NaN operand, which a plain > 1 would let through.
        if (!(std::fabs(x) <= 1)) return NaN;
        d = 1 / std::sqrt(1 - x * x);
        return std::asin(x);
    case Op::ArcCos:
        if (!(std::fabs(x) <= 1)) return NaN;
        d = -1 / std::sqrt(1 - x * x);
        return std::acos(x);
    case Op::ArcTan:
        d = 1 / (1 + x * x);
        return std::atan(x);
    case Op::Sh:
        if constexpr (Derivative) d = std::cosh(x);
        return std::sinh(x);
    case Op::Ch:
        if constexpr (Derivative) d = std::sinh(x);
        return std::cosh(x);
    case Op::Th: {
        const double t = std::tanh(x);
        d = 1 - t * t;
        return t;
    }
    case Op::ArgSh:
        d = 1 / std::sqrt(x * x + 1);
        return std::asinh(x);
    case Op::ArgCh:
        if (!(x >= 1)) return NaN;
        d = 1 / std::sqrt(x * x - 1);
        return std::acosh(x);
    case Op::ArgTh:
        // The bounds are excluded, since the function is infinite at -1 and 1.
        if (!(std::fabs(x) < 1)) return NaN;
        d = 1 / (1 - x * x);
        return std::atanh(x);
    case Op::Exp: {
        const double e = std::exp(x);
        d = e;
        return e;
    }
    case Op::Ln:
        if (!(x > 0)) return NaN;
        d = 1 / x;
        return std::log(x);
    case Op::Log:
        if (!(x > 0)) return NaN;
        d = 1 / (x * std::numbers::ln10);
        return std::log10(x);
    case Op::Sqrt: {
        if (!(x >= 0)) return NaN;
        const double r = std::sqrt(x);
        // The slope at 0 is infinite; ValueAndGradient keeps it from meeting a zero derivative of
        // the operand, where the product would be NaN.
        d = r > 0 ? 0.5 / r : std::numeric_limits<double>::infinity();
        return r;
    }
    case Op::Sqr:
        d = 2 * x;
        return x * x;
    case Op::Abs:
        // At 0, where there is no slope, 0 is used.
        d = x > 0 ? 1 : x < 0 ? -1 : 0;
        return std::fabs(x);
    case Op::Ent:
        d = 0;
        // Rounds towards minus infinity, not towards zero: -1.5 gives -2.
        return std::floor(x);
    case Op::Sgn:
        d = 0;
        return x > 0 ? 1 : x < 0 ? -1 : 0;
    default:
        return NaN;
    }
}

// One binary operation: its value and, when Derivative, its derivatives by both operands.
template <bool Derivative> double Binary(Op op, double a, double b, double& da, double& db) {
    switch (op) {
    case Op::Add:
        da = 1, db = 1;
        return a + b;
    case Op::Sub:
        da = 1, db = -1;
        return a - b;
    case Op::Mul:
        da = b, db = a;
        return a * b;
    case Op::Div:
        if (b == 0) return NaN;
        da = 1 / b, db = -a / (b * b);
        return a / b;
    case Op::Power: {
        const double v = Power(a, b);
        if constexpr (Derivative) {
            // b·a^(b-1) as b·v/a keeps the sign of an odd root of a negative number.
            da = b == 0 ? 0 : a != 0 ? b * v / a : b * Power(a, b - 1);
            db = a != 0 ? v * std::log(std::fabs(a)) : 0;
        }
        return v;
    }
    case Op::Min:
        // On a tie the whole derivative goes to the first operand; Max gives it to the second.
        da = b >= a ? 1 : 0, db = 1 - da;
        return b >= a ? a : b;
    case Op::Max:
        da = b >= a ? 0 : 1, db = 1 - da;
        return b >= a ? b : a;
    case Op::Mod:
        // The result is a - b floor(a/b), so its slope by b is -floor(a/b) between jumps: for -1
        // mod 3 that is 1.
        da = 1, db = b != 0 ? -std::floor(a / b) : 0;
        return Mod(a, b);
    default:
        return NaN;
    }
}

// Decides how far the stack moves in folding, depth counting and all the evaluators. What is
// neither listed here nor an operand is treated as unary, so a new two-operand operation must be
// added.
bool IsBinary(Op op) {
    return op == Op::Add || op == Op::Sub || op == Op::Mul || op == Op::Div || op == Op::Power ||
           op == Op::Min || op == Op::Max || op == Op::Mod;
}

} // namespace

std::optional<Formula> Formula::Compile(std::string_view text, std::size_t slots,
                                        const std::function<int(std::string_view)>& resolve) {
    // The gradient arrays are MaxSlots wide, so this bound must hold before any evaluation.
    if (slots > MaxSlots) return std::nullopt;
    Formula f;
    f.m_slots = slots;
    Parser parser(text, resolve);
    if (!parser.Parse(f.m_code) || f.m_code.empty()) return std::nullopt;
    // Folding comes before the depth count, so that m_depth, which sizes the work columns of
    // Values, describes the shortened code.
    f.Fold();
    int depth = 0;
    for (const Instruction& in : f.m_code) {
        depth += in.op == Op::Constant || in.op == Op::Variable ? 1 : IsBinary(in.op) ? -1 : 0;
        f.m_depth = std::max(f.m_depth, static_cast<std::size_t>(depth));
    }
    // The resolver's answers are checked against `slots` here, once; the evaluators then index the
    // variables without a test.
    for (const Instruction& in : f.m_code)
        if (in.op == Op::Variable && in.slot >= slots) return std::nullopt;
    return f;
}

void Formula::Fold() {
    // Operations on constants alone become their constant: 2*pi in 2*pi*X/T is worked
    // out once. An operation without a value stays, to fail where it is evaluated.
    std::vector<Instruction> out;
    for (const Instruction& in : m_code) {
        out.push_back(in);
        const std::size_t n = out.size();
        // In postfix order, two constants just before a binary operation are its operands. 2*pi*X
        // folds to one constant times X, but X*2*pi keeps both products because X sits in the
        // first one.
        if (IsBinary(in.op) && n >= 3 && out[n - 2].op == Op::Constant && out[n - 3].op == Op::Constant) {
            double da = 0, db = 0;
            const double v = Binary<false>(in.op, out[n - 3].constant, out[n - 2].constant, da, db);
            // 1/0, for example, stays as three instructions and yields NaN at evaluation.
            if (!std::isfinite(v)) continue;
            // Drops the operation and its second operand; the first one's place takes the result,
            // so a later operation can fold with it in turn.
            out.resize(n - 2);
            out.back() = {Op::Constant, 0, v};
        } else if (!IsBinary(in.op) && in.op != Op::Constant && in.op != Op::Variable && n >= 2 &&
                   out[n - 2].op == Op::Constant) {
            double d = 0;
            const double v = Unary<false>(in.op, out[n - 2].constant, d);
            if (!std::isfinite(v)) continue;
            out.resize(n - 1);
            out.back() = {Op::Constant, 0, v};
        }
    }
    m_code = std::move(out);
}

double Formula::Value(const double* variables) const {
    std::array<double, MaxStack> stack;
    int top = -1;
    for (const Instruction& in : m_code) {
        if (in.op == Op::Constant) {
            stack[static_cast<std::size_t>(++top)] = in.constant;
        } else if (in.op == Op::Variable) {
            stack[static_cast<std::size_t>(++top)] = variables[in.slot];
        } else if (IsBinary(in.op)) {
            // The right operand was pushed last and is popped first; the result overwrites the
            // left one.
            const double b = stack[static_cast<std::size_t>(top--)];
            double& a = stack[static_cast<std::size_t>(top)];
            double da = 0, db = 0;
            a = Binary<false>(in.op, a, b, da, db);
        } else {
            double& a = stack[static_cast<std::size_t>(top)];
            double d = 0;
            a = Unary<false>(in.op, a, d);
        }
    }
    // Each complete expression leaves exactly one operand, at the bottom of the stack. Infinities
    // are filtered only here, so an intermediate one may still lead to a finite value: 1/exp(1000)
    // gives 0.
    const double v = stack[0];
    return std::isfinite(v) ? v : NaN;
}

void Formula::Values(const double* variables, std::size_t slot, const double* x, std::size_t n, double* out,
                     std::vector<double>& work) const {
    // Column by column: each operation runs over every point before the next, so that
    // the interpretation costs once per operation and the arithmetic runs in tight loops.
    // An operand that does not depend on the points stays a single number.
    work.resize(m_depth * n);
    // Operand t lives either in scalar[t] or in the n numbers of `work` from t * n; column[t]
    // tells which.
    std::array<double, MaxStack> scalar;
    std::array<bool, MaxStack> column;
    int top = -1;
    for (const Instruction& in : m_code) {
        if (in.op == Op::Constant || in.op == Op::Variable) {
            const auto t = static_cast<std::size_t>(++top);
            column[t] = in.op == Op::Variable && in.slot == slot;
            // Copied, not referred to, because operations overwrite their left operand in place. x
            // is not read once the final loop writes `out`, so the two may be the same array.
            if (column[t])
                std::copy(x, x + n, work.data() + t * n);
            else
                scalar[t] = in.op == Op::Constant ? in.constant : variables[in.slot];
            continue;
        }
        if (IsBinary(in.op)) {
            const auto tb = static_cast<std::size_t>(top--);
            const auto ta = static_cast<std::size_t>(top);
            double* a = work.data() + ta * n;
            const double* b = work.data() + tb * n;
            double da = 0, db = 0;
            if (!column[ta] && !column[tb]) {
                scalar[ta] = Binary<false>(in.op, scalar[ta], scalar[tb], da, db);
                continue;
            }
            if (!column[ta]) {
                const double s = scalar[ta];
                // The separate loops for common operations avoid Binary's choice of operation at
                // each point and compute the same values.
                if (in.op == Op::Mul)
                    for (std::size_t i = 0; i < n; ++i)
                        a[i] = s * b[i];
                else if (in.op == Op::Add)
                    for (std::size_t i = 0; i < n; ++i)
                        a[i] = s + b[i];
                else
                    for (std::size_t i = 0; i < n; ++i)
                        a[i] = Binary<false>(in.op, s, b[i], da, db);
            } else if (!column[tb]) {
                const double s = scalar[tb];
                if (in.op == Op::Mul)
                    for (std::size_t i = 0; i < n; ++i)
                        a[i] *= s;
                else if (in.op == Op::Add)
                    for (std::size_t i = 0; i < n; ++i)
                        a[i] += s;
                else if (in.op == Op::Sub)
                    for (std::size_t i = 0; i < n; ++i)
                        a[i] -= s;
                else
                    for (std::size_t i = 0; i < n; ++i)
                        a[i] = Binary<false>(in.op, a[i], s, da, db);
            } else {
                if (in.op == Op::Mul)
                    for (std::size_t i = 0; i < n; ++i)
                        a[i] *= b[i];
                else if (in.op == Op::Add)
                    for (std::size_t i = 0; i < n; ++i)
                        a[i] += b[i];
                else if (in.op == Op::Sub)
                    for (std::size_t i = 0; i < n; ++i)
                        a[i] -= b[i];
                else
                    for (std::size_t i = 0; i < n; ++i)
                        a[i] = Binary<false>(in.op, a[i], b[i], da, db);
            }
            // Set after the loops, which still need to know what the left operand was; when that
            // was a single number, its column has only now been filled.
            column[ta] = true;
            continue;
        }
        const auto t = static_cast<std::size_t>(top);
        double d = 0;
        if (!column[t]) {
            scalar[t] = Unary<false>(in.op, scalar[t], d);
            continue;
        }
        double* a = work.data() + t * n;
        if (in.op == Op::Negate)
            for (std::size_t i = 0; i < n; ++i)
                a[i] = -a[i];
        else
            for (std::size_t i = 0; i < n; ++i)
                a[i] = Unary<false>(in.op, a[i], d);
    }
    for (std::size_t i = 0; i < n; ++i) {
        // The bottom operand's column starts at work[0]. A formula that does not use the varying
        // slot fills every point with the same number.
        const double v = column[0] ? work[i] : scalar[0];
        out[i] = std::isfinite(v) ? v : NaN;
    }
}

double Formula::ValueAndGradient(const double* variables, double* gradient) const {
    // Each operand carries the derivatives by the variables it depends on, and the set
    // of those (a bit per variable): most operands depend on one or two.
    std::array<double, MaxStack> stack;
    // Left uninitialised: grad[t][j] means something only when bit j of depends[t] is set, so each
    // read must test that bit first.
    std::array<std::array<double, MaxSlots>, MaxStack> grad;
    std::array<std::uint32_t, MaxStack> depends;
    int top = -1;
    for (const Instruction& in : m_code) {
        if (in.op == Op::Constant || in.op == Op::Variable) {
            const auto t = static_cast<std::size_t>(++top);
            stack[t] = in.op == Op::Constant ? in.constant : variables[in.slot];
            depends[t] = in.op == Op::Variable ? 1u << in.slot : 0u;
            if (in.op == Op::Variable) grad[t][in.slot] = 1;
        } else if (IsBinary(in.op)) {
            const auto tb = static_cast<std::size_t>(top--);
            const auto ta = static_cast<std::size_t>(top);
            double da = 0, db = 0;
            stack[ta] = Binary<true>(in.op, stack[ta], stack[tb], da, db);
            const std::uint32_t both = depends[ta] | depends[tb];
            // Visits the set bits from the lowest up, clearing one per turn, so the cost follows
            // the variables in use and not MaxSlots.
            for (std::uint32_t bits = both; bits; bits &= bits - 1) {
                const auto j = static_cast<std::size_t>(std::countr_zero(bits));
                // A zero factor leaves no trace of an infinite partial (sqrt at 0).
                const double ga = (depends[ta] >> j & 1u) && grad[ta][j] != 0 ? da * grad[ta][j] : 0;
                const double gb = (depends[tb] >> j & 1u) && grad[tb][j] != 0 ? db * grad[tb][j] : 0;
                grad[ta][j] = ga + gb;
            }
            // Updated after the loop, whose tests need the left operand's own set.
            depends[ta] = both;
        } else {
            const auto t = static_cast<std::size_t>(top);
            double d = 0;
            stack[t] = Unary<true>(in.op, stack[t], d);
            for (std::uint32_t bits = depends[t]; bits; bits &= bits - 1) {
                const auto j = static_cast<std::size_t>(std::countr_zero(bits));
                // The chain rule; a zero entry is skipped because 0 times an infinite d would be
                // NaN. For sqrt(sqr(X)) at X = 0 the derivative thus stays 0.
                if (grad[t][j] != 0) grad[t][j] *= d;
            }
        }
    }
    const double v = stack[0];
    // Writes all m_slots entries, with 0 for variables the formula does not use. X*Y at 3 and 4
    // gives 4 and 3. Unlike the value, the partials are not filtered: sqrt(X) at 0 returns an
    // infinite one.
    for (std::size_t j = 0; j < m_slots; ++j)
        gradient[j] = (depends[0] >> j & 1u) ? grad[0][j] : 0.0;
    return std::isfinite(v) ? v : NaN;
}

} // namespace processing
