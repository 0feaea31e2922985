// The text viewer: a text file in a scroll window, written through a text area.

#include "util/text_viewer.h"

#include "core/charset.h"
#include "core/unique_fd.h"
#include "util/text_area.h"
#include "windows/message_box.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace core;
using namespace toolkit;
using namespace windows;

namespace util {

namespace {

constexpr int TabWidth = 8;

bool Continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Normalises decoded text: one '\n' per line end, tabs to blanks, no other controls.
std::string CleanText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    int column = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r') {
            out += '\n';
            column = 0;
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += '\n';
            column = 0;
        } else if (c == '\t') {
            do {
                out += ' ';
                ++column;
            } while (column % TabWidth != 0);
        } else if (c < 32 || c == 127) {
            // dropped
        } else {
            out += static_cast<char>(c);
            if (!Continuation(c)) ++column;
        }
    }
    return out;
}

std::string Reason(int error) {
    switch (error) {
    case ENOENT:
        return "introuvable";
    case EACCES:
    case EPERM:
        return "accès refusé";
    case EISDIR:
        return "c'est un répertoire";
    default:
        return "erreur de lecture";
    }
}

} // namespace

Expected<std::string> ReadTextForViewer(const std::string& path) {
    const auto fail = [&](const std::string& reason) {
        return Unexpected("fichier illisible : " + path + " (" + reason + ")");
    };
    // Opened without waiting, so that a pipe cannot hold the program; only a regular
    // file is read, and only up to a size that fits in memory beside the windows.
    const UniqueFd file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file) return fail(Reason(errno));
    const int fd = file.Get();
    struct stat st {};
    if (fstat(fd, &st) != 0) return fail(Reason(errno));
    if (S_ISDIR(st.st_mode)) return fail(Reason(EISDIR));
    if (!S_ISREG(st.st_mode)) return fail("ce n'est pas un fichier ordinaire");
    const auto tooLarge = [&] {
        return Unexpected("fichier trop grand : " + path + " (" + std::to_string(TextViewerMaxBytes >> 20) +
                          " Mio au plus)");
    };
    if (static_cast<unsigned long long>(st.st_size) > TextViewerMaxBytes) return tooLarge();
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(Reason(errno));
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
        // A file that grows while it is read stops at the limit all the same.
        if (bytes.size() > TextViewerMaxBytes) return tooLarge();
    }
    // DOS editors end a text file with Ctrl+Z.
    if (const std::size_t eof = bytes.find('\x1A'); eof != std::string::npos && eof + 1 == bytes.size())
        bytes.resize(eof);
    return CleanText(DecodeLegacyText(bytes));
}

TextViewer::TextViewer(int x1, int y1, int x2, int y2) : ScrollWindow(x1, y1, x2, y2) {
    SetVerticalBar(true);
    // The 8x14 face keeps the same columns as the 8x8 one, with room between rows for
    // accents and descenders: a page of help reads without lines touching.
    SetFont(BoxFont);
}

Expected<void> TextViewer::LoadFile(const std::string& path) {
    Expected<std::string> text = ReadTextForViewer(path);
    if (!text) return Unexpected(text.error());
    SetText(std::move(text).value());
    return {};
}

void TextViewer::SetText(std::string utf8) {
    m_text = std::move(utf8);
    m_wrapColumns = -1;
    VerticalPos = 0;
}

std::string_view TextViewer::Row(int index) const {
    if (index < 0 || index >= RowCount()) return {};
    return std::string_view(m_text).substr(m_rows[index].Offset, m_rows[index].Length);
}

void TextViewer::Wrap(int columns) {
    m_wrapColumns = columns;
    m_rows.clear();
    const std::size_t size = m_text.size();
    std::size_t lineStart = 0;
    while (lineStart <= size) {
        std::size_t lineEnd = m_text.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = size;
        std::size_t rowStart = lineStart;
        if (rowStart == lineEnd) m_rows.push_back({rowStart, 0});
        while (rowStart < lineEnd) {
            // Walk `columns` characters; break after the last blank when the line goes on.
            std::size_t p = rowStart, lastBlankEnd = 0;
            int count = 0;
            while (p < lineEnd && count < columns) {
                if (m_text[p] == ' ') lastBlankEnd = p + 1;
                ++p;
                while (p < lineEnd && Continuation(static_cast<unsigned char>(m_text[p])))
                    ++p;
                ++count;
            }
            std::size_t rowEnd = p;
            if (p < lineEnd && m_text[p] != ' ' && lastBlankEnd > rowStart) rowEnd = lastBlankEnd;
            m_rows.push_back({rowStart, rowEnd - rowStart});
            rowStart = rowEnd;
            // Blanks that would start the next row are not shown.
            if (rowStart < lineEnd && rowStart == p)
                while (rowStart < lineEnd && m_text[rowStart] == ' ')
                    ++rowStart;
        }
        if (lineEnd == size) break;
        lineStart = lineEnd + 1;
    }
    // A final line end does not open one more row.
    if (!m_text.empty() && m_text.back() == '\n' && !m_rows.empty() && m_rows.back().Length == 0)
        m_rows.pop_back();
}

void TextViewer::Draw() {
    if (!Frame) return;
    SelectFont(WindowFont());
    const int cw = std::max(1, CharWidth());
    const int lh = std::max(1, FontHeight());
    const int barWidth = VerticalWanted && 4 * BarButtonHeight < OuterHeight() ? BarButtonWidth + 1 : 0;
    const int width = OuterWidth() - barWidth;
    const int columns = std::max(1, (width - 5) / cw);
    if (columns != m_wrapColumns) Wrap(columns);
    m_rowsShown = std::max(1, (OuterHeight() - 3) / lh);
    SetVerticalRange(std::max(0, RowCount() - m_rowsShown), 1);
    VerticalPos = std::clamp(VerticalPos, 0, VerticalMax);
    ScrollWindow::Draw();
    PaintRows();
}

void TextViewer::VerticalScrolled() {
    PaintRows();
}

void TextViewer::PaintRows() {
    if (!Frame) return;
    BeginFrameDraw(Frame, {0, 0, ClientWidth - 1, ClientHeight - 1});
    FillBox({0, 0, ClientWidth - 1, ClientHeight - 1}, White);
    EndFrameDraw();
    SelectFont(WindowFont());
    SetTextColor(Black);
    SetTextMode(CopyMode);
    SetFillColor(White);
    CloseTextArea(Frame);
    if (!OpenTextArea(Frame, 2, 2, ClientWidth - 3, ClientHeight - 1)) return;
    const int last = std::min(RowCount(), VerticalPos + m_rowsShown);
    for (int r = VerticalPos; r < last; ++r) {
        WriteTextArea(Frame, Row(r));
        if (r + 1 < last) WriteTextArea(Frame, "\r");
    }
}

int TextViewer::HandleKey(Event& event) {
    if (event.Kind != EventKind::Key || KeyShift(event.Key) != 0) return 0;
    CallGuard guard;
    switch (KeyScan(event.Key)) {
    case ScanUp:
        LineUp();
        return 1;
    case ScanDown:
        LineDown();
        return 1;
    case ScanPgUp:
        PageUp();
        return 1;
    case ScanPgDn:
        PageDown();
        return 1;
    case ScanHome:
        SetVerticalPos(0);
        return 1;
    case ScanEnd:
        SetVerticalPos(VerticalMax);
        return 1;
    case ScanEsc:
        CloseRequest();
        return 1;
    default:
        return 0;
    }
}

TextViewer* ShowTextViewer(const std::string& path, std::string_view title) {
    Expected<std::string> text = ReadTextForViewer(path);
    if (!text) {
        MessageLines(text.message());
        return nullptr;
    }
    // Below the status window and above the "Aide F1" panel, which stay in sight.
    auto* viewer = new TextViewer(20, 50, ScreenMaxX() - 20, ScreenMaxY() - 40);
    viewer->SetTitle(title.empty() ? std::string_view(path) : title);
    viewer->SetText(std::move(text).value());
    viewer->Draw();
    return viewer;
}

} // namespace util
