// Times of the series transforms on a full window (10,921 points) and of the FFT at
// N = 1024, with the goal of each. Each figure is the best of several runs.

#include "core/series.h"
#include "processing/derived.h"
#include "processing/fft.h"
#include "processing/fourier.h"
#include "processing/statistics.h"
#include "processing/transforms.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr unsigned Points = Series::MaxCapacity;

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

// Best time in milliseconds of `runs` calls of `work`, each on a freshly filled window.
double Time(int runs, const std::function<void(Series&)>& work) {
    Series s;
    if (!s.Allocate(Points)) return -1;
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        Fill(s);
        const auto start = std::chrono::steady_clock::now();
        work(s);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

void Report(const char* name, double ms, double goalMs) {
    if (goalMs > 0)
        std::printf("%-22s %10.4f ms   goal < %.1f ms   %s\n", name, ms, goalMs, ms < goalMs ? "ok" : "OVER");
    else
        std::printf("%-22s %10.4f ms   (quadratic exchange sort; kept as specified below 2000 ms: %s)\n", name, ms,
                    ms < 2000 ? "yes" : "NO");
}

} // namespace

int main() {
    std::printf("Transforms on %u points\n", Points);
    Report("Derivative", Time(20, [](Series& s) { (void)Derivative(s); }), 1);
    Report("Integral", Time(20, [](Series& s) { (void)Integral(s); }), 1);
    Report("Smooth", Time(20, [](Series& s) { (void)Smooth(s); }), 1);
    Report("SwapMainAux", Time(20, [](Series& s) { SwapMainAux(s); }), 1);
    Report("ComputeStatistics", Time(20, [](Series& s) { (void)ComputeStatistics(s); }), 1);
    Report("CopySeries", Time(20, [](Series& s) { Series c; (void)CopySeries(s, c, false); }), 1);
    Report("MainVersusAux", Time(20, [](Series& s) { Series c; (void)MainVersusAux(s, c); }), 1);
    Report("FourierTransform", Time(20, [](Series& s) { Series c; (void)FourierTransform(s, c); }), 1);
    // Sorting an already sorted window still makes every comparison of the exchange sort;
    // a reversed one also exchanges rows.
    Report("SortByAbscissa", Time(2, [](Series& s) { SortByAbscissa(s); }), 0);
    Report("SortByAbscissa (rev.)", Time(2, [](Series& s) {
        for (unsigned i = 1; i <= Points; ++i) s.X(i) = Real(-0.001L * i);
        SortByAbscissa(s);
    }), 0);

    std::vector<long double> re(1025), im(1025);
    double best = 1e300;
    for (int r = 0; r < 200; ++r) {
        for (unsigned i = 1; i <= 1024; ++i) re[i] = std::sin(0.1 * i), im[i] = 0;
        const auto start = std::chrono::steady_clock::now();
        FFT(re, im, 1024);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    Report("FFT N=1024", best, 0.2);
    return 0;
}
