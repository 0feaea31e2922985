#pragma once
// The series of the windows made from another one: a copy ("en~G~endrer", and
// "engendre-ôte Aux" without the auxiliary column) and the main channel against the
// auxiliary one ("princ=f(~A~ux)"). Memory is checked and the new series built before
// the caller makes the window, so a refusal leaves no empty window behind.

#include "core/series.h"
#include "processing/result.h"

namespace processing {

// Copies elements 0..n of abscissa, main and auxiliary (the fourth series is not
// copied) into `copy`, allocated with the source's capacity. Two columns when
// `dropAux` (the auxiliary values still travel, unshown), else the source's count.
// Title and names are those of `names`, not the source's.
[[nodiscard]] ProcessingError CopySeries(const core::Series& source, core::Series& copy, bool dropAux,
                                         const SeriesNames& names);

// Two columns: abscissa[i] := auxiliary[i], main[i] := main[i] of the source; element 0
// of both holds the source's count. The abscissa is named after the source's auxiliary
// column, the main after its main column; title and auxiliary name are those of `names`.
// The window takes the source's auxiliary bounds and reference line for its abscissa axis.
[[nodiscard]] ProcessingError MainVersusAux(const core::Series& source, core::Series& result,
                                            const SeriesNames& names);

} // namespace processing
