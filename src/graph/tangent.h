#pragma once
// The tangent to a measured curve at one of its points: the least-squares line
// through the point and its neighbours (a chosen number on each side, fewer at the
// ends of the series), and the intersection of two such lines.

#include "core/series.h"

#include <optional>

namespace graph {

inline constexpr unsigned DefaultTangentNeighbours = 5;

struct TangentLine {
    unsigned Index = 0;        // the point it is drawn at
    long double Slope = 0;     // P per abscissa unit
    long double Intercept = 0; // P at abscissa 0
    long double At(long double x) const { return Intercept + Slope * x; }
};

// Points index - neighbours .. index + neighbours that exist; empty when fewer than two
// points are there or their abscissae are all equal.
std::optional<TangentLine> LocalTangent(const core::Series& series, unsigned index, unsigned neighbours);

struct PlanePoint {
    long double X = 0, Y = 0;
};
// Empty for parallel lines.
std::optional<PlanePoint> Intersection(const TangentLine& a, const TangentLine& b);

} // namespace graph
