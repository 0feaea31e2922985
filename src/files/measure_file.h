#pragma once
// Measurement files: the readers and writers of the five text formats (".DIF", ".DIV",
// ".CSV", ".WOR", ".RRR") on a Series. The format is the caller's Format (the program
// passes its extension setting), never the file name; names travel in code page 437,
// lines end with CR LF.

#include "core/expected.h"
#include "core/real.h"
#include "core/series.h"

#include <string>
#include <string_view>

namespace files {

enum class FileError {
    None,
    NotFound,          // no such file to read
    DirectoryNotFound, // no such directory to write in
    PermissionDenied,
    DiskFull,
    IsDirectory,
    NotRegularFile, // a device, a pipe or a socket
    ReadOnlyDisk,
    ReadFailed,
    WriteFailed,
    TooLarge, // more rows than a series holds
    OutOfMemory,
    NoMeasurements, // the file gives no row: "aucune mesure dans « NOM »"
};

// The format of a load or a save: the extension that names it (".DIF", ".DIV", ".CSV",
// ".WOR" or ".RRR", compared exactly) and the digits after the point of the fixed-point
// writers (the reader and the RRR writer do not use them).
struct Format {
    std::string Extension;
    unsigned Decimals = 3;

    Format(std::string_view extension, unsigned decimals = 3) : Extension(extension), Decimals(decimals) {}
};

// A load or a save gives nothing or an Error whose code is its FileError and whose
// message is the French text to show the user.

// The reason shown after the file name for each error ("fichier introuvable"...);
// empty for None, TooLarge and NoMeasurements, whose messages say it whole.
std::string_view FileErrorReason(FileError error);

// The number of a DIF, DIV, CSV or WOR cell: only the characters that can make a number
// are kept ("," to "9", from the third character on, for DIF and DIV; "+" to "9" for
// CSV and WOR), commas become points; 7.77 when what is left is not a plain decimal.
// When those characters and the letters E and e make a number in exponent form
// ("1e+06", "-1,2e-2"), that number; 7.77 when it lies beyond the range of a Real.
core::Real ParseCellNumber(std::string_view text, std::string_view extension);

// A value as the DIF, DIV, CSV and WOR writers put it: fixed point with `decimals`
// digits rounded half up, a decimal comma for ".WOR" and ".DIV", two leading blanks
// for ".DIV". A negative value that rounds to zero keeps its sign ("-0.000").
std::string FormatValue(core::Real x, std::string_view extension, unsigned decimals);
// The same text, appended to `out`.
void AppendValue(std::string& out, core::Real x, std::string_view extension, unsigned decimals);

// The 23-character scientific form of the RRR format: sign or blank, d.dddddddddddddd,
// "E", the exponent's sign and 4 digits; rounded to 15 significant digits.
std::string FormatScientific(core::Real x);

// "aucune mesure dans « NOM »": what a load that gave no row tells.
core::Unexpected NoMeasurementsIn(std::string_view fileName);

// Reads fileName into `series` in the format named by `format.Extension`.
// File names are taken whole: a Linux path may well exceed 79 characters.
// The series is allocated here, sized by a counting pass; on failure it is left exactly
// as it was. Names the format does not carry keep the values `series` had. An
// extension outside the five reads nothing and leaves an allocated, empty series.
[[nodiscard]] core::Expected<void> LoadFile(std::string_view fileName, core::Series& series,
                                            const Format& format);

// The bytes SaveFile writes for `series`: n = the count of element 0, k = 3 when
// ColumnCount is 3 (else 2); empty for an extension outside the five.
std::string MeasureFileText(const core::Series& series, const Format& format);

// Writes `series` to fileName in `format`; an extension outside
// the five writes an empty file, an empty fileName writes nothing. The text goes to a
// temporary file beside the target, renamed over it once complete, so that a failed
// save leaves the previous file as it was.
[[nodiscard]] core::Expected<void> SaveFile(std::string_view fileName, const core::Series& series,
                                            const Format& format);

} // namespace files
