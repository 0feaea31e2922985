#pragma once
// In-process control of the headless backend for the tests of every layer: scripted
// input, running the dispatcher until the queue is empty, recorded tones and clipboard,
// and a reset to a fresh toolkit between tests.

#include "toolkit/backend.h"

#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

// Resets the toolkit (frames, menus, timers, image stack, memory blocks, viewport,
// fonts loaded at run time) and selects a fresh headless backend. The screen is
// cleared to the desktop colour. Tests call it first.
void UseHeadlessBackend();

// Queue scripted input (processed in order by the dispatcher).
void PushKey(int key);                   // KeyCode(shift, scan)
bool PushKeyName(std::string_view name); // "F1", "ctrl+s", "alt+f"; false when unknown
void PushText(std::string_view utf8);    // one text event per character
// A key press and the character it types, as a real keyboard delivers them.
void PushKeyWithText(int key, std::string_view utf8);
void PushClick(int x, int y); // screen: move, down, up
void PushMouseDown(int x, int y);
void PushMouseMove(int x, int y);
void PushMouseUp(int x, int y);
void PushDrag(int x1, int y1, int x2, int y2); // down at 1, moves, up at 2
// One script line as in ONDIVAR_SCRIPT files ("key alt+f", "click 10 20", ...);
// returns an error text, empty when the line was understood.
std::string PushScriptLine(std::string_view line);
// Dispatches events (timer events of the current clock too) until the queue is empty;
// a modal loop that finds the queue empty ends as if Esc were pressed.
void RunEventsUntilIdle();
// Events still queued.
int PendingInput();

struct RecordedTone {
    int FrequencyHz;
    int Milliseconds;
};
const std::vector<RecordedTone>& RecordedTones();
void ClearRecordedTones();
const std::string& ClipboardText();
// Count of frames presented so far.
int PresentedFrames();

} // namespace toolkit
