#include "commands/settings_kept.h"

#include "commands/command_state.h"
#include "commands/settings_file.h"

namespace commands {

void KeepSettingsBaseline() {
    Commands().SettingsBaseline = FormatSettings();
}

bool SettingsChangedSinceBaseline() {
    // Nothing kept yet (the desktop never started): nothing to compare with.
    const std::string& kept = Commands().SettingsBaseline;
    return !kept.empty() && FormatSettings() != kept;
}

std::string SettingsQuitQuestion(const std::string& configFile) {
    return "Les réglages ont changé : les enregistrer dans " + configFile + " ?";
}

} // namespace commands
