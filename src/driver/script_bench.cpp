/*
 * Reads a small text script into one value generator per input and plays it back, one step per
 * read. Parse builds the whole bench or stops at the first bad line with its number, so a partly
 * read script is never returned. ReadInput then derives each value from the input's kind, its
 * values and its own read counter, which makes the sequence depend only on the number of reads,
 * not on time.
 */
#include "driver/script_bench.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace pilote {

namespace {
// The whole word must be a decimal number: an empty word, a leading plus, trailing characters or a
// value too large for long all give nothing.
std::optional<long> ParseNumber(const std::string& word) {
    long value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}
} // namespace

core::Expected<std::unique_ptr<ScriptBench>> ScriptBench::Parse(const std::string& text) {
    auto bench = std::make_unique<ScriptBench>();
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // The comment is cut before anything else is read, so a '#' also ends a bench name.
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword)) continue;
        const std::string where = "ligne " + std::to_string(number) + " du script : ";
        if (keyword == "nom") {
            std::string rest;
            std::getline(words, rest);
            const auto first = rest.find_first_not_of(" \t");
            // The carriage return is trimmed as well, for scripts with Windows line endings;
            // getline removes only the line feed.
            const auto last = rest.find_last_not_of(" \t\r");
            bench->m_name = first == std::string::npos ? "" : rest.substr(first, last - first + 1);
            continue;
        }
        if (keyword != "entrée" && keyword != "entree") {
            return core::Unexpected(where + "mot inconnu « " + keyword + " »");
        }
        std::string inputWord, kindWord;
        // Missing words leave these strings empty, and the checks below then refuse the line.
        words >> inputWord >> kindWord;
        const auto input = ParseNumber(inputWord);
        if (!input || *input < 0 || *input > 15) {
            return core::Unexpected(where + "numéro d'entrée attendu (0 à 15)");
        }
        InputScript script;
        std::string valueWord;
        while (words >> valueWord) {
            const auto value = ParseNumber(valueWord);
            if (!value || *value < -65535 || *value > 65535) {
                return core::Unexpected(where + "valeur incorrecte « " + valueWord + " »");
            }
            // Negative values wrap to their 16-bit pattern: -1 is stored as 65535, and -5 as
            // 65531.
            script.values.push_back(static_cast<std::uint16_t>(*value));
        }
        // The exact number of values required, where 0 stands for any number from one up.
        std::size_t wanted = 0;
        if (kindWord == "constante")
            script.kind = InputScript::Kind::Constant, wanted = 1;
        else if (kindWord == "rampe")
            script.kind = InputScript::Kind::Ramp, wanted = 2;
        else if (kindWord == "suite")
            script.kind = InputScript::Kind::Sequence;
        else {
            return core::Unexpected(where + "forme inconnue « " + kindWord +
                                    " » (constante, suite ou rampe)");
        }
        if ((wanted && script.values.size() != wanted) || script.values.empty()) {
            return core::Unexpected(where + "nombre de valeurs incorrect");
        }
        // A second line for the same input replaces the first, and its read counter starts at 0.
        bench->m_inputs[*input] = std::move(script);
    }
    return bench;
}

std::uint16_t ScriptBench::ReadInput(int k, bool) {
    if (k < 0 || k >= 16) return 0;
    InputScript& in = m_inputs[k];
    if (in.values.empty()) return 0;
    // Counted for every kind, after the range and empty checks, so n is 0 on the first read.
    const std::size_t n = in.reads++;
    switch (in.kind) {
    case InputScript::Kind::Constant:
        return in.values[0];
    case InputScript::Kind::Sequence:
        return in.values[n < in.values.size() ? n : in.values.size() - 1];
    case InputScript::Kind::Ramp:
        // The 64-bit sum is cut to 16 bits, which also makes falling ramps work: from 100 with
        // step -5 (stored as 65531), the second read is 65631 - 65536 = 95.
        return static_cast<std::uint16_t>(in.values[0] + static_cast<std::uint64_t>(in.values[1]) * n);
    }
    return 0;
}

void ScriptBench::WriteOutput(int k, std::int16_t value) {
    if (k >= 0 && k < 16) m_outputs[k] = value;
}

MadeBackend MakeScriptBench(const std::string& path, const BackendOptions&) {
    // The whole file is loaded before parsing, so Parse works on text alone and an unreadable file
    // is reported apart from a wrong script.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return core::Unexpected("script « " + path + " » illisible");
    }
    std::ostringstream text;
    text << file.rdbuf();
    core::Expected<std::unique_ptr<ScriptBench>> parsed = ScriptBench::Parse(text.str());
    if (!parsed) return core::Unexpected(parsed.error());
    return std::move(parsed).value();
}

} // namespace pilote
