#pragma once
// The windows layer's mutable state in one object, reached through WindowsCtx().

#include "windows/base_window.h"

#include <functional>
#include <vector>

namespace windows {

class DialogBase;

struct WindowsState {
    // How deep this layer's procedures are running (see BaseWindowType::CallGuard), and
    // the windows whose frame closed meanwhile, deleted once the outermost one returns.
    int callDepth = 0;
    std::vector<BaseWindowType*> pendingDeletes;
    // Prints the graph of a window's frame; empty when no printer is set up.
    BaseWindowType::GraphPrintProcedure graphPrintProcedure;
    // Where the shell keeps its desktop frame, repainted under a message box that closes.
    toolkit::Frame** desktopFrameReference = nullptr;
    // Told of each dialog as it is shown, its controls all added (tests read their labels).
    std::function<void(const DialogBase&)> dialogShown;
};

WindowsState& WindowsCtx();

} // namespace windows
