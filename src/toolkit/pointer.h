#pragma once
// Pointer tools that the drawing of a frame's contents needs: the rubber band of a
// rectangle dragged with the button held, drawn in exclusive-or so that drawing it
// again takes it away exactly.

#include "toolkit/graphics.h"

#include <functional>
#include <utility>

namespace toolkit {

struct Frame;

// Called from a click procedure while the button that pressed at (x, y) (frame-
// relative) is still held: follows the pointer until the button is released, showing
// the rectangle between the press point and the pointer inside `area` (frame-
// relative), and returns it (corners in press, release order, kept to the area). The
// frame's pixels are as they were afterwards.
Rect DragRectangle(Frame* frame, const Rect& area, int x, int y);
// Called from a click procedure while the button that pressed at (x, y) (frame-
// relative) is still held: calls `moved` with each new position of the pointer (frame-
// relative, kept to `area`; the frame presented after each) until the button is
// released, and returns the release
// point, kept to the area.
std::pair<int, int> FollowPointer(Frame* frame, const Rect& area, int x, int y,
                                  const std::function<void(int x, int y)>& moved);
// Exclusive-or outline of a rectangle (frame-relative) in the frame's client area.
void XorRectangle(Frame* frame, const Rect& rect);

} // namespace toolkit
