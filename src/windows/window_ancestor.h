#pragma once
// The direct ancestor of the graph window: row scrolling of a text table (a range of
// reachable rows, the current row CursorRow, the first row shown) on top of the base
// window type, and the table/graph choice when the toolkit repaints the window.

#include "windows/base_window.h"

namespace windows {

class WindowAncestorType : public BaseWindowType {
  public:
    WindowAncestorType(int x1, int y1, int x2, int y2, int options = OpenAtOnce);

    // Repaints the table (ShowTable) when a table was the last thing drawn, else Draw
    // once the window has been drawn (DrawCount > 0); before that only clears it.
    void Refresh() override;

    // --- the ancestor's two operations -----------------------------------------------
    // Called when the current row changed through SetCurrentRow. Default: nothing.
    virtual void RowChanged();
    // Shows the window's table; the graph window puts its value table here. Default:
    // nothing.
    virtual void ShowTable();

    // --- row scrolling ---------------------------------------------------------------
    // Rows first .. first + count - 1 can be reached (count 0: none).
    void SetRowRange(int count, int first);
    int RowCount() const { return m_rowCount; }
    int FirstRow() const { return m_firstRow; }
    // That row becomes the current row (kept within the range when it is not empty).
    void SetCurrentRow(int row);
    // That row becomes the first row shown (kept at 1 or more).
    void SetTopRow(int row);
    int TopRow() const { return m_topRow; }

    std::int16_t CursorRow = 1;

  private:
    int m_rowCount = 0;
    int m_firstRow = 1;
    int m_topRow = 1;
};

} // namespace windows
