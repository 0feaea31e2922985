// Scroll windows: a window with optional vertical and horizontal scroll bars.

#include "util/scroll_window.h"

#include "toolkit/controls.h"

#include <algorithm>

using namespace toolkit;

namespace util {

namespace {
// Rectangles below are given as (x1, y1)-(x2, y2) with the far corner excluded.
Rect Span(int x1, int y1, int x2, int y2) {
    // Turns the excluded far corner into the inclusive one that Rect holds: Span(0, 0, 16, 16)
    // gives {0, 0, 15, 15}. Parts that share an edge value therefore meet without overlapping.
    return {x1, y1, x2 - 1, y2 - 1};
}
} // namespace

ScrollWindow::ScrollWindow(int x1, int y1, int x2, int y2) : BaseWindowType(x1, y1, x2, y2, 0) {}

// Empty defaults, so a descendant overrides just the direction it uses.
void ScrollWindow::HorizontalScrolled() {}
void ScrollWindow::VerticalScrolled() {}

// Stores the values only. A position above the new maximum stays until the next SetVerticalPos, so
// a descendant that shrinks the range before Draw clamps it itself, as TextViewer::Draw does.
void ScrollWindow::SetVerticalRange(int maximum, int step) {
    VerticalMax = maximum;
    VerticalStep = step;
}

void ScrollWindow::SetHorizontalRange(int maximum, int step) {
    HorizontalMax = maximum;
    HorizontalStep = step;
}

void ScrollWindow::SetVerticalPos(int p) {
    VerticalPos = p;
    // The lower bound is tested last, so a negative maximum still ends at 0.
    if (VerticalPos > VerticalMax) VerticalPos = VerticalMax;
    if (VerticalPos < 0) VerticalPos = 0;
    // The slider exists only after Draw has made the bar. A maximum of 0 is passed as 1, so the
    // slider's range is never empty.
    if (VerticalSlider && Frame) SetSliderPos(VerticalSlider, 0, 0, std::max(1, VerticalMax), VerticalPos);
    // Runs even when the position did not change or no frame exists yet, so overrides must cope
    // with both.
    VerticalScrolled();
}

void ScrollWindow::SetHorizontalPos(int p) {
    HorizontalPos = p;
    if (HorizontalPos > HorizontalMax) HorizontalPos = HorizontalMax;
    if (HorizontalPos < 0) HorizontalPos = 0;
    if (HorizontalSlider && Frame)
        SetSliderPos(HorizontalSlider, std::max(1, HorizontalMax), HorizontalPos, 0, 0);
    HorizontalScrolled();
}

void ScrollWindow::ScrollUpArrow() {
    // The flags are set before the move so that VerticalScrolled can tell which arrow caused it.
    // They stay set until the other arrow or the thumb is used. From position 3 with step 5, the
    // target -2 becomes 0.
    UpArrowUsed = true;
    DownArrowUsed = false;
    SetVerticalPos(VerticalPos - VerticalStep);
}
void ScrollWindow::ScrollDownArrow() {
    DownArrowUsed = true;
    UpArrowUsed = false;
    SetVerticalPos(VerticalPos + VerticalStep);
}
void ScrollWindow::ScrollLeftArrow() {
    LeftArrowUsed = true;
    RightArrowUsed = false;
    SetHorizontalPos(HorizontalPos - HorizontalStep);
}
void ScrollWindow::ScrollRightArrow() {
    RightArrowUsed = true;
    LeftArrowUsed = false;
    SetHorizontalPos(HorizontalPos + HorizontalStep);
}

Rect ScrollWindow::UpArrowRect() const {
    const int W = OuterWidth(), bw = BarButtonWidth, bh = BarButtonHeight;
    return Span(W - bw, 0, W, bh);
}
Rect ScrollWindow::DownArrowRect() const {
    const int W = OuterWidth(), H = OuterHeight(), bw = BarButtonWidth, bh = BarButtonHeight;
    return Span(W - bw, H - bh, W, H);
}
// Fills the column between the two arrows: with H = 200 and bh = 16 it covers rows 16 to 183.
Rect ScrollWindow::VerticalTrackRect() const {
    const int W = OuterWidth(), H = OuterHeight(), bw = BarButtonWidth, bh = BarButtonHeight;
    return Span(W - bw, bh, W, H - bh);
}
Rect ScrollWindow::LeftArrowRect() const {
    const int H = OuterHeight(), bw = BarButtonWidth, bh = BarButtonHeight;
    return Span(0, H - bh, bw, H);
}
Rect ScrollWindow::RightArrowRect() const {
    const int W = OuterWidth(), H = OuterHeight(), bw = BarButtonWidth, bh = BarButtonHeight;
    return Span(W - bw, H - bh, W, H);
}
Rect ScrollWindow::HorizontalTrackRect() const {
    const int W = OuterWidth(), H = OuterHeight(), bw = BarButtonWidth, bh = BarButtonHeight;
    return Span(bw, H - bh, W - bw, H);
}

void ScrollWindow::VerticalThumbMoved() {
    UpArrowUsed = false;
    DownArrowUsed = false;
    int h = 0, v = 0;
    // The range must match the one given to SetSliderPos, or the value read back would be on
    // another scale. The position is stored directly, since the thumb is already in place.
    GetSliderPos(VerticalSlider, 0, h, std::max(1, VerticalMax), v);
    VerticalPos = v;
    VerticalScrolled();
}

void ScrollWindow::HorizontalThumbMoved() {
    LeftArrowUsed = false;
    RightArrowUsed = false;
    int h = 0, v = 0;
    GetSliderPos(HorizontalSlider, std::max(1, HorizontalMax), h, 0, v);
    HorizontalPos = h;
    HorizontalScrolled();
}

void ScrollWindow::Draw() {
    BaseWindowType::Draw();
    if (BaseDrawOnly || !Frame) return;
    RemoveSliders(Frame);
    RemoveButtons(Frame);
    // A bar that is not remade below must leave its pointer null, because SetVerticalPos and
    // SetHorizontalPos test it before moving a thumb.
    VerticalSlider = nullptr;
    HorizontalSlider = nullptr;
    const int W = OuterWidth(), H = OuterHeight(), bw = BarButtonWidth, bh = BarButtonHeight;
    // Builds the click handler for one arrow. It captures the window and the method by value, so
    // it stays valid after Draw returns, as long as the window lives.
    const auto arrow = [this](void (ScrollWindow::*move)()) {
        return [this, move](Event& event) {
            CallGuard guard;
            if (TrackButton(event)) (this->*move)();
            return 1;
        };
    };
    // The test leaves a track longer than two button heights, so the thumb, one button high, has
    // room to travel. TextViewer::Draw repeats this condition and the bw + 1 below to work out its
    // wrap width; change them together.
    if (VerticalWanted && 4 * bh < H) {
        DefineIconButton(Frame, UpArrowRect(), UpArrowIcon(), arrow(&ScrollWindow::ScrollUpArrow));
        DefineIconButton(Frame, DownArrowRect(), DownArrowIcon(), arrow(&ScrollWindow::ScrollDownArrow));
        const Rect track = VerticalTrackRect();
        BeginFrameDraw(Frame);
        FillBox(track, LightGray);
        EndFrameDraw();
        VerticalSlider = DefineSlider(Frame, track, Span(W - bw, bh, W, 2 * bh), [this](Event&) {
            CallGuard guard;
            VerticalThumbMoved();
            return 1;
        });
        // The new thumb was defined at the top of the track; this puts it back at the current
        // position after a redraw.
        SetSliderPos(VerticalSlider, 0, 0, std::max(1, VerticalMax), VerticalPos);
        ClientWidth -= bw + 1;
        PrepareDrawing();
    }
    // Stricter than the vertical test: the track is longer than four button widths.
    if (HorizontalWanted && 6 * bw < W) {
        DefineIconButton(Frame, LeftArrowRect(), LeftArrowIcon(), arrow(&ScrollWindow::ScrollLeftArrow));
        DefineIconButton(Frame, RightArrowRect(), RightArrowIcon(), arrow(&ScrollWindow::ScrollRightArrow));
        const Rect track = HorizontalTrackRect();
        BeginFrameDraw(Frame);
        FillBox(track, LightGray);
        EndFrameDraw();
        HorizontalSlider = DefineSlider(Frame, track, Span(bw, H - bh, 2 * bw, H), [this](Event&) {
            CallGuard guard;
            HorizontalThumbMoved();
            return 1;
        });
        SetSliderPos(HorizontalSlider, std::max(1, HorizontalMax), HorizontalPos, 0, 0);
        // Takes the bar and one more pixel row off the client area, so that descendants painting
        // within ClientHeight stay clear of it.
        ClientHeight -= bh + 1;
    }
}

} // namespace util
