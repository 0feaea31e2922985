#pragma once
// Acquisition into a graph window: the window is one sink of the sampler (its series,
// and each point drawn as it arrives), the run starts inside the window's first
// drawing, and one step of point-by-point work. The loop itself, the memo and the
// outcome are the acquisition layer's (acquisition/sampler.h, acquisition/outcome.h).

#include "acquisition/outcome.h"

namespace graph {

class GraphWindow;

// Draws point i as the acquisitions do while they run.
void DrawAcquiredPoint(GraphWindow& window, unsigned i, bool aux, int width);

// Fills the window (series allocated for Capacity points, bounds set, axes drawn) with
// the run Graph().NextAcquisitionKind names, from the settings; the count goes to
// element 0 of the abscissa. Draw calls it, through the window's actions, while
// Acquired is false.
void AcquireInto(GraphWindow& window);

// Frames the window's time axis on the block to come: from the first point kept before
// the trigger to the last, at the interval of the settings, so that the points spread
// over the window as they arrive instead of piling up at t = 0 on the timed mode's axis.
void FrameForBlock(GraphWindow& window);

// One point of point-by-point work: one reading of each channel (auxiliary first), the
// point (auxiliary calibrated, main calibrated), sorted in; rescaled from the second
// point on, then drawn. The caller keeps the count below Capacity; a full window or a
// lost driver leaves the data unchanged.
void MeasurePoint(GraphWindow& window);

} // namespace graph
