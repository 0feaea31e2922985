#pragma once
// The memo file of the acquisitions, "MEMO.CSV" in the current directory: one line
// per point, each number in fixed notation with 5 decimals right-aligned in 15
// characters, "," between them, CR LF. Every line goes to the system in one write
// before the next point starts, so a crash or a kill keeps every line written so far.

#include "core/unique_fd.h"

#include <optional>
#include <string>
#include <string_view>

namespace acquisition {

inline constexpr std::string_view MemoFileName = "MEMO.CSV";

// One memo line: abscissa, main and, when given, auxiliary value, each rounded half
// away from zero as the saved files round it, so that both give the same digits.
std::string MemoLine(long double abscissa, long double main, std::optional<long double> aux);

// French reason of a failed creation or write, from its errno: "disque plein",
// "permission refusée"...
std::string MemoErrorReason(int error);

class MemoFile {
  public:
    MemoFile() = default;
    ~MemoFile();
    MemoFile(const MemoFile&) = delete;
    MemoFile& operator=(const MemoFile&) = delete;

    // Creates the file or empties an existing one, and checks that it takes lines (room
    // on a full disk, a device that refuses writes). False on failure (Failure() says why).
    bool Create(std::string_view path = MemoFileName);
    // Writes the line in one piece; a failure in the middle of it takes back the part
    // written. A file removed meanwhile (link count 0) fails too. After a failure the
    // file is closed and every further line is dropped.
    bool WriteLine(std::string_view line);
    void Close();

    bool IsOpen() const { return m_fd.Valid(); }
    // True when the last line written reached the file.
    bool LastLineWritten() const { return m_lastWritten; }
    // "MEMO.CSV : disque plein" once something failed, else empty.
    const std::optional<std::string>& Failure() const { return m_failure; }

  private:
    void Fail(int error);
    void FailWith(const std::string& failure);
    core::UniqueFd m_fd;
    std::string m_name;
    bool m_lastWritten = false;
    std::optional<std::string> m_failure;
};

// True when the memo line just written reached the file; it only picks the tone that
// follows the line (200 Hz confirms, 1000 Hz warns).
bool MemoFileTest(const MemoFile& memo);

} // namespace acquisition
