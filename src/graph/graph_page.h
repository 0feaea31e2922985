#pragma once
// The graph of a window on paper and in a report: the window described for print/ (its
// axes, points with their uncertainty bars, models with their confidence bands, witness,
// reference lines, kept tangents, parameter box, title)
// and the header of its page, then "Imprimer le graphe" on the system's printer or into
// a PDF file, and the PDF, SVG and PNG exports.

#include "print/page.h"

#include "graph/window_view.h"

#include <ctime>
#include <optional>
#include <string>

namespace graph {

class GraphWindow;

// The window's graph as the page and the exports draw it; `screenColours` keeps the
// window's background instead of white paper.
print::GraphDrawing DrawingOfWindow(GraphWindow& window, bool screenColours = false);
// The header: the file name (or the window's title), the date, the channels, the model
// with its parameters, the kept tangents, the title the user gave.
print::PageHeader HeaderOfWindow(const GraphWindow& window, std::time_t when);

// The models of the window fitted to its main channel (their names and formulas, then
// every parameter with its uncertainty); empty when there is none.
std::optional<FitSummary> FittedSummary(const GraphWindow& window);

} // namespace graph
