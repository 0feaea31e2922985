// Plain boxes on raised panels, shown without waiting.

#include "windows/plain_dialogs.h"

#include "toolkit/controls.h"
#include "toolkit/events.h"

#include <algorithm>
#include <utility>

using namespace toolkit;

namespace windows {

// Collects a box's colours, font, text lines and button, then opens a panel that paints them. The
// button and the keys are made once, in Show, so AddCloseButton must come before it, while text
// added later appears at the next repaint. From Show on, the release procedure attached to the
// panel deletes the box, which must therefore come from new.
PlainBox::PlainBox(int x1, int y1, int x2, int y2) : X1(x1), Y1(y1), X2(x2), Y2(y2) {}

PlainBox::~PlainBox() {
    // Deleted directly while its panel is open: the box detaches first, so that closing the frame
    // does not come back to delete it again.
    if (Frame && !m_closing) {
        m_closing = true;
        toolkit::Frame* frame = Frame;
        Frame = nullptr;
        Detach<PlainBox>(frame);
        CloseFrame(frame);
    }
}

void PlainBox::SetAttribute(int attribute) {
    Attribute = attribute;
}
void PlainBox::SetFont(FontId font) {
    Font = font;
}
void PlainBox::SetColours(int frameColour, int textColour) {
    // Only the low four bits count: 0x1C gives colour 12.
    FrameColour = frameColour & 15;
    TextColour = textColour & 15;
}
void PlainBox::AddText(int x, int y, std::string_view text) {
    Lines.push_back({x, y, std::string(text)});
}

void PlainBox::AddCloseButton(int x, int y, std::string_view label) {
    ButtonX = x;
    ButtonY = y;
    ButtonLabel = label;
}

Rect PlainBox::ButtonRect() const {
    SelectFont(SmallFont);
    // Both corners are inclusive: a label 30 pixels wide at x 100 gives 44 pixels, 100 to 143.
    const int w = HotTextWidth(ButtonLabel) + 14;
    return {ButtonX, ButtonY, ButtonX + w - 1, ButtonY + FontHeight() + 3};
}

void PlainBox::Show() {
    if (m_shown) return;
    m_shown = true;
    OpenPanel(Frame, X1, Y1, X2 - X1, Y2 - Y1);
    Attach<PlainBox>(Frame, this, [this](PlainBox*) {
        // Cleared first, so that the destructor does not close a frame already closing.
        Frame = nullptr;
        if (OnClosed) std::exchange(OnClosed, nullptr)();
        if (!m_closing) {
            m_closing = true;
            delete this;
        }
    });
    SetFrameDrawHandler(Frame, [this](Event&) {
        Paint();
        return 1;
    });
    if (!ButtonLabel.empty()) {
        // A narrow box leaves its button partly outside: only the part inside is made.
        const Rect button = ButtonRect().Intersect(FrameClientArea(Frame));
        // A sliver under 4 pixels gets no button, but Enter and Esc still close the box.
        if (button.Width() >= 4 && button.Height() >= 4)
            DefineTextButton(Frame, button, 7, 2, ButtonLabel, [this](Event& event) {
                if (TrackButton(event)) CloseBox();
                return 1;
            });
        const EventProc close = [this](Event&) {
            CloseBox();
            return 1;
        };
        DefineKeyClick(Frame, {}, KeyCode(0, ScanEnter), 1, close);
        DefineKeyClick(Frame, {}, KeyCode(0, ScanEsc), 1, close);
    }
    RedrawFrame(Frame);
}

void PlainBox::CloseBox() {
    // A box never shown has no panel to delete it, so it deletes itself.
    if (Frame)
        CloseFrame(Frame); // the release deletes this box
    else if (!m_shown)
        delete this;
}

void PlainBox::Paint() {
    if (!Frame) return;
    const Rect area = FrameClientArea(Frame);
    SetColor(FrameColour);
    SetLineStyle(SolidLine, 1);
    Rectangle(area.X1 + 2, area.Y1 + 2, area.X2 - 2, area.Y2 - 2);
    SelectFont(Font);
    SetTextJustify(0, 2);
    for (const Line& line : Lines)
        DrawText(line.X, line.Y, TextColour, CopyMode, line.Text);
}

PlainBox* PlainBoxOfFrame(const toolkit::Frame* frame) {
    return frame ? Attached<PlainBox>(frame) : nullptr;
}

} // namespace windows
