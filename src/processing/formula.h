#pragma once
// A formula of the expression language compiled once for the fitting engine: evaluated in
// double over many points, with its derivatives by every variable from the expression
// tree (forward differentiation), instead of finite differences through the Real
// arithmetic. It follows the language's syntax and rules (integral powers of a negative
// number keep their parity's sign, odd roots of negative numbers, mod with the sign of
// the divisor, ent as the floor); an operation without a value gives NaN.
//
// The variables are named by the caller: a resolver maps a word of the text to a slot
// (or -1), so typed models bind X, their parameters and, for differential equations,
// y and y'. The compiler checks nothing the expression compiler does not: callers check
// the text with it first for the user's message.

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace processing {

class Formula {
  public:
    // `resolve` gives the slot of a word (already free of case for ASCII) or -1; words that
    // are not slots are the language's constants and functions. `slots` is the number of
    // variables. Empty when the text does not compile.
    static std::optional<Formula> Compile(std::string_view text, std::size_t slots,
                                          const std::function<int(std::string_view)>& resolve);

    std::size_t Slots() const { return m_slots; }
    // Value at the variables (Slots() of them); NaN when an operation has none.
    double Value(const double* variables) const;
    // Values at n points at once: variable `slot` takes x[i] at point i, the others their
    // value in `variables`; NaN where an operation has none. `work` is scratch space.
    void Values(const double* variables, std::size_t slot, const double* x, std::size_t n, double* out,
                std::vector<double>& work) const;
    // Value and the derivatives by every variable into gradient[0..Slots()).
    double ValueAndGradient(const double* variables, double* gradient) const;

    // Deepest stack a formula may use; deeper texts do not compile.
    static constexpr std::size_t MaxStack = 64;
    // Most variables a formula may have.
    static constexpr std::size_t MaxSlots = 24;

    // clang-format off
    enum class Op : unsigned char {
        Constant, Variable, Negate, Add, Sub, Mul, Div, Power,
        Sin, Cos, Tan, ArcSin, ArcCos, ArcTan, Sh, Ch, Th, ArgSh, ArgCh, ArgTh,
        Exp, Ln, Log, Sqrt, Sqr, Abs, Ent, Sgn, Min, Max, Mod,
    };
    // clang-format on
    struct Instruction {
        Op op;
        unsigned slot = 0;
        double constant = 0;
    };

  private:
    void Fold();

    std::vector<Instruction> m_code;
    std::size_t m_slots = 0;
    std::size_t m_depth = 0; // deepest stack the code reaches
};

} // namespace processing
