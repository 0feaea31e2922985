#pragma once
// The two passes of the measurement file readers, apart from opening the file, so that
// the counting and the filling can be run on different contents: whatever the filling
// pass meets, it writes no row beyond the Capacity the counting pass gave.

#include "core/series.h"
#include "files/line_reader.h"

#include <string_view>

namespace files {

enum class FileFormat { Dif, Div, Csv, Wor, Rrr, None };

// The format named by an extension, compared exactly (".DIF", never ".dif").
FileFormat FormatOfExtension(std::string_view extension);

// Rows the series must hold: rows after the names row for DIF and DIV (-1 when not even
// a names tuple is there), the lines that are not blank after the header (every one without
// a header) for CSV and WOR, the data lines that hold a point for RRR, 0
// for an extension outside the five.
long CountRows(FileFormat format, LineReader& reader);

// Fills an allocated series from the reader: names, ColumnCount, rows 1 to at most
// Capacity, and the count in element 0. Returns the number of rows filled.
unsigned FillRows(FileFormat format, LineReader& reader, core::Series& series);

} // namespace files
