#pragma once
// Axis bounds from the data of a window: the scan of "~A~utocadrage", kept apart from
// the window so that it can be checked on a bare Series.

#include "core/real.h"
#include "core/series.h"
#include "graph/window_view.h"

namespace graph {

// Widens a zero-width range [value, value] in place. Positive values (and 0) get
// value x 1.1 + 0.01 above and value x 0.9 - 0.01 below; negative ones
// value x 0.9 - 0.01 above and value x 1.1 + 0.01 below, and where that would not
// enclose the value (-0.1 <= value < 0) the mirror of the positive rule.
void WidenZeroRange(core::Real& upper, core::Real& lower);

// Bounds from points 1..count; every bound is stored as a Real after each step. With
// two columns the auxiliary pair stays at the first point's auxiliary value. With no
// point the bounds are left as they are. A value axis whose data vary by less than a
// tenth of the range the widening of the first point gives is framed on the data's own
// range.
void ScaleFromData(const core::Series& series, unsigned columnCount, Bounds& bounds);

// The bounds widened to the enclosing multiples of a round step (1, 2 or 5 x 10^k, the
// smallest that cuts the range into at most 5 parts): 1.012 .. 9.438 becomes 0 .. 10.
// Ranges of zero width and bounds that would leave the range of Real stay as they are.
void RoundOutward(core::Real& upper, core::Real& lower);
// The bounds of "cadrage arrondi", after ScaleFromData: each axis rounded outward from
// the range of the data themselves, so that data starting at 0 start the axis at 0
// (the widening of the first point would give -0.01, rounded to -1); an axis whose data
// are all equal is rounded from its widened bounds. The auxiliary bounds only with
// three columns.
void RoundBoundsOutward(const core::Series& series, unsigned columnCount, Bounds& bounds);

} // namespace graph
