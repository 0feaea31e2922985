#pragma once
// The smallest and largest value of each series of a window, as "Statistiques" shows
// them. The window's own axis bounds are not involved.

#include "core/series.h"

#include <functional>
#include <string>

namespace processing {

struct SeriesStatistics {
    long double XMin = 0, XMax = 0;
    long double PMin = 0, PMax = 0;
    long double AMin = 0, AMax = 0; // 0 for a two-column window
};

// Extremes over points 1..Count(); all six 0 when there is no point.
SeriesStatistics ComputeStatistics(const core::Series& series);

// "xmin:" F(xmin) "~xmax:" … "~amax:" F(amax), the lines separated by "~" for
// MessageLines; the window passes F(v) = FormatReal(v, 10, 4).
std::string StatisticsText(const SeriesStatistics& stats,
                           const std::function<std::string(long double)>& format);

} // namespace processing
