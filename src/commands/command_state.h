#pragma once
// The program-wide state of the main-menu commands, in one object reached through
// Commands(): what the output dialogs sent last, the help
// window, the extra settings of the settings file, where the next acquisition window
// goes, and what tests replace or watch.

#include "commands/command_support.h"
#include "commands/settings_file.h"
#include "windows/window_placement.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace util {
class TextViewer;
}

namespace commands {

// Whether standard input and output are both a terminal.
bool StandardStreamsAreTerminal();

struct CommandState {
    // The logic outputs as last sent.
    std::uint8_t LogicOutputs = 0;
    // The fixed output dialog starts with what was sent last (interrupt 0: the main
    // channel's).
    int FixedInterrupt = 0;
    std::uint16_t FixedChannel = 0;
    std::int16_t FixedValue = 0;

    // The help window while it is open, so that F1 brings it back instead of opening
    // another one, and the file it shows.
    util::TextViewer* HelpViewer = nullptr;
    std::string HelpPath;

    // The settings that other modules keep in the settings file.
    std::vector<ExtraSetting> Extras;

    // New acquisition windows cascade from the top left so that each one shows its
    // predecessor's title.
    windows::WindowCascade AcquisitionCascade{10, 40};

    // Whether the program has a terminal to lend (standard input and output are one);
    // tests replace it.
    std::function<bool()> TerminalProbe = StandardStreamsAreTerminal;

    // Tests watch the commands' messages and refusals through it.
    CommandObserver Observer;
};

// The one command state of the program.
CommandState& Commands();

} // namespace commands
