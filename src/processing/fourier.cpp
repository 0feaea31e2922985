#include "processing/fourier.h"

#include "core/memory_budget.h"
#include "guarded/guarded_real.h"
#include "processing/fft.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

using namespace core;
using namespace guarded;

namespace processing {

namespace {

// The two work arrays the transform holds while it runs: 1028 Reals each up to 1024
// samples, four more than the length beyond.
std::size_t WorkBytes(unsigned length) {
    return 2 * std::max<std::size_t>(1028, std::size_t{length} + 4) * sizeof(Real);
}

class WorkMemory {
  public:
    explicit WorkMemory(std::size_t bytes) : m_bytes(bytes), m_held(ReserveMemory(bytes)) {}
    ~WorkMemory() {
        if (m_held) ReleaseMemory(m_bytes);
    }
    WorkMemory(const WorkMemory&) = delete;
    WorkMemory& operator=(const WorkMemory&) = delete;
    bool Held() const { return m_held; }

  private:
    std::size_t m_bytes;
    bool m_held;
};

// The number of measured samples among the N: the rest is zero padding.
unsigned Measured(const Series& source, unsigned length) {
    return std::min(source.Count(), length);
}

// The duration of the N samples: N times the mean step of the measured ones. Taking
// abscissa[N] alone would count the time before the first sample as well: an
// acquisition starting at 0 would read every frequency N / (N - 1) too high, and an
// extract starting at 10 s far too low.
std::optional<long double> Duration(const Series& source, unsigned length) {
    const unsigned samples = Measured(source, length);
    if (samples < 2) return std::nullopt;
    const long double step = (source.X(samples).Value() - source.X(1).Value()) / (samples - 1);
    return std::fabs(step) * length;
}

// Magnitudes of the transformed samples 1..length/2 of one series into `out`.
ProcessingError Spectrum(const Series& source, SeriesKind kind, unsigned length, FourierScale scale,
                         std::vector<long double>& re, std::vector<long double>& im, Real* out) {
    const unsigned count = source.Count();
    const long double samples = Measured(source, length);
    // In amplitude the mean is taken out before the zero padding and given the first
    // point alone: padded, it would spread over the first frequencies as a lobe twice
    // its height, taller than the lines beside it.
    long double mean = 0;
    if (scale == FourierScale::Amplitude) {
        for (unsigned i = 1; i <= samples; ++i)
            mean += source.At(kind, i).Value();
        mean /= samples;
    }
    for (unsigned i = 1; i <= length; ++i) {
        re[i] = i <= count ? source.At(kind, i).Value() - mean : 0.0L;
        im[i] = 0.0L;
    }
    FFT(re, im, length);
    if (scale == FourierScale::Amplitude) {
        re[1] = mean * samples;
        im[1] = 0;
    }
    for (unsigned i = 1; i <= length / 2; ++i) {
        // In amplitude the mean (the first point) counts once, each other frequency
        // twice: its power is shared with the negative frequency not shown.
        const long double factor = scale == FourierScale::Magnitude ? 1.0L : (i == 1 ? 1.0L : 2.0L) / samples;
        const std::optional<Real> r = Real::Checked(re[i] * factor);
        const std::optional<Real> m = Real::Checked(im[i] * factor);
        if (!r || !m) return ProcessingError::RealOverflow;
        out[i] = Sqrt(Real(Sqr(*m).Value() + Sqr(*r).Value()));
    }
    return ProcessingError::None;
}

} // namespace

// Rounds down to a power of two: a capacity of 700 gives 512, and anything above 1024 stays at
// 1024.
unsigned FourierLength(unsigned capacity) {
    if (capacity >= 1024) return 1024;
    if (capacity >= 512) return 512;
    if (capacity >= 256) return 256;
    if (capacity >= 128) return 128;
    if (capacity >= 64) return 64;
    return 0;
}

unsigned AmplitudeSpectrumLength(unsigned count) {
    if (count < 64) return 0;
    unsigned length = 64;
    while (length < 16384 && length < 8 * count)
        length *= 2;
    return length;
}

FourierResult FourierTransform(const Series& source, Series& spectrum, const SeriesNames& names,
                               FourierScale scale) {
    FourierResult result;
    const unsigned length = scale == FourierScale::Magnitude ? FourierLength(source.Capacity())
                                                             : AmplitudeSpectrumLength(source.Count());
    if (length == 0) return {ProcessingError::NotEnoughData};
    const std::optional<long double> duration = Duration(source, length);
    if (!duration) return {ProcessingError::NotEnoughData};
    if (*duration == 0.0L) return {ProcessingError::EqualAbscissae};
    const long double step = 1.0L / *duration;
    const unsigned points = length / 2;
    const std::optional<Real> xmax = Real::Checked(step * points);
    if (!xmax) return {ProcessingError::RealOverflow};

    WorkMemory work(WorkBytes(length));
    Series built;
    if (!work.Held() || !built.Allocate(points)) return {ProcessingError::OutOfMemory};
    std::vector<long double> re(length + 1), im(length + 1);

    built.ColumnCount = source.ColumnCount;
    built.SetCount(points);
    // Point i carries X(i - 1): its frequency is (i - 1) steps, the first the mean at 0.
    for (unsigned i = 1; i <= points; ++i)
        built.X(i) = Real(step * (i - 1)); // each below xmax
    ProcessingError error = Spectrum(source, MainSeries, length, scale, re, im, built.Data(MainSeries));
    if (error == ProcessingError::None && built.ColumnCount > 2)
        error = Spectrum(source, AuxSeries, length, scale, re, im, built.Data(AuxSeries));
    if (error != ProcessingError::None) return {error};

    built.Title = "Transformée de Fourier";
    built.AbscissaName = "Fréquence";
    built.MainName = names.MainName;
    built.AuxName = names.AuxName;
    spectrum = std::move(built);

    result.Length = length;
    result.FrequencyStep = step;
    result.XMin = Real(0);
    result.XMax = *xmax;
    return result;
}

} // namespace processing
