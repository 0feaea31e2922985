#pragma once
// The text viewer: a scroll window showing a text file through a text area. The
// vertical bar, the arrow keys, PgUp/PgDn and Home/End scroll it; Esc closes it. Bytes
// that are not valid UTF-8 are read as code page 437, so old DOS text files read right.

#include "core/expected.h"
#include "util/scroll_window.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace util {

class TextViewer : public ScrollWindow {
  public:
    TextViewer(int x1, int y1, int x2, int y2);
    // Reads the file, or gives a French reason when it cannot.
    [[nodiscard]] core::Expected<void> LoadFile(const std::string& path);
    // Shows that text instead (already UTF-8).
    void SetText(std::string utf8);

    void Draw() override;
    // Up, Down, PgUp, PgDn, Home and End scroll the text; Esc closes the viewer.
    int HandleKey(toolkit::Event& event) override;
    void VerticalScrolled() override;

    // Display rows after wrapping to the window's width.
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    std::string_view Row(int index) const;
    int RowsShown() const { return m_rowsShown; }
    int TopRow() const { return VerticalPos; }

    // Scrolling as the keys do it.
    void LineDown() { SetVerticalPos(VerticalPos + 1); }
    void LineUp() { SetVerticalPos(VerticalPos - 1); }
    void PageDown() { SetVerticalPos(VerticalPos + m_rowsShown); }
    void PageUp() { SetVerticalPos(VerticalPos - m_rowsShown); }

  private:
    void Wrap(int columns);
    void PaintRows();

    std::string m_text;
    struct RowSpan {
        std::size_t Offset, Length;
    };
    std::vector<RowSpan> m_rows;
    int m_wrapColumns = -1;
    int m_rowsShown = 1;
};

// The largest text file the viewer reads.
inline constexpr std::size_t TextViewerMaxBytes = std::size_t{64} << 20;

// Reads a text file for showing: UTF-8 kept, other bytes as code page 437, line ends
// CR LF, LF or CR, tabs expanded, other control characters and a final Ctrl+Z dropped.
// The text, or a French reason naming the file when it cannot be read, is not a regular
// file (a pipe, a device) or holds more than TextViewerMaxBytes.
[[nodiscard]] core::Expected<std::string> ReadTextForViewer(const std::string& path);
// Opens a viewer on the file in a window of the usual size; on failure says so in a
// message box and returns nullptr. The window belongs to its frame.
TextViewer* ShowTextViewer(const std::string& path, std::string_view title = {});

} // namespace util
