#include "processing/fourier.h"

#include "core/memory_budget.h"
#include "guarded/guarded_real.h"
#include "processing/fft.h"

#include <optional>
#include <vector>

using namespace core;
using namespace guarded;

namespace processing {

namespace {

// The two work arrays of 1028 Reals each that the transform holds while it runs.
constexpr std::size_t WorkBytes = 2 * 1028 * sizeof(Real);

class WorkMemory {
  public:
    WorkMemory() : m_held(ReserveMemory(WorkBytes)) {}
    ~WorkMemory() {
        if (m_held) ReleaseMemory(WorkBytes);
    }
    WorkMemory(const WorkMemory&) = delete;
    WorkMemory& operator=(const WorkMemory&) = delete;
    bool Held() const { return m_held; }

  private:
    bool m_held;
};

// The duration of the N samples: abscissa[N], or, when the source holds fewer points,
// where the N-th sample would lie at the mean step of those it holds.
std::optional<long double> Duration(const Series& source, unsigned length) {
    const unsigned count = source.Count();
    if (length <= count) return source.X(length).Value();
    if (count < 2) return std::nullopt;
    const long double first = source.X(1).Value();
    const long double step = (source.X(count).Value() - first) / (count - 1);
    return first + step * (length - 1);
}

// Magnitudes of the transformed samples 1..length/2 of one series into `out`.
ProcessingError Spectrum(const Series& source, SeriesKind kind, unsigned length, std::vector<long double>& re,
                         std::vector<long double>& im, Real* out) {
    const unsigned count = source.Count();
    for (unsigned i = 1; i <= length; ++i) {
        re[i] = i <= count ? source.At(kind, i).Value() : 0.0L;
        im[i] = 0.0L;
    }
    FFT(re, im, length);
    for (unsigned i = 1; i <= length / 2; ++i) {
        const std::optional<Real> r = Real::Checked(re[i]);
        const std::optional<Real> m = Real::Checked(im[i]);
        if (!r || !m) return ProcessingError::RealOverflow;
        out[i] = Sqrt(Real(Sqr(*m).Value() + Sqr(*r).Value()));
    }
    return ProcessingError::None;
}

} // namespace

unsigned FourierLength(unsigned capacity) {
    if (capacity >= 1024) return 1024;
    if (capacity >= 512) return 512;
    if (capacity >= 256) return 256;
    if (capacity >= 128) return 128;
    if (capacity >= 64) return 64;
    return 0;
}

FourierResult FourierTransform(const Series& source, Series& spectrum, const SeriesNames& names) {
    FourierResult result;
    const unsigned length = FourierLength(source.Capacity());
    if (length == 0) return {ProcessingError::NotEnoughData};
    const std::optional<long double> duration = Duration(source, length);
    if (!duration) return {ProcessingError::NotEnoughData};
    if (*duration == 0.0L) return {ProcessingError::EqualAbscissae};
    const long double step = 1.0L / *duration;
    const unsigned points = length / 2;
    const std::optional<Real> xmax = Real::Checked(step * points);
    if (!xmax) return {ProcessingError::RealOverflow};

    WorkMemory work;
    Series built;
    if (!work.Held() || !built.Allocate(points)) return {ProcessingError::OutOfMemory};
    std::vector<long double> re(length + 1), im(length + 1);

    built.ColumnCount = source.ColumnCount;
    built.SetCount(points);
    for (unsigned i = 1; i <= points; ++i)
        built.X(i) = Real(step * i); // each at most xmax
    ProcessingError error = Spectrum(source, MainSeries, length, re, im, built.Data(MainSeries));
    if (error == ProcessingError::None && built.ColumnCount > 2)
        error = Spectrum(source, AuxSeries, length, re, im, built.Data(AuxSeries));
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
