#pragma once
// The general commands of the main menu: reading a text file, changing the current
// directory, saving and loading the settings, the credits and the help; and the two
// viewers the command line runs (FICHTEXTE, IMAGEPCX).

#include <string>
#include <string_view>

namespace commands {

// The text viewer on the file; a file that cannot be read is reported, nothing else.
void ShowTextFile(const std::string& name);
// The PCX image in a window until it is closed; a file that is not a readable PCX
// image is reported, nothing else.
void ShowPcxImage(const std::string& name);

// The help: Settings.HelpFileName in the text viewer. A name without '/' is looked for
// in the current directory first, then beside the executable; a missing file is
// reported.
void HelpCommand();
// Where the help file is found; empty when nowhere.
std::string FindHelpFile(const std::string& name);
// The directory of the running executable (from /proc/self/exe); empty when unknown.
std::string ExecutableDirectory();

void ReadTextFileCommand();
void ChangeDirectoryCommand();
// Changes the current directory; empty on success, else the French report with the
// reason.
std::string ChangeCurrentDirectory(const std::string& path);
void SaveSettingsCommand();
void LoadSettingsCommand();
void CreditsCommand();
// The lines of the credits box, separated by "~".
std::string CreditsText();

} // namespace commands
