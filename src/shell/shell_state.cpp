#include "shell/shell_state.h"

namespace shell {

ShellState& Shell() {
    // Lives for the whole program.
    static ShellState state;
    return state;
}

} // namespace shell
