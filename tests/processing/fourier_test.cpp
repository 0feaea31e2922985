#include "processing/fft.h"
#include "processing/fourier.h"

#include "fixture.h"
#include "guarded/module_trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

using namespace core;
using namespace guarded;
using namespace processing;

namespace {

using Complex = std::complex<long double>;

// The template of new windows: the spectrum takes its channel names only.
const SeriesNames kNames{"Essai", "x (cm)", "U (V)", "I (mA)"};

// X(k) = sum over m of x(m) e^(+2 pi i k m / n), with k m reduced modulo n so the
// reference angles stay exact.
std::vector<Complex> NaiveDFT(const std::vector<Complex>& x) {
    const std::size_t n = x.size();
    std::vector<Complex> root(n);
    for (std::size_t j = 0; j < n; ++j) {
        const long double angle = 2 * std::numbers::pi_v<long double> * j / n;
        root[j] = Complex(std::cos(angle), std::sin(angle));
    }
    std::vector<Complex> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        Complex sum = 0;
        for (std::size_t m = 0; m < n; ++m)
            sum += x[m] * root[(k * m) % n];
        out[k] = sum;
    }
    return out;
}

std::vector<Complex> RunFFT(const std::vector<Complex>& x) {
    const auto n = static_cast<unsigned>(x.size());
    std::vector<long double> re(n + 1, -99), im(n + 1, -99);
    for (unsigned i = 0; i < n; ++i)
        re[i + 1] = x[i].real(), im[i + 1] = x[i].imag();
    FFT(re, im, n);
    EXPECT_EQ(re[0], -99) << "position 0 is not used";
    std::vector<Complex> out(n);
    for (unsigned i = 0; i < n; ++i)
        out[i] = Complex(re[i + 1], im[i + 1]);
    return out;
}

TEST(FFT, MatchesTheNaiveTransformForEverySize) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> value(-1000, 1000);
    for (unsigned n = 64; n <= 1024; n *= 2) {
        std::vector<std::vector<Complex>> inputs;
        std::vector<Complex> random(n), complexRandom(n), impulse(n), alternating(n), ramp(n);
        for (unsigned i = 0; i < n; ++i) {
            random[i] = value(gen);
            complexRandom[i] = Complex(value(gen), value(gen));
            alternating[i] = (i % 2) ? -3 : 3;
            ramp[i] = i;
        }
        impulse[5] = 1;
        inputs = {random, complexRandom, impulse, alternating, ramp};
        for (std::size_t t = 0; t < inputs.size(); ++t) {
            const auto& x = inputs[t];
            long double scale = 0;
            for (const Complex& v : x)
                scale += std::abs(v);
            // 6.283185303 for 2 pi costs about 1e-9 relative; an ordering or sign fault costs O(1).
            const long double tolerance = 1e-8L * scale;
            const auto want = NaiveDFT(x);
            const auto got = RunFFT(x);
            long double worst = 0;
            for (unsigned k = 0; k < n; ++k)
                worst = std::max(worst, std::abs(got[k] - want[k]));
            EXPECT_LE(worst, tolerance) << "n = " << n << ", input " << t;
        }
    }
}

// The transform as first written, computing every twiddle factor afresh, factor by
// factor: the kept twiddle table and the block order must give the same bits.
void FreshTwiddleFFT(std::vector<long double>& re, std::vector<long double>& im, unsigned n) {
    unsigned stages = 0;
    while ((1u << stages) < n)
        ++stages;
    unsigned j = 1;
    for (unsigned i = 1; i < n; ++i) {
        if (i < j) std::swap(re[i], re[j]), std::swap(im[i], im[j]);
        unsigned k = n / 2;
        while (k < j)
            j -= k, k /= 2;
        j += k;
    }
    unsigned half = 1;
    for (unsigned stage = 0; stage < stages; ++stage, half *= 2) {
        const unsigned length = 2 * half;
        for (unsigned jj = 1; jj <= half; ++jj) {
            const auto angle = static_cast<double>(FFTTwoPi * (jj - 1) / length);
            const long double c = std::cos(angle), s = std::sin(angle);
            for (unsigned i = jj; i < n; i += length) {
                const unsigned p = i + half;
                const long double tr = re[p] * c - im[p] * s, ti = re[p] * s + im[p] * c;
                re[p] = re[i] - tr;
                im[p] = im[i] - ti;
                re[i] = re[i] + tr;
                im[i] = im[i] + ti;
            }
        }
    }
}

TEST(FFT, GivesTheBitsOfTheTransformWithFreshTwiddles) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<long double> value(-1e6L, 1e6L);
    // Sizes in an order that makes the kept table change and come back.
    for (unsigned n : {2u, 4u, 1024u, 64u, 1024u, 8u, 512u, 128u, 256u, 32u, 16u, 1024u}) {
        for (int run = 0; run < 4; ++run) {
            std::vector<long double> re(n + 1), im(n + 1);
            for (unsigned i = 1; i <= n; ++i)
                re[i] = value(gen), im[i] = run == 0 ? 0 : value(gen);
            if (run == 3) {
                // Zeros of both signs, and an infinity in the last ones: the shortcuts
                // must give their signs and NaNs too.
                const long double special[] = {0.0L, -0.0L, -0.0L, 0.0L, -1.0L, -0.0L};
                for (unsigned i = 1; i <= n; ++i)
                    re[i] = special[i % 6], im[i] = special[(i + 3) % 6];
                if (n >= 16) re[n - 1] = std::numeric_limits<long double>::infinity();
            }
            auto wantRe = re, wantIm = im;
            FreshTwiddleFFT(wantRe, wantIm, n);
            FFT(re, im, n);
            for (unsigned i = 1; i <= n; ++i) {
                // Compared as bytes: the ten bytes of the extended value, sign of zero included.
                ASSERT_EQ(std::memcmp(&re[i], &wantRe[i], 10), 0) << "n = " << n << ", re[" << i << "]";
                ASSERT_EQ(std::memcmp(&im[i], &wantIm[i], 10), 0) << "n = " << n << ", im[" << i << "]";
            }
        }
    }
}

TEST(FFT, UsesThePositiveExponent) {
    // x(m) = e^(-2 pi i m / n) only meets e^(+2 pi i k m / n) at k = 1.
    const unsigned n = 64;
    std::vector<Complex> x(n);
    for (unsigned m = 0; m < n; ++m) {
        const long double a = -2 * std::numbers::pi_v<long double> * m / n;
        x[m] = Complex(std::cos(a), std::sin(a));
    }
    const auto got = RunFFT(x);
    EXPECT_NEAR(std::abs(got[1]), n, 1e-6);
    EXPECT_NEAR(std::abs(got[n - 1]), 0, 1e-6);
}

TEST(FFT, TwiddleAnglesUseTheRoundedTwoPi) {
    // An impulse at position 2 of 4 samples leaves e^(i 6.283185303 / 4) at position 2:
    // its real part is about 1.07E-9, where the exact 2 pi would give 0.
    std::vector<long double> re{0, 0, 1, 0, 0}, im(5, 0);
    FFT(re, im, 4);
    EXPECT_NEAR(re[2], std::cos(6.283185303L / 4), 1e-15L);
    EXPECT_GT(re[2], 1e-9L);
    EXPECT_NEAR(im[2], std::sin(6.283185303L / 4), 1e-15L);
}

TEST(FourierLength, FollowsTheCapacity) {
    const struct {
        unsigned capacity, length;
    } cases[] = {{0, 0},     {63, 0},    {64, 64},   {127, 64},   {128, 128},   {255, 128},
                 {256, 256}, {511, 256}, {512, 512}, {1023, 512}, {1024, 1024}, {10921, 1024}};
    for (const auto& c : cases)
        EXPECT_EQ(FourierLength(c.capacity), c.length) << c.capacity;
}

Series Sampled(unsigned count, unsigned capacity, long double dt, long double (*f)(long double t),
               bool withAux = false) {
    std::vector<long double> x, p, a;
    for (unsigned i = 1; i <= count; ++i) {
        x.push_back(dt * i);
        p.push_back(f(dt * i));
        a.push_back(2 * f(dt * i) + 1);
    }
    return MakeSeries(x, p, withAux ? a : std::vector<long double>{}, capacity);
}

TEST(FourierTransform, HundredPointsAtTenMillisecondsGiveSixtyFourSamples) {
    Series source = Sampled(100, 100, 0.01L, [](long double) { return 3.0L; });
    source.MainName = "U";
    Series spectrum;
    const FourierResult r = FourierTransform(source, spectrum, kNames);
    ASSERT_EQ(r.Error, ProcessingError::None);
    EXPECT_EQ(r.Length, 64u);
    EXPECT_NEAR(r.FrequencyStep, 1.5625L, 1e-9);
    EXPECT_EQ(r.XMin.Value(), 0);
    EXPECT_NEAR(r.XMax.Value(), 50, 1e-8);
    EXPECT_EQ(spectrum.Capacity(), 32u);
    EXPECT_EQ(spectrum.Count(), 32u);
    EXPECT_EQ(spectrum.ColumnCount, 2u);
    for (unsigned i = 1; i <= 32; ++i)
        EXPECT_NEAR(spectrum.X(i).Value(), 1.5625L * (i - 1), 1e-8) << i;
    // a constant gives N x |c| at the first point and nothing elsewhere
    EXPECT_NEAR(spectrum.P(1).Value(), 64 * 3, 1e-6);
    for (unsigned i = 2; i <= 32; ++i)
        EXPECT_NEAR(spectrum.P(i).Value(), 0, 1e-6) << i;
    EXPECT_EQ(spectrum.Title.str(), "Transformée de Fourier");
    EXPECT_EQ(spectrum.AbscissaName.str(), "Fréquence");
    EXPECT_EQ(spectrum.MainName.str(), "U (V)");
    EXPECT_EQ(spectrum.AuxName.str(), "I (mA)");
}

TEST(FourierTransform, SineOfKPeriodsPeaksAtPointKPlusOne) {
    // 5 periods over the 256 samples at dt = 1 / 256, amplitude 4, on a 3-column source
    // whose auxiliary is 2 sin + 1.
    Series source = Sampled(
        300, 300, 1.0L / 256,
        [](long double t) { return 4 * std::sin(2 * std::numbers::pi_v<long double> * 5 * t); }, true);
    Series spectrum;
    const FourierResult r = FourierTransform(source, spectrum, kNames);
    ASSERT_EQ(r.Error, ProcessingError::None);
    ASSERT_EQ(r.Length, 256u);
    ASSERT_EQ(spectrum.ColumnCount, 3u);
    unsigned peak = 1;
    for (unsigned i = 1; i <= 128; ++i)
        if (spectrum.P(i).Value() > spectrum.P(peak).Value()) peak = i;
    EXPECT_EQ(peak, 6u);
    EXPECT_NEAR(spectrum.P(6).Value(), 256 * 4 / 2.0L, 1e-5);
    EXPECT_NEAR(spectrum.X(6).Value(), 5.0L, 1e-9) << "the sine's own frequency";
    // auxiliary: 2 x the main spectrum at the peak, and the offset 1 gives N at the first point
    EXPECT_NEAR(spectrum.A(6).Value(), 256 * 8 / 2.0L, 1e-5);
    EXPECT_NEAR(spectrum.A(1).Value(), 256, 1e-5);
    EXPECT_NEAR(spectrum.A(20).Value(), 0, 1e-5);
}

unsigned Peak(const Series& spectrum) {
    unsigned peak = 2; // past the mean
    for (unsigned i = 2; i <= spectrum.Count(); ++i)
        if (spectrum.P(i).Value() > spectrum.P(peak).Value()) peak = i;
    return peak;
}

// A sine read where a student would read it: at its frequency whatever the time of the
// first sample (an acquisition starts at 0, an extract of a file later, a series may run
// backwards), and, on whole periods, at its height.
TEST(FourierTransform, AKnownSineReadsAtItsFrequencyWhereverTheSamplingStarts) {
    const struct {
        const char* what;
        unsigned count, capacity;
        long double start, dt, frequency;
        bool wholePeriods; // of the N samples: the peak is exactly the frequency, N a / 2 high
    } cases[] = {
        {"50 Hz at 1 kHz from 0", 1000, 1000, 0, 1e-3L, 50, false},
        {"8 periods of 64 samples from 0", 64, 64, 0, 1.0L / 64, 8, true},
        {"the same from one step", 64, 64, 1.0L / 64, 1.0L / 64, 8, true},
        {"the same from 10 s", 64, 64, 10, 1.0L / 64, 8, true},
        {"the same backwards", 64, 64, 2, -1.0L / 64, 8, true},
        {"101 points padded to 128", 101, 128, 0, 0.01L, 10, false},
    };
    constexpr long double amplitude = 2.5L;
    for (const auto& c : cases) {
        std::vector<long double> x, p;
        for (unsigned i = 0; i < c.count; ++i) {
            x.push_back(c.start + c.dt * i);
            p.push_back(amplitude * std::sin(2 * std::numbers::pi_v<long double> * c.frequency * c.dt * i));
        }
        const Series source = MakeSeries(x, p, {}, c.capacity);
        Series spectrum;
        const FourierResult r = FourierTransform(source, spectrum, kNames);
        ASSERT_EQ(r.Error, ProcessingError::None) << c.what;
        const long double step = 1 / (r.Length * std::fabs(c.dt));
        EXPECT_NEAR(r.FrequencyStep, step, 1e-9L * step) << c.what;
        EXPECT_EQ(spectrum.X(1).Value(), 0) << c.what << ": the mean at 0 Hz";
        const unsigned peak = Peak(spectrum);
        const long double read = spectrum.X(peak).Value();
        if (c.wholePeriods) {
            EXPECT_NEAR(read, c.frequency, 1e-9L) << c.what;
            EXPECT_NEAR(spectrum.P(peak).Value(), r.Length * amplitude / 2, 1e-6L) << c.what;
        } else {
            EXPECT_LE(std::fabs(read - c.frequency), step / 2) << c.what << ": read " << read;
        }
    }
}

TEST(FourierTransform, TheAmplitudeSpectrumReadsTheSineAndTheMeanThemselves) {
    // 1.5 + 3 sin over 8 whole periods of 64 samples, padded to 512: 1.5 at 0 Hz, 3 at
    // 8 Hz, every point of the source transformed.
    std::vector<long double> x, p;
    for (unsigned i = 0; i < 64; ++i) {
        x.push_back(i / 64.0L);
        p.push_back(1.5L + 3 * std::sin(2 * std::numbers::pi_v<long double> * 8 * i / 64));
    }
    Series spectrum;
    const FourierResult r = FourierTransform(MakeSeries(x, p, x), spectrum, kNames, FourierScale::Amplitude);
    ASSERT_EQ(r.Error, ProcessingError::None);
    EXPECT_EQ(r.Length, 512u);
    ASSERT_EQ(spectrum.ColumnCount, 3u);
    EXPECT_NEAR(spectrum.P(1).Value(), 1.5L, 1e-9);
    const unsigned peak = Peak(spectrum);
    EXPECT_NEAR(spectrum.X(peak).Value(), 8, 1e-9);
    EXPECT_NEAR(spectrum.P(peak).Value(), 3, 1e-8);
    // The auxiliary (a ramp from 0 to 63/64) has its mean at the first point.
    EXPECT_NEAR(spectrum.A(1).Value(), 63.0L / 128, 1e-9);

    // Zero padding: the measured samples set the scale, so a constant keeps its value.
    std::vector<long double> t(100), two(100, 2);
    for (unsigned i = 0; i < 100; ++i)
        t[i] = 0.01L * i;
    ASSERT_EQ(FourierTransform(MakeSeries(t, two, {}, 128), spectrum, kNames, FourierScale::Amplitude).Error,
              ProcessingError::None);
    EXPECT_NEAR(spectrum.P(1).Value(), 2, 1e-9);
}

TEST(FourierTransform, TheAmplitudeSpectrumReadsATuningForkAtItsFrequency) {
    // The lesson of the 440 Hz sound: 1000 samples every 50 µs of 5 + 4 sin(2π 440 t).
    // The specified transform takes 512 of them, 39 Hz apart, and reads 430 Hz; the
    // amplitude spectrum takes the 1000, padded to 8192, and reads 440 Hz and 4 V.
    std::vector<long double> t, u;
    for (unsigned i = 0; i < 1000; ++i) {
        t.push_back(50e-6L * i);
        u.push_back(5 + 4 * std::sin(2 * std::numbers::pi_v<long double> * 440 * 50e-6L * i));
    }
    const Series source = MakeSeries(t, u);
    Series spectrum;
    FourierResult r = FourierTransform(source, spectrum, kNames);
    ASSERT_EQ(r.Error, ProcessingError::None);
    unsigned peak = Peak(spectrum);
    EXPECT_GT(std::fabs(spectrum.X(peak).Value() - 440), 5) << "the specified transform's 39 Hz steps";
    r = FourierTransform(source, spectrum, kNames, FourierScale::Amplitude);
    ASSERT_EQ(r.Error, ProcessingError::None);
    EXPECT_EQ(r.Length, 8192u);
    EXPECT_EQ(spectrum.Count(), 4096u);
    // The highest line past the mean is the sound's: the 5 V mean stands at 0 Hz alone,
    // without a lobe over the first frequencies.
    peak = Peak(spectrum);
    EXPECT_NEAR(spectrum.X(peak).Value(), 440, 1.5);
    EXPECT_LT(spectrum.P(2).Value(), 0.1);
    EXPECT_NEAR(spectrum.P(peak).Value(), 4, 0.05);
    EXPECT_NEAR(spectrum.P(1).Value(), 5, 0.05);
}

TEST(FourierTransform, TheAmplitudeSpectrumLengthFollowsTheCount) {
    struct Case {
        unsigned count, length;
    } cases[] = {{63, 0}, {64, 512}, {100, 1024}, {1000, 8192}, {2048, 16384}, {10921, 16384}};
    for (const Case& c : cases)
        EXPECT_EQ(AmplitudeSpectrumLength(c.count), c.length) << c.count;
}

TEST(FourierTransform, SamplesBeyondTheCountAreZeroPadding) {
    // 100 points in a capacity of 200: N = 128, the last 28 samples are 0 even if the
    // block holds something there, and the step stays that of the sampling.
    Series source = Sampled(100, 200, 0.01L, [](long double t) { return 1 + t; });
    for (unsigned i = 101; i <= 200; ++i)
        source.X(i) = Real(0), source.P(i) = Real(999);
    Series spectrum;
    const FourierResult r = FourierTransform(source, spectrum, kNames);
    ASSERT_EQ(r.Error, ProcessingError::None);
    ASSERT_EQ(r.Length, 128u);
    EXPECT_NEAR(r.FrequencyStep, 1 / 1.28L, 1e-9);
    std::vector<Complex> x(128);
    for (unsigned i = 1; i <= 100; ++i)
        x[i - 1] = source.P(i).Value();
    const auto want = NaiveDFT(x);
    for (unsigned i = 1; i <= 64; ++i)
        EXPECT_NEAR(spectrum.P(i).Value(), std::abs(want[i - 1]), 1e-6) << i;
}

TEST(FourierTransform, RefusalsLeaveTheSpectrumAsItWas) {
    const auto constant = [](long double) { return 1.0L; };
    Series spectrum = MakeSeries({1, 2}, {3, 4});
    const Series before = Duplicate(spectrum);
    {
        Series small = Sampled(63, 63, 0.01L, constant);
        EXPECT_EQ(FourierTransform(small, spectrum, kNames).Error, ProcessingError::NotEnoughData);
    }
    {
        // Every sample at one time: no duration to take a frequency step from.
        Series zeroDuration = Sampled(64, 64, 0.01L, constant);
        for (unsigned i = 1; i <= 64; ++i)
            zeroDuration.X(i) = Real(5);
        EXPECT_EQ(FourierTransform(zeroDuration, spectrum, kNames).Error, ProcessingError::EqualAbscissae);
    }
    {
        Series huge = Sampled(64, 64, 0.01L, [](long double) { return 1e38L; });
        EXPECT_EQ(FourierTransform(huge, spectrum, kNames).Error, ProcessingError::RealOverflow);
    }
    {
        Series ok = Sampled(64, 64, 0.01L, constant);
        FreeMemory tight(Series::BytesFor(32) - 1);
        EXPECT_EQ(FourierTransform(ok, spectrum, kNames).Error, ProcessingError::OutOfMemory);
    }
    EXPECT_TRUE(SameSeries(spectrum, before));
}

TEST(FourierTransform, AnOversizedMagnitudeIsReportedBySqr) {
    FixeFatal(false);
    LitErreur();
    Series source = Sampled(64, 64, 0.01L, [](long double) { return 1e17L; }); // sum 6.4E18 > sqrt(1E37)
    Series spectrum;
    EXPECT_EQ(FourierTransform(source, spectrum, kNames).Error, ProcessingError::None);
    EXPECT_EQ(LitErreur(), 4);
    EXPECT_EQ(spectrum.P(1).Value(), 0); // the failed square gives 0
    FixeFatal(true);
}

} // namespace
