#pragma once

namespace graph {
// World-to-pixel mapping of a graph window and the clipping of its lines: linear in
// both directions, y growing upwards, every segment cut to the drawing area in long
// double before it becomes pixels, so values near +-1E37 never wrap or overflow.

// Equal bounds become a span of 1 centred on the value; where 1 would vanish beside
// the value (beyond about 1E18), the smallest span that long double still tells
// apart from it.
void SeparateEqualBounds(long double& low, long double& high);

struct PixelArea {
    int left = 0, top = 0, right = 0, bottom = 0; // inclusive screen pixels
};

struct PixelPoint {
    long double x = 0, y = 0;
};

class PlotMapping {
  public:
    // A zero span (left = right or top = bottom) stands for a span of 1 centred on the
    // value, so that a window whose bounds are equal still draws.
    void SetWorldWindow(long double left, long double top, long double right, long double bottom);
    void SetPixelArea(const PixelArea& area);

    const PixelArea& Area() const { return m_area; }
    // Lines and marks keep inside the clip area: the drawing area unless a narrower one
    // inside it is set (the axes' rectangle of a zoomed graph); SetPixelArea resets it.
    void SetClipArea(const PixelArea& area);
    const PixelArea& ClipArea() const { return m_clip; }
    long double WorldLeft() const { return m_left; }
    long double WorldTop() const { return m_top; }
    long double WorldRight() const { return m_right; }
    long double WorldBottom() const { return m_bottom; }

    PixelPoint ToPixel(long double x, long double y) const {
        return {m_area.left + (x - m_left) * m_scaleX, m_area.top + (m_top - y) * m_scaleY};
    }

    // Cuts the segment a-b to the drawing area; false when nothing of it is inside.
    bool ClipSegment(PixelPoint& a, PixelPoint& b) const;
    bool Inside(const PixelPoint& p) const;

  private:
    void UpdateScale();
    long double m_left = 0, m_top = 1, m_right = 1, m_bottom = 0;
    long double m_scaleX = 0, m_scaleY = 0; // pixels per world unit
    PixelArea m_area, m_clip;
};

} // namespace graph
