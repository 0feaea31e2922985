#pragma once
// Shared pieces of the measurement file tests: a temporary directory made at run time,
// whole-file reads and writes, and small series.

#include "core/series.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

class TempDir {
  public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/ondivar-files-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data())) m_path = buffer.data();
    }
    ~TempDir() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    bool Ok() const { return !m_path.empty(); }
    const std::string& Path() const { return m_path; }
    std::string File(std::string_view name) const { return m_path + "/" + std::string(name); }

  private:
    std::string m_path;
};

inline void WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lines of a text joined with CR LF, the last one ended too.
inline std::string DosLines(std::initializer_list<std::string_view> lines) {
    std::string out;
    for (std::string_view line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

// Splits a text at CR LF; a text that does not end with CR LF keeps its last piece.
inline std::vector<std::string> SplitDosLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t pos; (pos = text.find("\r\n", start)) != std::string_view::npos; start = pos + 2)
        lines.emplace_back(text.substr(start, pos - start));
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

struct Point {
    double x, p, a;
};

// A series holding the points, with the given column count and names.
inline Series MakeSeries(std::initializer_list<Point> points, unsigned columns = 3,
                         std::string_view abscissa = "t (s)", std::string_view main = "P",
                         std::string_view aux = "A") {
    Series s;
    s.Allocate(static_cast<unsigned>(points.size()));
    unsigned i = 0;
    for (const Point& pt : points) {
        ++i;
        s.X(i) = pt.x;
        s.P(i) = pt.p;
        s.A(i) = pt.a;
    }
    s.SetCount(i);
    s.ColumnCount = columns;
    s.AbscissaName = abscissa;
    s.MainName = main;
    s.AuxName = aux;
    return s;
}
