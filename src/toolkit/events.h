#pragma once
// Events and the event loop: key codes (PC scan codes with shift bits), key clicks,
// timer events in 18.2 Hz ticks of the program clock, the one main loop, nested modal
// loops, the quit request and the busy poll that long work makes between steps.

#include "toolkit/graphics.h"

#include <cstdint>
#include <functional>
#include <string>

namespace toolkit {

struct Frame;
struct Button;
struct Slider;

enum class EventKind {
    None,
    Key,
    Text,
    MouseDown,
    MouseUp,
    MouseMove,
    Menu,
    Button,
    Slider,
    Timer,
    Close,
    Click
};

// What an event procedure is given. Coordinates are relative to the frame's origin.
struct Event {
    EventKind Kind = EventKind::None;
    Frame* EventFrame = nullptr;
    int X = 0, Y = 0;                       // frame-relative pointer position
    int ScreenX = 0, ScreenY = 0;           // screen pointer position
    int Key = 0;                            // KeyCode(shift, scan) of a key event
    std::string Text;                       // one UTF-8 character of a text event
    int MenuNumber = 0;                     // menu events: bar entry, from 1 (0 for a pop-up menu)
    int ItemNumber = 0;                     // menu events: item from 1 in the order of building
    toolkit::Button* EventButton = nullptr; // button events
    toolkit::Slider* EventSlider = nullptr; // slider events
    void* Argument = nullptr;               // timer events: the argument given to AddTimerEvent
};

// Event procedures return an integer (1 by convention: handled).
using EventProc = std::function<int(Event&)>;

// --- keys -------------------------------------------------------------------------
enum ShiftBits { ShiftBit = 1, CtrlBit = 4, AltBit = 8 };
constexpr int KeyCode(int shiftBits, int scan) {
    return shiftBits * 256 + scan;
}
constexpr int KeyScan(int key) {
    return key & 0xFF;
}
constexpr int KeyShift(int key) {
    return key >> 8;
}

// PC scan codes; letters by the letter they print, on the French (AZERTY) keyboard.
enum Scan : int {
    ScanEsc = 1,
    ScanBackspace = 14,
    ScanTab = 15,
    ScanEnter = 28,
    ScanSpace = 57,
    ScanF1 = 59,
    ScanF2,
    ScanF3,
    ScanF4,
    ScanF5,
    ScanF6,
    ScanF7,
    ScanF8,
    ScanF9,
    ScanF10,
    ScanF11 = 87,
    ScanF12 = 88,
    ScanHome = 71,
    ScanUp = 72,
    ScanPgUp = 73,
    ScanLeft = 75,
    ScanRight = 77,
    ScanEnd = 79,
    ScanDown = 80,
    ScanPgDn = 81,
    ScanIns = 82,
    ScanDel = 83,
};
// Scan code of a letter a-z / A-Z or digit 0-9 as printed on the French keyboard; 0 otherwise.
int LetterScan(char letter);
// The letter a scan code prints on the French keyboard (upper case), 0 when none.
char ScanLetter(int scan);
// "F1", "Enter", "ctrl+s"... as in the scripts; 0 when the name is unknown.
int KeyFromName(std::string_view name);

// A key click: while the frame is open, the key runs the procedure. The area (frame-
// relative) is where a click would run it too when count is not 0; an empty area
// binds the key only. The key goes to the topmost frame that binds it.
void DefineKeyClick(Frame* frame, const Rect& area, int key, int count, EventProc procedure);
void RemoveKeyClicks(Frame* frame);
// Keys that the frame's own key clicks do not bind, and typed text, go to its key
// handler (entry fields, dialogs), the frames from the top down; the handler returns 0
// to pass the key further down.
void SetKeyHandler(Frame* frame, EventProc handler);
// Clicks inside a frame's area (frame-relative) that no button, slider or menu took.
void DefineClickArea(Frame* frame, const Rect& area, EventProc procedure);
void RemoveClickAreas(Frame* frame);

// --- timer events -------------------------------------------------------------------
inline constexpr double TicksPerSecond = 18.2;
using TimerId = int;
// Runs the procedure from the event loop every `ticks` ticks of the program clock.
TimerId AddTimerEvent(int ticks, EventProc procedure, Frame* frame, void* argument);
void RemoveTimerEvent(TimerId id);
void RemoveTimerEvents(Frame* frame);
// Ticks of the program clock since the toolkit started.
std::int64_t CurrentTick();

// --- loops --------------------------------------------------------------------------
// Dispatches clicks, keys, menus and timer events one at a time; never returns.
[[noreturn]] void RunEventLoop();
// Dispatches events until `done` returns true (checked after every event) or
// EndModal is called for this loop. Returns false when the loop was ended by the
// test API running out of events (treated as Esc by dialogs).
bool RunModalLoop(const std::function<bool()>& done);
void EndModal();
int ModalDepth();
// Dispatches one pending event, if any, waiting at most that long; returns whether an
// event was handled (timer events count).
bool DispatchOneEvent(double waitSeconds);

// For long loops between steps: presents the frame, reads input, takes the scripted
// captures that are due (nothing else runs), and returns true when a key is waiting
// (the key stays queued), or a quit request (the window was closed), so that the loop
// stops and the event loop can take it.
bool PollWhileBusy();
// Takes the scripted captures at the head of the input whose time has come, and nothing
// else: a loop that stops on a waiting key calls it first, so that a capture scripted
// before the key shows the frame before it.
void TakeDueCaptures();
bool KeyWaiting();
// A press of the mouse button inside the screen rectangle, waiting in the input: taken
// from it (with its release when that waits too) and true; the other input stays. For a
// control that answers while a loop polls without dispatching (the trigger's waiting box).
bool TakeClickIn(const Rect& screen);
// Takes the next waiting key (0 when none); FlushKeys drops them all.
int ReadKey();
void FlushKeys();
// Blocks until a key is pressed or the mouse clicked (presenting frames); returns the
// key, or 0 for a click. Used by screens that wait outside the event loop.
int WaitKeyOrClick();

// The program is asked to quit (window closed, script ended): runs the quit handler
// that the shell installed, by default Halt(0).
void SetQuitHandler(std::function<void()> handler);
void RequestQuit();

// --- mouse and handlers ---------------------------------------------------------------
void HideMouse(); // nests; the pointer is never drawn into the framebuffer anyway
void ShowMouse();
bool MouseVisible();
int MouseX();
int MouseY();
bool MouseButtonDown();
// With the KeyboardPointer option (toolkit/options.h), the arrows move the pointer by 8 pixels and Space
// clicks, except while a menu is open or the option is suspended: a tool that moves its
// own cursor with the arrows (a graph reading) suspends it while it runs. Returns the
// previous state.
bool SuspendKeyboardPointer(bool suspended);
// Unhooks (and rehooks) the program's input: while removed, no event is dispatched
// and the timer events do not count down.
void RemoveHandlers();
void InstallHandlers();
bool HandlersInstalled();

} // namespace toolkit
