#pragma once
// A window with an optional vertical and an optional horizontal scroll bar. Each bar
// holds a position from 0 to a maximum; its arrow buttons move it by a step, its thumb
// can be dragged, and descendants hear of every change through HorizontalScrolled and
// VerticalScrolled. The frame's buttons are the bars' own: Draw removes and remakes them.

#include "windows/base_window.h"

namespace toolkit {
struct Button;
}
namespace toolkit {
struct Slider;
}

namespace util {

class ScrollWindow : public windows::BaseWindowType {
  public:
    ScrollWindow(int x1, int y1, int x2, int y2);

    // Base drawing, then the bars that are wanted and fit.
    void Draw() override;
    virtual void HorizontalScrolled();
    virtual void VerticalScrolled();

    void SetVerticalBar(bool wanted) { VerticalWanted = wanted; }
    void SetHorizontalBar(bool wanted) { HorizontalWanted = wanted; }
    void SetVerticalRange(int maximum, int step);
    void SetHorizontalRange(int maximum, int step);
    // The position becomes p, kept within 0 .. maximum; the thumb follows; then the
    // descendant is told.
    void SetVerticalPos(int p);
    void SetHorizontalPos(int p);

    // Arrow clicks as the buttons run them (also used by keys of descendants).
    void ScrollUpArrow();
    void ScrollDownArrow();
    void ScrollLeftArrow();
    void ScrollRightArrow();

    bool HorizontalWanted = false;
    int HorizontalMax = 100, HorizontalStep = 5, HorizontalPos = 0;
    bool LeftArrowUsed = false, RightArrowUsed = false;
    toolkit::Slider* HorizontalSlider = nullptr;
    bool VerticalWanted = false;
    int VerticalMax = 100, VerticalStep = 5, VerticalPos = 0;
    bool UpArrowUsed = false, DownArrowUsed = false;
    toolkit::Slider* VerticalSlider = nullptr;

    // Frame-relative rectangles of the vertical bar's parts (tests, descendants).
    toolkit::Rect UpArrowRect() const;
    toolkit::Rect DownArrowRect() const;
    toolkit::Rect VerticalTrackRect() const;
    toolkit::Rect LeftArrowRect() const;
    toolkit::Rect RightArrowRect() const;
    toolkit::Rect HorizontalTrackRect() const;

  private:
    void VerticalThumbMoved();
    void HorizontalThumbMoved();
};

} // namespace util
