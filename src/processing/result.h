#pragma once
// Results of the data-processing operations: every operation either succeeds or
// refuses with one of these, leaving its series as they were. The caller shows the
// French message (ProcessingMessage) in a message box.

#include "core/bounded_string.h"

#include <string_view>

namespace processing {

// The names a series made by an operation starts with: the caller's template of new
// windows (title, abscissa, main channel, auxiliary channel).
struct SeriesNames {
    core::String40 Title;
    core::String40 AbscissaName;
    core::String40 MainName;
    core::String40 AuxName;
};

enum class ProcessingError {
    None,
    NotEnoughData,   // fewer points than the operation can work on
    EqualAbscissae,  // a zero abscissa step would be divided by
    RealOverflow,    // a result leaves the range of Real
    ExpressionError, // the numeric function does not compile
    OutOfMemory,     // the memory budget refuses the new series
};

// The French text of each error; empty for None.
std::string_view ProcessingMessage(ProcessingError error);

// Point counts below which the window's commands refuse with "Pas assez de données !".
inline constexpr unsigned DerivativeMinPoints = 6; // also Integral and SortByAbscissa
inline constexpr unsigned SmoothMinPoints = 5;
inline constexpr unsigned FourierMinPoints = 64;
// Free memory (bytes) a derived window needs beyond its series.
inline constexpr unsigned long DerivedWindowMinFreeBytes = 5000;

} // namespace processing
