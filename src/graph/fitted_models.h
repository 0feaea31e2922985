#pragma once
// The models fitted on a graph window: up to three kept while the window lives, each
// with its colour, its curve drawn from its formula at the screen's resolution (every
// two pixels, broken where the model has no value), its 95 % confidence band when asked,
// and its result box. The first model's curve is also the window's theoretical curve
// text, which the settings keep.

#include "processing/modelling.h"

#include <string>
#include <vector>

namespace graph {

class GraphWindow;

struct FittedModel {
    processing::FitRequest Request;
    processing::FitResult Result;
    std::string CurveText; // the theoretical curve text it left (first model), or ""
    bool Band = false;     // the 95 % confidence band is drawn around its curve
};

inline constexpr std::size_t MaxFittedModels = 3;

// The colour of the model in place k (0, 1, 2).
int FittedModelColour(std::size_t k);

// Draws the window's models over its points, each curve with its band; without the
// first one when `skipFirst`.
void DrawFittedModels(GraphWindow& window, bool skipFirst = false);

} // namespace graph
