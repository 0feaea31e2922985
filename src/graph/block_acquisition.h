#pragma once

namespace graph {
// The block acquisition: the interface samples on its own clock (the driver functions
// from 3000) and the program collects the block into a graph window. Abscissae are the
// point's index times the interval the driver reports, the trigger point at t = 0 and
// the points kept before it at negative times. A block that lasts more than about
// 0.2 s is drawn as its values arrive.

class GraphWindow;

// Fills the window (series allocated for Capacity points, bounds set, axes drawn); the
// outcome goes to LastAcquisition(), with Refusal set when the driver cannot do it.
void AcquireBlock(GraphWindow& window);

// Frames the window's time axis on the block to come: from the first point kept before
// the trigger to the last, at the interval of the settings, so that the points spread
// over the window as they arrive instead of piling up at t = 0 on the timed mode's axis.
void FrameForBlock(GraphWindow& window);

inline constexpr const char* NoBlockAcquisitionText = "ce pilote ne sait pas faire d'acquisition rapide";

} // namespace graph
