#pragma once
// The series of the windows made from another one: a copy ("en~G~endrer", and
// "engendre-ôte Aux" without the auxiliary column) and the main channel against the
// auxiliary one ("princ=f(~A~ux)"). Memory is checked and the new series built before
// the caller makes the window, so a refusal leaves no empty window behind.
//
// Also the second-order forms of the derivative and the integral, for a caller that
// offers them beside the first-order ones of transforms.h: they change the main series
// in place as those do, and refuse in the same way, leaving the series as it was.

#include "core/series.h"
#include "processing/result.h"

namespace processing {

// Copies elements 0..n of abscissa, main and auxiliary (the fourth series is not
// copied) into `copy`, allocated with the source's capacity. Two columns when
// `dropAux` (the auxiliary values still travel, unshown), else the source's count.
// Title and names are those of `names`, not the source's.
[[nodiscard]] ProcessingError CopySeries(const core::Series& source, core::Series& copy, bool dropAux,
                                         const SeriesNames& names);

// Two columns: abscissa[i] := auxiliary[i], main[i] := main[i] of the source; element 0
// of both holds the source's count. The abscissa is named after the source's auxiliary
// column, the main after its main column; title and auxiliary name are those of `names`.
// The window takes the source's auxiliary bounds and reference line for its abscissa axis.
[[nodiscard]] ProcessingError MainVersusAux(const core::Series& source, core::Series& result,
                                            const SeriesNames& names);

// main[i] := the slope at abscissa[i] of the parabola through points i - 1, i and
// i + 1; at the first and last points that of the parabola through the first three
// and the last three. Exact for a parabola at every point, the ends included, on
// unevenly spaced abscissae too; where the forward slope of Derivative reads t² as h
// at t = 0 and 2t - h at the end, this reads 0 and 2t. Two points: their slope at
// both. Needs 2 points; EqualAbscissae when two neighbouring points share their
// abscissa (or the first and third of three do).
[[nodiscard]] ProcessingError CentredDerivative(core::Series& series);

// main[1] := 0; main[i] := main[i-1] + (main[i-1] + main[i]) / 2 x (abscissa[i] -
// abscissa[i-1]), with the values before the change: trapezoids, exact for a constant
// and for a line, where the rectangles of Integral make a line's primitive half a step
// too large per unit of slope.
[[nodiscard]] ProcessingError TrapezoidIntegral(core::Series& series);

} // namespace processing
