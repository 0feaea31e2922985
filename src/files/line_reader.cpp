#include "files/line_reader.h"

#include <cerrno>
#include <unistd.h>

namespace files {

namespace {
constexpr char kEndOfFile = 26;
}

LineReader::LineReader(int fd) : m_fd(fd) {}

LineReader::LineReader(std::string_view bytes) : m_pos(bytes.data()), m_end(bytes.data() + bytes.size()) {}

bool LineReader::Fill() {
    if (m_ended) return false;
    if (m_pos != m_end) return true;
    if (m_fd < 0) {
        m_ended = true;
        return false;
    }
    for (;;) {
        const ssize_t got = read(m_fd, m_buffer, sizeof m_buffer);
        if (got > 0) {
            m_pos = m_buffer;
            m_end = m_buffer + got;
            return true;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) m_error = errno;
        m_ended = true;
        return false;
    }
}

int LineReader::Peek() {
    if (!Fill()) return -1;
    if (*m_pos == kEndOfFile) {
        m_ended = true;
        return -1;
    }
    return static_cast<unsigned char>(*m_pos);
}

bool LineReader::AtEnd() {
    return Peek() < 0;
}

bool LineReader::Next(std::string& line, std::size_t keep) {
    line.clear();
    if (AtEnd()) return false;
    for (;;) {
        if (!Fill()) return true;
        // Scan the buffered bytes for the end of the line in one go.
        const char* p = m_pos;
        while (p != m_end && *p != '\n' && *p != '\r' && *p != kEndOfFile)
            ++p;
        const std::size_t room = keep > line.size() ? keep - line.size() : 0;
        const std::size_t take =
            static_cast<std::size_t>(p - m_pos) < room ? static_cast<std::size_t>(p - m_pos) : room;
        line.append(m_pos, take);
        m_pos = p;
        if (p == m_end) continue;
        if (*p == kEndOfFile) {
            m_ended = true;
            return true;
        }
        const bool cr = *p == '\r';
        ++m_pos;
        if (cr && Fill() && *m_pos == '\n') ++m_pos;
        return true;
    }
}

bool LineReader::Skip() {
    std::string ignored;
    return Next(ignored, 0);
}

} // namespace files
