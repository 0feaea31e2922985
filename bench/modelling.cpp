// The fits of the modelling dialog on a full window (10,921 points), as the dialog runs
// them: a named model from the window's series with its automatic initial values, and a
// typed model from typed initial values. Beside each, in the same run, scipy's
// curve_fit (MINPACK's Levenberg-Marquardt) on the same data from the same start, and the
// ratio; without python3-scipy the bench says so and shows the figures alone. Each time
// is the median of runs.

#include "program_run.h"

#include "core/series.h"
#include "processing/modelling.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace core;
using namespace processing;

using benchrun::Run;

namespace {

constexpr unsigned Points = Series::MaxCapacity;
constexpr double TwoPi = 2.0 * std::numbers::pi;
constexpr int Runs = 15;

// The median of the runs; `first` gets the first run's time, when the fit's buffers are
// still to be mapped, as for the first fit after the program starts.
double MedianMs(int runs, const std::function<void()>& work, double* first = nullptr) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    if (first && !times.empty()) *first = times.front();
    return benchrun::Median(times);
}

// scipy's curve_fit on each case: "name<tab>milliseconds<tab>parameters" lines, or
// "missing" when scipy is absent. The data file holds x and y; each case its model and start.
constexpr const char* ScipyPeer = R"(
import sys, time
try:
    import numpy as np
    from scipy.optimize import curve_fit
except ImportError:
    print('missing'); sys.exit(0)
data = np.loadtxt(sys.argv[1])
x, y = data[:, 0], data[:, 1]
runs = int(sys.argv[2])
models = {
    'damped': lambda x, a, tau, T, phi, b: a * np.exp(-x / tau) * np.sin(2 * np.pi * x / T + phi) + b,
    'exponential': lambda x, a, tau, b: a * np.exp(-x / tau) + b,
}
for line in open(sys.argv[3]):
    name, model, column, start = line.split('\t')
    yy = data[:, int(column)]
    p0 = [float(v) for v in start.split()]
    t = []
    for _ in range(runs):
        s = time.perf_counter(); p, c = curve_fit(models[model], x, yy, p0=p0); t.append((time.perf_counter() - s) * 1000)
    t.sort()
    print('%s\t%.4f\t%s' % (name, t[len(t) // 2], ' '.join('%.6g' % v for v in p)))
)";

std::string PythonWithScipy() {
    // The system's Python first: scipy comes from the distribution's python3-scipy.
    for (const char* candidate : {"/usr/bin/python3", "python3"})
        if (Run({candidate, "-c", "import scipy.optimize"})) return candidate;
    return {};
}

void Show(const char* what, const FitResult& r) {
    std::printf("%-44s", what);
    if (!r.Ok()) {
        std::printf(" refused: %s\n", r.Message.c_str());
        return;
    }
    for (std::size_t k = 0; k < r.Values.size(); ++k)
        std::printf(" %s=%.6g", r.Names[k].c_str(), r.Values[k]);
    std::printf("  (%u iterations)\n", r.Iterations);
}

struct Case {
    std::string name;    // for the table
    std::string model;   // scipy's model
    int column;          // 1: damped sine data, 2: RC discharge data
    FitRequest request;  // what the dialog asks
    bool automaticStart; // the named model's start is part of the time
    std::vector<double> start;
    FitResult result;
    double ms = 0;
    double firstMs = 0; // the first run of the case
};

} // namespace

int main() {
    std::mt19937 gen(5);
    std::normal_distribution<double> noise(0, 0.01);
    Series damped, discharge;
    if (!damped.Allocate(Points) || !discharge.Allocate(Points)) return 1;
    damped.SetCount(Points);
    discharge.SetCount(Points);
    std::ostringstream file;
    file.precision(17);
    for (unsigned i = 0; i < Points; ++i) {
        const double x = 0.001 * i;
        const double y1 = 3.0 * std::exp(-x / 4.0) * std::sin(TwoPi * x / 0.5 + 0.3) + noise(gen);
        const double y2 = 4.0 * std::exp(-x / 2.5) + 1.0 + noise(gen);
        damped.X(i + 1) = discharge.X(i + 1) = Real(static_cast<long double>(x));
        damped.P(i + 1) = Real(static_cast<long double>(y1));
        discharge.P(i + 1) = Real(static_cast<long double>(y2));
        // The values the program fits: those the window's series holds.
        file << static_cast<double>(damped.X(i + 1).Value()) << ' '
             << static_cast<double>(damped.P(i + 1).Value()) << ' '
             << static_cast<double>(discharge.P(i + 1).Value()) << '\n';
    }

    std::vector<Case> cases;
    {
        Case c{"named \"sinusoïde amortie\" (5 parameters)", "damped", 1, {}, true, {}, {}, 0};
        c.request.Kind = ModelKind::DampedSine;
        cases.push_back(c);
        c = Case{"named \"exponentielle\" (3 parameters)", "exponential", 2, {}, true, {}, {}, 0};
        c.request.Kind = ModelKind::Exponential;
        cases.push_back(c);
        c = Case{"typed damped sine (5 parameters)", "damped", 1, {}, false,
                 {2.5, 3.5, 0.49, 0.2, 0.0},         {},       0};
        c.request.Kind = ModelKind::Free;
        c.request.FreeText = "a*exp(-X/tau)*sin(2*pi*X/T+phi)+b";
        c.request.InitialValues = "a=2,5; tau=3,5; T=0,49; phi=0,2; b=0";
        cases.push_back(c);
        c = Case{"typed exponential (3 parameters)", "exponential", 2, {}, false, {3.0, 2.0, 0.5}, {}, 0};
        c.request.Kind = ModelKind::Free;
        c.request.FreeText = "a*exp(-X/tau)+b";
        c.request.InitialValues = "a=3; tau=2; b=0,5";
        cases.push_back(c);
    }
    bool ok = true;
    for (Case& c : cases) {
        const Series& s = c.column == 1 ? damped : discharge;
        c.ms = MedianMs(
            Runs, [&] { c.result = FitSeries(s, c.request); }, &c.firstMs);
        ok = ok && c.result.Ok();
        if (c.automaticStart) {
            // scipy starts where the program's automatic start put it.
            std::vector<double> x(Points), y(Points);
            for (unsigned i = 0; i < Points; ++i) {
                x[i] = static_cast<double>(s.X(i + 1).Value());
                y[i] = static_cast<double>(s.P(i + 1).Value());
            }
            c.start = InitialValues(c.request.Kind, x, y);
        }
    }

    std::printf("%u points; damped sine a=3 τ=4 T=0.5 φ=0.3, RC discharge a=4 τ=2.5 b=1; noise 0.01; "
                "median of %d runs\n",
                Points, Runs);
    for (const Case& c : cases)
        Show(c.name.c_str(), c.result);

    std::map<std::string, double> peer;
    const std::string python = PythonWithScipy();
    if (python.empty()) {
        std::printf("scipy absent (python3-scipy): no peer in this run\n");
    } else {
        benchrun::ScratchDirectory dir;
        dir.Write("data.txt", file.str());
        std::ostringstream list;
        list.precision(17);
        for (const Case& c : cases) {
            list << c.name << '\t' << c.model << '\t' << c.column << '\t';
            for (double v : c.start)
                list << v << ' ';
            list << '\n';
        }
        dir.Write("cases.txt", list.str());
        dir.Write("peer.py", ScipyPeer);
        std::string out;
        if (!Run({python, dir.File("peer.py"), dir.File("data.txt"), std::to_string(Runs),
                  dir.File("cases.txt")},
                 &out) ||
            out.rfind("missing", 0) == 0) {
            std::printf("scipy did not run: no peer in this run\n");
        } else {
            std::istringstream lines(out);
            std::string line;
            while (std::getline(lines, line)) {
                const std::size_t a = line.find('\t'), b = line.find('\t', a + 1);
                if (a == std::string::npos || b == std::string::npos) continue;
                peer[line.substr(0, a)] = std::stod(line.substr(a + 1, b - a - 1));
                std::printf("%-44s %s  (scipy curve_fit)\n", line.substr(0, a).c_str(),
                            line.substr(b + 1).c_str());
            }
        }
    }

    std::printf("\n%-44s %10s %10s %8s\n", "fit", "ours (ms)", "scipy (ms)", "ratio");
    for (const Case& c : cases) {
        const auto found = peer.find(c.name);
        if (found == peer.end())
            std::printf("%-44s %10.3f %10s %8s\n", c.name.c_str(), c.ms, "-", "-");
        else
            std::printf("%-44s %10.3f %10.3f %8.2f\n", c.name.c_str(), c.ms, found->second,
                        c.ms / found->second);
    }
    // The first fit of this program, before any buffer is kept: the one a user meets
    // first after start-up; the later ones reuse its buffers.
    std::printf("first fit of the run (%s, buffers mapped): %.3f ms, median %.3f ms\n",
                cases.front().name.c_str(), cases.front().firstMs, cases.front().ms);
    for (const Case& c : cases) {
        const auto found = peer.find(c.name);
        const std::string what =
            c.name + (c.automaticStart ? ", automatic start included" : "") + ", 10,921 points";
        const std::string goal = c.automaticStart ? "ratio < 2" : "ratio < 5";
        if (found == peer.end())
            benchrun::PrintFigure(what, c.ms, "ms", "-");
        else
            benchrun::PrintFigure(what, c.ms, "ms", goal, "scipy curve_fit, same data and start, same run",
                                  found->second);
    }
    return ok ? 0 : 1;
}
