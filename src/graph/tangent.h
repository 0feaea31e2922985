#pragma once
// The tangent to a measured curve at one of its points: the derivative of a polynomial
// fitted by least squares to the point and its neighbours (a chosen number on each
// side, fewer where the series ends), drawn through the polynomial's value at the
// point; and the intersection of two such lines.
//
// The polynomial is of degree 2, of degree 3 where the point has its full count of
// neighbours on both sides (at least two each side), so that a parabola's tangent is
// exact anywhere, the ends included, and an odd curve's slope at a symmetric point
// keeps its third-order term. At the ends the window is one-sided: the point and the
// neighbours that exist. With fewer distinct abscissae the degree drops to what they
// determine (a line through two points).

#include "core/series.h"

#include <optional>

namespace graph {

inline constexpr unsigned DefaultTangentNeighbours = 5;

struct TangentLine {
    unsigned Index = 0;        // the point it is drawn at
    long double X = 0;         // the abscissa of that point
    long double Value = 0;     // the fitted value at X: the line passes through (X, Value)
    long double Slope = 0;     // P per abscissa unit
    long double Intercept = 0; // P at abscissa 0
    unsigned Neighbours = 0;   // the k it was fitted with
    unsigned Degree = 0;       // of the local polynomial
    long double At(long double x) const { return Value + Slope * (x - X); }
};

// The line through (x, value) with that slope (degree and neighbours left 0).
TangentLine LineThrough(long double x, long double value, long double slope);

// Points index - neighbours .. index + neighbours that exist; empty when fewer than two
// points are there, their abscissae are all equal or the fit fails.
std::optional<TangentLine> LocalTangent(const core::Series& series, unsigned index, unsigned neighbours);

struct PlanePoint {
    long double X = 0, Y = 0;
};
// Empty for parallel lines.
std::optional<PlanePoint> Intersection(const TangentLine& a, const TangentLine& b);

} // namespace graph
