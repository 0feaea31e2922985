// The event loop: input queue, dispatch of keys, text and clicks, timer events,
// modal loops, the busy poll and the quit request.

#include "toolkit/events.h"

#include "core/halt.h"
#include "platform/clock.h"
#include "toolkit/backend.h"
#include "toolkit/context.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <deque>
#include <optional>
#include <string>
#include <utility>

using namespace core;
using namespace platform;

namespace toolkit {

namespace {

void StartClock() {
    auto& st = Ctx().events;
    Clock& clock = ProgramClock();
    if (st.clockStarted && &clock == st.startClock) return;
    // A new clock (a test installed one): the tick count goes on from where it was.
    const std::int64_t base = st.clockStarted ? st.lastTick : 0;
    st.clockStarted = true;
    st.startClock = &clock;
    st.startNanoseconds =
        clock.MonotonicNanoseconds() - static_cast<std::int64_t>(std::ceil(base * 1e9 / TicksPerSecond));
}

void Pull(double waitSeconds) {
    auto& st = Ctx().events;
    if (!HasBackend() && !st.testMode) return;
    Backend& backend = CurrentBackend();
    InputEvent ev;
    if (backend.PollEvent(ev, waitSeconds)) {
        st.queue.push_back(std::move(ev));
        while (backend.PollEvent(ev, 0))
            st.queue.push_back(std::move(ev));
    }
}

Timer* DueTimer() {
    auto& st = Ctx().events;
    if (!st.handlersInstalled) return nullptr;
    const std::int64_t now = CurrentTick();
    Timer* best = nullptr;
    for (auto& t : st.timers)
        if (t.Next <= now && (!best || t.Next < best->Next)) best = &t;
    return best;
}

bool RunTimer() {
    Timer* t = DueTimer();
    if (!t) return false;
    const std::int64_t now = CurrentTick();
    t->Next += t->Ticks;
    if (t->Next <= now) t->Next = now + t->Ticks; // late: no burst of catch-up calls
    Event e;
    e.Kind = EventKind::Timer;
    e.EventFrame = t->Owner;
    e.Argument = t->Argument;
    EventProc proc = t->Procedure;
    proc(e);
    return true;
}

double SecondsToNextTimer() {
    auto& st = Ctx().events;
    if (st.timers.empty() || !st.handlersInstalled) return 1e9;
    std::int64_t next = st.timers.front().Next;
    for (auto& t : st.timers)
        next = std::min(next, t.Next);
    const double nowSeconds = (ProgramClock().MonotonicNanoseconds() - st.startNanoseconds) / 1e9;
    return std::max(0.0, next / TicksPerSecond - nowSeconds);
}

// The frames that take keys, topmost first, ending at the first modal one.
std::vector<Frame*> KeyFrames() {
    std::vector<Frame*> out;
    for (int i = FrameCount() - 1; i >= 0; --i) {
        Frame* f = FrameAt(i);
        if (WindowIsShrunk(f)) continue;
        out.push_back(f);
        if (f->Modal) break;
    }
    return out;
}

// Runs the key click of the topmost open frame under `modal` that binds the key.
bool RunKeyClickBelow(const Frame* modal, int key) {
    for (int i = FrameIndex(modal) - 1; i >= 0; --i) {
        Frame* f = FrameAt(i);
        if (!FrameIsOpen(f) || WindowIsShrunk(f)) continue;
        for (std::size_t k = f->KeyClicks.size(); k-- > 0;) {
            if (f->KeyClicks[k].Key != key) continue;
            Event e;
            e.Kind = EventKind::Key;
            e.EventFrame = f;
            e.Key = key;
            EventProc proc = f->KeyClicks[k].Procedure;
            proc(e);
            return true;
        }
    }
    return false;
}

// True when the key ran a command (a menu or a key click) rather than reaching a key
// handler: the character it typed is then not typed into anything.
bool DispatchKey(int key) {
    if (MenuKey(key)) return true;
    for (Frame* f : KeyFrames()) {
        if (!FrameIsOpen(f)) continue;
        for (std::size_t i = f->KeyClicks.size(); i-- > 0;) {
            if (f->KeyClicks[i].Key != key) continue;
            Event e;
            e.Kind = EventKind::Key;
            e.EventFrame = f;
            e.Key = key;
            EventProc proc = f->KeyClicks[i].Procedure;
            proc(e);
            return true;
        }
        // F1 is the help key: from inside a modal frame (a dialog) it still reaches the
        // topmost frame under it that binds it, before the dialog's own key handler.
        if (f->Modal && key == KeyCode(0, ScanF1) && RunKeyClickBelow(f, key)) return true;
        if (f->KeyHandler) {
            Event e;
            e.Kind = EventKind::Key;
            e.EventFrame = f;
            e.Key = key;
            EventProc proc = f->KeyHandler;
            if (proc(e)) return false;
        }
    }
    return false;
}

void DispatchText(const std::string& text) {
    if (MenuOpen()) return;
    for (Frame* f : KeyFrames()) {
        if (!FrameIsOpen(f) || !f->KeyHandler) continue;
        Event e;
        e.Kind = EventKind::Text;
        e.EventFrame = f;
        e.Text = text;
        EventProc proc = f->KeyHandler;
        if (proc(e)) return;
    }
}

void DispatchMouseDown(int x, int y) {
    if (MenuMouse(static_cast<int>(EventKind::MouseDown), x, y)) return;
    if (MenuBarMouseDown(x, y)) return;
    Frame* f = toolkit::FrameUnder(x, y);
    // A modal frame refuses clicks on the frames under it.
    for (int i = FrameCount() - 1; i > FrameIndex(f); --i)
        if (FrameAt(i)->Modal) return;
    if (WindowChromeMouseDown(f, x, y)) return;
    if (FrameIsOpen(f)) ControlsMouseDown(f, x, y);
}

// The keyboard-pointer option: the arrows move the pointer and Space clicks.
bool KeyboardPointer(int key) {
    auto& st = Ctx().events;
    if (!Ctx().options.KeyboardPointer || MenuOpen() || st.keyboardPointerSuspended) return false;
    // 8 pixels a press, 1 with Shift.
    const int step = KeyShift(key) == ShiftBit ? 1 : 8;
    if (KeyShift(key) == ShiftBit) key = KeyCode(0, KeyScan(key));
    InputEvent move;
    move.Kind = InputKind::MouseMove;
    move.X = st.mouseX;
    move.Y = st.mouseY;
    switch (key) {
    case KeyCode(0, ScanLeft):
        move.X -= step;
        break;
    case KeyCode(0, ScanRight):
        move.X += step;
        break;
    case KeyCode(0, ScanUp):
        move.Y -= step;
        break;
    case KeyCode(0, ScanDown):
        move.Y += step;
        break;
    case KeyCode(0, ScanSpace): {
        InputEvent down = move, up = move;
        down.Kind = InputKind::MouseDown;
        up.Kind = InputKind::MouseUp;
        st.queue.push_front(up);
        st.queue.push_front(down);
        return true;
    }
    default:
        return false;
    }
    move.X = std::clamp(move.X, 0, ScreenWidth - 1);
    move.Y = std::clamp(move.Y, 0, ScreenHeight - 1);
    st.queue.push_front(move);
    return true;
}

void Handle(const InputEvent& ev) {
    auto& st = Ctx().events;
    switch (ev.Kind) {
    case InputKind::Key: {
        // The text a key typed is held back while the key runs: a menu item or a key
        // click chosen by a letter must not type that letter into the dialog it opens.
        std::optional<InputEvent> typed;
        if (!st.queue.empty() && st.queue.front().Kind == InputKind::Text && st.queue.front().FromKey) {
            typed = std::move(st.queue.front());
            st.queue.pop_front();
        }
        const bool command = KeyboardPointer(ev.Key) || DispatchKey(ev.Key);
        if (typed && !command) DispatchText(typed->Text);
        break;
    }
    case InputKind::Text:
        DispatchText(ev.Text);
        break;
    case InputKind::MouseMove:
        st.mouseX = ev.X;
        st.mouseY = ev.Y;
        MenuMouse(static_cast<int>(EventKind::MouseMove), ev.X, ev.Y);
        break;
    case InputKind::MouseDown:
        st.mouseX = ev.X;
        st.mouseY = ev.Y;
        st.mouseHeld = true;
        DispatchMouseDown(ev.X, ev.Y);
        break;
    case InputKind::MouseUp:
        st.mouseX = ev.X;
        st.mouseY = ev.Y;
        st.mouseHeld = false;
        MenuMouse(static_cast<int>(EventKind::MouseUp), ev.X, ev.Y);
        break;
    case InputKind::Quit:
        RequestQuit();
        break;
    case InputKind::Capture: {
        toolkit::Present();
        const std::string error = SavePng(ev.Text);
        if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
        break;
    }
    default:
        break;
    }
}

bool InputExhausted() {
    auto& st = Ctx().events;
    Pull(0);
    return st.queue.empty() && HasBackend() && CurrentBackend().InputEnded();
}

} // namespace

void Present() {
    auto& st = Ctx().events;
    ReleaseHeldFrames(); // nothing is shown half made
    if (!HasBackend() || !GraphicsActive()) return;
    st.lastPresent = std::chrono::steady_clock::now();
    CurrentBackend().Present(Ctx().pixels.screen, ScreenWidth, ScreenHeight, st.mouseX, st.mouseY,
                             st.hideCount <= 0);
}

bool MouseHeld() {
    return Ctx().events.mouseHeld;
}

void TrackMouse(const std::function<void(int x, int y)>& moved, int& releaseX, int& releaseY) {
    auto& st = Ctx().events;
    releaseX = st.mouseX;
    releaseY = st.mouseY;
    while (st.mouseHeld) {
        if (st.queue.empty()) {
            Present();
            Pull(0.02);
        }
        if (st.queue.empty()) {
            if (st.testMode || InputExhausted()) st.mouseHeld = false; // no more input: released
            continue;
        }
        InputEvent ev = st.queue.front();
        if (ev.Kind == InputKind::MouseMove) {
            st.queue.pop_front();
            st.mouseX = ev.X;
            st.mouseY = ev.Y;
            moved(ev.X, ev.Y);
        } else if (ev.Kind == InputKind::MouseUp) {
            st.queue.pop_front();
            st.mouseX = ev.X;
            st.mouseY = ev.Y;
            if (ev.X != releaseX || ev.Y != releaseY) moved(ev.X, ev.Y);
            st.mouseHeld = false;
        } else if (ev.Kind == InputKind::Quit || ev.Kind == InputKind::MouseDown) {
            st.mouseHeld = false; // left queued for the loop
        } else {
            st.queue.pop_front(); // keys during a drag are dropped
        }
    }
    releaseX = st.mouseX;
    releaseY = st.mouseY;
}

void StartEventClock() {
    StartClock();
}

void SetTestMode(bool on) {
    Ctx().events.testMode = on;
}
bool TestMode() {
    return Ctx().events.testMode;
}
int QueuedInput() {
    return static_cast<int>(Ctx().events.queue.size());
}

int LetterScan(char letter) {
    static const char* rows[] = {"azertyuiop", "qsdfghjklm", "wxcvbn"};
    static const int starts[] = {16, 30, 44};
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    if (c >= '1' && c <= '9') return 2 + (c - '1');
    if (c == '0') return 11;
    for (int r = 0; r < 3; ++r)
        for (int i = 0; rows[r][i]; ++i)
            if (rows[r][i] == c) return starts[r] + i;
    return 0;
}

char ScanLetter(int scan) {
    static const char* rows[] = {"AZERTYUIOP", "QSDFGHJKLM", "WXCVBN"};
    static const int starts[] = {16, 30, 44};
    for (int r = 0; r < 3; ++r) {
        const int n = static_cast<int>(std::char_traits<char>::length(rows[r]));
        if (scan >= starts[r] && scan < starts[r] + n) return rows[r][scan - starts[r]];
    }
    return 0;
}

int KeyFromName(std::string_view name) {
    std::string n;
    for (char c : name)
        n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    int shift = 0;
    for (;;) {
        if (n.rfind("ctrl+", 0) == 0) {
            shift |= CtrlBit;
            n.erase(0, 5);
        } else if (n.rfind("alt+", 0) == 0) {
            shift |= AltBit;
            n.erase(0, 4);
        } else if (n.rfind("shift+", 0) == 0) {
            shift |= ShiftBit;
            n.erase(0, 6);
        } else
            break;
    }
    static const std::pair<const char*, int> named[] = {
        {"enter", ScanEnter}, {"esc", ScanEsc},   {"tab", ScanTab},   {"backspace", ScanBackspace},
        {"space", ScanSpace}, {"up", ScanUp},     {"down", ScanDown}, {"left", ScanLeft},
        {"right", ScanRight}, {"pgup", ScanPgUp}, {"pgdn", ScanPgDn}, {"home", ScanHome},
        {"end", ScanEnd},     {"del", ScanDel},   {"ins", ScanIns},   {"f11", ScanF11},
        {"f12", ScanF12},
    };
    for (auto& [text, scan] : named)
        if (n == text) return KeyCode(shift, scan);
    if (n.size() >= 2 && n.size() <= 3 && n[0] == 'f') {
        const int k = std::atoi(n.c_str() + 1);
        if (k >= 1 && k <= 10 && std::to_string(k) == n.substr(1)) return KeyCode(shift, ScanF1 + k - 1);
    }
    if (n.size() == 1)
        if (const int scan = LetterScan(n[0])) return KeyCode(shift, scan);
    return 0;
}

void DefineKeyClick(Frame* frame, const Rect& area, int key, int count, EventProc procedure) {
    frame->KeyClicks.push_back({area, key, count, std::move(procedure)});
}
void RemoveKeyClicks(Frame* frame) {
    frame->KeyClicks.clear();
}
void SetKeyHandler(Frame* frame, EventProc handler) {
    frame->KeyHandler = std::move(handler);
}
void DefineClickArea(Frame* frame, const Rect& area, EventProc procedure) {
    frame->ClickAreas.push_back({area, std::move(procedure)});
}
void RemoveClickAreas(Frame* frame) {
    frame->ClickAreas.clear();
}

TimerId AddTimerEvent(int ticks, EventProc procedure, Frame* frame, void* argument) {
    auto& st = Ctx().events;
    StartClock();
    const int t = std::max(1, ticks);
    st.timers.push_back({st.nextTimerId, t, std::move(procedure), frame, argument, CurrentTick() + t});
    return st.nextTimerId++;
}
void RemoveTimerEvent(TimerId id) {
    std::erase_if(Ctx().events.timers, [id](const Timer& t) { return t.Id == id; });
}
void RemoveTimerEvents(Frame* frame) {
    std::erase_if(Ctx().events.timers, [frame](const Timer& t) { return t.Owner == frame; });
}
std::int64_t CurrentTick() {
    auto& st = Ctx().events;
    StartClock();
    if (!st.handlersInstalled) return st.pausedAtTick;
    const std::int64_t ns = ProgramClock().MonotonicNanoseconds() - st.startNanoseconds;
    st.lastTick = std::max(st.lastTick,
                           static_cast<std::int64_t>(static_cast<long double>(ns) * TicksPerSecond / 1e9L));
    return st.lastTick;
}

bool DispatchOneEvent(double waitSeconds) {
    auto& st = Ctx().events;
    StartClock();
    if (st.dispatchDepth == 0 && st.modalLevels.empty()) FreeClosedFrames();
    ReleaseHeldFrames(); // an event may act on any frame: every frame is shown whole
    if (!st.handlersInstalled) {
        Present();
        return false;
    }
    ++st.dispatchDepth;
    struct Leave {
        ~Leave() { --Ctx().events.dispatchDepth; }
    } leave;
    if (RunTimer()) return true;
    Pull(0);
    if (st.queue.empty() && waitSeconds > 0) {
        Present();
        Pull(std::min(waitSeconds, SecondsToNextTimer()));
        if (st.queue.empty()) return RunTimer();
    }
    if (st.queue.empty()) return false;
    const InputEvent ev = st.queue.front();
    st.queue.pop_front();
    Handle(ev);
    return true;
}

[[noreturn]] void RunEventLoop() {
    auto& st = Ctx().events;
    bool quitAsked = false;
    for (;;) {
        DispatchOneEvent(0.05);
        if (!quitAsked && st.queue.empty() && HasBackend() && CurrentBackend().InputEnded()) {
            quitAsked = true;
            RequestQuit();
        }
    }
}

bool RunModalLoop(const std::function<bool()>& done) {
    auto& st = Ctx().events;
    st.modalLevels.push_back({});
    const std::size_t level = st.modalLevels.size() - 1;
    bool escSent = false, ended = true;
    while (!st.modalLevels[level].Ended && !done()) {
        if (DispatchOneEvent(st.testMode ? 0 : 0.05)) continue;
        if (st.testMode) {
            // Out of scripted input: the dialog is dismissed as with Esc.
            if (DueTimer()) continue;
            if (!escSent) {
                escSent = true;
                DispatchKey(KeyCode(0, ScanEsc));
                continue;
            }
            ended = false;
            break;
        }
        if (st.queue.empty() && HasBackend() && CurrentBackend().InputEnded()) {
            RequestQuit();
            ended = false;
            break;
        }
    }
    st.modalLevels.pop_back();
    return ended;
}

void EndModal() {
    if (!Ctx().events.modalLevels.empty()) Ctx().events.modalLevels.back().Ended = true;
}
int ModalDepth() {
    return static_cast<int>(Ctx().events.modalLevels.size());
}

bool PollWhileBusy() {
    auto& st = Ctx().events;
    TakeDueCaptures();
    const auto now = std::chrono::steady_clock::now();
    if (now - st.lastPresent > std::chrono::milliseconds(15)) Present();
    return KeyWaiting();
}

void TakeDueCaptures() {
    auto& st = Ctx().events;
    Pull(0);
    // A scripted capture whose wait is over is taken now, at its time on the program
    // clock: the busy loop answers no other event, so it would wait for the work to end.
    // Pointer moves before it only move the cursor; anything else keeps the order.
    for (auto it = st.queue.begin(); it != st.queue.end();) {
        if (it->Kind == InputKind::MouseMove) {
            ++it;
            continue;
        }
        if (it->Kind != InputKind::Capture) break;
        const InputEvent capture = std::move(*it);
        it = st.queue.erase(it);
        Handle(capture);
    }
}

bool KeyWaiting() {
    auto& st = Ctx().events;
    Pull(0);
    for (const auto& ev : st.queue)
        if (ev.Kind == InputKind::Key || ev.Kind == InputKind::Quit) return true;
    return false;
}

bool TakeClickIn(const Rect& screen) {
    auto& st = Ctx().events;
    Pull(0);
    for (auto it = st.queue.begin(); it != st.queue.end(); ++it) {
        if (it->Kind != InputKind::MouseDown || !screen.Contains(it->X, it->Y)) continue;
        it = st.queue.erase(it);
        const auto up = std::find_if(it, st.queue.end(),
                                     [](const InputEvent& ev) { return ev.Kind == InputKind::MouseUp; });
        if (up != st.queue.end()) st.queue.erase(up);
        return true;
    }
    return false;
}

int ReadKey() {
    auto& st = Ctx().events;
    Pull(0);
    for (auto it = st.queue.begin(); it != st.queue.end(); ++it)
        if (it->Kind == InputKind::Key) {
            const int key = it->Key;
            it = st.queue.erase(it);
            if (it != st.queue.end() && it->Kind == InputKind::Text) st.queue.erase(it);
            return key;
        }
    return 0;
}

void FlushKeys() {
    auto& st = Ctx().events;
    Pull(0);
    std::erase_if(st.queue, [](const InputEvent& ev) {
        return ev.Kind == InputKind::Key || ev.Kind == InputKind::Text;
    });
}

int WaitKeyOrClick() {
    auto& st = Ctx().events;
    bool pressed = false;
    for (;;) {
        if (st.queue.empty()) {
            Present();
            Pull(0.05);
        }
        if (st.queue.empty()) {
            if (st.testMode || InputExhausted()) return KeyCode(0, ScanEsc);
            continue;
        }
        const InputEvent ev = st.queue.front();
        st.queue.pop_front();
        if (ev.Kind == InputKind::Key) return ev.Key;
        if (ev.Kind == InputKind::MouseDown) pressed = true;
        if (ev.Kind == InputKind::MouseUp && pressed) return 0;
        if (ev.Kind == InputKind::Quit) return KeyCode(0, ScanEsc);
        if (ev.Kind == InputKind::MouseMove || ev.Kind == InputKind::MouseDown ||
            ev.Kind == InputKind::MouseUp) {
            st.mouseX = ev.X;
            st.mouseY = ev.Y;
        }
    }
}

void SetQuitHandler(std::function<void()> handler) {
    Ctx().events.quitHandler = std::move(handler);
}
void RequestQuit() {
    auto& st = Ctx().events;
    if (st.quitHandler) {
        auto handler = st.quitHandler;
        handler();
        return;
    }
    Halt(0);
}

void HideMouse() {
    ++Ctx().events.hideCount;
}
// Like the mouse driver's counter: showing a pointer already shown does nothing, so
// one extra ShowMouse cannot leave the next HideMouse without effect.
void ShowMouse() {
    if (Ctx().events.hideCount > 0) --Ctx().events.hideCount;
}
bool MouseVisible() {
    return Ctx().events.hideCount <= 0;
}
bool SuspendKeyboardPointer(bool suspended) {
    return std::exchange(Ctx().events.keyboardPointerSuspended, suspended);
}
int MouseX() {
    return Ctx().events.mouseX;
}
int MouseY() {
    return Ctx().events.mouseY;
}
bool MouseButtonDown() {
    return Ctx().events.mouseHeld;
}

void RemoveHandlers() {
    auto& st = Ctx().events;
    if (!st.handlersInstalled) return;
    st.pausedAtTick = CurrentTick();
    st.handlersInstalled = false;
}
void InstallHandlers() {
    auto& st = Ctx().events;
    if (st.handlersInstalled) return;
    st.handlersInstalled = true;
    const std::int64_t shift = CurrentTick() - st.pausedAtTick;
    for (auto& t : st.timers)
        t.Next += shift;
}
bool HandlersInstalled() {
    return Ctx().events.handlersInstalled;
}

} // namespace toolkit
