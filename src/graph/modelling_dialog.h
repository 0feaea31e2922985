#pragma once
// "m~O~déliser" of a graph window: the dialog (model by name, number, typed expression
// or differential equation, initial values with fixed parameters and bounds, the
// measurements' uncertainty, channel, range, confidence band, and the model's place
// among the window's three), the fit, the fitted model drawn from its formula (the
// first one is also the window's theoretical curve), the result box (Ctrl+C copies its
// text) and its "engendrer le modèle" window: abscissa, model values, and residuals as
// the auxiliary series. A refused fit says why in French and changes nothing.

#include "core/bounded_string.h"
#include "processing/modelling.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace graph {

class GraphWindow;

// What the dialog offers next (Graph().Modelling): the last model asked for, and a range
// picked on the graph.
struct ModellingMemory {
    core::String79 ModelText = "affine";
    core::String79 InitialValues;
    core::String79 Uncertainty; // of the measurements: "0,02", "2%", "0,01*P+0,005"
    bool Auxiliary = false;
    bool Band = false; // the 95 % confidence band around the curve
    std::optional<std::pair<long double, long double>> OfferedRange;
};

// The whole command, run from the window's menu.
void ModelWindowData(GraphWindow& window);

// The range the next dialog offers ("entre deux abscisses" checked with these two),
// for tools that pick abscissae on the graph.
void OfferModellingRange(long double x1, long double x2);

// The model the dialog's text names: a model's name or number in the list, else a typed
// expression (ModelKind::Free with the text). Empty for "libre" without an expression.
std::optional<processing::FitRequest> ModelFromText(std::string_view text);

// The result box text and what pressing "engendrer le modèle" does, for the box.
void ShowModellingResult(GraphWindow& window, const processing::FitRequest& request,
                         const processing::FitResult& result);
// The window's model in `place` adjusted by hand (Up/Down, PgPréc/PgSuiv for the
// step, Tab), then fitted from there with Entrée.
void AdjustByHand(GraphWindow& window, std::size_t place);
// The derived window of model values and residuals (nothing, and a message, when refused).
void MakeModelWindow(GraphWindow& source, const processing::FitRequest& request,
                     const processing::FitResult& result);

} // namespace graph
