/*
 * Converts world coordinates to pixels with an offset and a scale per axis, and cuts segments to a
 * clip rectangle. The world window and the pixel area can be set in either order, since each
 * setter recomputes the scales from both. A clip area must be set after the pixel area, which
 * overwrites it.
 */
#include "graph/plot_mapping.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace graph {

void SeparateEqualBounds(long double& low, long double& high) {
    if (low != high) return;
    // The 2^-60 share exceeds 0.5 only for magnitudes above 2^59, so bounds 5 and 5 become 4.5 and
    // 5.5.
    const long double half = std::max(0.5L, std::fabs(low) * 0x1p-60L);
    low -= half;
    high += half;
}

void PlotMapping::SetWorldWindow(long double left, long double top, long double right, long double bottom) {
    SeparateEqualBounds(left, right);
    SeparateEqualBounds(bottom, top);
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
    UpdateScale();
}

void PlotMapping::SetPixelArea(const PixelArea& area) {
    m_area = area;
    m_clip = area;
    UpdateScale();
}

void PlotMapping::SetClipArea(const PixelArea& area) {
    // When the two areas don't overlap, left exceeds right or top exceeds bottom, and Inside is
    // then false for every point.
    m_clip = {std::max(area.left, m_area.left), std::max(area.top, m_area.top),
              std::min(area.right, m_area.right), std::min(area.bottom, m_area.bottom)};
}

void PlotMapping::UpdateScale() {
    // Equal bounds were separated beforehand, so neither divisor is zero. World 0 to 10 over
    // pixels 0 to 100 gives 10, which puts x = 10 exactly on pixel 100.
    m_scaleX = (m_area.right - m_area.left) / (m_right - m_left);
    m_scaleY = (m_area.bottom - m_area.top) / (m_top - m_bottom);
}

bool PlotMapping::Inside(const PixelPoint& p) const {
    return p.x >= m_clip.left && p.x <= m_clip.right && p.y >= m_clip.top && p.y <= m_clip.bottom;
}

// Cohen-Sutherland. Each crossing is computed from the original end nearer to the
// edge, with the edge coordinate exact, so ends near 1E37 lose no precision where the
// segment meets the area; the result is clamped against the last rounding.
bool PlotMapping::ClipSegment(PixelPoint& a, PixelPoint& b) const {
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
        return false;
    const PixelPoint a0 = a, b0 = b;
    const long double dx = b0.x - a0.x, dy = b0.y - a0.y;
    enum : unsigned { Left = 1, Right = 2, Above = 4, Below = 8 };
    auto code = [&](const PixelPoint& p) {
        unsigned c = 0;
        if (p.x < m_clip.left)
            c |= Left;
        else if (p.x > m_clip.right)
            c |= Right;
        if (p.y < m_clip.top)
            c |= Above;
        else if (p.y > m_clip.bottom)
            c |= Below;
        return c;
    };
    auto atX = [&](long double x) {
        // With a clip of 0 to 100 both ways, (-50, 20)-(150, 120) is cut at x = 0 from a0, giving
        // y = 45, and at x = 100 from b0, giving y = 95. dx is not zero here: a vertical segment
        // beyond a side has that bit in both codes and is rejected first.
        const PixelPoint& base = std::fabs(x - a0.x) <= std::fabs(x - b0.x) ? a0 : b0;
        return PixelPoint{x, base.y + (x - base.x) * (dy / dx)};
    };
    auto atY = [&](long double y) {
        const PixelPoint& base = std::fabs(y - a0.y) <= std::fabs(y - b0.y) ? a0 : b0;
        return PixelPoint{base.x + (y - base.y) * (dx / dy), y};
    };
    unsigned ca = code(a), cb = code(b);
    if ((ca | cb) == 0) return true;
    // Rounding near a corner can put an end back outside, so the passes are bounded and the clamp
    // below settles what remains.
    for (int guard = 0; guard < 8 && (ca | cb) != 0; ++guard) {
        if (ca & cb) return false;
        PixelPoint& p = ca ? a : b;
        const unsigned c = ca ? ca : cb;
        if (c & Left)
            p = atX(m_clip.left);
        else if (c & Right)
            p = atX(m_clip.right);
        else if (c & Above)
            p = atY(m_clip.top);
        else
            p = atY(m_clip.bottom);
        ca = code(a);
        cb = code(b);
    }
    if (ca & cb) return false;
    for (PixelPoint* p : {&a, &b}) {
        if (p->x < m_clip.left) p->x = m_clip.left;
        if (p->x > m_clip.right) p->x = m_clip.right;
        if (p->y < m_clip.top) p->y = m_clip.top;
        if (p->y > m_clip.bottom) p->y = m_clip.bottom;
    }
    return true;
}

} // namespace graph
