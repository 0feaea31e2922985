#include "expression/expression.h"

#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/real.h"
#include "guarded/guarded_real.h"
#include "guarded/module_trace.h"

using namespace core;
using namespace guarded;

namespace expression {

namespace {

// clang-format off
enum class Op : std::uint8_t {
    Constant, Variable, Negate, Add, Sub, Mul, Div, Power,
    Sin, Cos, Tan, ArcSin, ArcCos, ArcTan, Sh, Ch, Th, ArgSh, ArgCh, ArgTh,
    Exp, Ln, Log, Sqrt, Sqr, Abs, Ent, Sgn, Min, Max, Mod,
};
// clang-format on

struct Instruction {
    Op op;
    std::uint8_t variable = 0;
    double constant = 0; // a value a Real holds (a double holds every Real exactly)
};

// Deepest operand stack and deepest nesting a compiled form may need; the evaluator
// keeps its stack in a fixed array of this size, so it never allocates.
constexpr int kMaxStack = 64;
constexpr int kMaxNesting = 64;

struct NamedFunction {
    std::string_view name;
    Op op;
    int arity;
};

constexpr std::array<NamedFunction, 28> kFunctions{{
    {"sin", Op::Sin, 1},       {"cos", Op::Cos, 1},      {"tan", Op::Tan, 1},     {"tg", Op::Tan, 1},
    {"asin", Op::ArcSin, 1},   {"acos", Op::ArcCos, 1},  {"atan", Op::ArcTan, 1}, {"arcsin", Op::ArcSin, 1},
    {"arccos", Op::ArcCos, 1}, {"arctg", Op::ArcTan, 1}, {"sh", Op::Sh, 1},       {"ch", Op::Ch, 1},
    {"th", Op::Th, 1},         {"argsh", Op::ArgSh, 1},  {"argch", Op::ArgCh, 1}, {"argth", Op::ArgTh, 1},
    {"exp", Op::Exp, 1},       {"ln", Op::Ln, 1},        {"log", Op::Log, 1},     {"sqrt", Op::Sqrt, 1},
    {"rac", Op::Sqrt, 1},      {"sqr", Op::Sqr, 1},      {"abs", Op::Abs, 1},     {"ent", Op::Ent, 1},
    {"sgn", Op::Sgn, 1},       {"min", Op::Min, 2},      {"max", Op::Max, 2},     {"mod", Op::Mod, 2},
}};

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The one state of the expression compiler: the last compilation's error, read back
// through ExpressionErrorCode, ExpressionErrorMessage and ExpressionErrorPosition.
struct ErrorState {
    int code = 0;
    int position = 0;
    std::string message;
};

ErrorState& LastError() {
    static ErrorState state;
    return state;
}

enum class TokenKind { Number, Name, Symbol, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::size_t begin = 0; // byte offsets in the text
    std::size_t end = 0;
    Real number;
};

class Compiler {
  public:
    Compiler(std::string_view letters, std::string_view text) : m_letters(letters), m_text(text) {}

    bool Compile(std::vector<Instruction>& code) {
        if (!Next()) return false;
        if (m_token.kind == TokenKind::End) return Fail(ExpressionEmpty, 0, "expression vide");
        if (!Sum(0)) return false;
        if (m_token.kind != TokenKind::End) return Unexpected();
        code = std::move(m_code);
        return true;
    }

  private:
    // 1-based character position of a byte offset (UTF-8 continuation bytes do not count).
    int Position(std::size_t offset) const {
        int position = 1;
        for (std::size_t i = 0; i < offset && i < m_text.size(); ++i)
            if ((static_cast<unsigned char>(m_text[i]) & 0xC0) != 0x80) ++position;
        return position;
    }

    bool Fail(int code, std::size_t offset, std::string message) {
        ErrorState& e = LastError();
        e.code = code;
        e.position = Position(offset);
        e.message = std::move(message);
        if (code != ExpressionEmpty) e.message += " en position " + std::to_string(e.position);
        return false;
    }

    std::string Quoted(std::size_t begin, std::size_t end) const {
        return "« " + std::string(m_text.substr(begin, end - begin)) + " »";
    }

    bool Unexpected() {
        if (m_token.kind == TokenKind::End)
            return Fail(ExpressionIncomplete, m_text.size(), "expression incomplète");
        return Fail(ExpressionUnexpected, m_token.begin,
                    "caractère inattendu " + Quoted(m_token.begin, CharEnd(m_token.begin)));
    }

    // End of the character (UTF-8 sequence) that starts at `offset`.
    std::size_t CharEnd(std::size_t offset) const {
        std::size_t end = offset + 1;
        while (end < m_text.size() && end - offset < 4 &&
               (static_cast<unsigned char>(m_text[end]) & 0xC0) == 0x80)
            ++end;
        return end;
    }

    bool Next() {
        std::size_t i = m_pos;
        while (i < m_text.size() && (m_text[i] == ' ' || m_text[i] == '\t'))
            ++i;
        m_token = Token{};
        m_token.begin = i;
        if (i >= m_text.size()) {
            m_token.kind = TokenKind::End;
            m_token.begin = m_token.end = m_pos = m_text.size();
            return true;
        }
        const char c = m_text[i];
        const bool pointThenDigit = (c == '.' || c == ',') && i + 1 < m_text.size() && IsDigit(m_text[i + 1]);
        if (IsDigit(c) || pointThenDigit) return Number(i);
        if (IsLetter(c)) {
            std::size_t j = i + 1;
            while (j < m_text.size() && (IsLetter(m_text[j]) || IsDigit(m_text[j]) || m_text[j] == '_'))
                ++j;
            m_token.kind = TokenKind::Name;
            m_token.end = m_pos = j;
            return true;
        }
        m_token.kind = TokenKind::Symbol;
        m_token.end = m_pos = CharEnd(i);
        return true;
    }

    bool Number(std::size_t i) {
        std::string digits;
        std::size_t j = i;
        bool negativeExponent = false;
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
            const bool signed_ = k < m_text.size() && (m_text[k] == '+' || m_text[k] == '-');
            if (signed_) ++k;
            // "2e" alone or "2exp(1)" is not an exponent: the letter starts a name.
            if (k < m_text.size() && IsDigit(m_text[k])) {
                negativeExponent = signed_ && m_text[j + 1] == '-';
                digits += 'e';
                digits.append(m_text.substr(j + 1, k - j - 1));
                j = k;
                while (j < m_text.size() && IsDigit(m_text[j]))
                    digits += m_text[j++];
            }
        }
        m_token.kind = TokenKind::Number;
        m_token.end = m_pos = j;
        long double value = 0;
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec == std::errc::result_out_of_range) {
            if (!negativeExponent) return TooLarge();
            value = 0;
        } else if (ec != std::errc() || ptr != digits.data() + digits.size()) {
            return Fail(ExpressionUnexpected, i, "caractère inattendu " + Quoted(i, CharEnd(i)));
        }
        const std::optional<Real> r = Real::Checked(value);
        if (!r) return TooLarge();
        m_token.number = *r;
        return true;
    }

    bool TooLarge() {
        return Fail(ExpressionNumberTooLarge, m_token.begin,
                    "nombre trop grand " + Quoted(m_token.begin, m_token.end));
    }

    bool IsSymbol(char c) const {
        return m_token.kind == TokenKind::Symbol && m_token.end == m_token.begin + 1 &&
               m_text[m_token.begin] == c;
    }

    bool Emit(Instruction instruction, int stackChange) {
        m_code.push_back(instruction);
        m_depth += stackChange;
        if (m_depth > kMaxStack) return Fail(ExpressionTooComplex, m_token.begin, "expression trop complexe");
        return true;
    }

    bool Enter(int nesting) {
        if (nesting > kMaxNesting)
            return Fail(ExpressionTooComplex, m_token.begin, "expression trop complexe");
        return true;
    }

    bool Sum(int nesting) {
        if (!Enter(nesting) || !Product(nesting)) return false;
        while (IsSymbol('+') || IsSymbol('-')) {
            const Op op = IsSymbol('+') ? Op::Add : Op::Sub;
            if (!Next() || !Product(nesting) || !Emit({op}, -1)) return false;
        }
        return true;
    }

    bool Product(int nesting) {
        if (!Unary(nesting)) return false;
        while (IsSymbol('*') || IsSymbol('/')) {
            const Op op = IsSymbol('*') ? Op::Mul : Op::Div;
            if (!Next() || !Unary(nesting) || !Emit({op}, -1)) return false;
        }
        return true;
    }

    bool Unary(int nesting) {
        if (IsSymbol('-') || IsSymbol('+')) {
            const bool negate = IsSymbol('-');
            if (!Enter(nesting + 1) || !Next() || !Unary(nesting + 1)) return false;
            return !negate || Emit({Op::Negate}, 0);
        }
        return Power(nesting);
    }

    bool Power(int nesting) {
        if (!Primary(nesting)) return false;
        if (IsSymbol('^')) {
            if (!Enter(nesting + 1) || !Next() || !Unary(nesting + 1) || !Emit({Op::Power}, -1)) return false;
        }
        return true;
    }

    bool Primary(int nesting) {
        switch (m_token.kind) {
        case TokenKind::Number: {
            const double value = static_cast<double>(m_token.number.Value());
            return Emit({Op::Constant, 0, value}, 1) && Next();
        }
        case TokenKind::Name:
            return Name(nesting);
        case TokenKind::Symbol:
            if (IsSymbol('(')) {
                if (!Next() || !Sum(nesting + 1)) return false;
                if (!IsSymbol(')')) return MissingClose();
                return Next();
            }
            return Unexpected();
        case TokenKind::End:
            return Unexpected();
        }
        return Unexpected();
    }

    bool MissingClose() {
        if (m_token.kind == TokenKind::End)
            return Fail(ExpressionMissingClose, m_token.begin, "parenthèse fermante manquante");
        return Unexpected();
    }

    bool Name(int nesting) {
        const std::size_t begin = m_token.begin, end = m_token.end;
        const std::string_view name = m_text.substr(begin, end - begin);
        if (name.size() == 1) {
            for (std::size_t v = 0; v < m_letters.size(); ++v)
                if (Lower(m_letters[v]) == Lower(name[0]))
                    return Emit({Op::Variable, static_cast<std::uint8_t>(v)}, 1) && Next();
        }
        if (SameIgnoringCase(name, "pi"))
            return Emit({Op::Constant, 0, static_cast<double>(Real(guarded::Pi).Value())}, 1) && Next();
        if (SameIgnoringCase(name, "e"))
            return Emit({Op::Constant, 0, static_cast<double>(ValeurE().Value())}, 1) && Next();
        const NamedFunction* function = nullptr;
        for (const NamedFunction& f : kFunctions)
            if (SameIgnoringCase(name, f.name)) function = &f;
        if (!function) return Fail(ExpressionUnknownName, begin, "nom inconnu " + Quoted(begin, end));
        if (!Next()) return false;
        if (!IsSymbol('('))
            return Fail(ExpressionMissingOpen, m_token.begin,
                        "parenthèse ouvrante attendue après " + Quoted(begin, end));
        if (!Next()) return false;
        int count = 0;
        if (!IsSymbol(')')) {
            for (;;) {
                if (!Sum(nesting + 1)) return false;
                ++count;
                if (!IsSymbol(';')) break;
                if (!Next()) return false;
            }
            if (!IsSymbol(')')) return MissingClose();
        }
        if (count != function->arity)
            return Fail(ExpressionArgumentCount, begin,
                        "nombre d'arguments incorrect pour " + Quoted(begin, end));
        return Emit({function->op}, 1 - count) && Next();
    }

    std::string_view m_letters;
    std::string_view m_text;
    std::size_t m_pos = 0;
    Token m_token;
    std::vector<Instruction> m_code;
    int m_depth = 0;
};

} // namespace

struct ExpressionProgram {
    std::vector<Instruction> code;
};

namespace {

double VariableValue(long double value) {
    if (std::isfinite(value) && std::fabs(value) <= Real::MaxMagnitude) {
        const double rounded = guarded::RoundToReal(value);
        if (std::fabs(rounded) <= Real::MaxMagnitude) return rounded;
    }
    NoteErreur(ExpressionInputCode);
    return 0;
}

// x^y by the language's rules. The guarded power computes every magnitude and reports
// every failure; a negative base gets the sign of an integral exponent's parity, or of
// an odd root.
double LanguagePower(double x, double y) {
    using namespace guarded;
    if (!(x < 0) || (y == std::trunc(y) && std::fabs(y) <= 15)) return PowerFast(x, y);
    if (y == std::trunc(y)) {
        const double magnitude = guarded::Power(-x, y);
        return std::fmod(y, 2.0) == 0 ? magnitude : -magnitude;
    }
    // Beyond n = 99999 the inverses 1/n lie closer together than the tolerance.
    const long double n = std::round(1.0L / y);
    if (std::fabs(n) < 1E5L && std::fmod(n, 2.0L) != 0 && std::fabs(y - 1 / n) <= 1E-12L)
        return -guarded::Power(-x, y);
    return guarded::Power(x, y); // fails: "puissance impossible"
}

// The remainder with the sign of the divisor; fmod is exact, so is the remainder until
// its final rounding.
double LanguageMod(double x, double y) {
    if (y == 0) return guarded::Div(x, y); // reports the division by zero
    long double r = std::fmod(static_cast<long double>(x), static_cast<long double>(y));
    if (r != 0 && (r < 0) != (y < 0)) r += y;
    return guarded::RoundToReal(r);
}

// Near 0 the guarded forms lose digits in 1 - e^-2x and the like; there the library's
// own functions (built on expm1 and log1p) keep every digit a Real holds.
double LanguageSinh(double x) {
    if (std::fabs(x) < 1) return guarded::RoundToReal(std::sinh(static_cast<long double>(x)));
    return guarded::Sinh(x);
}
double LanguageTanh(double x) {
    if (std::fabs(x) < 1) return guarded::RoundToReal(std::tanh(static_cast<long double>(x)));
    return guarded::Tanh(x);
}
double LanguageArgSh(double x) {
    if (std::fabs(x) < 1) return guarded::RoundToReal(std::asinh(static_cast<long double>(x)));
    return guarded::ArgSh(x);
}
double LanguageArgTh(double x) {
    if (std::fabs(x) < 1) return guarded::RoundToReal(std::atanh(static_cast<long double>(x)));
    return guarded::ArgTh(x); // fails outside ]-1 ; 1[
}

// Operands are Real values held as doubles: every operation rounds its result as a
// Real store would, without packing it into bytes.
ExpressionValue Run(const CompiledExpression& form, const long double* values, bool keepError) {
    using namespace guarded;
    if (!form.Valid()) return {};
    // The error kept before this evaluation is put back afterwards, so that this
    // evaluation sees only its own failures and the caller still reads the first one;
    // this evaluation's own error is kept too when asked.
    const int keptBefore = LitErreur();
    const bool wasFatal = LitFatal();
    FixeFatal(false);
    double stack[kMaxStack];
    int top = -1; // index of the top operand
    for (const Instruction& in : form.program->code) {
        double& x = stack[top < 0 ? 0 : top];
        switch (in.op) {
        case Op::Constant:
            stack[++top] = in.constant;
            break;
        case Op::Variable:
            stack[++top] = VariableValue(values[in.variable]);
            break;
        case Op::Negate:
            x = -x;
            break;
        case Op::Add:
        case Op::Sub:
        case Op::Mul:
        case Op::Div:
        case Op::Power:
        case Op::Min:
        case Op::Max:
        case Op::Mod: {
            const double b = stack[top--];
            double& a = stack[top];
            switch (in.op) {
            case Op::Add:
                a = AddFast(a, b);
                break;
            case Op::Sub:
                a = SubFast(a, b);
                break;
            case Op::Mul:
                a = MultFast(a, b);
                break;
            case Op::Div:
                a = DivFast(a, b);
                break;
            case Op::Power:
                a = LanguagePower(a, b);
                break;
            case Op::Min:
                a = b >= a ? a : b;
                break;
            case Op::Max:
                a = b >= a ? b : a;
                break;
            default:
                a = LanguageMod(a, b);
                break;
            }
            break;
        }
        // The double sine is far more precise than a Real holds.
        case Op::Sin:
            x = RoundToReal(std::sin(x));
            break;
        case Op::Cos:
            x = RoundToReal(std::cos(x));
            break;
        case Op::Tan:
            x = Tangent(x);
            break;
        case Op::ArcSin:
            x = guarded::ArcSin(x);
            break;
        case Op::ArcCos:
            x = guarded::ArcCos(x);
            break;
        case Op::ArcTan:
            x = guarded::ArcTan(x);
            break;
        case Op::Sh:
            x = LanguageSinh(x);
            break;
        case Op::Ch:
            x = Cosh(x);
            break;
        case Op::Th:
            x = LanguageTanh(x);
            break;
        case Op::ArgSh:
            x = LanguageArgSh(x);
            break;
        case Op::ArgCh:
            x = guarded::ArgCh(x);
            break;
        case Op::ArgTh:
            x = LanguageArgTh(x);
            break;
        case Op::Exp:
            x = Exponential(x);
            break;
        case Op::Ln:
            x = NaturalLog(x);
            break;
        case Op::Log:
            x = DecimalLog(x);
            break;
        case Op::Sqrt:
            x = SquareRoot(x);
            break;
        case Op::Sqr:
            x = Square(x);
            break;
        case Op::Abs:
            x = std::fabs(x);
            break;
        case Op::Ent:
            x = std::floor(x);
            break;
        case Op::Sgn:
            x = x > 0 ? 1 : x < 0 ? -1 : 0;
            break;
        }
    }
    FixeFatal(wasFatal);
    assert(top == 0);
    const int error = LitErreur();
    NoteErreur(keptBefore != 0 ? keptBefore : keepError ? error : 0);
    return {stack[0], error};
}

} // namespace

int CompileExpression(std::string_view letters, std::string_view text, CompiledExpression& form) {
    assert(letters.size() <= 3 && "at most three variables");
    std::vector<Instruction> code;
    Compiler compiler(letters, text);
    if (!compiler.Compile(code)) return LastError().code;
    auto program = std::make_shared<ExpressionProgram>();
    program->code = std::move(code);
    form.program = std::move(program);
    ErrorState& e = LastError();
    e.code = 0;
    e.position = 0;
    e.message.clear();
    return 0;
}

int ExpressionErrorCode() {
    return LastError().code;
}
const std::string& ExpressionErrorMessage() {
    return LastError().message;
}
int ExpressionErrorPosition() {
    return LastError().position;
}

ExpressionValue TryEvaluateExpression(const CompiledExpression& form, long double x) {
    const long double values[3] = {x, 0, 0};
    return Run(form, values, false);
}

ExpressionValue TryEvaluateExpressionPAT(const CompiledExpression& form, long double p, long double a,
                                         long double t) {
    const long double values[3] = {p, a, t};
    return Run(form, values, false);
}

long double EvaluateExpression(const CompiledExpression& form, long double x) {
    const long double values[3] = {x, 0, 0};
    return Run(form, values, true).value;
}

long double EvaluateExpressionPAT(const CompiledExpression& form, long double p, long double a,
                                  long double t) {
    const long double values[3] = {p, a, t};
    return Run(form, values, true).value;
}

CompiledExpression FirstVariableExpression() {
    auto program = std::make_shared<ExpressionProgram>();
    program->code.push_back({Op::Variable, 0, 0});
    return CompiledExpression{std::move(program)};
}

std::string EvaluationErrorMessage(int code) {
    static constexpr std::string_view kWhat[] = {
        "",
        "dépassement dans une addition",
        "dépassement dans une multiplication",
        "division par zéro ou dépassement dans une division",
        "dépassement dans un carré",
        "racine carrée d'un nombre négatif",
        "logarithme d'un nombre négatif ou nul",
        "dépassement dans une exponentielle",
        "argch d'un nombre inférieur à 1",
        "arccos d'un nombre hors de [-1 ; 1]",
        "arcsin d'un nombre hors de [-1 ; 1]",
        "argth d'un nombre hors de ]-1 ; 1[",
        "dépassement dans ch",
        "dépassement dans sh",
        "dépassement dans une tangente",
        "puissance impossible",
        "valeur hors des nombres réels",
    };
    if (code == 0) return {};
    if (code > 0 && code < static_cast<int>(std::size(kWhat)))
        return "Erreur de calcul : " + std::string(kWhat[code]);
    return "Erreur de calcul n° " + std::to_string(code);
}

} // namespace expression
