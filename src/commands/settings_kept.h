#pragma once
// Whether the settings changed since they were last loaded or saved: the text the
// settings file would hold is kept at those moments and compared at "~Q~uitter".

#include <string>

namespace commands {

// Keeps the settings as they are now (after the start-up's file and command line, a
// load or a save).
void KeepSettingsBaseline();
// True when the settings file would now be written differently (false while nothing
// was kept).
bool SettingsChangedSinceBaseline();

// The question at "~Q~uitter" when they changed, naming the file.
std::string SettingsQuitQuestion(const std::string& configFile);

} // namespace commands
