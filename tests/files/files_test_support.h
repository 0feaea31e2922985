#pragma once
// Shared pieces of the measurement file tests: a scratch folder named by a string, the
// whole-file reads and writes of the test support, and small series.

#include "test_support.h"

#include "core/expected.h"
#include "core/series.h"
#include "files/measure_file.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// A scratch folder (see testsupport::ScratchDir) whose path is a string, as the readers
// and writers take it.
class TempDir : public testsupport::ScratchDir {
  public:
    TempDir() : ScratchDir("ondivar-files") {}
    std::string Path() const { return ScratchDir::Path().string(); }
};

// The FileError of a load or a save; None when it succeeded.
inline files::FileError ErrorOf(const core::Expected<void>& result) {
    return result ? files::FileError::None : static_cast<files::FileError>(result.error().Code);
}

using testsupport::ReadFile;
using testsupport::WriteFile;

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
inline core::Series MakeSeries(std::initializer_list<Point> points, unsigned columns = 3,
                               std::string_view abscissa = "t (s)", std::string_view main = "P",
                               std::string_view aux = "A") {
    core::Series s;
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
