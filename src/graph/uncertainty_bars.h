#pragma once
// "barres d'incertitude": the uncertainty of each channel at each point of a window, from
// the channels' uncertainty texts, as the screen and the printed page both draw them.

#include <vector>

namespace graph {

class GraphWindow;

// The uncertainties at points 1..n; empty for a channel whose uncertainty is unset or
// does not read, for the auxiliary one of a two-column window, and for both when the
// window's bars are off.
struct PointBars {
    std::vector<double> Main, Aux;
};
PointBars UncertaintyBars(const GraphWindow& w, unsigned n);

} // namespace graph
