#pragma once
// Measurement files: the readers and writers of the five text formats (".DIF", ".DIV",
// ".CSV", ".WOR", ".RRR") on a Series. The format comes from the extension setting,
// never from the file name; names travel in code page 437, lines end with CR LF.

#include "core/real.h"
#include "core/series.h"
#include "core/settings.h"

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

// The outcome of a load or a save: success, or the French message to show the user.
struct [[nodiscard]] FileResult {
    FileError Error = FileError::None;
    std::string Message;

    bool Ok() const { return Error == FileError::None; }
    explicit operator bool() const { return Ok(); }
};

// The reason shown after the file name for each error ("fichier introuvable"...);
// empty for None, TooLarge and NoMeasurements, whose messages say it whole.
std::string_view FileErrorReason(FileError error);

// The number of a DIF, DIV, CSV or WOR cell: only the characters that can make a number
// are kept ("," to "9", from the third character on, for DIF and DIV; "+" to "9" for
// CSV and WOR), commas become points; 7.77 when what is left is not a plain decimal.
// When those characters and the letters E and e make a number in exponent form
// ("1e+06", "-1,2e-2"), that number; 7.77 when it lies beyond the range of a Real.
core::Real ParseCellNumber(std::string_view text,
                           std::string_view extension = core::Settings.DataFileExtension.str());

// A value as the DIF, DIV, CSV and WOR writers put it: fixed point with `decimals`
// digits rounded half up, a decimal comma for ".WOR" and ".DIV", two leading blanks
// for ".DIV". A negative value that rounds to zero keeps its sign ("-0.000").
std::string FormatValue(core::Real x, std::string_view extension = core::Settings.DataFileExtension.str(),
                        unsigned decimals = core::Settings.Decimals);
// The same text, appended to `out`.
void AppendValue(std::string& out, core::Real x, std::string_view extension, unsigned decimals);

// The 23-character scientific form of the RRR format: sign or blank, d.dddddddddddddd,
// "E", the exponent's sign and 4 digits; rounded to 15 significant digits.
std::string FormatScientific(core::Real x);

// "aucune mesure dans « NOM »": what a load that gave no row tells.
FileResult NoMeasurementsIn(std::string_view fileName);

// Reads fileName into `series` in the format named by `extension` (compared exactly).
// File names are taken whole: a Linux path may well exceed 79 characters.
// The series is allocated here, sized by a counting pass; on failure it is left exactly
// as it was. Names the format does not carry keep the values `series` had. An
// extension outside the five reads nothing and leaves an allocated, empty series.
FileResult LoadFile(std::string_view fileName, core::Series& series,
                    std::string_view extension = core::Settings.DataFileExtension.str());

// The bytes SaveFile writes for `series`: n = the count of element 0, k = 3 when
// ColumnCount is 3 (else 2); empty for an extension outside the five.
std::string MeasureFileText(const core::Series& series,
                            std::string_view extension = core::Settings.DataFileExtension.str(),
                            unsigned decimals = core::Settings.Decimals);

// Writes `series` to fileName in the format named by `extension`; an extension outside
// the five writes an empty file, an empty fileName writes nothing. The text goes to a
// temporary file beside the target, renamed over it once complete, so that a failed
// save leaves the previous file as it was.
FileResult SaveFile(std::string_view fileName, const core::Series& series,
                    std::string_view extension = core::Settings.DataFileExtension.str(),
                    unsigned decimals = core::Settings.Decimals);

} // namespace files
