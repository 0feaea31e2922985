// Timed acquisitions against the simulated bench served on a socket, on the real clock,
// with a backend that notes when each frame is presented. Per run: the largest drift of
// the schedule (end of a point's readings past t0 + SampleInterval x i; the last
// point's shows whether lateness adds up), the median and
// 99th percentile of |abscissa[i] - (i - 1) x SampleInterval|, the readings per point
// against SampleInterval / 10 ms, and the time from the end of a point's interval to
// the frame that shows it. Goals: no drift; 99th percentile under 2 ms at 0.05 s;
// readings within one of SampleInterval / 10 ms. "--court" runs a tenth of the points.

#include "core/memory_budget.h"
#include "core/settings.h"
#include "dos/clock.h"
#include "dos/driver.h"
#include "driver/server.h"
#include "driver/simulated_bench.h"
#include "driver/test_driver.h"
#include "expression/channel_expressions.h"
#include "graph/acquisition.h"
#include "graph/graph_window.h"
#include "toolkit/backend.h"
#include "toolkit/testing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::int64_t> presents;

class TimingBackend final : public Backend {
public:
    const char* Name() const override { return "timing"; }
    void Present(const std::uint8_t*, int, int, int, int, bool) override {
        presents.push_back(ProgramClock().MonotonicNanoseconds());
    }
    bool PollEvent(InputEvent&, double) override { return false; }
};

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    // Nearest rank.
    const double rank = std::ceil(q * static_cast<double>(v.size()));
    const std::size_t k = rank < 1 ? 0 : std::min(v.size(), static_cast<std::size_t>(rank)) - 1;
    return v[k];
}

struct Run {
    unsigned points;
    double interval;
    bool memo;
};

void Measure(const Run& run) {
    presents.clear();
    Settings.SampleInterval = run.interval;
    Settings.MemoEnabled = run.memo;
    GraphWindow* w = GraphWindow::Init(100, 100, 450, 200);
    if (!w) return;
    w->Capacity = run.points;
    if (!w->AllocateSeries()) return;
    w->ColumnCount = 2;
    w->BuildMenus();
    w->Acquired = false;
    w->xmin = 0;
    w->xmax = run.points * run.interval;
    w->pmin = 0;
    w->pmax = 65535;
    w->ApplyWorldWindow();
    w->Draw();

    const AcquisitionOutcome& out = LastAcquisition();
    double drift = 0;
    std::vector<double> offset, latency;
    unsigned fewest = ~0u, most = 0;
    std::size_t next = 0;
    for (unsigned i = 1; i <= out.Points; ++i) {
        drift = std::max(drift, std::abs(out.ScheduleSlip[i - 1]));
        offset.push_back(std::abs(static_cast<double>(w->Data.X(i).Value()) - (i - 1) * run.interval) * 1e3);
        fewest = std::min(fewest, out.ReadingsPerPoint[i - 1]);
        most = std::max(most, out.ReadingsPerPoint[i - 1]);
        const std::int64_t scheduledEnd =
            out.ReadingsEndNanoseconds[i - 1] - static_cast<std::int64_t>(out.ScheduleSlip[i - 1] * 1e9);
        while (next < presents.size() && presents[next] < out.DoneNanoseconds[i - 1]) ++next;
        if (next < presents.size()) latency.push_back(static_cast<double>(presents[next] - scheduledEnd) * 1e-6);
    }
    const double lastSlip = out.Points ? out.ScheduleSlip[out.Points - 1] : 0;
    std::printf("%5u points at %.3f s%s: largest drift %.3f ms (last point %.3f ms); |abscissa - schedule| median %.3f ms, p99 %.3f ms; "
                "readings per point %u..%u (expected %.0f); to the screen median %.3f ms, p99 %.3f ms (%zu frames)\n",
                out.Points, run.interval, run.memo ? " with memo" : "", drift * 1e3, lastSlip * 1e3, Percentile(offset, 0.5),
                Percentile(offset, 0.99), fewest, most, run.interval / 0.01, Percentile(latency, 0.5),
                Percentile(latency, 0.99), latency.size());
    std::fflush(stdout);
    w->Close();
}

} // namespace

int main(int argc, char** argv) {
    const bool shortRuns = argc > 1 && std::strcmp(argv[1], "--court") == 0;
    pilote::PrivateDriverDirectory dir;
    pilote::SimulatedBench bench(1);
    pilote::DriverServer server(bench, 250, dir.Path());
    if (auto problem = server.Open()) {
        std::fprintf(stderr, "acquisition_timing: %s\n", problem->c_str());
        return 1;
    }
    std::thread serving([&] { server.Run(); });
    if (!DriverPresent(250)) {
        std::fprintf(stderr, "acquisition_timing: no greeting\n");
        server.Stop();
        serving.join();
        return 1;
    }
    // The memo goes to a directory of its own.
    const std::filesystem::path start = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());

    UseHeadlessBackend();
    SetBackend(std::make_unique<TimingBackend>());
    ResetSettings();
    SetMemoryBudget(64u << 20);
    MainForm = AuxForm = FirstVariableExpression();
    InstallAcquisitionProcedures();
    Settings.MainChannelFunction = 0;

    const unsigned scale = shortRuns ? 10 : 1;
    for (const Run& run : {Run{1000 / scale, 0.05, false}, Run{200 / scale, 0.01, false}, Run{60 / scale, 1.0, true}})
        Measure(run);

    std::filesystem::current_path(start);
    CloseDriverLinks();
    server.Stop();
    serving.join();
    return 0;
}
