// The toolkit's context and its reset.

#include "toolkit/context.h"

namespace toolkit {

// The toolkit's only global (see context.h).
Context TheContext;

void ResetContext() {
    Context& c = Ctx();
    // Set once for the whole run: the exit procedure, the memory reserve, test mode.
    const bool driversRegistered = c.graphics.driversRegistered;
    void* const reserve = c.memory.reserve;
    const bool testMode = c.events.testMode;

    c.graphics = GraphicsState{.target = c.pixels.screen};
    c.graphics.driversRegistered = driversRegistered;
    c.fonts = FontState{};
    ReleaseFrames();
    c.frames = FrameState{};
    ShowBareDesktop();
    ReleaseWindows();
    c.windows = WindowState{};
    c.controls = ControlState{};
    c.menus = MenuState{};
    c.events = EventState{};
    c.events.testMode = testMode;
    StartEventClock();
    ReleaseVirtualBlocks();
    c.memory = MemoryState{};
    c.memory.reserve = reserve;
    c.options = Options{};
}

void SetOptions(const Options& options) {
    Ctx().options = options;
}

const Options& CurrentOptions() {
    return Ctx().options;
}

} // namespace toolkit
