#pragma once
// A terminal-like text output inside a rectangle of a frame: text written at a cursor in
// the current font, lines broken after blanks within the right margin, carriage
// returns (13) start a new line, and the rectangle scrolls up a line at the bottom. The
// record lives on the frame as its user data and goes with it.

#include "toolkit/frame.h"

#include <cstdint>
#include <string_view>

namespace util {

struct TextArea {
    toolkit::Frame* Frame = nullptr;
    std::int16_t CursorX = 0, CursorY = 0; // frame-relative pixels
    std::int16_t Left = 0, Right = 0, Top = 0, Bottom = 0;
};

// False when the toolkit heap cannot take the record.
bool OpenTextArea(toolkit::Frame* frame, int left, int top, int right, int bottom);
void CloseTextArea(toolkit::Frame* frame);
// The frame's text area, nullptr when it has none.
TextArea* FindTextArea(const toolkit::Frame* frame);
// Writes up to 255 characters of s (UTF-8) at the cursor in the current text colour
// and mode; the cleared strip after a scroll takes the current fill colour. Does
// nothing when the frame has no text area.
void WriteTextArea(toolkit::Frame* frame, std::string_view s);

} // namespace util
