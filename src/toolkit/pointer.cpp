/*
 * Follows the held mouse inside a frame, either stretching an outline or reporting each position
 * to a callback. Both trackers turn screen positions into frame coordinates by subtracting the
 * frame's origin, then clamp them to the given area, which must not be empty. The outline is drawn
 * in exclusive-or mode, so drawing it twice removes it. The frame may close during tracking, so it
 * is tested again before each use.
 */
#include "toolkit/pointer.h"

#include "toolkit/frame.h"
#include "toolkit/toolkit_internal.h"

#include <algorithm>

namespace toolkit {

void XorRectangle(Frame* frame, const Rect& rect) {
    if (!FrameIsOpen(frame)) return;
    BeginFrameDraw(frame);
    SetWriteMode(1);
    SetLineStyle(SolidLine, NormWidth);
    SetColor(White);
    const int x1 = std::min(rect.X1, rect.X2), x2 = std::max(rect.X1, rect.X2);
    const int y1 = std::min(rect.Y1, rect.Y2), y2 = std::max(rect.Y1, rect.Y2);
    // Four sides that never share a pixel, so a second drawing restores every pixel.
    Line(x1, y1, x2, y1);
    if (y2 > y1) Line(x1, y2, x2, y2);
    // With rows 5 to 8 the horizontal lines take 5 and 8 and the sides 6 to 7; one or two rows
    // leave no sides.
    if (y2 - y1 > 1) {
        Line(x1, y1 + 1, x1, y2 - 1);
        if (x2 > x1) Line(x2, y1 + 1, x2, y2 - 1);
    }
    SetWriteMode(0);
    EndFrameDraw();
}

Rect DragRectangle(Frame* frame, const Rect& area, int x, int y) {
    auto keep = [&](int& px, int& py) {
        px = std::clamp(px, area.X1, area.X2);
        py = std::clamp(py, area.Y1, area.Y2);
    };
    keep(x, y);
    Rect shown{x, y, x, y};
    bool drawn = false;
    auto show = [&](const Rect& r) {
        if (drawn) XorRectangle(frame, shown);
        shown = r;
        XorRectangle(frame, shown);
        drawn = true;
        toolkit::Present();
    };
    int rx = 0, ry = 0;
    toolkit::TrackMouse(
        [&](int mx, int my) {
            if (!FrameIsOpen(frame)) return;
            int fx = mx - FrameOriginX(frame), fy = my - FrameOriginY(frame);
            keep(fx, fy);
            show({x, y, fx, fy});
        },
        rx, ry);
    // Erases the last outline, which is still on the screen.
    if (drawn) XorRectangle(frame, shown);
    if (!FrameIsOpen(frame)) return {x, y, x, y};
    int fx = rx - FrameOriginX(frame), fy = ry - FrameOriginY(frame);
    keep(fx, fy);
    // The corners are not sorted: dragging up or left gives X2 < X1 or Y2 < Y1, which Rect counts
    // as empty.
    return {x, y, fx, fy};
}

std::pair<int, int> FollowPointer(Frame* frame, const Rect& area, int x, int y,
                                  const std::function<void(int x, int y)>& moved) {
    auto keep = [&](int& px, int& py) {
        px = std::clamp(px, area.X1, area.X2);
        py = std::clamp(py, area.Y1, area.Y2);
    };
    keep(x, y);
    int rx = 0, ry = 0;
    toolkit::TrackMouse(
        [&](int mx, int my) {
            if (!FrameIsOpen(frame)) return;
            int fx = mx - FrameOriginX(frame), fy = my - FrameOriginY(frame);
            keep(fx, fy);
            moved(fx, fy);
            toolkit::Present();
        },
        rx, ry);
    // A closed frame has no usable origin, so the clamped starting point is returned.
    if (!FrameIsOpen(frame)) return {x, y};
    int fx = rx - FrameOriginX(frame), fy = ry - FrameOriginY(frame);
    keep(fx, fy);
    return {fx, fy};
}

} // namespace toolkit
