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

// The first line without the byte order mark a spreadsheet may put before it.
std::string_view WithoutByteOrderMark(std::string_view line) {
    if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    return line;
}

// How a CSV or WOR file is laid out, read from its first line: our files and the old
// program's have the format's separator and a header (the count, then the quoted names);
// a spreadsheet's ".csv" from a French desktop is separated by ";" (or a tab), and a
// file of bare numbers has no header at all.
struct CsvLayout {
    char separator = ',';
    bool header = true;
};

std::string_view TrimmedCell(std::string_view cell) {
    while (!cell.empty() && (cell.front() == ' ' || cell.front() == '\t'))
        cell.remove_prefix(1);
    while (!cell.empty() && (cell.back() == ' ' || cell.back() == '\t'))
        cell.remove_suffix(1);
    return cell;
}

// A cell that is a plain number ("12", "-0,25", "1.5E-3"), as no column name is.
bool IsPlainNumber(std::string_view cell) {
    std::string text(TrimmedCell(cell));
    for (char& c : text)
        if (c == ',') c = '.';
    return !text.empty() && ParseDecimalText(text, true).has_value();
}

// The separator the first line uses, '\0' when it holds none it may: ';' or a tab
// outside quotes, else the format's own. A ',' never separates a WOR file's cells, whose
// numbers have decimal commas.
char CsvSeparator(std::string_view first, char own) {
    if (FindSeparator(first, ';', true) != std::string_view::npos) return ';';
    if (FindSeparator(first, '\t', true) != std::string_view::npos) return '\t';
    if (own == ',' && FindSeparator(first, ',', true) != std::string_view::npos) return ',';
    return '\0';
}

CsvLayout CsvLayoutOf(std::string_view firstLine, char own) {
    const std::string_view first = WithoutByteOrderMark(firstLine);
    CsvLayout layout;
    const char separator = CsvSeparator(first, own);
    layout.separator = separator ? separator : own;
    const std::size_t at = separator ? FindSeparator(first, separator, true) : std::string_view::npos;
    if (at != std::string_view::npos) {
        const std::string_view rest = first.substr(at + 1);
        const std::string_view second = rest.substr(0, FindSeparator(rest, separator, true));
        // Bare numbers from the first line on: it is a point, not a header.
        layout.header = !(IsPlainNumber(first.substr(0, at)) && IsPlainNumber(second));
    }
    return layout;
}

// Rows of a CSV or WOR file: the lines after the header, or every line without one;
// blank lines are none.
long CountCsv(LineReader& reader, char own) {
    std::string first;
    if (!reader.Next(first, kCsvLine)) return 0;
    const CsvLayout layout = CsvLayoutOf(first, own);
    long lines = 0;
    std::string line;
    while (reader.Next(line, kCsvLine))
        if (!TrimmedCell(line).empty()) ++lines;
    return layout.header ? lines : lines + 1;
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

// A column name of a CSV or WOR header: inside its quotes, as our files write it, or
// the whole cell, as a spreadsheet writes a name without them.
std::string CsvName(std::string_view cell) {
    const std::string_view trimmed = TrimmedCell(cell);
    if (!trimmed.empty() && trimmed.front() == '"') return NameWithoutQuotes(trimmed);
    return NameText(trimmed.substr(0, kNameLength));
}

unsigned FillCsv(LineReader& reader, Series& series, char own, std::string_view extension) {
    series.ColumnCount = 2;
    const unsigned capacity = series.Capacity();
    std::vector<bool> hasThird(capacity + 1, false);
    std::string line;
    CsvLayout layout;
    long row = -1;
    do {
        if (row + 1 > static_cast<long>(capacity)) break;
        reader.Next(line, kCsvLine);
        // A blank line (an editor's last one, a gap between runs) is no point.
        if (row >= 0 && TrimmedCell(line).empty()) continue;
        ++row;
        std::string_view text = line;
        if (row == 0) {
            layout = CsvLayoutOf(line, own);
            text = WithoutByteOrderMark(text);
            // Without a header the first line is the first point.
            if (!layout.header) ++row;
        }
        if (row > static_cast<long>(capacity)) break;
        const char separator = layout.separator;
        const auto r = static_cast<unsigned>(row);
        // The names row holds quoted names, which may hold the separator ("U, V") and
        // reach 40 characters inside their quotes: they read back as written.
        const bool names = r == 0;
        const std::size_t cellKept = names ? kCsvCell + 2 : kCsvCell;
        const std::size_t first = FindSeparator(text, separator, names);
        if (first == std::string::npos) continue;
        const std::string_view cell1 = text.substr(0, std::min(first, kCsvCell));
        series.X(r) = ParseCellNumber(cell1, extension);
        // A spreadsheet's header names the abscissa where our files hold the count.
        if (names && !IsPlainNumber(cell1)) series.AbscissaName = CsvName(cell1);
        const std::string_view rest = text.substr(first + 1);
        const std::size_t second = FindSeparator(rest, separator, names);
        const std::string_view cell2 = rest.substr(0, std::min(second, cellKept));
        if (r == 0)
            series.MainName = CsvName(cell2);
        else
            series.P(r) = ParseCellNumber(cell2, extension);
        if (second != std::string_view::npos) {
            // In our layout the third cell is the rest of the line; a spreadsheet's file
            // may have more columns than three, which end it.
            std::string_view cell3 = rest.substr(second + 1);
            if (separator != own) cell3 = cell3.substr(0, FindSeparator(cell3, separator, names));
            cell3 = cell3.substr(0, cellKept);
            if (r == 0)
                series.AuxName = CsvName(cell3);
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

// The first line (from 1) that a file of that format cannot have there, 0 when the
// lines the reader relies on are all in place or the file ends before them: a DIF's "TABLE" and "DATA" (lines
// 1 and 10, which our writer and the spreadsheets put there), the separator of a CSV or WOR header. The RRR
// reader takes any header.
long FirstLineOutOfFormat(FileFormat format, LineReader& reader) {
    std::string line;
    switch (format) {
    case FileFormat::Dif:
    case FileFormat::Div:
        // A file cut inside its header is only short: it reads as no measurement.
        for (long number = 1; number <= 10; ++number) {
            if (!reader.Next(line, kDifTypeLine)) return 0;
            if (number == 1 && !IsKeyword(line, "TABLE")) return number;
            if (number == 10 && !IsKeyword(line, "DATA")) return number;
        }
        return 0;
    case FileFormat::Csv:
    case FileFormat::Wor:
        // An empty file is no file of another format: it only has no measurement.
        if (!reader.Next(line, kCsvLine)) return 0;
        return CsvSeparator(WithoutByteOrderMark(line), format == FileFormat::Csv ? ',' : ';') == '\0' ? 1
                                                                                                       : 0;
    case FileFormat::Rrr:
    case FileFormat::None:
        break;
    }
    return 0;
}

} // namespace

std::string DataExtensionOf(std::string_view fileName) {
    const std::size_t slash = fileName.find_last_of('/');
    const std::string_view last = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string extension(last.substr(dot));
    for (char& c : extension)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return FormatOfExtension(extension) == FileFormat::None ? std::string() : extension;
}

long CountRows(FileFormat format, LineReader& reader) {
    switch (format) {
    case FileFormat::Dif:
    case FileFormat::Div:
        return WalkDif(reader, [](const DifTuple&) { return true; });
    case FileFormat::Csv:
        return CountCsv(reader, ',');
    case FileFormat::Wor:
        return CountCsv(reader, ';');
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
        if (const long line = FirstLineOutOfFormat(format, reader); line > 0) {
            if (reader.Error() != 0) return FileFailure(name, ErrorFromErrno(reader.Error(), false));
            return Unexpected(FileError::WrongFormat, "« " + name + " » n'est pas un fichier " +
                                                          std::string(ExtensionOf(format).substr(1)) +
                                                          " valide (ligne " + std::to_string(line) + ")");
        }
    }
    if (lseek(fd, 0, SEEK_SET) != 0) return FileFailure(name, ErrorFromErrno(errno, false));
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
