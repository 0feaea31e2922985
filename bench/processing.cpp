// Times of the series transforms on a full window (10,921 points) and of the FFT at
// N = 1024, each the median of several runs on a freshly filled window, with the goal
// of each. Peers and floors in the same run: FFTW's long double transform of the same
// 1,024 points (when libfftw3-dev is installed), one pass reading the three columns for
// the transforms, std::sort of the rows for the sort.

#include "core/series.h"
#include "processing/derived.h"
#include "processing/fft.h"
#include "processing/fourier.h"
#include "processing/statistics.h"
#include "processing/transforms.h"

#include "program_run.h"

#ifdef ONDIVAR_HAVE_FFTWL
#include <fftw3.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

using namespace core;
using namespace processing;

namespace {

constexpr unsigned Points = Series::MaxCapacity;
// The template of new windows a derived series is named after.
const SeriesNames Names{"Mesures", "t (s)", "P", "A"};

void Fill(Series& s) {
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> noise(-1, 1);
    s.ColumnCount = 3;
    s.SetCount(Points);
    for (unsigned i = 1; i <= Points; ++i) {
        s.X(i) = Real(0.001L * i);
        s.P(i) = Real(std::sin(0.01 * i) + 0.1 * noise(gen));
        s.A(i) = Real(std::cos(0.01 * i));
    }
}

// Median time in milliseconds of `runs` calls of `work`, each on a freshly filled window.
double Time(int runs, const std::function<void(Series&)>& work) {
    Series s;
    if (!s.Allocate(Points)) return -1;
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        Fill(s);
        const auto start = std::chrono::steady_clock::now();
        work(s);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return benchrun::Median(times);
}

volatile long double sink;

} // namespace

int main() {
    // The floor of a transform: every value of the three columns read once.
    const double pass = Time(41, [](Series& s) {
        long double sum = 0;
        for (unsigned i = 1; i <= Points; ++i)
            sum += s.X(i).Value() + s.P(i).Value() + s.A(i).Value();
        sink = sum;
    });
    const std::string floor = "plancher: one pass reading the three columns";
    struct Transform {
        const char* name;
        std::function<void(Series&)> work;
    };
    const Transform transforms[] = {
        {"Derivative", [](Series& s) { (void)Derivative(s); }},
        {"Integral", [](Series& s) { (void)Integral(s); }},
        {"Smooth", [](Series& s) { (void)Smooth(s); }},
        {"SwapMainAux", [](Series& s) { SwapMainAux(s); }},
        {"ComputeStatistics", [](Series& s) { (void)ComputeStatistics(s); }},
        {"CopySeries",
         [](Series& s) {
             Series c;
             (void)CopySeries(s, c, false, Names);
         }},
        {"MainVersusAux",
         [](Series& s) {
             Series c;
             (void)MainVersusAux(s, c, Names);
         }},
    };
    for (const auto& t : transforms) {
        const double ms = Time(41, t.work);
        std::printf("%-22s %10.4f ms (median)\n", t.name, ms);
        benchrun::PrintFigure(std::string(t.name) + ", 10,921 points (median)", ms, "ms", "< 1", floor, pass);
    }
    // What the Fourier menu item computes on a full window: the first 1,024 of the
    // points transformed, main and auxiliary series (two FFTs of 1,024), and their
    // magnitudes through the guarded arithmetic.
    const double fourier = Time(41, [](Series& s) {
        Series c;
        (void)FourierTransform(s, c, Names);
    });
    std::printf("%-22s %10.4f ms (median)\n", "FourierTransform", fourier);

    // "Tri" on a full window, already in order, reversed, and with many equal abscissae
    // (ten values, the rows of one value in no order), against std::sort of the same rows.
    // The reversed and tied windows are set inside the timed work on both sides.
    auto reverse = [](Series& s) {
        for (unsigned i = 1; i <= Points; ++i)
            s.X(i) = Real(-0.001L * i);
    };
    auto ties = [](Series& s) {
        for (unsigned i = 1; i <= Points; ++i)
            s.X(i) = Real(static_cast<long double>((i * 7919u) % 10u));
    };
    auto stdSort = [](Series& s) {
        std::vector<std::array<long double, 3>> rows(Points);
        for (unsigned i = 1; i <= Points; ++i)
            rows[i - 1] = {s.X(i).Value(), s.P(i).Value(), s.A(i).Value()};
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a[0] < b[0]; });
        sink = rows[0][0];
    };
    const double sortFloor = Time(41, [&](Series& s) {
        reverse(s);
        stdSort(s);
    });
    const double tiesFloor = Time(41, [&](Series& s) {
        ties(s);
        stdSort(s);
    });
    const double sorted = Time(41, [](Series& s) { SortByAbscissa(s); });
    const double reversed = Time(41, [&](Series& s) {
        reverse(s);
        SortByAbscissa(s);
    });
    const double tied = Time(41, [&](Series& s) {
        ties(s);
        SortByAbscissa(s);
    });
    std::printf("SortByAbscissa %.3f ms, reversed %.3f ms, ten abscissae %.3f ms; std::sort %.3f ms, "
                "ten abscissae %.3f ms\n",
                sorted, reversed, tied, sortFloor, tiesFloor);
    benchrun::PrintFigure("SortByAbscissa, sorted window (median)", sorted, "ms", "< 5",
                          "plancher: std::sort of the rows", sortFloor);
    benchrun::PrintFigure("SortByAbscissa, reversed window (median)", reversed, "ms", "< 5",
                          "plancher: std::sort of the rows", sortFloor);
    benchrun::PrintFigure("SortByAbscissa, ten abscissae over the window (median)", tied, "ms", "< 5",
                          "plancher: std::sort of the rows", tiesFloor);

    // A point measured point by point into a full window: the last row, at the middle
    // abscissa, put in order among the 10,920 before it.
    const double inserted = Time(41, [](Series& s) {
        s.X(Points) = Real(0.001L * Points / 2 + 0.0005L);
        InsertLastInOrder(s);
    });
    std::printf("InsertLastInOrder %.4f ms\n", inserted);
    benchrun::PrintFigure("point by point: the new point put in order in a full window (median)", inserted,
                          "ms", "< 1", floor, pass);

    // The FFT of 1,024 points, against FFTW's long double transform (positive exponent,
    // out of place, planned with FFTW_MEASURE) of the same values.
    constexpr unsigned N = 1024;
    std::vector<long double> re(N + 1), im(N + 1);
    const auto fill = [&] {
        for (unsigned i = 1; i <= N; ++i)
            re[i] = std::sin(0.1 * i), im[i] = 0;
    };
    std::vector<double> ours;
    FFT(re, im, N); // the twiddle table of this size
    for (int r = 0; r < 301; ++r) {
        fill();
        const auto start = std::chrono::steady_clock::now();
        FFT(re, im, N);
        ours.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const double fft = benchrun::Median(ours);
#ifdef ONDIVAR_HAVE_FFTWL
    fftwl_complex* in = fftwl_alloc_complex(N);
    fftwl_complex* out = fftwl_alloc_complex(N);
    fftwl_plan plan = fftwl_plan_dft_1d(N, in, out, FFTW_BACKWARD, FFTW_MEASURE);
    for (unsigned i = 0; i < N; ++i)
        in[i][0] = std::sin(0.1 * (i + 1)), in[i][1] = 0;
    std::vector<double> theirs;
    fftwl_execute(plan);
    for (int r = 0; r < 301; ++r) {
        const auto start = std::chrono::steady_clock::now();
        fftwl_execute(plan);
        theirs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const double fftw = benchrun::Median(theirs);
    fftwl_destroy_plan(plan);
    fftwl_free(in);
    fftwl_free(out);
    std::printf("FFT N=1024 %.4f ms (median); FFTW long double %.4f ms\n", fft, fftw);
    benchrun::PrintFigure("FFT of 1,024 points, long double (median)", fft, "ms", "ratio <= 1",
                          "FFTW long double, same run", fftw);
    benchrun::PrintFigure("Fourier menu item on a full window: 2 FFTs of 1,024 and magnitudes (median)",
                          fourier, "ms", "< 1", "FFTW long double, two transforms", 2 * fftw);
#else
    std::printf("FFT N=1024 %.4f ms (median); FFTW long double not measured (libfftw3-dev missing)\n", fft);
    benchrun::PrintFigure("FFT of 1,024 points, long double (median)", fft, "ms", "< 0.2");
    benchrun::PrintFigure("Fourier menu item on a full window: 2 FFTs of 1,024 and magnitudes (median)",
                          fourier, "ms", "< 1");
#endif
    return 0;
}
