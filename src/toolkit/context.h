#pragma once
// All the toolkit's mutable state in one object, one part per module, reached through
// Ctx(). Nothing else in the toolkit keeps state between calls.

#include "toolkit/backend.h"
#include "toolkit/memory.h"
#include "toolkit/options.h"
#include "toolkit/testing.h"
#include "toolkit/toolkit_internal.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class Clock;
}

namespace toolkit {

// The framebuffer and the pixel owner map (see toolkit_internal.h). Kept apart from the
// rest of the graphics state: a reset of the context does not copy 600 KB.
struct PixelState {
    std::uint8_t screen[ScreenWidth * ScreenHeight] = {};
    std::uint8_t owner[ScreenWidth * ScreenHeight] = {};
};

struct GraphicsState {
    ViewPort view;
    int drawColour = White;
    int fillColour = White;
    LineStyle lineStyle = SolidLine;
    int lineThickness = 1;
    int writeMode = 0;
    int curX = 0, curY = 0;
    int ownerFilter = -1;
    // The paint limit (see SetPaintLimit); `limited` is false when it is the whole screen.
    Rect limit{0, 0, ScreenWidth - 1, ScreenHeight - 1};
    bool limited = false;
    bool driversRegistered = false;
    bool graphicsActive = true;
    // Where the primitives draw: the screen, or an off-screen picture.
    std::uint8_t* target = nullptr; // set to the screen by the context
    int targetWidth = ScreenWidth, targetHeight = ScreenHeight;
    int drawingScale = 1;
    // The screen's viewport and owner filter while an off-screen picture is drawn.
    ViewPort screenView;
    int screenFilter = -1;
};

struct Timer {
    TimerId Id;
    int Ticks;
    EventProc Procedure;
    toolkit::Frame* Owner;
    void* Argument;
    std::int64_t Next;
};

struct ModalLevel {
    bool Ended = false;
};

struct EventState {
    std::deque<InputEvent> queue;
    std::vector<Timer> timers;
    TimerId nextTimerId = 1;
    std::int64_t startNanoseconds = 0;
    bool clockStarted = false;
    const platform::Clock* startClock = nullptr;
    std::int64_t lastTick = 0;
    bool handlersInstalled = true;
    std::int64_t pausedAtTick = 0;
    int hideCount = 0;
    int mouseX = ScreenWidth / 2, mouseY = ScreenHeight / 2;
    bool mouseHeld = false;
    int dispatchDepth = 0;
    std::vector<ModalLevel> modalLevels;
    bool testMode = false;
    bool keyboardPointerSuspended = false;
    std::function<void()> quitHandler;
    std::chrono::steady_clock::time_point lastPresent;
};

struct Bracket {
    ViewPort View;
    int Filter;
};

struct SavedImage {
    Rect Area;
    std::vector<std::uint8_t> Pixels;
};

struct FrameState {
    // Bottom first; index 0 is the desktop.
    std::vector<std::unique_ptr<toolkit::Frame>> stack;
    // Frames closed while an event may still be using them; freed between events.
    std::vector<std::unique_ptr<toolkit::Frame>> closed;
    std::vector<std::uint8_t> desktopPixels;
    std::vector<Bracket> brackets;
    std::vector<SavedImage> images;
    long imageThreshold = 32000;
};

struct FontState {
    // Indexed by FontId; entry 0 is empty, the built-in faces follow, then loaded fonts.
    std::vector<std::unique_ptr<Font>> fonts;
    FontId current = SmallFont;
    bool proportional = false;
    int justifyH = 0, justifyV = 2;
    int textColour = White, textMode = 0;
};

struct OpenMenu {
    toolkit::MenuBar* Bar = nullptr; // nullptr for a pop-up
    int Entry = -1;
    toolkit::Menu* TheMenu = nullptr;
    toolkit::Frame* EventFrame = nullptr;
    Rect Box;
    int Highlight = -1;
    bool Pressed = false;   // a button press started inside the box
    char32_t LetterRun = 0; // the shared hot letter that put the highlight where it is
};

struct MenuState {
    std::vector<std::unique_ptr<toolkit::MenuBar>> bars;
    std::vector<std::unique_ptr<toolkit::Menu>> menus; // every menu made, until disposed
    toolkit::MenuBar* mainBar = nullptr;
    std::optional<OpenMenu> open;
    int popupChosen = 0;
};

struct WindowState {
    std::vector<std::unique_ptr<WindowRecord>> records;
    std::vector<std::unique_ptr<WindowRecord>> closedRecords;
};

struct ControlState {
    // Controls removed while one of their procedures may still run; freed between events.
    std::vector<std::unique_ptr<Button>> deadButtons;
    std::vector<std::unique_ptr<Slider>> deadSliders;
};

struct MemoryBlock {
    void* Data;
    std::size_t Size;
};

struct MemoryState {
    std::map<VirtualHandle, MemoryBlock> blocks;
    VirtualHandle nextHandle = 1;
    std::size_t virtualSize = 34952;
    // Given back when an allocation fails, so that the failure screen and the exit
    // messages still find the little memory they need.
    void* reserve = nullptr;
};

struct Context {
    std::unique_ptr<Backend> backend;
    PixelState pixels;
    GraphicsState graphics{.target = pixels.screen};
    EventState events;
    FrameState frames;
    FontState fonts;
    MenuState menus;
    WindowState windows;
    ControlState controls;
    MemoryState memory;
    Options options;
    // The copy RecordedTones() hands out (the test API).
    std::vector<RecordedTone> recordedTones;
};

// The toolkit's only global: the one context, behind Ctx() (a plain object rather than
// a function-local static so that the pixel loops pay no initialisation check).
extern Context TheContext;

inline Context& Ctx() {
    return TheContext;
}

// Puts the toolkit back in its starting state, keeping the backend, the exit procedure
// and the memory reserve (registered once for the program). Frames, windows, menus and
// virtual blocks are released as closing them would; the screen shows the bare desktop.
void ResetContext();

} // namespace toolkit
