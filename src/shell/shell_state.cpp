#include "shell/shell_state.h"

ShellState& Shell() {
    // Lives for the whole program.
    static ShellState state;
    return state;
}
