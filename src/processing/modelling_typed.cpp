// Typed ("libre") models: the text in X with named parameters, its initial values, and
// the model the expression compiler evaluates.

#include "processing/modelling_internal.h"

#include "expression/expression.h"
#include "processing/formula.h"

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
    // The form put into the model's Names and compared by ParameterOf, so "tau" and "τ" both end
    // up as the one parameter "τ".
    std::string_view Shown;
    // An empty second entry means there is no other spelling; FreeNameIndex has to skip it, or an
    // empty word would match.
    std::array<std::string_view, 2> Typed; // lower-case ASCII spellings, or UTF-8 Greek
};
// A name's position in this table is its identity: nameOfParameter stores it, and "tau" and "τ"
// both give 5. Reordering is harmless only while Shown and Typed stay together in their entry. T
// is listed as "t" because the word is lowered before it is compared.
constexpr std::array<ParameterName, 13> FreeNames{{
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
    {"y0", {"y0", ""}}, // the initial value of a differential equation
    {"v0", {"v0", ""}}, // and of its derivative
}};

// The word must match whole: "a" gives 0, "TAU" gives 5, "ab" gives -1. Only A to Z are lowered,
// so the bytes of a Greek letter pass through intact and a Greek capital finds no entry.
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

// Plain range tests accept a negative char, which a UTF-8 byte is where char is signed;
// std::isalpha is undefined for such a value.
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
    // The comma counts as a decimal sign here. In "max(1,2)" the run "1,2" is taken as one piece,
    // which changes nothing because the callers copy the piece as it stands.
    while (j < text.size() && (IsDigitChar(text[j]) || text[j] == '.' || text[j] == ','))
        ++j;
    // The exponent is taken only when a digit follows the e and its optional sign. "2e-3" ends
    // after the 3, but "2e-X" ends after the 2 and leaves e to be read as a parameter.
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
// Bytes from 0x80 up belong to words, so a multi-byte UTF-8 letter such as "τ" is never cut in the
// middle.
bool IsWordByte(char c) {
    return IsAsciiLetter(c) || IsDigitChar(c) || c == '_' || (static_cast<unsigned char>(c) & 0x80);
}

// The text cut into literal pieces and parameter references.
struct FreeTemplate {
    // For "a*exp(-X/tau)+a" the literals are "", "*exp(-X/", ")+" and "", the slots 0, 1, 0, and
    // nameOfParameter holds 0 and 5. The empty literals at the ends keep the count right, so
    // filling can always append literals[k + 1] after slot k.
    std::vector<std::string> literals; // literals.size() == slots.size() + 1
    std::vector<int> slots;            // index into the model's parameters
    // In order of first appearance in the text. FreeModel builds the names and the formula's slots
    // in this same order, so element k of a parameter vector belongs to entry k here.
    std::vector<int> nameOfParameter;  // FreeNames index of each parameter
};

// Numbers are tested before words because digits are word bytes too; the other way round "2e"
// would be one unknown word. The text is not checked here: an unknown word such as "exp" goes into
// the current literal unchanged.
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
                // A name met again reuses its parameter, so both occurrences of a in "a*X+a" are
                // filled from one value.
                auto found = std::find(t.nameOfParameter.begin(), t.nameOfParameter.end(), name);
                if (found == t.nameOfParameter.end()) {
                    t.nameOfParameter.push_back(name);
                    // The iterator is taken afresh because push_back may have moved the vector's
                    // storage.
                    found = t.nameOfParameter.end() - 1;
                }
                t.slots.push_back(static_cast<int>(found - t.nameOfParameter.begin()));
                // Each reference closes the current literal and opens the next, which keeps one
                // more literal than slots even when the text ends on a parameter.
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

// Without a precision, std::to_chars writes the shortest text that reads back as the same double,
// with a dot whatever the locale. Forty characters are ample for that form, so r.ec is not looked
// at.
std::string NumberText(double v) {
    char buffer[40];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

std::string FillTemplate(const FreeTemplate& t, const std::vector<double>& params) {
    std::string text = t.literals[0];
    for (std::size_t k = 0; k < t.slots.size(); ++k) {
        // The parentheses keep a negative value one operand: with a = -2, "X-a" becomes "X-(-2)",
        // and "a^2" becomes "(-2)^2" rather than a minus sign before 2^2.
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
        // A word starts on a byte that is not a digit but may contain digits, so "y0" is taken
        // whole. Numbers are left to the branch below.
        if (IsWordByte(text[i]) && !IsDigitChar(text[i])) {
            std::size_t j = i;
            while (j < text.size() && IsWordByte(text[j]))
                ++j;
            const std::string_view word = text.substr(i, j - i);
            if (FreeNameIndex(word) >= 0) {
                std::size_t chars = 0;
                // Continuation bytes of UTF-8 have the form 10xxxxxx and are skipped, so "τ"
                // counts as one character although it takes two bytes.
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

// Accepts "1,5" as well as "1.5". The leading plus is removed because std::from_chars does not
// take one.
std::optional<double> ReadNumber(std::string_view text) {
    std::string s = Trimmed(text);
    std::replace(s.begin(), s.end(), ',', '.');
    if (!s.empty() && s.front() == '+') s.erase(0, 1);
    if (s.empty()) return std::nullopt;
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The number must fill the text, so "10s" is refused. The finite test is needed as
    // std::from_chars also reads "inf" and "nan".
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

} // namespace

namespace modelling_detail {

// Removes spaces and tabs alone, shortening the view first so that the text is copied once.
std::string Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return std::string(s);
}

namespace {

// There are three results: an index into `names`, -1 for a name of the FreeNames table that this
// model does not use, and nothing for a word that is no name at all. With a model in a alone, "a"
// gives 0, "b" gives -1 and "w0" gives nothing.
std::optional<int> ParameterOf(std::string_view word, const std::vector<std::string>& names) {
    const std::string trimmed = Trimmed(word);
    const int name = FreeNameIndex(trimmed);
    // An equation's own names ("w0") are read as they are written.
    const std::string shown =
        name >= 0 ? std::string(FreeNames[static_cast<std::size_t>(name)].Shown) : trimmed;
    // An equation's own names are matched with their case, so "W0" does not find "w0"; names of
    // the table have already been brought to their shown form.
    const auto at = std::find(names.begin(), names.end(), shown);
    if (name < 0 && at == names.end()) return std::nullopt;
    return at == names.end() ? -1 : static_cast<int>(at - names.begin());
}

// "0<tau<10", "tau>0", "10>tau": the bounds into `c`; false when the part does not read.
bool ReadBounds(std::string_view part, const std::vector<std::string>& names, int& parameter,
                ParameterConstraint& c) {
    std::vector<std::string> terms;
    std::vector<char> relations;
    std::size_t start = 0;
    // The loop runs one step past the end so that the last term is closed like the others.
    // "0<tau<10" gives the terms 0, tau, 10 and the relations '<', '<'.
    for (std::size_t i = 0; i <= part.size(); ++i) {
        if (i < part.size() && part[i] != '<' && part[i] != '>') continue;
        terms.push_back(Trimmed(part.substr(start, i - start)));
        if (i == part.size()) break;
        relations.push_back(part[i]);
        // "<=" reads as "<": a bound is never reached by the change of variable.
        if (i + 1 < part.size() && part[i + 1] == '=') ++i;
        start = i + 1;
    }
    if (terms.size() < 2 || terms.size() > 3) return false;
    // Two terms imply at least one relation, so this read needs the count check above it. Mixed
    // directions, as in "0<tau>3", are refused.
    const char first = relations[0];
    for (char r : relations)
        if (r != first) return false;
    // The number of terms stands for "no name found yet". A second name, as in "a<b", makes the
    // part unreadable.
    std::size_t at = terms.size();
    for (std::size_t k = 0; k < terms.size(); ++k) {
        if (ParameterOf(terms[k], names)) {
            if (at != terms.size()) return false;
            at = k;
        }
    }
    // "0<tau<10": the name between two numbers, or beside one.
    if (at == terms.size() || (terms.size() == 3 && at != 1)) return false;
    // This may be -1, for a known name the model does not use. The part still counts as read, and
    // the callers decide what to do with it.
    parameter = *ParameterOf(terms[at], names);
    // In "10>tau", 10 stands before the name with '>', so it goes to High; in "10>tau>0" the 0
    // after the name goes to Low. A side that is not written keeps the value `c` came with.
    for (std::size_t k = 0; k < terms.size(); ++k) {
        if (k == at) continue;
        const std::optional<double> v = ReadNumber(terms[k]);
        if (!v) return false;
        // Before the name with '<', or after it with '>', the number is the lower bound.
        const bool lower = (k < at) == (first == '<');
        (lower ? c.Low : c.High) = *v;
    }
    return true;
}

// The parts of an initial values' text, "a=2; 0<tau<10; b=5!": between the ";", without
// their blanks, the empty ones left out.
std::vector<std::string> InitialParts(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // When the text ends with ";", the last round starts at text.size() and gives an empty part,
    // which is dropped. With no ";" left, start becomes size + 1 and the loop ends.
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string_view::npos) end = text.size();
        std::string part = Trimmed(text.substr(start, end - start));
        start = end + 1;
        if (!part.empty()) parts.push_back(std::move(part));
    }
    return parts;
}

} // namespace

// Returns false with `message` set at the first part that does not read, leaving the settings
// filled as far as that part. A parameter that is not mentioned starts at 1 with Given false.
bool ReadInitialSettings(std::string_view text, const std::vector<std::string>& names,
                         InitialSettings& settings, std::string& message) {
    settings.Values.assign(names.size(), 1.0);
    settings.Given.assign(names.size(), false);
    settings.Constraints.assign(names.size(), ParameterConstraint{});
    for (const std::string& part : InitialParts(text)) {
        if (part.find_first_of("<>") != std::string::npos) {
            int parameter = -1;
            ParameterConstraint c;
            if (!ReadBounds(part, names, parameter, c)) {
                message = "Bornes : « " + part + " » ne se lit pas (exemple : 0<tau<10)";
                return false;
            }
            // Bounds are exclusive, so "5<a<5" leaves no value and is refused like "5<a<3".
            if (!(c.Low < c.High)) {
                message = "Bornes : « " + part + " » ne laisse aucune valeur";
                return false;
            }
            // A known name that the model lacks gives -1 and is passed over without an error, here
            // and for values below; UnknownParameter is what finds such names.
            if (parameter >= 0) {
                // Only the sides a part gives are replaced, so "a>0; a<10" adds up to the same
                // bounds as "0<a<10".
                auto& kept = settings.Constraints[static_cast<std::size_t>(parameter)];
                kept.Low = std::isfinite(c.Low) ? c.Low : kept.Low;
                kept.High = std::isfinite(c.High) ? c.High : kept.High;
            }
            continue;
        }
        const std::size_t eq = part.find('=');
        if (eq == std::string::npos) {
            message = "Valeurs initiales : « " + part + " » n'est pas de la forme nom=valeur";
            return false;
        }
        std::string value = Trimmed(std::string_view(part).substr(eq + 1));
        // "b=5!" holds b at 5.
        const bool fixed = !value.empty() && value.back() == '!';
        // ReadNumber would refuse the mark, so it goes first; a blank before it, as in "5 !", is
        // trimmed by ReadNumber.
        if (fixed) value.pop_back();
        const std::optional<int> parameter = ParameterOf(std::string_view(part).substr(0, eq), names);
        const std::optional<double> v = ReadNumber(value);
        if (!parameter || !v) {
            message = "Valeurs initiales : « " + part + " » ne se lit pas";
            return false;
        }
        if (*parameter >= 0) {
            const auto k = static_cast<std::size_t>(*parameter);
            settings.Values[k] = *v;
            settings.Given[k] = true;
            // Once held, a parameter stays held: "b=5!; b=6" holds it at 6.
            settings.Constraints[k].Fixed = settings.Constraints[k].Fixed || fixed;
        }
    }
    // Starts are compared with bounds after the last part, so "a=2; a>0" and "a>0; a=2" give the
    // same result.
    for (std::size_t k = 0; k < names.size(); ++k) {
        const ParameterConstraint& c = settings.Constraints[k];
        // A held parameter may lie outside its bounds. The default start of 1 is kept under
        // 0<tau<10 but moved to 7.5 under 5<tau<10, to 40 under tau>20 and to -6 under tau<-3. A
        // start equal to a bound counts as outside.
        if (c.Fixed || !(settings.Values[k] <= c.Low || settings.Values[k] >= c.High)) continue;
        // A value the user wrote is reported rather than moved; only the default start is
        // replaced.
        if (settings.Given[k]) {
            message = "Valeurs initiales : " + names[k] + " hors de ses bornes";
            return false;
        }
        // An unnamed start inside the bounds.
        settings.Values[k] = std::isfinite(c.Low) && std::isfinite(c.High) ? 0.5 * (c.Low + c.High)
                             : std::isfinite(c.Low) ? c.Low + std::max(1.0, std::fabs(c.Low))
                                                    : c.High - std::max(1.0, std::fabs(c.High));
    }
    return true;
}

} // namespace modelling_detail

// Gives the first mention of a known name that the model does not use: the whole part for bounds,
// the bare name for a value, and "" when there is none. Parts that do not read are passed over,
// since ReadInitialSettings reports them.
std::string UnknownParameter(std::string_view text, const std::vector<std::string>& names) {
    for (const std::string& part : InitialParts(text)) {
        if (part.find_first_of("<>") != std::string::npos) {
            int parameter = -1;
            ParameterConstraint c;
            if (ReadBounds(part, names, parameter, c) && parameter < 0) return part;
            continue;
        }
        const std::size_t eq = part.find('=');
        if (eq == std::string::npos) continue;
        const std::optional<int> parameter = ParameterOf(std::string_view(part).substr(0, eq), names);
        if (parameter && *parameter < 0) return Trimmed(std::string_view(part).substr(0, eq));
    }
    return "";
}

namespace modelling_detail {

// Runs the full reading, so faulty bounds fail here too, and keeps the starting values alone.
// `values` is left untouched on failure.
bool ReadInitialValues(std::string_view text, const std::vector<std::string>& names,
                       std::vector<double>& values, std::string& message) {
    InitialSettings settings;
    if (!ReadInitialSettings(text, names, settings, message)) return false;
    values = settings.Values;
    return true;
}

// `v` follows the order of first appearance that CutFreeText gives the parameters, not the order
// of the FreeNames table.
std::string FreeCurveText(const std::string& freeText, const std::vector<double>& v, int digits) {
    const FreeTemplate t = CutFreeText(freeText);
    std::string text = t.literals[0];
    for (std::size_t k = 0; k < t.slots.size(); ++k) {
        std::string number = CurveNumber(v[static_cast<std::size_t>(t.slots[k])], digits);
        // Brackets go round negative numbers alone, to keep the displayed text light: a value
        // written "-3" turns "X+b" into "X+(-3)", while "2" stays bare. FillTemplate brackets each
        // value.
        if (number.front() == '-') number = "(" + number + ")";
        text += number + t.literals[k + 1];
    }
    return text;
}

} // namespace modelling_detail

namespace {

// "y'=..." or "y''=...": the order and the right-hand side; 0 for a model in X.
std::size_t DifferentialOrder(std::string_view text, std::string_view& rhs) {
    // The form is tested on a trimmed copy, but `rhs` must be cut from the caller's text: a view
    // into the copy would dangle on return.
    const std::string t = Trimmed(text);
    std::size_t i = 0;
    if (t.empty() || (t[0] != 'y' && t[0] != 'Y')) return 0;
    ++i;
    std::size_t primes = 0;
    while (i < t.size() && t[i] == '\'')
        ++primes, ++i;
    while (i < t.size() && t[i] == ' ')
        ++i;
    // "y=a*X" has no prime and "y'''=..." has three, so both give 0 and leave `rhs` as it was.
    if (primes < 1 || primes > 2 || i >= t.size() || t[i] != '=') return 0;
    // Only blanks, y and primes can stand before this sign once the test above has passed, so the
    // first '=' is the one that was tested.
    const std::size_t at = text.find('=');
    rhs = text.substr(at + 1);
    return primes;
}

// Expects the word already in lower case. Its caller asks FreeNameIndex first, so e in an equation
// is a parameter although it is listed here.
bool IsLanguageWord(const std::string& lower) {
    static constexpr std::array<std::string_view, 30> words{
        "pi",     "e",      "x",     "sin", "cos", "tan", "tg",    "asin",  "acos",  "atan",
        "arcsin", "arccos", "arctg", "sh",  "ch",  "th",  "argsh", "argch", "argth", "exp",
        "ln",     "log",    "sqrt",  "rac", "sqr", "abs", "ent",   "sgn",   "min",   "max"};
    return lower == "mod" || std::find(words.begin(), words.end(), lower) != words.end();
}

// An equation's parameters are its names that are neither the language's nor X, y, y':
// "y''=-w0^2*y-2*l*y'" has w0 and l. `check` gets the text for the compiler's check
// (parameters as numbers of their width, y' as the variable Z, y as Y).
std::vector<std::string> EquationParameters(std::string_view rhs, std::string& check) {
    // For "-w0^2*y-2*l*y'" the names are w0 then l, and `check` becomes "-01^2*Y-2*1*Z ". The
    // order of first appearance fixes the order of the parameters in the model.
    std::vector<std::string> names;
    check.clear();
    std::size_t i = 0;
    while (i < rhs.size()) {
        if (IsDigitChar(rhs[i])) {
            const std::size_t j = NumberEnd(rhs, i);
            check.append(rhs.substr(i, j - i));
            i = j;
            continue;
        }
        if (!IsWordByte(rhs[i])) {
            check.push_back(rhs[i++]);
            continue;
        }
        std::size_t j = i;
        while (j < rhs.size() && IsWordByte(rhs[j]))
            ++j;
        const std::string word(rhs.substr(i, j - i));
        std::string lower = word;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        i = j;
        if (lower == "y") {
            if (i < rhs.size() && rhs[i] == '\'') {
                // The blank after Z makes up for the prime, so both texts keep the same width and
                // fault positions agree.
                check += "Z ";
                ++i;
            } else {
                check += "Y";
            }
            continue;
        }
        std::size_t k = i;
        while (k < rhs.size() && rhs[k] == ' ')
            ++k;
        // An unknown word before "(" is taken for a function and copied as it is, leaving it to
        // the compiler to accept or report; it does not become a parameter.
        const bool call = k < rhs.size() && rhs[k] == '(';
        const int known = FreeNameIndex(word);
        // A name of the FreeNames table stays a parameter even before "(", because this test
        // applies only to words the table lacks.
        if (known < 0 && (call || IsLanguageWord(lower))) {
            check += word;
            continue;
        }
        // A name outside the table keeps its case, so w0 and W0 are two parameters, while "tau"
        // and "TAU" are both τ.
        const std::string shown =
            known >= 0 ? std::string(FreeNames[static_cast<std::size_t>(known)].Shown) : word;
        if (std::find(names.begin(), names.end(), shown) == names.end()) names.push_back(shown);
        std::size_t chars = 0;
        for (char c : word)
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
        check += chars == 1 ? "1" : chars == 2 ? "01" : "(" + std::string(chars - 2, '1') + ")";
    }
    return names;
}

// The model the expression compiler evaluates in its Real arithmetic: kept for a text
// the double formula does not take (none is known).
void RealValues(FitModel& m, std::shared_ptr<const FreeTemplate> t) {
    m.Noise = RealNoise;
    // The lambda holds the template through a shared pointer, so the model can outlive the call
    // that built it. `y` must already have the size of `x`.
    m.Values = [t](const std::vector<double>& p, const std::vector<double>& x, std::vector<double>& y,
                   std::vector<std::size_t>* failed) {
        CompiledExpression form;
        // The parameters are written into the text as numbers, so each evaluation compiles once
        // for its parameter vector and then runs over the abscissas. If that fails, each point is
        // listed as failed and `y` is not written.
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
                // The bad point keeps its place as a NaN and the loop goes on, so `failed` lists
                // each such point and not just the first.
                y[i] = std::numeric_limits<double>::quiet_NaN();
                if (failed) failed->push_back(i);
            } else {
                y[i] = static_cast<double>(v.value);
            }
        }
        return whole;
    };
}

} // namespace

// On failure the returned model has no Names and `message` says why. Equations are recognised
// first, because their text with "=" and primes is not an expression in X.
FitModel FreeModel(std::string_view text, std::string& message) {
    FitModel m;
    std::string_view rhs;
    const std::size_t order = DifferentialOrder(text, rhs);
    if (order) {
        std::string check;
        std::vector<std::string> names = EquationParameters(rhs, check);
        CompiledExpression form;
        // In `check`, X is the abscissa, Y stands for y and Z for y'. This pass supplies the error
        // message; the formula that is integrated is compiled from `rhs` itself further down.
        if (CompileExpression("XYZ", check, form) != 0) {
            message = "Modèle incorrect : " + ExpressionErrorMessage();
            return m;
        }
        if (names.empty()) {
            message = "Modèle incorrect : l'équation n'a aucun paramètre";
            return m;
        }
        // DifferentialModel appends y0, and v0 at the second order, to these names, so an equation
        // using them would have the same name twice. "Y0" is caught too, since its shown form is
        // "y0".
        for (const std::string& n : names)
            if (n == "y0" || n == "v0") {
                message = "Modèle incorrect : y0 et v0 sont les valeurs initiales, pas des paramètres de "
                          "l'équation";
                return m;
            }
        // These slots must agree with what Derivatives fills: 0 for x, 1 for y, 2 for y', then the
        // equation's parameters from 3. For "-w0^2*y-2*l*y'", w0 gets slot 3 and l slot 4.
        auto resolve = [&](std::string_view word) -> int {
            if (word == "X" || word == "x") return 0;
            if (word == "y" || word == "Y") return 1;
            // At the first order y' is the unknown being defined, so it gets no slot; the check
            // above accepted it as Z, which is why the refusal is worded separately below.
            if (word == "y'" || word == "Y'") return order == 2 ? 2 : -1;
            const int known = FreeNameIndex(word);
            const std::string shown = known >= 0
                                          ? std::string(FreeNames[static_cast<std::size_t>(known)].Shown)
                                          : std::string(word);
            const auto at = std::find(names.begin(), names.end(), shown);
            return at == names.end() ? -1 : static_cast<int>(3 + (at - names.begin()));
        };
        // Slot 2 is counted at both orders, so parameters start at 3 either way; Derivatives sets
        // it to 0 at the first order.
        std::optional<Formula> formula = Formula::Compile(rhs, 3 + names.size(), resolve);
        if (!formula) {
            message = order == 1
                          ? "Modèle incorrect : y' ne peut figurer que dans une équation du second ordre"
                          : "Modèle incorrect : équation différentielle illisible (exemple : y'=(E-y)/tau)";
            return m;
        }
        // The names are moved only now, after `resolve`, which refers to them, has done its work.
        // Their order must stay as it was when the slots were given out.
        return DifferentialModel(std::make_shared<const Formula>(std::move(*formula)), order,
                                 std::move(names));
    }
    CompiledExpression check;
    if (CompileExpression("X", CheckText(text), check) != 0) {
        message = "Modèle incorrect : " + ExpressionErrorMessage();
        return m;
    }
    // Shared rather than local because the fallback model's lambda keeps it after this function
    // returns.
    auto t = std::make_shared<FreeTemplate>(CutFreeText(text));
    if (t->nameOfParameter.empty()) {
        message = "Modèle incorrect : aucun paramètre (a, b, c, d, e, tau, n, T, phi, mu, sigma)";
        return m;
    }
    std::vector<std::string> names;
    for (int k : t->nameOfParameter)
        names.emplace_back(FreeNames[static_cast<std::size_t>(k)].Shown);
    // Here X has slot 0 and parameter k slot 1 + k, without the two slots an equation keeps for y
    // and y'. Comparing table indices instead of spellings makes "tau" and "τ" one slot.
    auto resolve = [&](std::string_view word) -> int {
        if (word == "X" || word == "x") return 0;
        const int name = FreeNameIndex(word);
        if (name < 0) return -1;
        const auto at = std::find(t->nameOfParameter.begin(), t->nameOfParameter.end(), name);
        return at == t->nameOfParameter.end() ? -1 : static_cast<int>(1 + (at - t->nameOfParameter.begin()));
    };
    std::optional<Formula> formula = Formula::Compile(text, 1 + names.size(), resolve);
    // Set before the fallback so that both kinds of model carry their names; the count was needed
    // just above, before the move.
    m.Names = std::move(names);
    if (!formula) {
        RealValues(m, t);
        return m;
    }
    auto f = std::make_shared<const Formula>(std::move(*formula));
    // Scratch columns of the evaluation, kept from one evaluation to the next of the fit.
    auto work = std::make_shared<std::vector<double>>();
    // Copies of this lambda share one scratch vector, as the capture is a pointer; that also lets
    // the vector be written although the lambda is not mutable.
    m.Values = [f, work](const std::vector<double>& p, const std::vector<double>& x, std::vector<double>& y,
                         std::vector<std::size_t>* failed) {
        double vars[Formula::MaxSlots] = {};
        // Slot 0 is left to X, so parameter k lands in slot 1 + k as `resolve` numbered it.
        std::copy(p.begin(), p.end(), vars + 1);
        f->Values(vars, 0, x.data(), x.size(), y.data(), *work);
        bool whole = true;
        for (std::size_t i = 0; i < x.size(); ++i) {
            // Values that are not finite stay in `y` as they came out; the point is only recorded
            // and the result turned to false.
            if (!std::isfinite(y[i])) {
                whole = false;
                if (failed) failed->push_back(i);
            }
        }
        return whole;
    };
    // Fills one row per abscissa and one column per parameter, so `jac` must already hold x.size()
    // * p.size() values. With two parameters, the derivative by the second at the fourth point is
    // jac[3 * 2 + 1], or jac[7].
    m.Jacobian = [f](const std::vector<double>& p, const std::vector<double>& x, std::vector<double>& jac) {
        const std::size_t k = p.size();
        double vars[Formula::MaxSlots] = {};
        double grad[Formula::MaxSlots] = {};
        std::copy(p.begin(), p.end(), vars + 1);
        for (std::size_t i = 0; i < x.size(); ++i) {
            vars[0] = x[i];
            f->ValueAndGradient(vars, grad);
            // grad[0] is the derivative by X, which the fit's parameters do not include, hence the
            // shift by one.
            for (std::size_t j = 0; j < k; ++j)
                jac[i * k + j] = grad[1 + j];
        }
    };
    return m;
}

} // namespace processing
