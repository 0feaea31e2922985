// Typed ("libre") models: the text in X with named parameters, its initial values, and
// the model the expression compiler evaluates.

#include "processing/modelling_internal.h"

#include "expression/expression.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <numeric>
#include <optional>

using namespace expression;

namespace processing {

using namespace modelling_detail;

namespace {

// Relative noise of the values the expression language computes (Real arithmetic, a
// 39-bit mantissa, rounds every operation).
constexpr double RealNoise = 4e-12;

// --- libre models -------------------------------------------------------------------

struct ParameterName {
    std::string_view Shown;
    std::array<std::string_view, 2> Typed; // lower-case ASCII spellings, or UTF-8 Greek
};
constexpr std::array<ParameterName, 11> FreeNames{{
    {"a", {"a", ""}},
    {"b", {"b", ""}},
    {"c", {"c", ""}},
    {"d", {"d", ""}},
    {"e", {"e", ""}},
    {"τ", {"tau", "τ"}},
    {"n", {"n", ""}},
    {"T", {"t", ""}},
    {"φ", {"phi", "φ"}},
    {"µ", {"mu", "µ"}},
    {"σ", {"sigma", "σ"}},
}};

int FreeNameIndex(std::string_view word) {
    std::string lower(word);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // The Greek mu is also accepted for the micro sign.
    if (lower == "μ") lower = "µ";
    for (std::size_t k = 0; k < FreeNames.size(); ++k)
        for (std::string_view t : FreeNames[k].Typed)
            if (!t.empty() && lower == t) return static_cast<int>(k);
    return -1;
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigitChar(char c) {
    return c >= '0' && c <= '9';
}

// Where the number that starts at i ends, its exponent included: "2e-3" is one number,
// not 2 times the parameter e minus 3.
std::size_t NumberEnd(std::string_view text, std::size_t i) {
    std::size_t j = i;
    while (j < text.size() && (IsDigitChar(text[j]) || text[j] == '.' || text[j] == ','))
        ++j;
    if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
        std::size_t k = j + 1;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
        if (k < text.size() && IsDigitChar(text[k])) {
            j = k;
            while (j < text.size() && IsDigitChar(text[j]))
                ++j;
        }
    }
    return j;
}
bool IsWordByte(char c) {
    return IsAsciiLetter(c) || IsDigitChar(c) || c == '_' || (static_cast<unsigned char>(c) & 0x80);
}

// The text cut into literal pieces and parameter references.
struct FreeTemplate {
    std::vector<std::string> literals; // literals.size() == slots.size() + 1
    std::vector<int> slots;            // index into the model's parameters
    std::vector<int> nameOfParameter;  // FreeNames index of each parameter
};

FreeTemplate CutFreeText(std::string_view text) {
    FreeTemplate t;
    t.literals.emplace_back();
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (IsDigitChar(c) || ((c == '.' || c == ',') && i + 1 < text.size() && IsDigitChar(text[i + 1]))) {
            // A number, with its exponent: "2e-3" is not the parameter e.
            const std::size_t j = NumberEnd(text, i);
            t.literals.back().append(text.substr(i, j - i));
            i = j;
            continue;
        }
        if (IsWordByte(c)) {
            std::size_t j = i;
            while (j < text.size() && IsWordByte(text[j]))
                ++j;
            const std::string_view word = text.substr(i, j - i);
            const int name = FreeNameIndex(word);
            if (name < 0) {
                t.literals.back().append(word);
            } else {
                auto found = std::find(t.nameOfParameter.begin(), t.nameOfParameter.end(), name);
                if (found == t.nameOfParameter.end()) {
                    t.nameOfParameter.push_back(name);
                    found = t.nameOfParameter.end() - 1;
                }
                t.slots.push_back(static_cast<int>(found - t.nameOfParameter.begin()));
                t.literals.emplace_back();
            }
            i = j;
            continue;
        }
        t.literals.back().push_back(c);
        ++i;
    }
    return t;
}

std::string NumberText(double v) {
    char buffer[40];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

std::string FillTemplate(const FreeTemplate& t, const std::vector<double>& params) {
    std::string text = t.literals[0];
    for (std::size_t k = 0; k < t.slots.size(); ++k) {
        text += '(';
        text += NumberText(params[static_cast<std::size_t>(t.slots[k])]);
        text += ')';
        text += t.literals[k + 1];
    }
    return text;
}

// The text for the compiler's check: each parameter replaced by a number of the same
// width in characters, so the position of a fault is the user's.
std::string CheckText(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (IsWordByte(text[i]) && !IsDigitChar(text[i])) {
            std::size_t j = i;
            while (j < text.size() && IsWordByte(text[j]))
                ++j;
            const std::string_view word = text.substr(i, j - i);
            if (FreeNameIndex(word) >= 0) {
                std::size_t chars = 0;
                for (char c : word)
                    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
                out += chars == 1 ? "1" : chars == 2 ? "01" : "(" + std::string(chars - 2, '1') + ")";
            } else {
                out.append(word);
            }
            i = j;
            continue;
        }
        if (IsDigitChar(text[i])) {
            // Keep the exponent of a number with it.
            const std::size_t j = NumberEnd(text, i);
            out.append(text.substr(i, j - i));
            i = j;
            continue;
        }
        out.push_back(text[i++]);
    }
    return out;
}


std::optional<double> ReadNumber(std::string_view text) {
    std::string s = Trimmed(text);
    std::replace(s.begin(), s.end(), ',', '.');
    if (!s.empty() && s.front() == '+') s.erase(0, 1);
    if (s.empty()) return std::nullopt;
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

} // namespace

namespace modelling_detail {

std::string Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return std::string(s);
}

// "a=2; tau=0,5": the values for the parameters named; false with the message when a
// part does not read.
bool ReadInitialValues(std::string_view text, const std::vector<std::string>& names,
                       std::vector<double>& values, std::string& message) {
    values.assign(names.size(), 1.0);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string part = Trimmed(text.substr(start, end - start));
        start = end + 1;
        if (part.empty()) continue;
        const std::size_t eq = part.find('=');
        if (eq == std::string::npos) {
            message = "Valeurs initiales : « " + part + " » n'est pas de la forme nom=valeur";
            return false;
        }
        const int name = FreeNameIndex(Trimmed(std::string_view(part).substr(0, eq)));
        const std::optional<double> v = ReadNumber(std::string_view(part).substr(eq + 1));
        if (name < 0 || !v) {
            message = "Valeurs initiales : « " + part + " » ne se lit pas";
            return false;
        }
        const auto at = std::find(names.begin(), names.end(),
                                  std::string(FreeNames[static_cast<std::size_t>(name)].Shown));
        if (at != names.end()) values[static_cast<std::size_t>(at - names.begin())] = *v;
    }
    return true;
}

// Unit of a column from its name: "t (s)" gives "s"; "" when none.
std::string FreeCurveText(const std::string& freeText, const std::vector<double>& v, int digits) {
    const FreeTemplate t = CutFreeText(freeText);
    std::string text = t.literals[0];
    for (std::size_t k = 0; k < t.slots.size(); ++k) {
        std::string number = CurveNumber(v[static_cast<std::size_t>(t.slots[k])], digits);
        if (number.front() == '-') number = "(" + number + ")";
        text += number + t.literals[k + 1];
    }
    return text;
}

} // namespace modelling_detail

FitModel FreeModel(std::string_view text, std::string& message) {
    FitModel m;
    CompiledExpression check;
    if (CompileExpression("X", CheckText(text), check) != 0) {
        message = "Modèle incorrect : " + ExpressionErrorMessage();
        return m;
    }
    auto t = std::make_shared<FreeTemplate>(CutFreeText(text));
    if (t->nameOfParameter.empty()) {
        message = "Modèle incorrect : aucun paramètre (a, b, c, d, e, tau, n, T, phi, mu, sigma)";
        return m;
    }
    m.Noise = RealNoise;
    for (int k : t->nameOfParameter)
        m.Names.emplace_back(FreeNames[static_cast<std::size_t>(k)].Shown);
    m.Values = [t](const std::vector<double>& p, const std::vector<double>& x, std::vector<double>& y,
                   std::vector<std::size_t>* failed) {
        CompiledExpression form;
        if (CompileExpression("X", FillTemplate(*t, p), form) != 0) {
            if (failed)
                for (std::size_t i = 0; i < x.size(); ++i)
                    failed->push_back(i);
            return false;
        }
        bool whole = true;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const ExpressionValue v = TryEvaluateExpression(form, x[i]);
            if (!v.HasValue() || !std::isfinite(static_cast<double>(v.value))) {
                whole = false;
                y[i] = std::numeric_limits<double>::quiet_NaN();
                if (failed) failed->push_back(i);
            } else {
                y[i] = static_cast<double>(v.value);
            }
        }
        return whole;
    };
    return m;
}

} // namespace processing
