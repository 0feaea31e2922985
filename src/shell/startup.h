#pragma once
// The program's entry: the modules brought up in their order, the interface driver
// check, the defaults, the splash screen, the status window, the command line and the
// configuration file, the expressions, the main menu bar, the "Aide F1" panel, then
// the event loop, which never returns.

#include "commands/settings_file.h"
#include "expression/channel_expressions.h"

#include <cstddef>
#include <string>
#include <vector>

namespace shell {

[[noreturn]] void OndivarMain(int argc, char** argv);

// Without a display for the window (and no other backend chosen), the program says so in
// French on standard error and ends with this code.
inline constexpr int NoDisplayExitCode = 4;
std::string NoDisplayText();
void RefuseWithoutDisplay();

// The steps after the driver check and the display detection, up to (not including)
// the event loop; tests run them on the headless backend.
void StartDesktop(const std::vector<std::string>& parameters);

// The splash screen's maxim and attribution lines for MaximIndex 0, 1, 2.
struct Maxim {
    const char* first;
    const char* second;
    const char* author;
};
const Maxim& MaximFor(int index);

// The start-up report on the configuration file: empty when everything read, else a
// line naming the file, then at most ReportedSettingsLines refused lines (and how many
// more there were), or the one reason the file could not be read.
inline constexpr std::size_t ReportedSettingsLines = 24;
std::vector<std::string> SettingsReportLines(const std::string& fileName,
                                             const commands::SettingsLoadResult& result,
                                             const expression::ChannelCompileCodes& codes);

} // namespace shell
