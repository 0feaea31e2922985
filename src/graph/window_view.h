#pragma once
// The values of a graph window that are read, copied and set as a whole: the bounds of
// its three axes, its reference lines and how it plots. A derived window, an undo step
// and the dialogs take them in one piece.

#include "core/real.h"

#include <string>
#include <vector>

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
    // "barres d'~i~ncertitude": each point's uncertainty as a bar (off by default).
    bool ErrorBars = false;
    // "afficher les ~p~aramètres sur le graphe": the box of the fitted model.
    bool ParametersShown = false;
};

// The models fitted to the main channel, as their result boxes write them: what the
// page's header and the parameter box on the graph show.
struct FitSummary {
    std::string Model;                   // "exponentielle : y = a·exp(-x/τ) + b"
    std::vector<std::string> Parameters; // "τ = 2,031 ± 0,018 s"
};

} // namespace graph
