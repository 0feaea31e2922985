// Scripted input for the headless backend.

#include "toolkit/backend/headless/headless_backend.h"

#include "platform/clock.h"
#include "toolkit/events.h"
#include "toolkit/font.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

using namespace platform;

namespace toolkit {

bool HeadlessBackend::PollEvent(InputEvent& event, double waitSeconds) {
    while (!m_queue.empty()) {
        InputEvent& head = m_queue.front();
        if (head.Kind != InputKind::Wait) {
            event = std::move(head);
            m_queue.pop_front();
            return true;
        }
        Clock& clock = ProgramClock();
        if (!m_waiting) {
            m_waiting = true;
            m_waitUntil = clock.MonotonicNanoseconds() + static_cast<std::int64_t>(head.Seconds * 1e9);
        }
        const std::int64_t now = clock.MonotonicNanoseconds();
        if (now >= m_waitUntil) {
            m_waiting = false;
            m_queue.pop_front();
            continue;
        }
        double step = waitSeconds;
        if (m_stepWaits) step = std::max(step, 1.0 / TicksPerSecond);
        const std::int64_t sleep =
            std::min<std::int64_t>(m_waitUntil - now, static_cast<std::int64_t>(step * 1e9));
        if (sleep > 0) clock.Sleep(sleep);
        if (clock.MonotonicNanoseconds() >= m_waitUntil) {
            m_waiting = false;
            m_queue.pop_front();
            continue;
        }
        return false;
    }
    if (waitSeconds > 0 && !m_stepWaits) ProgramClock().Sleep(static_cast<std::int64_t>(waitSeconds * 1e9));
    return false;
}

std::string HeadlessBackend::LoadScript(const std::string& path) {
    std::ifstream in(path);
    if (!in) return "script introuvable : " + path;
    std::string line;
    int number = 0;
    std::vector<InputEvent> events;
    while (std::getline(in, line)) {
        ++number;
        const std::string error = ParseScriptLine(line, events);
        if (!error.empty()) return path + ":" + std::to_string(number) + " : " + error;
    }
    for (auto& e : events)
        m_queue.push_back(std::move(e));
    m_scripted = true;
    return {};
}

std::string ParseScriptLine(std::string_view text, std::vector<InputEvent>& out) {
    std::string line(text);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') return {};
    line.erase(0, first);
    const std::size_t space = line.find_first_of(" \t");
    const std::string verb = line.substr(0, space);
    std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    std::istringstream args(rest);
    auto mouse = [&out](InputKind kind, int x, int y) {
        InputEvent e;
        e.Kind = kind;
        e.X = std::clamp(x, 0, 639);
        e.Y = std::clamp(y, 0, 479);
        out.push_back(e);
    };
    if (verb == "key") {
        std::string name;
        args >> name;
        const int key = KeyFromName(name);
        if (!key) return "touche inconnue : " + name;
        InputEvent e;
        e.Kind = InputKind::Key;
        e.Key = key;
        out.push_back(e);
        return {};
    }
    if (verb == "text") {
        for (std::size_t i = 0; i < rest.size();) {
            const std::size_t start = i;
            DecodeUtf8(rest, i);
            InputEvent e;
            e.Kind = InputKind::Text;
            e.Text = rest.substr(start, i - start);
            out.push_back(e);
        }
        return {};
    }
    if (verb == "click") {
        int x, y;
        if (!(args >> x >> y)) return "click X Y attendu";
        mouse(InputKind::MouseMove, x, y);
        mouse(InputKind::MouseDown, x, y);
        mouse(InputKind::MouseUp, x, y);
        return {};
    }
    if (verb == "drag") {
        int x1, y1, x2, y2;
        if (!(args >> x1 >> y1 >> x2 >> y2)) return "drag X1 Y1 X2 Y2 attendu";
        mouse(InputKind::MouseMove, x1, y1);
        mouse(InputKind::MouseDown, x1, y1);
        constexpr int steps = 8;
        for (int k = 1; k <= steps; ++k)
            mouse(InputKind::MouseMove, x1 + (x2 - x1) * k / steps, y1 + (y2 - y1) * k / steps);
        mouse(InputKind::MouseUp, x2, y2);
        return {};
    }
    if (verb == "wait") {
        double seconds;
        if (!(args >> seconds) || !(seconds >= 0) || seconds > 86400) return "wait SECONDES attendu";
        InputEvent e;
        e.Kind = InputKind::Wait;
        e.Seconds = seconds;
        out.push_back(e);
        return {};
    }
    if (verb == "capture") {
        std::string file;
        std::getline(args >> std::ws, file);
        if (file.empty()) return "capture FICHIER.png attendu";
        InputEvent e;
        e.Kind = InputKind::Capture;
        e.Text = file;
        out.push_back(e);
        return {};
    }
    if (verb == "quit") {
        InputEvent e;
        e.Kind = InputKind::Quit;
        out.push_back(e);
        return {};
    }
    return "commande inconnue : " + verb;
}

} // namespace toolkit
