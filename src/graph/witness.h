#pragma once
// The witness curve: a copy of one window's points (abscissa and main values) kept
// program-wide in two of the program's Real stacks, so that every graph window whose
// WitnessShown is on draws it. It stays when its source window closes.

#include "core/series.h"

#include <cstddef>
#include <functional>

namespace graph {

// Graph().WitnessStored is true once a witness has been memorised.

// Replaces the witness by points 1..count of the series: the previous one (and the
// start-up value of the saved stacks) is released, then every point is appended in
// point order.
void MemoriseWitness(const core::Series& series);

std::size_t WitnessPointCount();
// The witness points in point order, as (abscissa, main).
void ForEachWitnessPoint(const std::function<void(long double t, long double v)>& visit);

} // namespace graph
