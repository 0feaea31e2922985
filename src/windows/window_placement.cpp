/*
 * Computes screen rectangles for new windows: PlacedOnScreen clamps a rectangle to the screen,
 * then shifts it off the help corner, and DerivedWindowRect uses it as a test, accepting an offset
 * rectangle when placement returns it unchanged.
 */
#include "windows/window_placement.h"

#include <algorithm>

using namespace toolkit;

namespace windows {

namespace {
constexpr int CascadeStep = 24;
constexpr int CascadeSteps = 8;
constexpr int DerivedOffset = 32;
} // namespace

Rect HelpPanelCorner() {
    return {ScreenMaxX() - 70, ScreenMaxY() - 35, ScreenMaxX(), ScreenMaxY()};
}

Rect PlacedOnScreen(const Rect& r) {
    // Rect ends are inclusive, hence the + 1. The size is limited first so that the upper bounds
    // of the two position clamps stay at 0 or more, as std::clamp needs.
    const int width = std::clamp(r.Width(), 1, ScreenMaxX() + 1);
    const int height = std::clamp(r.Height(), 1, ScreenMaxY() + 1);
    const int x1 = std::clamp(r.X1, 0, ScreenMaxX() + 1 - width);
    const int y1 = std::clamp(r.Y1, 0, ScreenMaxY() + 1 - height);
    Rect p{x1, y1, x1 + width - 1, y1 + height - 1};
    const Rect corner = HelpPanelCorner();
    if (p.Intersect(corner).Empty()) return p;
    // Left of the corner or above it, whichever moves the window less; a window too
    // large for both ends above the corner.
    const int left = p.X2 - (corner.X1 - 1), up = p.Y2 - (corner.Y1 - 1);
    const bool canLeft = p.X1 >= left, canUp = p.Y1 >= up;
    if (canLeft && (!canUp || left <= up)) return p.Offset(-left, 0);
    if (canUp) return p.Offset(0, -up);
    p = p.Offset(0, -p.Y1);
    p.Y2 = corner.Y1 - 1;
    return p;
}

void WindowCascade::Next(std::int16_t& x, std::int16_t& y) {
    x = static_cast<std::int16_t>(m_x + CascadeStep * m_step);
    y = static_cast<std::int16_t>(m_y + CascadeStep * m_step);
    // The offsets run 0, 24, ... 168; the ninth call is back at 0.
    m_step = (m_step + 1) % CascadeSteps;
}

Rect DerivedWindowRect(const Rect& source) {
    const Rect after = source.Offset(DerivedOffset, DerivedOffset);
    if (PlacedOnScreen(after) == after) return after;
    const Rect before = source.Offset(-DerivedOffset, -DerivedOffset);
    if (PlacedOnScreen(before) == before) return before;
    // Neither offset fits as it is, so the lower right one is adjusted.
    return PlacedOnScreen(after);
}

} // namespace windows
