// MessageBox and MessageLines.

#include "windows/message_box.h"
#include "windows/windows_state.h"

#include "core/format.h"

#include "toolkit/frame.h"
#include "toolkit/graphics.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace core;
using namespace toolkit;

namespace windows {

namespace {

// One line cut into lines no wider than `width` pixels in the selected font: at the last
// blank that fits, or, in a word longer than the width, after its last character that
// fits. The blank where a line is cut starts no line.
std::vector<std::u32string> WrapToWidth(const std::u32string& line, int width) {
    std::vector<std::u32string> lines;
    std::u32string rest = line;
    while (TextWidth(U32ToUtf8(rest)) > width) {
        std::size_t fit = 0; // characters that fit
        while (fit < rest.size() && TextWidth(U32ToUtf8(rest.substr(0, fit + 1))) <= width)
            ++fit;
        fit = std::max<std::size_t>(fit, 1);
        const std::size_t blank = rest.find_last_of(U' ', fit);
        const bool atBlank = blank != std::u32string::npos && blank > 0;
        std::u32string head = rest.substr(0, atBlank ? blank : fit);
        while (!head.empty() && head.back() == U' ')
            head.pop_back();
        lines.push_back(head);
        rest.erase(0, atBlank ? blank + 1 : fit);
        while (!rest.empty() && rest.front() == U' ')
            rest.erase(0, 1);
    }
    lines.push_back(rest);
    return lines;
}
} // namespace

void SetDesktopFrameReference(toolkit::Frame** desktopFrame) {
    WindowsCtx().desktopFrameReference = desktopFrame;
}

MessageBoxType::MessageBoxType(int x1, int y1, int x2, int y2) : DialogBase(x1, y1, x2, y2) {}

void MessageBoxType::CloseRequest() {
    Close();
    toolkit::Frame** desktop = WindowsCtx().desktopFrameReference;
    if (desktop && *desktop && FrameIsOpen(*desktop) && FrameWindow(*desktop)) RedrawFrame(*desktop);
}

void MessageBox(const String79& text) {
    MessageBoxWhole(text.str());
}

void MessageBoxWhole(std::string_view whole) {
    const std::string text = ShowTildes(whole);
    MessageBoxType box(10, 10, 100, 100);
    SelectFont(box.WindowFont());
    const int width = std::min(TextWidth(text) + 30, ScreenMaxX() - 10);
    // A text wider than the screen is shown on as many lines as it needs.
    const std::vector<std::u32string> lines = WrapToWidth(Utf8ToU32(text), width - 30);
    const int extra = 15 * (static_cast<int>(lines.size()) - 1);
    box.X2 = static_cast<std::int16_t>(box.X1 + width);
    box.Y2 = static_cast<std::int16_t>(box.Y1 + 90 + extra);
    box.ApplyRect();
    box.SetAttribute(0x0C);
    box.AddTextLine(10, "Message");
    for (std::size_t i = 0; i < lines.size(); ++i)
        box.AddTextLine(30 + 15 * static_cast<int>(i), U32ToUtf8(lines[i]));
    SelectFont(SmallFont);
    const int buttonWidth = HotTextWidth("OK") + 14;
    box.AddButton((width - buttonWidth) / 2, 55 + extra, "OK",
                  [](DialogBase& d) { static_cast<MessageBoxType&>(d).CloseRequest(); });
    box.Draw();
}

PlainBox* MessageLines(const String100& text) {
    return MessageLinesWhole(text.str());
}

PlainBox* MessageLinesWhole(std::string_view text, std::string_view button) {
    const std::u32string s = Utf8ToU32(std::string(text));
    const int length = static_cast<int>(s.size());
    // Width in characters: the longest part measured between tildes (the part after
    // the last tilde is not measured); a text whose last measured part is 1 long
    // takes its whole length.
    int w = 10, count = 0, last = 1, part = 1;
    for (int i = 1; i <= length; ++i) {
        if (s[i - 1] == U'~') {
            ++count;
            part = i - last;
            w = static_cast<int>(std::lround(RealMax(Real(part), Real(w)).Value()));
            last = i;
        }
    }
    if (part == 1) w = length;
    // The rule above leaves the last part unmeasured and counts ten pixels a character:
    // widen the box so that every line shows whole after its 30-pixel margin. A line too
    // wide for the screen goes on as many lines as it needs.
    SelectFont(BoxFont);
    const int widest = (ScreenMaxX() / 10) * 10 - 30 - 10;
    std::vector<std::u32string> lines;
    int wrapped = 0; // lines added by the wrapping
    {
        std::size_t from = 0;
        for (;;) {
            const std::size_t to = std::min(s.find(U'~', from), s.size());
            // A final "~" adds no line.
            if (from == s.size() && from > 0 && s.back() == U'~') break;
            std::vector<std::u32string> pieces = WrapToWidth(s.substr(from, to - from), widest);
            wrapped += static_cast<int>(pieces.size()) - 1;
            for (std::u32string& line : pieces) {
                std::u32string shown = line;
                while (!shown.empty() && shown.back() == U' ')
                    shown.pop_back();
                w = std::max(w, (TextWidth(ShowTildes(U32ToUtf8(shown))) + 30 + 10 + 9) / 10);
                lines.push_back(std::move(line));
            }
            if (to >= s.size()) break;
            from = to + 1;
        }
    }
    count += wrapped;
    w = std::min(w, ScreenMaxX() / 10);
    // A text too wide for the screen keeps its box on the screen.
    const int x1 = std::max(0, (ScreenMaxX() - 10 * w) / 2);
    const int x2 = std::min(ScreenMaxX(), (ScreenMaxX() + 10 * w) / 2);
    auto* box = new PlainBox(x1, 20, x2, std::min(ScreenMaxY(), 15 * count + 100));
    box->SetAttribute(4);
    box->SetFont(BoxFont);
    box->SetColours(12, 4);
    int n = 1;
    for (const std::u32string& line : lines) {
        box->AddText(30, 15 * n + 15, ShowTildes(U32ToUtf8(line)));
        ++n;
    }
    SelectFont(SmallFont);
    box->AddCloseButton(std::max(5, 5 * w + 5 - std::max(0, HotTextWidth(button) - HotTextWidth("Ok")) / 2),
                        15 * n + 25, button);
    box->Show();
    return box;
}

} // namespace windows
