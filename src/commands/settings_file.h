#pragma once
// The configuration file: UTF-8 text, one KEY=value a line, '#' comments, the French
// upper-case keys of the command line where one exists and more of the same kind for
// the other settings. Reals accept a decimal point or a decimal comma.

#include <functional>
#include <string>
#include <vector>

namespace commands {

struct SettingsLoadResult {
    bool fileFound = false;
    std::string error;                 // the file exists but could not be read
    std::vector<std::string> badLines; // "ligne 3 : clé inconnue « FOO »", one per refused line
};

// Settings that live above the core (graph window defaults) register themselves here
// so that the file holds them too: a key, how to write the value, how to read it.
struct ExtraSetting {
    std::string key;
    std::function<std::string()> write;
    std::function<bool(const std::string&)> read; // false when the value does not read
};
void RegisterExtraSetting(ExtraSetting setting);
// A Real as the file writes it: the fewest digits that read back to the same value.
std::string FormatSettingsReal(long double value);

// Reads the file named by Settings.ConfigFileName. A missing file changes nothing.
SettingsLoadResult LoadSettings();
SettingsLoadResult LoadSettingsFrom(const std::string& path);
// Applies the text of a configuration file: every good line applies.
std::vector<std::string> ApplySettingsText(const std::string& text);
// The whole configuration as text.
std::string FormatSettings();
// Writes a temporary file beside the target, then renames it. Empty on success,
// else a French message naming the file and the reason.
std::string SaveSettings(const std::string& path);

} // namespace commands
