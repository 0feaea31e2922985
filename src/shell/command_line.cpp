#include "shell/command_line.h"

#include "core/format.h"
#include "core/settings.h"

#include <cctype>
#include <cstdint>

using namespace core;

namespace shell {

namespace {

std::string_view First100(std::string_view parameter) {
    return Utf8Prefix(parameter, 100);
}

// DECALAGEVOIE: an integer, keeping the low 16 bits; anything that is not one gives 0.
std::int16_t ReadOffset(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i == text.size()) return 0;
    std::uint32_t value = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return 0;
        value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
    }
    if (negative) value = 0u - value;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

} // namespace

String20 ParameterKey(std::string_view parameter, std::string_view separator) {
    const std::string_view p = First100(parameter);
    const auto eq = p.find(separator);
    if (eq == std::string_view::npos) return String20();
    std::string key(Utf8Prefix(p.substr(0, eq), 20));
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return String20(key);
}

String79 ParameterValue(std::string_view parameter, std::string_view separator) {
    const std::string_view p = First100(parameter);
    const auto eq = p.find(separator);
    if (eq == std::string_view::npos) return String79();
    return TrimLeft(String79(p.substr(eq + separator.size())));
}

void ApplyConfigParameter(const std::vector<std::string>& parameters) {
    for (const auto& p : parameters)
        if (ParameterKey(p) == "FICHCONFIG") Settings.ConfigFileName = ParameterValue(p);
}

void ApplyParameters(const std::vector<std::string>& parameters, const ParameterViewers& viewers) {
    for (const auto& p : parameters) {
        const String20 key = ParameterKey(p);
        const String79 value = ParameterValue(p);
        if (key == "IMAGEPCX") {
            if (viewers.showPcxImage) viewers.showPcxImage(value);
        } else if (key == "FICHAIDE") {
            Settings.HelpFileName = value;
        } else if (key == "FICHTEXTE") {
            if (viewers.showTextFile) viewers.showTextFile(value);
        } else if (key == "LIGNEEXTERNE") {
            Settings.ExternalCommandLine = value;
        } else if (key == "MENUEXTERNE") {
            Settings.ExternalMenuLabel = value;
        } else if (key == "CHEMINEXTERNE") {
            Settings.ExternalProgramPath = value;
        } else if (key == "DECALAGEVOIE") {
            Settings.ChannelOffset = ReadOffset(value.str());
        } else if (key == "OUIGROSTRAITS") {
            Settings.ThickLines = value == "+";
        }
    }
}

} // namespace shell
