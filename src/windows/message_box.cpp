// MessageBox and MessageLines.

#include "windows/message_box.h"

#include "dos/format.h"

#include "toolkit/frame.h"
#include "toolkit/graphics.h"

#include <algorithm>
#include <cmath>

namespace {
::Frame** desktopFrameReference = nullptr;
} // namespace

void SetDesktopFrameReference(::Frame** desktopFrame) {
    desktopFrameReference = desktopFrame;
}

MessageBoxType::MessageBoxType(int x1, int y1, int x2, int y2) : DialogBase(x1, y1, x2, y2) {}

void MessageBoxType::CloseRequest() {
    Close();
    if (desktopFrameReference && *desktopFrameReference && FrameIsOpen(*desktopFrameReference) &&
        FrameWindow(*desktopFrameReference))
        RedrawFrame(*desktopFrameReference);
}

void MessageBox(const String79& text) {
    MessageBoxType box(10, 10, 100, 100);
    SelectFont(box.WindowFont());
    const int width = std::min(TextWidth(text.str()) + 30, ScreenMaxX() - 10);
    box.X2 = static_cast<std::int16_t>(box.X1 + width);
    box.Y2 = static_cast<std::int16_t>(box.Y1 + 90);
    box.ApplyRect();
    box.SetAttribute(0x0C);
    box.AddTextLine(10, "Message");
    box.AddTextLine(30, text.str());
    SelectFont(SmallFont);
    const int buttonWidth = HotTextWidth("OK") + 14;
    box.AddButton((width - buttonWidth) / 2, 55, "OK",
                  [](DialogBase& d) { static_cast<MessageBoxType&>(d).CloseRequest(); });
    box.Draw();
}

PlainBox* MessageLines(const String100& text) { return MessageLinesWhole(text.str()); }

PlainBox* MessageLinesWhole(std::string_view text) {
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
    // widen the box so that every line shows whole after its 30-pixel margin.
    SelectFont(BoxFont);
    {
        std::size_t from = 0;
        for (;;) {
            const std::size_t to = std::min(s.find(U'~', from), s.size());
            std::u32string line = s.substr(from, to - from);
            while (!line.empty() && line.back() == U' ')
                line.pop_back();
            if (line.size() > 79) line.resize(79);
            w = std::max(w, (TextWidth(U32ToUtf8(line)) + 30 + 10 + 9) / 10);
            if (to >= s.size()) break;
            from = to + 1;
        }
    }
    // A text too wide for the screen keeps its box on the screen.
    const int x1 = std::max(0, (ScreenMaxX() - 10 * w) / 2);
    const int x2 = std::min(ScreenMaxX(), (ScreenMaxX() + 10 * w) / 2);
    auto* box = new PlainBox(x1, 20, x2, std::min(ScreenMaxY(), 15 * count + 100));
    box->SetAttribute(4);
    box->SetFont(BoxFont);
    box->SetColours(12, 4);
    std::u32string buffer = s;
    int n = 1, start = 1, p = 0;
    do {
        const std::size_t found = buffer.find(U'~');
        p = found == std::u32string::npos ? length + 1 : static_cast<int>(found) + 1;
        std::u32string line = s.substr(start - 1, std::max(0, p - start));
        if (line.size() > 79) line.resize(79);
        box->AddText(30, 15 * n + 15, U32ToUtf8(line));
        ++n;
        start = p + 1;
        for (int k = 0; k < std::min(p, length); ++k)
            buffer[k] = U'x';
    } while (p < length);
    box->AddCloseButton(5 * w + 5, 15 * n + 25, "Ok");
    box->Show();
    return box;
}
