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

// The transform length of the amplitude spectrum for a source of `count` points: every
// point is transformed (not only the first 1024) and padded with zeros to at least
// eight times its count, so that a line's peak stands within a sixteenth of the
// resolution 1 / duration of its true frequency; at most 16384, whose 8192 frequencies
// a window holds. 0 below 64 points.
unsigned AmplitudeSpectrumLength(unsigned count);

// What the ordinates of the spectrum hold. Magnitude: |X(k)| as the transform gives it,
// so a sine of amplitude a over the N samples stands N x a / 2 high and a constant c
// N x |c|; N from the capacity (FourierLength). Amplitude: the same divided by the
// number of measured samples (those before the zero padding) and doubled beyond the
// first point, so that the sine stands a high and the constant |c|; N from the count
// (AmplitudeSpectrumLength).
enum class FourierScale { Magnitude, Amplitude };

// What the window copies after a successful transform: its abscissa bounds are
// 0 .. FrequencyStep x N / 2 (half the sampling rate); the other bounds and reference
// lines come from the source.
struct FourierResult {
    ProcessingError Error = ProcessingError::None;
    unsigned Length = 0;           // N
    long double FrequencyStep = 0; // 1 / (N x the mean step of the samples)
    core::Real XMin;
    core::Real XMax;
};

// Fills `spectrum` (allocated here with capacity N / 2, N / 2 points) from `source`:
// point i is ((i - 1) x FrequencyStep, |X(i - 1)|), so the first point is the mean at
// 0 Hz and a sine of k periods over the N samples peaks at its own frequency, point
// k + 1. The magnitudes go through the guarded Sqr and Sqrt. Titled "Transformée de
// Fourier", abscissa "Fréquence", the channel names of `names` (its title and abscissa
// name are not used). On a refusal `spectrum` is left as it was.
// The duration of the N samples is N times their mean step, (abscissa[N] -
// abscissa[1]) / (N - 1): it is abscissa[N] for a sampling that starts one step after
// 0, and stays right for one that starts at 0 (an acquisition) or later (an extract of
// a file). When the source's count is below N the step is that of the points it holds.
// Abscissae in decreasing order give the same spectrum as in increasing order.
[[nodiscard]] FourierResult FourierTransform(const core::Series& source, core::Series& spectrum,
                                             const SeriesNames& names,
                                             FourierScale scale = FourierScale::Magnitude);

} // namespace processing
