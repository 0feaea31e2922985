/*
 * Shows the channels' calibrated values in a window of large digits. A refresh takes raw readings,
 * or the running acquisition's averages, turns them into texts kept in Shell() and asks for a
 * redraw; PaintDisplay only draws those texts and measures nothing. The window, its lines and the
 * last paint time all live in Shell(), where a null Display means closed: painting, refreshing and
 * closing each check it.
 */
#include "shell/large_display.h"

#include "acquisition/channels.h"
#include "acquisition/outcome.h"
#include "core/format.h"
#include "core/settings.h"
#include "expression/channel_expressions.h"
#include "expression/expression.h"
#include "graph/graph_state.h"
#include "platform/clock.h"
#include "shell/shell_state.h"
#include "shell/status_window.h"
#include "toolkit/toolkit.h"

#include <algorithm>
#include <cstdint>
#include <optional>

using namespace core;
using namespace expression;
using namespace platform;
using namespace acquisition;
using namespace toolkit;
using namespace graph;

namespace shell {

namespace {

// Digits drawn as seven segments: a (top), b, c (right, top to bottom), d (bottom),
// e, f (left, bottom to top), g (middle).
constexpr int SegA = 1, SegB = 2, SegC = 4, SegD = 8, SegE = 16, SegF = 32, SegG = 64;

// A character without a case, such as "+" or a blank, lights no segment, yet DrawDigits still
// gives it a full digit cell.
int Segments(char c) {
    switch (c) {
    case '0':
        return SegA | SegB | SegC | SegD | SegE | SegF;
    case '1':
        return SegB | SegC;
    case '2':
        return SegA | SegB | SegD | SegE | SegG;
    case '3':
        return SegA | SegB | SegC | SegD | SegG;
    case '4':
        return SegB | SegC | SegF | SegG;
    case '5':
        return SegA | SegC | SegD | SegF | SegG;
    case '6':
        return SegA | SegC | SegD | SegE | SegF | SegG;
    case '7':
        return SegA | SegB | SegC;
    case '8':
        return SegA | SegB | SegC | SegD | SegE | SegF | SegG;
    case '9':
        return SegA | SegB | SegC | SegD | SegF | SegG;
    case '-':
        return SegG;
    case 'E':
    case 'e':
        return SegA | SegD | SegE | SegF | SegG;
    default:
        return 0;
    }
}

// A digit h pixels high: 5/9 of it wide, strokes of 1/9, 1/6 between digits.
struct DigitSize {
    // At 72 pixels: width 40, stroke 8, gap 12; at 64 pixels: 35, 7 and 10, the divisions rounding
    // down.
    int h;
    int Width() const { return h * 5 / 9; }
    int Stroke() const { return std::max(2, h / 9); }
    int Gap() const { return h / 6; }
};

// Width of `text` in seven-segment digits: a decimal mark takes a narrow cell.
int DigitsWidth(const std::string& text, DigitSize size) {
    // Must advance exactly as DrawDigits does, since the right alignment rests on it. "1,234" at
    // 72 pixels: 4 * 52 + 16 = 224, the gap after the last digit included.
    int width = 0;
    for (const char c : text)
        width += (c == ',' || c == '.') ? 2 * size.Stroke() : size.Width() + size.Gap();
    return width;
}

void DrawDigits(int x, int y, int colour, const std::string& text, DigitSize size) {
    const int h = size.h, w = size.Width(), t = size.Stroke(), mid = y + (h - t) / 2;
    for (const char c : text) {
        if (c == ',' || c == '.') {
            FillBox({x, y + h - t, x + t - 1, y + h - 1}, colour);
            x += 2 * t;
            continue;
        }
        const int s = Segments(c);
        if (s & SegA) FillBox({x, y, x + w - 1, y + t - 1}, colour);
        if (s & SegG) FillBox({x, mid, x + w - 1, mid + t - 1}, colour);
        if (s & SegD) FillBox({x, y + h - t, x + w - 1, y + h - 1}, colour);
        // The upper and lower verticals both cover the height of the middle stroke, so a "1" has
        // no break: at 72 pixels they run from 0 to 39 and from 32 to 71.
        if (s & SegF) FillBox({x, y, x + t - 1, mid + t - 1}, colour);
        if (s & SegB) FillBox({x + w - t, y, x + w - 1, mid + t - 1}, colour);
        if (s & SegE) FillBox({x, mid, x + t - 1, y + h - 1}, colour);
        if (s & SegC) FillBox({x + w - t, mid, x + w - 1, y + h - 1}, colour);
        x += w + size.Gap();
    }
}

constexpr int LineHeight = 16 + 6 + LargeDigitHeight + 10;

int PaintDisplay(Event&) {
    const std::vector<DisplayLine>& lines = Shell().DisplayLines;
    WindowRecord* w = Shell().Display;
    if (!w) return 1;
    const Rect area = FrameClientArea(WindowFrame(w));
    // Digits paint only their lit segments, so the old ones must be wiped first.
    FillBox({0, 0, area.Width() - 1, area.Height() - 1}, White);
    SelectFont(LargeFont);
    SetTextJustify(0, 2);
    int y = 4;
    for (const DisplayLine& line : lines) {
        DrawText(6, y, line.Colour, 0, line.Name);
        // An empty value counts as digits too and draws nothing; "pas de valeur" has other letters
        // and goes to the font.
        const bool digits = line.Value.find_first_not_of("0123456789,.-+Ee ") == std::string::npos;
        // A long value (many decimals) takes smaller digits, never under 64 pixels.
        DigitSize size{LargeDigitHeight};
        while (size.h > MinDigitHeight && DigitsWidth(line.Value, size) > area.Width() - 14)
            --size.h;
        // Right-aligned with 8 pixels to spare, on a common foot 94 pixels below y: 72-pixel
        // digits start at y + 22, 64-pixel ones at y + 30. A value too wide even then starts at 6
        // and runs past the right side.
        if (digits)
            DrawDigits(std::max(6, area.Width() - 8 - DigitsWidth(line.Value, size)),
                       y + 22 + LargeDigitHeight - size.h, line.Colour, line.Value, size);
        else
            DrawText(6, y + 22 + LargeDigitHeight / 2 - 8, line.Colour, 0, line.Value);
        y += LineHeight;
    }
    return 1;
}

int CloseDisplay(Event&) {
    CloseLargeDisplay();
    return 1;
}

std::string Shown(const CompiledExpression& form, long double raw) {
    // A calibration that fails on this reading shows so, never as a 0.
    const ExpressionValue value = TryEvaluateExpression(form, raw);
    const std::optional<Real> shown = value.HasValue() ? Real::Checked(value.value) : std::nullopt;
    if (!shown) return "pas de valeur";
    std::string text = FormatReal(*shown, 1, Settings.Decimals).str();
    // Leading blanks would each take a digit cell. An all-blank text is handled apart because
    // substr throws on npos.
    const std::size_t first = text.find_first_not_of(' ');
    text = first == std::string::npos ? std::string() : text.substr(first);
    for (char& c : text)
        if (c == '.') c = ',';
    return text;
}

} // namespace

WindowRecord* LargeDisplay() {
    return Shell().Display;
}

void CloseLargeDisplay() {
    WindowRecord* w = Shell().Display;
    // Cleared before CloseWindow, so that a paint or refresh during the closing finds no display,
    // and a second call does nothing.
    Shell().Display = nullptr;
    Shell().DisplayLines.clear();
    if (w) CloseWindow(w);
}

std::vector<DisplayLine> LargeDisplayLines() {
    long double main = 0, aux = 0;
    if (Acquisition().Running) {
        main = CurrentPointAverages().Main;
        aux = CurrentPointAverages().Aux;
    } else {
        main = ReadMainChannel();
        if (Settings.AuxEnabled) aux = ReadAuxChannel();
    }
    std::vector<DisplayLine> lines{
        {Settings.WindowTemplate[2].Name.str(), Shown(Graph().Forms.MainForm, main), 12}};
    if (Settings.AuxEnabled)
        lines.push_back({Settings.WindowTemplate[3].Name.str(), Shown(Graph().Forms.AuxForm, aux), 2});
    return lines;
}

void RefreshLargeDisplay() {
    WindowRecord* w = Shell().Display;
    if (!w || WindowShrunk(w)) return;
    // During an acquisition, calls inside the interval are dropped, not queued: after a paint at
    // 5.00 s, one at 5.06 s does nothing and one at 5.11 s paints the values of that moment.
    const std::int64_t now = ProgramClock().MonotonicNanoseconds();
    // An acquisition's points come faster than anyone reads them.
    if (Acquisition().Running && now - Shell().DisplayPaintedAt < 100'000'000) return;
    Shell().DisplayPaintedAt = now;
    Shell().DisplayLines = LargeDisplayLines();
    RedrawFrame(WindowFrame(w));
}

WindowRecord* OpenLargeDisplay() {
    if (WindowRecord* open = Shell().Display) {
        OpenWindow(open);
        return open;
    }
    const int lines = Settings.AuxEnabled ? 2 : 1;
    // The lines need 4 + 104 pixels each, as PaintDisplay steps them: 212 for two.
    const int height = TitleBarHeight + 2 * BorderWidth + lines * LineHeight + 4;
    WindowRecord* w = NewWindowRecord(10, 60, 10 + 620, 60 + height);
    SetWindowAttribute(w, 11);
    SetWindowTitle(w, "Afficheur");
    SetWindowCloseHandler(w, CloseDisplay);
    Frame* frame = OpenWindow(w);
    // Stored before the redraw, because PaintDisplay draws nothing while Display is null.
    Shell().Display = w;
    Shell().DisplayLines = LargeDisplayLines();
    SetFrameDrawHandler(frame, PaintDisplay);
    // The timer looks the window up in Shell() at each tick, so a tick after closing does nothing.
    AddTimerEvent(
        StatusRefreshTicks,
        [](Event&) {
            RefreshLargeDisplay();
            return 1;
        },
        frame, nullptr);
    RedrawFrame(frame);
    return w;
}

void LargeDisplayCommand() {
    OpenLargeDisplay();
}

} // namespace shell
