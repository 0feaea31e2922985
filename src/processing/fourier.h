#pragma once
// The amplitude spectrum of a window's main series (and of its auxiliary series for
// three columns) in a new series of N / 2 points, N = 64..1024 chosen from the source's
// capacity. Samples beyond the source's count are taken as 0 (zero padding).

#include "core/real.h"
#include "core/series.h"
#include "processing/result.h"

namespace processing {

// The transform length for a source capacity: 64, 128, 256, 512 or 1024; 0 below 64.
unsigned FourierLength(unsigned capacity);

// What the window copies after a successful transform: its abscissa bounds are
// 0 .. FrequencyStep x N / 2; the other bounds and reference lines come from the source.
struct FourierResult {
    ProcessingError Error = ProcessingError::None;
    unsigned Length = 0;           // N
    long double FrequencyStep = 0; // 1 / abscissa[N] of the source
    core::Real XMin;
    core::Real XMax;
};

// Fills `spectrum` (allocated here with capacity N / 2, N / 2 points) from `source`:
// point i is (i x FrequencyStep, |X(i - 1)|), the magnitudes through the guarded Sqr
// and Sqrt. Titled "Transformée de Fourier", abscissa "Fréquence", the channel names of
// `names` (its title and abscissa name are not used). On a refusal `spectrum` is left
// as it was.
// When the source's count is below N, abscissa[N] is extrapolated at the mean step of
// the points so that the frequency step stays that of the sampling.
[[nodiscard]] FourierResult FourierTransform(const core::Series& source, core::Series& spectrum,
                                             const SeriesNames& names);

} // namespace processing
