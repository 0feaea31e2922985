#pragma once
// Where new windows go: a cascade from the top left, always inside the screen and clear
// of the "Aide F1" panel in the bottom right corner; a window made from another one sits
// offset from it so that both stay in sight.

#include "toolkit/graphics.h"

#include <cstdint>

namespace windows {

// The corner the "Aide F1" panel holds (screen pixels).
toolkit::Rect HelpPanelCorner();

// The rectangle moved, and made smaller only when it cannot fit otherwise, so that it
// lies inside the screen and leaves the help panel's corner uncovered. A rectangle that
// fits stays where it is.
toolkit::Rect PlacedOnScreen(const toolkit::Rect& r);

// The top left corners of a kind of new windows (acquisitions, files read): each one
// 24 pixels right of and below the last, eight steps, then from the first again.
class WindowCascade {
  public:
    WindowCascade(int x, int y) : m_x(x), m_y(y) {}
    void Next(std::int16_t& x, std::int16_t& y);

  private:
    int m_x, m_y;
    int m_step = 0;
};

// A rectangle of the source's size for a window made from it: 32 pixels right of and
// below it, or above and left of it when that would leave the screen, so that the
// source's title and the new window's both show.
toolkit::Rect DerivedWindowRect(const toolkit::Rect& source);

} // namespace windows
