#include "files/file_errors.h"
#include "files/measure_file.h"
#include "files/number_text.h"
#include "files/reader_passes.h"

#include "core/charset.h"
#include "core/unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace core;

namespace files {

FileFormat FormatOfExtension(std::string_view extension) {
    if (extension == ".DIF") return FileFormat::Dif;
    if (extension == ".DIV") return FileFormat::Div;
    if (extension == ".CSV") return FileFormat::Csv;
    if (extension == ".WOR") return FileFormat::Wor;
    if (extension == ".RRR") return FileFormat::Rrr;
    return FileFormat::None;
}

namespace {

// Line lengths kept by each reader.
constexpr std::size_t kDifTypeLine = 79;
constexpr std::size_t kDifValueLine = 30;
constexpr std::size_t kCsvLine = 100;
constexpr std::size_t kCsvCell = 40;
constexpr std::size_t kRrrLine = 79;
constexpr std::size_t kRrrToken = 30;
constexpr std::size_t kNameLength = 40;

// Whether a DIF line is the keyword or cell type `word`: compared without case, blanks
// after it ignored ("bot", "EOD  ").
bool IsKeyword(std::string_view line, std::string_view word) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    if (line.size() != word.size()) return false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != word[i]) return false;
    }
    return true;
}

// A column name as its writer meant it: code page 437 as our files and the old program's
// have it, unless the whole name reads as UTF-8, as spreadsheets write their headers (a
// code page 437 name with accents is never valid UTF-8 in practice).
std::string NameText(std::string_view bytes) {
    if (DecodeLegacyText(bytes) == bytes) return std::string(bytes);
    return Cp437ToUtf8(bytes);
}

// A column name from the file, the surrounding quotes dropped.
std::string NameWithoutQuotes(std::string_view cell) {
    if (cell.size() < 2) return {};
    return NameText(cell.substr(1, cell.size() - 2));
}

// One DIF tuple as the walk sees it: the first two cells, and the third when present.
struct DifTuple {
    long row = 0;
    const std::string* cells[4] = {}; // type and value lines of the first two cells
    bool hasThird = false;
    bool thirdIsString = false;
    std::string third; // the line the third value is read from
};

// Walks the tuples of a DIF or DIV file; both passes use this one walk, so that they
// agree on the rows of any file. A tuple is a row when its first two cells are there;
// the end of the file ends the walk wherever it comes. `visit` returns false to stop.
// Returns the index of the last row (the names row is 0), -1 when there is none.
template <typename Visit> long WalkDif(LineReader& reader, Visit visit) {
    std::string current;
    for (int i = 0; i < 14; ++i)
        if (!reader.Next(current, kDifTypeLine)) return -1;
    long row = -1;
    std::string type1, value1, type2, value2;
    DifTuple tuple;
    tuple.cells[0] = &type1;
    tuple.cells[1] = &value1;
    tuple.cells[2] = &type2;
    tuple.cells[3] = &value2;
    while (!IsKeyword(current, "EOD")) {
        if (!(reader.Next(type1, kDifTypeLine) && reader.Next(value1, kDifValueLine) &&
              reader.Next(type2, kDifTypeLine) && reader.Next(value2, kDifValueLine)))
            break;
        ++row;
        tuple.row = row;
        tuple.hasThird = false;
        tuple.thirdIsString = false;
        bool more = reader.Next(current, kDifTypeLine);
        if (more && !IsKeyword(current, "-1,0") && !IsKeyword(current, "BOT") && !IsKeyword(current, "EOD")) {
            if (IsKeyword(current, "1,0")) {
                more = reader.Next(current, kDifTypeLine);
                if (more) {
                    tuple.hasThird = true;
                    tuple.thirdIsString = true;
                    tuple.third = current;
                }
            } else {
                tuple.hasThird = true;
                tuple.third = current;
                more = reader.Next(current, kDifTypeLine);
            }
        }
        if (!visit(tuple)) return row - 1;
        while (more && !IsKeyword(current, "EOD") && !IsKeyword(current, "BOT"))
            more = reader.Next(current, kDifTypeLine);
        if (!more) break;
    }
    return row;
}

// Lines of a CSV or WOR file after the first.
long CountCsv(LineReader& reader) {
    long lines = 0;
    while (reader.Skip())
        ++lines;
    return lines > 0 ? lines - 1 : 0;
}

unsigned FillDif(LineReader& reader, Series& series, std::string_view extension) {
    series.ColumnCount = 2;
    const long capacity = series.Capacity();
    const long last = WalkDif(reader, [&](const DifTuple& t) {
        if (t.row > capacity) return false;
        const auto row = static_cast<unsigned>(t.row);
        const SeriesKind kinds[2] = {AbscissaSeries, MainSeries};
        for (int c = 0; c < 2; ++c) {
            const std::string& type = *t.cells[2 * c];
            const std::string& value = *t.cells[2 * c + 1];
            if (row == 0) (c == 0 ? series.AbscissaName : series.MainName) = NameWithoutQuotes(value);
            series.At(kinds[c], row) = ParseCellNumber(IsKeyword(type, "1,0") ? value : type, extension);
        }
        if (t.hasThird) {
            series.At(AuxSeries, row) = ParseCellNumber(t.third, extension);
            if (t.thirdIsString && row == 0) series.AuxName = NameWithoutQuotes(t.third);
            series.ColumnCount = 3;
        }
        return true;
    });
    const unsigned rows = last > 0 ? static_cast<unsigned>(last) : 0;
    series.At(AbscissaSeries, 0) = Real(rows);
    series.At(MainSeries, 0) = Real(rows);
    series.At(AuxSeries, 0) = Real(rows);
    return rows;
}

// The first separator of a CSV or WOR line, outside double quotes when `quoted`.
std::size_t FindSeparator(std::string_view line, char separator, bool quoted) {
    if (!quoted) return line.find(separator);
    bool inside = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            inside = !inside;
        else if (line[i] == separator && !inside)
            return i;
    }
    return std::string_view::npos;
}

unsigned FillCsv(LineReader& reader, Series& series, char separator, std::string_view extension) {
    series.ColumnCount = 2;
    const unsigned capacity = series.Capacity();
    std::vector<bool> hasThird(capacity + 1, false);
    std::string line;
    long row = -1;
    do {
        if (row + 1 > static_cast<long>(capacity)) break;
        ++row;
        reader.Next(line, kCsvLine);
        const auto r = static_cast<unsigned>(row);
        // The names row holds quoted names, which may hold the separator ("U, V") and
        // reach 40 characters inside their quotes: they read back as written.
        const bool names = r == 0;
        const std::size_t cellKept = names ? kCsvCell + 2 : kCsvCell;
        const std::size_t first = FindSeparator(line, separator, names);
        if (first == std::string::npos) continue;
        series.X(r) = ParseCellNumber(std::string_view(line).substr(0, std::min(first, kCsvCell)), extension);
        const std::string_view rest = std::string_view(line).substr(first + 1);
        const std::size_t second = FindSeparator(rest, separator, names);
        const std::string_view cell2 = rest.substr(0, std::min(second, cellKept));
        if (r == 0)
            series.MainName = NameWithoutQuotes(cell2);
        else
            series.P(r) = ParseCellNumber(cell2, extension);
        if (second != std::string_view::npos) {
            const std::string_view cell3 = rest.substr(second + 1, cellKept);
            if (r == 0)
                series.AuxName = NameWithoutQuotes(cell3);
            else
                series.A(r) = ParseCellNumber(cell3, extension);
            hasThird[r] = true;
            series.ColumnCount = 3;
        }
    } while (!reader.AtEnd());
    const auto rows = static_cast<unsigned>(row);
    series.X(0) = Real(rows);
    series.P(0) = Real(rows);
    for (unsigned r = 1; r <= rows; ++r)
        if (!hasThird[r]) series.A(r) = series.P(r);
    return rows;
}

// Position of the next non-blank at or after i.
std::size_t SkipBlanks(std::string_view line, std::size_t i) {
    while (i < line.size() && line[i] == ' ')
        ++i;
    return i;
}

// The token starting at i, up to the next blank; i moves past it.
std::string_view Token(std::string_view line, std::size_t& i) {
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ')
        ++i;
    return line.substr(start, std::min(i - start, kRrrToken));
}

Real RrrValue(std::string_view token) {
    const auto value = ParseDecimalText(token, true);
    return value ? *value : Real(0);
}

// Reads the header of an RRR file up to its first data line; the names and the column
// count go to `series` when it is given.
void ReadRrrHeader(LineReader& reader, Series* series) {
    std::string line;
    if (series) series->ColumnCount = 2;
    reader.Next(line, kRrrLine); // the format line, not compared
    reader.Skip();
    reader.Skip();
    if (reader.Next(line, kNameLength) && series) series->AbscissaName = NameText(line);
    if (reader.Next(line, kNameLength) && series) series->MainName = NameText(line);
    if (reader.Next(line, kRrrLine) && series) {
        if (line.size() >= 2 && static_cast<unsigned char>(line[0]) == 251 && line[1] == '2') {
            series->ColumnCount = 2;
        } else {
            series->ColumnCount = 3;
            series->AuxName = NameText(std::string_view(line).substr(0, kNameLength));
        }
    }
    for (int i = 0; i < 5; ++i)
        reader.Skip();
    while (reader.Next(line, kRrrLine)) {
        if (line == "\x7f" || (line.size() > 2 && line[0] == ' ')) break;
    }
}

// Whether an RRR data line holds a point: a token after its first character.
bool IsRrrDataLine(std::string_view line) {
    return SkipBlanks(line, 1) < line.size();
}

// The data lines of an RRR file, every one that holds a point.
long CountRrr(LineReader& reader) {
    ReadRrrHeader(reader, nullptr);
    std::string line;
    long rows = 0;
    while (reader.Next(line, kRrrLine))
        if (IsRrrDataLine(line)) ++rows;
    return rows;
}

unsigned FillRrr(LineReader& reader, Series& series) {
    ReadRrrHeader(reader, &series);
    std::string line;
    const unsigned capacity = series.Capacity();
    unsigned row = 0;
    while (row < capacity && reader.Next(line, kRrrLine)) {
        // A data line without a token (a blank line) holds no point.
        if (!IsRrrDataLine(line)) continue;
        std::size_t i = SkipBlanks(line, 1);
        ++row;
        series.X(row) = RrrValue(Token(line, i));
        i = SkipBlanks(line, i);
        if (i < line.size()) series.P(row) = RrrValue(Token(line, i));
        i = SkipBlanks(line, i);
        series.ColumnCount = 2;
        if (i < line.size()) {
            series.A(row) = RrrValue(Token(line, i));
            series.ColumnCount = 3;
        }
    }
    series.X(0) = Real(row);
    series.P(0) = Real(row);
    series.A(0) = Real(row);
    return row;
}

std::string_view ExtensionOf(FileFormat format) {
    switch (format) {
    case FileFormat::Dif:
        return ".DIF";
    case FileFormat::Div:
        return ".DIV";
    case FileFormat::Csv:
        return ".CSV";
    case FileFormat::Wor:
        return ".WOR";
    case FileFormat::Rrr:
        return ".RRR";
    case FileFormat::None:
        break;
    }
    return {};
}

} // namespace

long CountRows(FileFormat format, LineReader& reader) {
    switch (format) {
    case FileFormat::Dif:
    case FileFormat::Div:
        return WalkDif(reader, [](const DifTuple&) { return true; });
    case FileFormat::Csv:
    case FileFormat::Wor:
        return CountCsv(reader);
    case FileFormat::Rrr:
        return CountRrr(reader);
    case FileFormat::None:
        break;
    }
    return 0;
}

unsigned FillRows(FileFormat format, LineReader& reader, Series& series) {
    if (!series.Allocated()) return 0;
    switch (format) {
    case FileFormat::Dif:
    case FileFormat::Div:
        return FillDif(reader, series, ExtensionOf(format));
    case FileFormat::Csv:
        return FillCsv(reader, series, ',', ExtensionOf(format));
    case FileFormat::Wor:
        return FillCsv(reader, series, ';', ExtensionOf(format));
    case FileFormat::Rrr:
        return FillRrr(reader, series);
    case FileFormat::None:
        break;
    }
    return 0;
}

Expected<void> LoadFile(std::string_view fileName, Series& series, const Format& fileFormat) {
    const std::string name(fileName);
    // Non-blocking so that opening a pipe cannot hang; only regular files are read.
    const UniqueFd file(open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file) return FileFailure(name, ErrorFromErrno(errno, false));
    const int fd = file.Get();
    struct stat st {};
    if (fstat(fd, &st) != 0) return FileFailure(name, ErrorFromErrno(errno, false));
    if (S_ISDIR(st.st_mode)) return FileFailure(name, FileError::IsDirectory);
    if (!S_ISREG(st.st_mode)) return FileFailure(name, FileError::NotRegularFile);
    // A regular file reads the same with or without O_NONBLOCK: a failure here changes nothing.
    (void)fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    const FileFormat format = FormatOfExtension(fileFormat.Extension);
    long count = 0;
    {
        LineReader reader(fd);
        count = CountRows(format, reader);
        if (reader.Error() != 0) return FileFailure(name, ErrorFromErrno(reader.Error(), false));
    }
    if (count > static_cast<long>(Series::MaxCapacity)) {
        return Unexpected(FileError::TooLarge,
                          std::string(name) + " : Fichier trop grand : " + std::to_string(count) +
                              " points (" + std::to_string(Series::MaxCapacity) + " au plus)");
    }

    Series loaded;
    loaded.ColumnCount = series.ColumnCount;
    loaded.Title = series.Title;
    loaded.AbscissaName = series.AbscissaName;
    loaded.MainName = series.MainName;
    loaded.AuxName = series.AuxName;
    if (!loaded.Allocate(static_cast<unsigned>(count < 0 ? 0 : count)))
        return FileFailure(name, FileError::OutOfMemory);
    if (lseek(fd, 0, SEEK_SET) != 0) return FileFailure(name, ErrorFromErrno(errno, false));
    {
        LineReader reader(fd);
        FillRows(format, reader, loaded);
        if (reader.Error() != 0) return FileFailure(name, ErrorFromErrno(reader.Error(), false));
    }
    series = std::move(loaded);
    return {};
}

} // namespace files
