#include "processing/statistics.h"

using namespace core;

namespace processing {

SeriesStatistics ComputeStatistics(const Series& series) {
    SeriesStatistics s;
    const unsigned n = series.Count();
    const bool withAux = series.ColumnCount > 2;
    for (unsigned i = 1; i <= n; ++i) {
        const long double x = series.X(i).Value();
        const long double p = series.P(i).Value();
        const long double a = series.A(i).Value();
        if (i == 1) {
            s.XMin = s.XMax = x;
            s.PMin = s.PMax = p;
            s.AMin = s.AMax = a;
        }
        if (x < s.XMin) s.XMin = x;
        if (x > s.XMax) s.XMax = x;
        if (p < s.PMin) s.PMin = p;
        if (p > s.PMax) s.PMax = p;
        if (withAux) {
            if (a < s.AMin) s.AMin = a;
            if (a > s.AMax) s.AMax = a;
        } else {
            s.AMin = s.AMax = 0;
        }
    }
    return s;
}

std::string StatisticsText(const SeriesStatistics& stats,
                           const std::function<std::string(long double)>& format) {
    return "xmin:" + format(stats.XMin) + "~xmax:" + format(stats.XMax) + "~pmin:" + format(stats.PMin) +
           "~pmax:" + format(stats.PMax) + "~amin:" + format(stats.AMin) + "~amax:" + format(stats.AMax);
}

} // namespace processing
