// Reads any bytes as a configuration file: every line must be applied or refused with
// its number, and the configuration the program then writes must read back without a
// refused line and give the same text again (what a save and a restart rely on).

#include "commands/settings_file.h"
#include "core/settings.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace core;
using namespace commands;

namespace {
void Check(bool condition) {
    if (!condition) __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ResetSettings();
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const std::string& refusal : ApplySettingsText(text))
        Check(refusal.rfind("ligne ", 0) == 0);

    // A text value cut to its maximum may end in a blank, which the reader trims: the
    // first rewrite settles that, so stability is asked from the second one on.
    const std::string first = FormatSettings();
    ResetSettings();
    Check(ApplySettingsText(first).empty());
    const std::string second = FormatSettings();
    ResetSettings();
    Check(ApplySettingsText(second).empty());
    Check(FormatSettings() == second);
    return 0;
}
