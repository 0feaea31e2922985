#pragma once
// The body shared by the reader fuzz targets: count and fill a series from the bytes as
// LoadFile does, check that nothing lies beyond Capacity, then write the series and read
// it back to the same row count. tools/fuzz-short runs each target a few seconds; for a
// longer run, build with ONDIVAR_FUZZ=ON (clang) and start, for instance,
//   build-fuzz/fuzz/fuzz_files_dif -max_total_time=3600 -jobs=4 corpus-dif fuzz/corpus/files_dif
// with a scratch corpus directory first, so that the seeds in the tree stay as they are.

#include "files/measure_file.h"
#include "files/reader_passes.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

inline void Check(bool condition) {
    if (!condition) __builtin_trap();
}

inline void FuzzReader(std::string_view extension, const std::uint8_t* data, std::size_t size) {
    using core::Series;
    using namespace files;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const FileFormat format = FormatOfExtension(extension);
    LineReader counter(bytes);
    const long count = CountRows(format, counter);
    if (count > static_cast<long>(Series::MaxCapacity)) return;
    Series series;
    Check(series.Allocate(static_cast<unsigned>(count < 0 ? 0 : count)));
    LineReader filler(bytes);
    const unsigned rows = FillRows(format, filler, series);
    Check(rows <= series.Capacity());
    Check(series.Count() == rows);
    Check(series.ColumnCount == 2 || series.ColumnCount == 3);
    (void)ParseCellNumber(bytes, extension);

    const std::string written = MeasureFileText(series, {extension, 3});
    LineReader again(written);
    const long recount = CountRows(format, again);
    Series back;
    Check(back.Allocate(static_cast<unsigned>(recount < 0 ? 0 : recount)));
    LineReader refill(written);
    Check(FillRows(format, refill, back) == rows);
}
