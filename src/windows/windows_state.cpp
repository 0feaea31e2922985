#include "windows/windows_state.h"

WindowsState& WindowsCtx() {
    // The windows layer's one state object, made on first use.
    static WindowsState state;
    return state;
}
