// Splits any bytes into command-line parameters (at NUL and line ends) and applies
// them: keys are at most 20 characters without lower-case letters, values at most 79
// without leading blanks, and the viewers see the value as it was read.

#include "shell/command_line.h"
#include "core/settings.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace core;
using namespace shell;

namespace {
void Check(bool condition) {
    if (!condition) __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> parameters(1);
    for (std::size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\0' || c == '\n')
            parameters.emplace_back();
        else
            parameters.back() += c;
    }
    for (const std::string& p : parameters) {
        const String20 key = ParameterKey(p);
        const String79 value = ParameterValue(p);
        Check(key.Length() <= 20 && value.Length() <= 79);
        for (char c : key.str())
            Check(c < 'a' || c > 'z');
        Check(value.str().empty() || value.str()[0] != ' ');
        if (p.find('=') == std::string::npos) Check(key.str().empty() && value.str().empty());
    }
    ResetSettings();
    ApplyConfigParameter(parameters);
    std::vector<std::string> shown;
    ParameterViewers viewers{[&](const String79& name) { shown.push_back(name.str()); },
                             [&](const String79& name) { shown.push_back(name.str()); }};
    ApplyParameters(parameters, viewers);
    std::size_t viewerParameters = 0;
    for (const std::string& p : parameters) {
        const String20 key = ParameterKey(p);
        if (key == "IMAGEPCX" || key == "FICHTEXTE") ++viewerParameters;
    }
    Check(shown.size() == viewerParameters);
    Check(Settings.ExternalMenuLabel.Length() <= 20);
    return 0;
}
