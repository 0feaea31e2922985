/*
 * Turns a series in memory into the text of a measurement file and saves it. MeasureFileText picks
 * a layout from the extension and has one of the writers append to a single string; SaveFile
 * checks what stands at the target, builds that text whole, then passes it to ReplaceFileContents.
 * The writers touch no file and share no state, so the text can be produced without saving. Column
 * count and row count are settled once in MeasureFileText, and the writers rely on them.
 */
#include "files/file_errors.h"
#include "files/measure_file.h"
#include "files/reader_passes.h"
#include "files/replace_file.h"

#include "core/charset.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace core;

namespace files {

namespace {

constexpr std::string_view kEol = "\r\n";

void Line(std::string& out, std::string_view text) {
    out += text;
    out += kEol;
}

std::string Quoted(std::string_view name) {
    return "\"" + Utf8ToCp437(name) + "\"";
}

// Each value takes two lines, a type with its number and then a marker or a string: type -1 opens
// a tuple or ends the data, 0 is a number, 1 a quoted string.
void WriteDif(std::string& out, const Series& s, unsigned n, unsigned k, std::string_view ext,
              unsigned decimals) {
    Line(out, "TABLE");
    Line(out, "0,1");
    Line(out, "\"\"");
    Line(out, "VECTORS");
    Line(out, "0," + std::to_string(k));
    Line(out, "\"\"");
    Line(out, "TUPLES");
    // The names row is a tuple too, hence the extra one: 5 points give "0,6".
    Line(out, "0," + std::to_string(n + 1));
    Line(out, "\"\"");
    Line(out, "DATA");
    Line(out, "0,0");
    Line(out, "\"\"");
    Line(out, "-1,0");
    Line(out, "BOT");
    // This order must match the numbering of SeriesKind, since the same index c picks the name
    // here and the column below.
    const std::string_view names[3] = {s.AbscissaName, s.MainName, s.AuxName};
    for (unsigned c = 0; c < k; ++c) {
        Line(out, "1,0");
        Line(out, Quoted(names[c]));
    }
    for (unsigned i = 1; i <= n; ++i) {
        Line(out, "-1,0");
        Line(out, "BOT");
        for (unsigned c = 0; c < k; ++c) {
            out += "0,";
            AppendValue(out, s.At(static_cast<SeriesKind>(c), i), ext, decimals);
            out += kEol;
            Line(out, "V");
        }
    }
    Line(out, "-1,0");
    Line(out, "EOD");
}

void WriteCsv(std::string& out, const Series& s, unsigned n, unsigned k, char sep, std::string_view ext,
              unsigned decimals) {
    // The point count stands above the abscissa column, whose name is not written: 5 points with
    // names P and A and ';' give 5;"P";"A".
    std::string line = std::to_string(n) + sep + Quoted(s.MainName);
    if (k == 3) line += sep + Quoted(s.AuxName);
    Line(out, line);
    for (unsigned i = 1; i <= n; ++i) {
        AppendValue(out, s.X(i), ext, decimals);
        out += sep;
        AppendValue(out, s.P(i), ext, decimals);
        if (k == 3) {
            out += sep;
            AppendValue(out, s.A(i), ext, decimals);
        }
        out += kEol;
    }
}

// Values are always in scientific notation here, so the format's decimals are not passed in.
void WriteRrr(std::string& out, const Series& s, unsigned n, unsigned k) {
    // One character is enough because k is only 2 or 3.
    const std::string digit(1, static_cast<char>('0' + k));
    const std::string mark = "\xFB" + digit;
    Line(out, "EVARISTE REGRESSI 2.0");
    Line(out, "mesures");
    Line(out, k == 3 ? " T P A" : " T P");
    Line(out, Utf8ToCp437(s.AbscissaName));
    Line(out, Utf8ToCp437(s.MainName));
    if (k == 3) Line(out, Utf8ToCp437(s.AuxName));
    Line(out, mark + " EXPR VARIABLE");
    Line(out, "");
    Line(out, "");
    Line(out, mark + " INCERT VARIABLE");
    Line(out, "");
    Line(out, "");
    Line(out, mark + " UNITE VARIABLE");
    Line(out, "T");
    Line(out, "P");
    Line(out, "T");
    Line(out, "");
    Line(out, "\x7F");
    for (unsigned i = 1; i <= n; ++i) {
        std::string line = " " + FormatScientific(s.X(i)) + " " + FormatScientific(s.P(i));
        if (k == 3) line += " " + FormatScientific(s.A(i));
        Line(out, line);
    }
}

} // namespace

std::string MeasureFileText(const Series& series, const Format& format) {
    const std::string_view extension = format.Extension;
    const unsigned decimals = format.Decimals;
    const unsigned n = series.Count();
    // Any column count other than 3 is written as two columns, which keeps the writers within
    // their three names.
    const unsigned k = series.ColumnCount == 3 ? 3 : 2;
    std::string out;
    // Only a first guess to spare reallocations; a three-column DIF row takes 32 bytes besides its
    // digits, and the string grows if needed.
    out.reserve(64 + static_cast<std::size_t>(n) * 80);
    switch (FormatOfExtension(extension)) {
    case FileFormat::Dif:
    case FileFormat::Div:
        WriteDif(out, series, n, k, extension, decimals);
        break;
    case FileFormat::Csv:
        WriteCsv(out, series, n, k, ',', extension, decimals);
        break;
    case FileFormat::Wor:
        WriteCsv(out, series, n, k, ';', extension, decimals);
        break;
    case FileFormat::Rrr:
        WriteRrr(out, series, n, k);
        break;
    // Extensions are compared exactly, so ".dif" also lands here and gives an empty text.
    case FileFormat::None:
        break;
    }
    return out;
}

Expected<void> SaveFile(std::string_view fileName, const Series& series, const Format& format) {
    const std::string name(fileName);
    // An empty name counts as success, with nothing written.
    if (name.empty()) return {};
    const std::string target = ResolvedTarget(name);

    struct stat st {};
    const bool exists = stat(target.c_str(), &st) == 0;
    if (exists) {
        if (S_ISDIR(st.st_mode)) return FileFailure(name, FileError::IsDirectory);
        if (!S_ISREG(st.st_mode)) return FileFailure(name, FileError::NotRegularFile);
        // The rename would replace a write-protected file: refuse as writing into it would.
        if (access(target.c_str(), W_OK) != 0) return FileFailure(name, ErrorFromErrno(errno, true));
    }

    // The text is complete before the disk is touched.
    const std::string text = MeasureFileText(series, format);
    // Errors carry the name the caller gave, not the resolved target.
    if (const int err = ReplaceFileContents(target, text); err != 0)
        return FileFailure(name, ErrorFromErrno(err, true));
    return {};
}

} // namespace files
