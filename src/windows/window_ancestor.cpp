// The graph window's ancestor: rows of a text table and the repaint choice.

#include "windows/window_ancestor.h"

#include <algorithm>

namespace windows {

WindowAncestorType::WindowAncestorType(int x1, int y1, int x2, int y2, int options)
    : BaseWindowType(x1, y1, x2, y2, options) {}

void WindowAncestorType::Refresh() {
    // A window its owner never drew yet (one that still has to acquire, say) is only
    // cleared: its first Draw belongs to its creator.
    if (DrawCount == 0 && !TableDrawnLast()) {
        BaseWindowType::Draw();
        return;
    }
    if (TableDrawnLast())
        ShowTable();
    else
        Draw();
}

void WindowAncestorType::RowChanged() {}
void WindowAncestorType::ShowTable() {}

void WindowAncestorType::SetRowRange(int count, int first) {
    m_rowCount = std::max(0, count);
    m_firstRow = first;
}

void WindowAncestorType::SetCurrentRow(int row) {
    int r = std::max(row, m_firstRow);
    if (m_rowCount > 0) r = std::min(r, m_firstRow + m_rowCount - 1);
    const bool changed = r != CursorRow;
    CursorRow = static_cast<std::int16_t>(r);
    if (changed) RowChanged();
}

void WindowAncestorType::SetTopRow(int row) {
    m_topRow = std::max(1, row);
}

} // namespace windows
