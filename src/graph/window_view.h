#pragma once
// The values of a graph window that are read, copied and set as a whole: the bounds of
// its three axes, its reference lines and how it plots. A derived window, an undo step
// and the dialogs take them in one piece.

#include "core/real.h"

namespace graph {

// The bounds of the time (x), main (p) and auxiliary (a) axes, in that order.
struct Bounds {
    core::Real xmax, xmin, pmax, pmin, amax, amin;
};

// The reference line of each axis: where it is and whether it is shown.
struct References {
    core::Real Time, Main, Aux;
    bool TimeShown = false, MainShown = false, AuxShown = false;
};

// How a window plots its points and what it draws with them.
struct PlotFlags {
    bool JoinPoints = false;
    bool MarkPoints = true;
    bool TheoryShown = false;
    bool WitnessShown = false;
    // A spectrum: a bar at each peak instead of joined or marked points.
    bool SpectrumMode = false;
    // "graduations ~c~hiffrées" and "ca~d~rage arrondi".
    bool NumberedScale = false;
    bool RoundScale = false;
};

} // namespace graph
