#pragma once
// The headless backend: the framebuffer stays in memory; input comes from a queue
// that a script file (ONDIVAR_SCRIPT, one event a line) or the test API fills.
// Script lines: "key NAME" (F1-F12, Enter, Esc, Tab, Backspace, Space, Up, Down, Left,
// Right, PgUp, PgDn, Home, End, Del, Ins, a-z, 0-9, with ctrl+ alt+ shift+ prefixes),
// "text UTF-8 TEXT", "click X Y", "drag X1 Y1 X2 Y2", "wait SECONDS" (on the program
// clock), "capture FILE.png", "quit"; "#" starts a comment. When a script's events are
// all taken, the program is asked to quit.

#include "toolkit/backend.h"

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

struct RecordedTone;

class HeadlessBackend final : public Backend {
  public:
    const char* Name() const override { return "headless"; }
    void Present(const std::uint8_t*, int, int, int, int, bool) override { ++m_presented; }
    bool PollEvent(InputEvent& event, double waitSeconds) override;
    void PlayTone(int frequencyHz, int milliseconds) override {
        m_tones.push_back({frequencyHz, milliseconds});
    }
    void SetClipboardText(const std::string& utf8) override { m_clipboard = utf8; }
    bool InputEnded() const override { return m_scripted && m_queue.empty(); }

    // Reads a script file; returns an error text naming the line, empty when read.
    std::string LoadScript(const std::string& path);
    void Push(const InputEvent& event) { m_queue.push_back(event); }
    std::size_t Pending() const { return m_queue.size(); }
    // Waits advance the program clock tick by tick (tests) instead of only when asked.
    void SetStepWaits(bool on) { m_stepWaits = on; }

    struct Tone {
        int FrequencyHz;
        int Milliseconds;
    };
    const std::vector<Tone>& Tones() const { return m_tones; }
    void ClearTones() { m_tones.clear(); }
    const std::string& Clipboard() const { return m_clipboard; }
    int Presented() const { return m_presented; }

  private:
    std::deque<InputEvent> m_queue;
    std::vector<Tone> m_tones;
    std::string m_clipboard;
    int m_presented = 0;
    bool m_scripted = false;
    bool m_stepWaits = false;
    bool m_waiting = false;
    std::int64_t m_waitUntil = 0;
};

// Parses one script line into input events; returns an error text, empty when the line
// was understood (blank lines and comments give no event).
std::string ParseScriptLine(std::string_view line, std::vector<InputEvent>& out);

} // namespace toolkit
