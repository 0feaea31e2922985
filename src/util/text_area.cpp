// Text areas: word-wrapped, scrolling text output inside a rectangle of a frame.

#include "util/text_area.h"

#include "toolkit/font.h"
#include "toolkit/graphics.h"
#include "toolkit/memory.h"

#include <new>
#include <string>

using namespace toolkit;

namespace util {

namespace {

constexpr char32_t Blank = U' ';
constexpr char32_t CarriageReturn = 13;

bool BreaksLine(char32_t c) {
    return c == Blank || c == CarriageReturn;
}

void Scroll(TextArea& area) {
    const int lh = FontHeight();
    BeginFrameDraw(area.Frame, {area.Left, area.Top, area.Right, area.Bottom});
    ScrollUp({area.Left, area.Top, area.Right, area.Bottom}, lh);
    Bar(area.Left, area.Bottom - lh, area.Right, area.Bottom);
    EndFrameDraw();
}

void NewLine(TextArea& area) {
    const int lh = FontHeight();
    area.CursorX = area.Left;
    area.CursorY = static_cast<std::int16_t>(area.CursorY + lh);
    if (area.CursorY + lh > area.Bottom) {
        Scroll(area);
        area.CursorY = static_cast<std::int16_t>(area.CursorY - lh);
    }
}

void BeginLine(const TextArea& area) {
    BeginFrameDraw(area.Frame, {area.CursorX, area.CursorY, area.Right, area.CursorY + FontHeight() - 1});
}

} // namespace

bool OpenTextArea(toolkit::Frame* frame, int left, int top, int right, int bottom) {
    void* memory = HeapAlloc(sizeof(TextArea));
    if (!memory) return false;
    auto* area = new (memory) TextArea;
    area->Frame = frame;
    area->Left = static_cast<std::int16_t>(left);
    area->Top = static_cast<std::int16_t>(top);
    area->Right = static_cast<std::int16_t>(right);
    area->Bottom = static_cast<std::int16_t>(bottom);
    area->CursorX = area->Left;
    area->CursorY = area->Top;
    Attach<TextArea>(frame, area, [](TextArea* data) {
        data->~TextArea();
        HeapFree(data, sizeof(TextArea));
    });
    return true;
}

void CloseTextArea(toolkit::Frame* frame) {
    Detach<TextArea>(frame);
}

TextArea* FindTextArea(const toolkit::Frame* frame) {
    return frame ? Attached<TextArea>(frame) : nullptr;
}

void WriteTextArea(toolkit::Frame* frame, std::string_view utf8) {
    TextArea* found = FindTextArea(frame);
    if (!found) return;
    TextArea& area = *found;
    std::u32string s;
    for (std::size_t k = 0; k < utf8.size() && s.size() < 255;)
        s.push_back(DecodeUtf8(utf8, k));
    const int length = static_cast<int>(s.size());
    // 1-based like the text it works on.
    const auto at = [&s](int index) { return s[index - 1]; };
    int i = 1;
    while (i <= length) {
        // 1. Measure as far as the right margin.
        const int start = i;
        int w = area.CursorX;
        do {
            w += CharWidth(at(i));
            ++i;
        } while (!(i > length || w > area.Right));
        --i;
        const int cut = i;
        // 2. The character that crossed the margin does not stay, unless it breaks.
        if (w > area.Right && !BreaksLine(at(i))) --i;
        // 3. Break after a blank.
        while (i > start && !BreaksLine(at(i)) && i != length)
            --i;
        // 4. A word longer than the whole line is cut after the crossing character.
        if (i <= start && area.CursorX == area.Left) i = cut;
        // 5. Nothing fits after the text already on this line: a new line. At the
        // start of a line at least one character is always written, so a rectangle
        // narrower than a character cannot loop forever.
        const bool fits = i > start || (i == start && (i == length || area.CursorX == area.Left));
        if (!fits) {
            NewLine(area);
            i = start;
            while (i <= length && at(i) == Blank)
                ++i;
            while (i <= length && at(i) == CarriageReturn) {
                NewLine(area);
                ++i;
            }
            --i;
        } else {
            // 6. Write start .. i.
            BeginLine(area);
            for (int k = start; k <= i; ++k) {
                const char32_t c = at(k);
                if (c == CarriageReturn) {
                    EndFrameDraw();
                    NewLine(area);
                    BeginLine(area);
                } else {
                    const int advance = DrawChar(area.CursorX, area.CursorY, c);
                    area.CursorX = static_cast<std::int16_t>(area.CursorX + advance);
                }
            }
            EndFrameDraw();
        }
        // 7.
        ++i;
    }
}

} // namespace util
