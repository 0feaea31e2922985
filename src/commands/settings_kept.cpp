#include "commands/settings_kept.h"

#include "commands/command_state.h"
#include "commands/settings_file.h"

namespace commands {

void KeepSettingsBaseline() {
    Commands().SettingsBaseline = FormatSettings();
}

bool SettingsChangedSinceBaseline() {
    return FormatSettings() != Commands().SettingsBaseline;
}

std::string SettingsQuitQuestion(const std::string& configFile) {
    return "Les réglages ont changé : les enregistrer dans " + configFile + " ?";
}

} // namespace commands
