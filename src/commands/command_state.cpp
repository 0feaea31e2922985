#include "commands/command_state.h"

#include <unistd.h>

namespace commands {

bool StandardStreamsAreTerminal() {
    return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

CommandState& Commands() {
    // Lives for the whole program: every command shares it.
    static CommandState state;
    return state;
}

} // namespace commands
