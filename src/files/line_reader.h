#pragma once
// Buffered reading of a DOS text file line by line, from a file descriptor or from
// bytes in memory. A line ends at CR LF, LF or CR; the byte 26 (Ctrl-Z) ends the file.
// Each read keeps at most a given number of bytes and skips the rest of the line.

#include <cstddef>
#include <string>
#include <string_view>

namespace files {

class LineReader {
  public:
    // Reads from fd, which the caller keeps open and closes.
    explicit LineReader(int fd);
    // Reads the given bytes, which must outlive the reader.
    explicit LineReader(std::string_view bytes);

    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // True when no line is left (the end of the data, a Ctrl-Z, or a read error).
    bool AtEnd();
    // The next line, cut to `keep` bytes, into `line`. False, with `line` empty, when
    // no line was left.
    bool Next(std::string& line, std::size_t keep);
    // Skips one line; false when none was left.
    bool Skip();

    // The errno of a failed read, 0 when every read succeeded.
    int Error() const { return m_error; }

  private:
    bool Fill();
    int Peek();

    int m_fd = -1;
    int m_error = 0;
    bool m_ended = false;
    char m_buffer[65536];
    const char* m_pos = nullptr;
    const char* m_end = nullptr;
};

} // namespace files
