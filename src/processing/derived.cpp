#include "processing/derived.h"

#include "core/memory_budget.h"

using namespace core;

namespace processing {

namespace {

// A new series with the source's capacity and the names a new window starts with.
ProcessingError Prepare(const Series& source, Series& built, const SeriesNames& names) {
    if (!source.Allocated()) return ProcessingError::NotEnoughData;
    if (MemoryFree() <= DerivedWindowMinFreeBytes) return ProcessingError::OutOfMemory;
    if (!built.Allocate(source.Capacity())) return ProcessingError::OutOfMemory;
    built.Title = names.Title;
    built.AbscissaName = names.AbscissaName;
    built.MainName = names.MainName;
    built.AuxName = names.AuxName;
    return ProcessingError::None;
}

} // namespace

ProcessingError CopySeries(const Series& source, Series& copy, bool dropAux, const SeriesNames& names) {
    Series built;
    if (const ProcessingError e = Prepare(source, built, names); e != ProcessingError::None) return e;
    built.ColumnCount = dropAux ? 2 : source.ColumnCount;
    const unsigned n = source.Count();
    for (unsigned i = 0; i <= n; ++i) {
        built.X(i) = source.X(i);
        built.P(i) = source.P(i);
        built.A(i) = source.A(i);
    }
    copy = std::move(built);
    return ProcessingError::None;
}

ProcessingError MainVersusAux(const Series& source, Series& result, const SeriesNames& names) {
    Series built;
    if (const ProcessingError e = Prepare(source, built, names); e != ProcessingError::None) return e;
    built.ColumnCount = 2;
    built.X(0) = source.X(0);
    built.P(0) = source.X(0);
    const unsigned n = source.Count();
    for (unsigned i = 1; i <= n; ++i) {
        built.X(i) = source.A(i);
        built.P(i) = source.P(i);
    }
    built.AbscissaName = source.AuxName;
    built.MainName = source.MainName;
    result = std::move(built);
    return ProcessingError::None;
}

} // namespace processing
