// The in-process test API of the headless backend.

#include "toolkit/testing.h"

#include "toolkit/backend/headless/headless_backend.h"
#include "toolkit/context.h"

#include <cstdlib>

namespace toolkit {

namespace {

HeadlessBackend& Headless() {
    auto* h = dynamic_cast<HeadlessBackend*>(&CurrentBackend());
    if (!h) std::abort(); // the test API needs UseHeadlessBackend first
    return *h;
}

void Push(InputKind kind, int x, int y) {
    InputEvent e;
    e.Kind = kind;
    e.X = x;
    e.Y = y;
    Headless().Push(e);
}

} // namespace

void UseHeadlessBackend() {
    auto backend = std::make_unique<HeadlessBackend>();
    // Set before the move into SetBackend, after which this pointer is null.
    backend->SetStepWaits(true);
    SetBackend(std::move(backend));
    toolkit::SetTestMode(true);
    toolkit::ResetContext();
}

void PushKey(int key) {
    InputEvent e;
    e.Kind = InputKind::Key;
    e.Key = key;
    Headless().Push(e);
}
bool PushKeyName(std::string_view name) {
    const int key = KeyFromName(name);
    // Key code 0 means the name is unknown, and nothing is queued.
    if (!key) return false;
    PushKey(key);
    return true;
}
void PushText(std::string_view utf8) {
    PushScriptLine("text " + std::string(utf8));
}
void PushKeyWithText(int key, std::string_view utf8) {
    PushKey(key);
    InputEvent e;
    e.Kind = InputKind::Text;
    e.Text = std::string(utf8);
    // Marks the text as belonging to the key press queued just before it.
    e.FromKey = true;
    Headless().Push(e);
}
void PushClick(int x, int y) {
    Push(InputKind::MouseMove, x, y);
    Push(InputKind::MouseDown, x, y);
    Push(InputKind::MouseUp, x, y);
}
void PushMouseDown(int x, int y) {
    Push(InputKind::MouseDown, x, y);
}
void PushMouseMove(int x, int y) {
    Push(InputKind::MouseMove, x, y);
}
void PushMouseUp(int x, int y) {
    Push(InputKind::MouseUp, x, y);
}
// Built as a script line: PushDrag(1, 2, 30, 40) becomes "drag 1 2 30 40".
void PushDrag(int x1, int y1, int x2, int y2) {
    PushScriptLine("drag " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) + " " +
                   std::to_string(y2));
}
std::string PushScriptLine(std::string_view line) {
    std::vector<InputEvent> events;
    std::string error = ParseScriptLine(line, events);
    // A line with an error queues nothing, not even events parsed before the error was met.
    if (error.empty())
        for (auto& e : events)
            Headless().Push(e);
    return error;
}

void RunEventsUntilIdle() {
    for (;;) {
        // A successful dispatch goes straight to the next one. The loop ends only when a dispatch
        // did nothing and no input is left.
        if (DispatchOneEvent(0)) continue;
        if (PendingInput() == 0) break;
    }
}

int PendingInput() {
    // Input can wait in two places, the backend's queue and the toolkit's own, and both count.
    return static_cast<int>(Headless().Pending()) + toolkit::QueuedInput();
}

const std::vector<RecordedTone>& RecordedTones() {
    // The vector lives in the context and is refilled on each call, so a reference kept from an
    // earlier call shows the new contents.
    auto& copy = toolkit::Ctx().recordedTones;
    copy.clear();
    for (auto& t : Headless().Tones())
        copy.push_back({t.FrequencyHz, t.Milliseconds});
    return copy;
}
void ClearRecordedTones() {
    Headless().ClearTones();
}
const std::string& ClipboardText() {
    return Headless().Clipboard();
}
int PresentedFrames() {
    return Headless().Presented();
}

} // namespace toolkit
