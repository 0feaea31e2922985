#pragma once
// Plain boxes: a framed panel with text lines and a button that closes it, shown
// without waiting (the event loop keeps running; the box stays until its button is
// chosen). A shown box belongs to its panel and is deleted when the panel closes.

#include "toolkit/font.h"
#include "toolkit/frame.h"
#include "toolkit/graphics.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace windows {

class PlainBox {
  public:
    // The box from (x1, y1) to (x2, y2) on the screen: x2 - x1 pixels wide.
    PlainBox(int x1, int y1, int x2, int y2);
    PlainBox(const PlainBox&) = delete;
    PlainBox& operator=(const PlainBox&) = delete;
    ~PlainBox();

    void SetAttribute(int attribute); // low nibble: border colour
    void SetFont(toolkit::FontId font);
    // The colour pair: frame colour and text colour.
    void SetColours(int frameColour, int textColour);
    // A text line with its top-left at (x, y) inside the box.
    void AddText(int x, int y, std::string_view text);
    // A button at (x, y) whose procedure closes the box; Enter and Esc close it too.
    void AddCloseButton(int x, int y, std::string_view label);
    // Opens the panel and returns at once; the box then belongs to its panel.
    void Show();
    // Closes the box (as its button does); the object is deleted.
    void CloseBox();
    // Run as the box closes, however it closes (its button, Enter, Esc, CloseBox).
    std::function<void()> OnClosed;

    struct Line {
        int X, Y;
        std::string Text;
    };
    int X1, Y1, X2, Y2;
    int Attribute = 0;
    toolkit::FontId Font = toolkit::SystemFont;
    int FrameColour = 0, TextColour = 0;
    std::vector<Line> Lines;
    int ButtonX = -1, ButtonY = -1;
    std::string ButtonLabel;
    toolkit::Frame* Frame = nullptr; // the panel while shown

    // Button rectangle, frame-relative.
    toolkit::Rect ButtonRect() const;

  private:
    void Paint();
    bool m_shown = false;
    bool m_closing = false;
};

// The box of that panel frame, nullptr when the frame is not a plain box.
PlainBox* PlainBoxOfFrame(const toolkit::Frame* frame);

} // namespace windows
