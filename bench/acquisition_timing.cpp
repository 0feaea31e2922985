// The acquisitions on the real clock against benches served on a socket, with the
// status window refreshed after every point, the memo written and each frame
// presented: headless (a backend that notes when each frame is presented), and SDL
// when a display is there (Xvfb). Per timed run: the lateness of each point (end of its
// readings past t0 + SampleInterval x i), the drift (the last point's lateness: whether
// lateness adds up), |abscissa - schedule|, readings per point against SampleInterval /
// 10 ms, and the time from a point's end to the frame that shows it. Beside them, the
// floor: the loop without refresh nor memo, one driver call, one clock sleep. Then the
// block acquisitions: 10,921 points at 10 µs on the simulated bench and at 48 kHz from
// the sound card through SDL's disk audio driver, from arming to the last point in the
// window, and the samples lost.
//   acquisition_timing            every run (about a minute)
//   acquisition_timing --court    a tenth of the points
//   acquisition_timing --long     also the drift over 60 s at 0.01 s

#include "acquisition/channels.h"
#include "core/memory_budget.h"
#include "core/settings.h"
#include "driver/server.h"
#include "driver/simulated_bench.h"
#include "driver/test_driver.h"
#include "expression/channel_expressions.h"
#include "graph/acquisition.h"
#include "graph/graph_actions.h"
#include "graph/graph_state.h"
#include "graph/graph_window.h"
#include "platform/clock.h"
#include "platform/driver.h"
#include "shell/status_window.h"
#include "toolkit/backend.h"
#include "toolkit/events.h"
#include "toolkit/testing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace core;
using namespace expression;
using namespace platform;
using namespace acquisition;
using namespace toolkit;
using namespace graph;
using namespace shell;

namespace {

std::vector<std::int64_t> presents;
// When the backend hands the program an Esc (clock ns; 0: never): the end of an
// oscilloscope run, as a user's key.
std::int64_t escapeAt = 0;

// Notes when each frame is presented, then hands it on (to SDL, or nowhere).
class TimingBackend final : public toolkit::Backend {
  public:
    explicit TimingBackend(std::unique_ptr<toolkit::Backend> inner = nullptr) : m_inner(std::move(inner)) {}
    const char* Name() const override { return m_inner ? m_inner->Name() : "timing"; }
    void Present(const std::uint8_t* pixels, int width, int height, int mx, int my, bool shown) override {
        if (m_inner) m_inner->Present(pixels, width, height, mx, my, shown);
        presents.push_back(ProgramClock().MonotonicNanoseconds());
    }
    bool PollEvent(InputEvent& event, double wait) override {
        if (escapeAt != 0 && ProgramClock().MonotonicNanoseconds() >= escapeAt) {
            escapeAt = 0;
            event = {};
            event.Kind = InputKind::Key;
            event.Key = KeyCode(0, ScanEsc);
            return true;
        }
        if (!m_inner) return false;
        // Input the display sends (exposes, focus) is not the benchmark's: only keys count.
        while (m_inner->PollEvent(event, wait))
            if (event.Kind == InputKind::Key || event.Kind == InputKind::Quit) return true;
        return false;
    }
    void ShowWindow(bool shown) override {
        if (m_inner) m_inner->ShowWindow(shown);
    }

  private:
    std::unique_ptr<toolkit::Backend> m_inner;
};

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const double rank = std::ceil(q * static_cast<double>(v.size()));
    const std::size_t k = rank < 1 ? 0 : std::min(v.size(), static_cast<std::size_t>(rank)) - 1;
    return v[k];
}

void Figure(const std::string& what, double value, const char* unit, const std::string& goal) {
    std::printf("FIGURE\t%s\t%.4f\t%s\t%s\n", what.c_str(), value, unit, goal.c_str());
    std::fflush(stdout);
}

// cyclictest's 1 ms timer wake-up latency p99 (ms) measured at the start of the run;
// negative when it could not be.
double g_cyclictestP99 = -1;

// A lateness figure beside the peer that bounds it.
void LatenessFigure(const std::string& what, double value, const std::string& goal) {
    if (g_cyclictestP99 < 0) return Figure(what, value, "ms", goal);
    std::printf("FIGURE\t%s\t%.4f\tms\t%s\tcyclictest 1 ms timer p99, same run\t%.4f\n", what.c_str(), value,
                goal.c_str(), g_cyclictestP99);
    std::fflush(stdout);
}

std::string Goal(double limit) {
    char text[32];
    std::snprintf(text, sizeof text, "< %g", limit);
    return text;
}

GraphWindow* AcquiringWindow(unsigned points, double span) {
    GraphWindow* w = GraphWindow::Init(100, 100, 450, 200);
    if (!w) return nullptr;
    w->Capacity = points;
    if (!w->AllocateSeries()) return nullptr;
    w->ColumnCount = Settings.AuxEnabled ? 3 : 2;
    w->BuildMenus();
    w->Acquired = false;
    Bounds bounds = w->Scale();
    bounds.xmin = 0;
    bounds.xmax = span;
    bounds.pmin = 0;
    bounds.pmax = 65535;
    w->SetScale(bounds);
    w->ApplyWorldWindow();
    return w;
}

struct Run {
    unsigned points;
    double interval;
    bool refreshAndMemo; // false: the floor, the loop alone
    double goal;         // lateness p99, ms (0: none)
};

void Timed(const Run& run, const std::string& display) {
    presents.clear();
    Settings.SampleInterval = run.interval;
    Settings.MemoEnabled = run.refreshAndMemo;
    Acquisition().PointObserver = run.refreshAndMemo ? &StatusRefresh : nullptr;
    GraphWindow* w = AcquiringWindow(run.points, run.points * run.interval);
    if (!w) return;
    w->Draw();
    const AcquisitionOutcome& out = LastAcquisition();
    std::vector<double> late, offset, screen;
    unsigned fewest = ~0u, most = 0;
    std::size_t next = 0;
    for (unsigned i = 1; i <= out.Points; ++i) {
        late.push_back(out.ScheduleSlip[i - 1] * 1e3);
        offset.push_back(std::abs(static_cast<double>(w->Data.X(i).Value()) - (i - 1) * run.interval) * 1e3);
        fewest = std::min(fewest, out.ReadingsPerPoint[i - 1]);
        most = std::max(most, out.ReadingsPerPoint[i - 1]);
        const std::int64_t scheduledEnd =
            out.ReadingsEndNanoseconds[i - 1] - static_cast<std::int64_t>(out.ScheduleSlip[i - 1] * 1e9);
        while (next < presents.size() && presents[next] < out.DoneNanoseconds[i - 1])
            ++next;
        if (next < presents.size())
            screen.push_back(static_cast<double>(presents[next] - scheduledEnd) * 1e-6);
    }
    char what[160];
    std::snprintf(what, sizeof what, "timed %u points at %g s, %s, %s", out.Points, run.interval,
                  run.refreshAndMemo ? "status window and memo" : "floor: loop alone", display.c_str());
    const std::string base = what;
    LatenessFigure(base + ", lateness p99", Percentile(late, 0.99), run.goal > 0 ? Goal(run.goal) : "-");
    Figure(base + ", lateness median", Percentile(late, 0.5), "ms", "-");
    Figure(base + ", drift (last point late by)", out.Points ? std::abs(late.back()) : 0, "ms",
           run.refreshAndMemo ? Goal(std::max(1.0, run.goal)) : "-");
    Figure(base + ", |abscissa - schedule| p99", Percentile(offset, 0.99), "ms", "-");
    Figure(base + ", to the screen p99", Percentile(screen, 0.99), "ms", "-");
    if (run.interval >= 0.01) {
        const double expected = run.interval / 0.01;
        Figure(base + ", readings per point off by", std::max(expected - fewest, most - expected), "", "< 2");
    }
    w->Close();
}

// The floor of one point: a driver call and a clock sleep.
void Floors() {
    std::vector<double> call, sleep;
    for (int i = 0; i < 2000; ++i) {
        const auto t = ProgramClock().MonotonicNanoseconds();
        ReadMainChannel();
        call.push_back(static_cast<double>(ProgramClock().MonotonicNanoseconds() - t) * 1e-3);
    }
    for (int i = 0; i < 300; ++i) {
        const auto t = ProgramClock().MonotonicNanoseconds();
        SleepSeconds(0.001);
        sleep.push_back(static_cast<double>(ProgramClock().MonotonicNanoseconds() - t) * 1e-3 - 1000.0);
    }
    Figure("floor: one driver call, median", Percentile(call, 0.5), "µs", "-");
    Figure("floor: one driver call, p99", Percentile(call, 0.99), "µs", "-");
    Figure("floor: one clock sleep of 1 ms, overshoot median", Percentile(sleep, 0.5), "µs", "-");
    Figure("floor: one clock sleep of 1 ms, overshoot p99", Percentile(sleep, 0.99), "µs", "-");
}

// The peer measured in the same run: cyclictest's wake-up latency of a 1 ms timer
// thread (rt-tests), the floor the system sets for any program's schedule.
void Cyclictest() {
    FILE* pipe = ::popen("cyclictest -q -D 5 -i 1000 -t 1 -h 20000 2>/dev/null", "r");
    std::vector<std::pair<long, long>> histogram; // latency µs, count
    long overflows = 0;
    if (pipe) {
        char line[256];
        while (std::fgets(line, sizeof line, pipe)) {
            long latency = 0, count = 0;
            if (line[0] != '#' && std::sscanf(line, "%ld %ld", &latency, &count) == 2 && count > 0)
                histogram.emplace_back(latency, count);
            std::sscanf(line, "# Histogram Overflows: %ld", &overflows);
        }
        ::pclose(pipe);
    }
    long total = overflows;
    for (const auto& [latency, count] : histogram)
        total += count;
    if (total == 0) {
        std::printf("cyclictest: not run (rt-tests not installed, or it could not start)\n");
        return;
    }
    const auto percentile = [&](double q) {
        long seen = 0;
        for (const auto& [latency, count] : histogram)
            if ((seen += count) >= q * static_cast<double>(total)) return static_cast<double>(latency);
        return 20000.0; // in the overflow
    };
    g_cyclictestP99 = percentile(0.99) * 1e-3;
    Figure("peer: cyclictest, 1 ms timer wake-up latency p99", g_cyclictestP99, "ms", "-");
    Figure("peer: cyclictest, 1 ms timer wake-up latency median", percentile(0.5) * 1e-3, "ms", "-");
}

// The oscilloscope on the simulated bench, 1,000 points at 10 µs a sweep, each drawn in
// the window: the time between sweeps shown, over 3 s.
void Scope(const std::string& display) {
    presents.clear();
    Settings.SampleInterval = 10e-6;
    Settings.MemoEnabled = false;
    GraphWindow* w = AcquiringWindow(1000, 1000 * 10e-6);
    if (!w) return;
    Graph().NextAcquisitionKind = AcquisitionKind::Block;
    Graph().NextScope = ScopeRequest{};
    escapeAt = ProgramClock().MonotonicNanoseconds() + 3'000'000'000;
    w->Draw();
    Graph().NextScope.reset();
    Graph().NextAcquisitionKind = AcquisitionKind::Timed;
    escapeAt = 0;
    const AcquisitionOutcome& out = LastAcquisition();
    if (out.Sweeps < 2) {
        std::printf("oscilloscope, %s: %u sweeps\n", display.c_str(), out.Sweeps);
    } else {
        Figure("oscilloscope 1,000 points at 10 µs, " + display + ", time between sweeps shown",
               1e3 / out.SweepsPerSecond, "ms", "< 50");
    }
    w->Close();
}

// A block from arming to its last point in the window (then presented). A source that
// does not deliver its samples at their own pace (`paced` false: SDL's disk audio driver
// reads its file as fast as it likes) has no lateness to measure: how long the block took
// is printed, and the lateness said not measurable, rather than a figure that may come
// out below zero.
void Block(const std::string& what, unsigned points, double interval, bool paced = true) {
    presents.clear();
    Settings.SampleInterval = interval;
    Settings.MemoEnabled = false;
    GraphWindow* w = AcquiringWindow(points, points * interval);
    if (!w) return;
    Graph().NextAcquisitionKind = AcquisitionKind::Block;
    w->Draw();
    Graph().NextAcquisitionKind = AcquisitionKind::Timed;
    PollWhileBusy();
    const AcquisitionOutcome& out = LastAcquisition();
    if (out.Refusal || out.DriverLost || out.LastPointNanoseconds == 0) {
        std::printf("%s: not acquired, %u points (%s)\n", what.c_str(), out.Points,
                    out.Refusal      ? out.Refusal->c_str()
                    : out.DriverLost ? "driver lost"
                                     : "incomplete");
        Figure(what + ", samples lost", points, "", "< 1");
        w->Close();
        return;
    }
    std::int64_t shown = out.LastPointNanoseconds;
    for (std::int64_t p : presents)
        if (p >= out.LastPointNanoseconds) {
            shown = p;
            break;
        }
    const double duration = static_cast<double>(out.BlockInterval) * (points - 1) * 1e3;
    const double total = static_cast<double>(shown - out.ArmedNanoseconds) * 1e-6;
    Figure(what + ", block duration", duration, "ms", "-");
    if (paced) {
        Figure(what + ", arming to the last point shown, beyond the duration", total - duration, "ms",
               "< 100");
    } else {
        Figure(what + ", arming to the last point shown", total, "ms", "-");
        std::printf("%s, beyond the duration: not measurable, the source does not keep the samples' pace "
                    "(%.1f ms from arming to the last point shown for a block of %.1f ms)\n",
                    what.c_str(), total, duration);
    }
    Figure(what + ", samples lost", (points - out.Points) + (out.Overrun ? 1.0 : 0.0), "", "< 1");
    w->Close();
}

struct Served {
    std::unique_ptr<pilote::Backend> bench;
    std::unique_ptr<pilote::DriverServer> server;
    std::thread thread;
    bool Start(std::unique_ptr<pilote::Backend> b, const std::string& directory, int interrupt = 250) {
        bench = std::move(b);
        server = std::make_unique<pilote::DriverServer>(*bench, interrupt, directory);
        if (const core::Expected<void> opened = server->Open(); !opened) {
            std::fprintf(stderr, "acquisition_timing: %s\n", opened.message().c_str());
            return false;
        }
        thread = std::thread([this] { server->Run(); });
        return DriverPresent(interrupt);
    }
    void Stop() {
        if (server) server->Stop();
        if (thread.joinable()) thread.join();
        server.reset();
        bench.reset();
    }
};

} // namespace

int main(int argc, char** argv) {
    bool shortRuns = false, longRun = false;
    for (int i = 1; i < argc; ++i) {
        shortRuns = shortRuns || std::strcmp(argv[i], "--court") == 0;
        longRun = longRun || std::strcmp(argv[i], "--long") == 0;
    }
    pilote::PrivateDriverDirectory dir;
    Served simulated;
    if (!simulated.Start(std::make_unique<pilote::SimulatedBench>(1), dir.Path())) return 1;
    // The memo goes to a directory of its own.
    const std::filesystem::path start = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());

    UseHeadlessBackend();
    ResetSettings();
    SetMemoryBudget(64u << 20);
    Graph().Forms.MainForm = Graph().Forms.AuxForm = FirstVariableExpression();
    Graph().WindowActions = &ProgramActions;
    Settings.MainChannelFunction = 0;
    const unsigned scale = shortRuns ? 10 : 1;

    // The sound card through SDL's disk audio driver, capturing a 440 Hz tone file.
    {
        const std::string tone = dir.File("tone.raw");
        {
            std::ofstream out(tone, std::ios::binary);
            for (int j = 0; j < 48000 * 10; ++j) {
                const auto s =
                    static_cast<std::int16_t>(std::lround(16000 * std::sin(2 * M_PI * 440.0 * j / 48000)));
                const char bytes[4] = {static_cast<char>(s & 0xFF), static_cast<char>((s >> 8) & 0xFF),
                                       static_cast<char>(s & 0xFF), static_cast<char>((s >> 8) & 0xFF)};
                out.write(bytes, 4);
            }
        }
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILEIN", tone.c_str(), 1);
        pilote::BackendOptions options;
        pilote::MadeBackend card = pilote::MakeBackend("son", options);
        Served sound;
        Settings.MainChannelInterrupt = 251;
        if (!card) {
            std::printf("sound card: %s\n", card.message().c_str());
        } else if (sound.Start(std::move(card).value(), dir.Path(), 251)) {
            SetBackend(std::make_unique<TimingBackend>());
            Settings.ChannelOffset = 100;
            Block("block of 10,921 points at 48 kHz, sound card (disk driver)", 10921, 1.0 / 48000, false);
            Settings.ChannelOffset = 0;
        }
        sound.Stop();
        Settings.MainChannelInterrupt = 250;
        // SDL's audio for the display runs below: the disk driver was for the card alone.
        ::unsetenv("SDL_AUDIODRIVER");
        ::unsetenv("SDL_DISKAUDIOFILEIN");
    }

    Cyclictest();
    std::vector<std::string> displays{"headless"};
    const char* display = std::getenv("DISPLAY");
    if (display && *display) displays.push_back("SDL");
    for (const std::string& d : displays) {
        if (d == "SDL") {
            auto sdl = CreateBackend("sdl");
            if (!sdl) {
                std::printf("SDL: %s\n", sdl.message().c_str());
                continue;
            }
            SetBackend(std::make_unique<TimingBackend>(std::move(sdl).value()));
        } else {
            SetBackend(std::make_unique<TimingBackend>());
        }
        OpenStatusWindow();
        const bool sdl = d == "SDL";
        for (const Run& run :
             {Run{200 / scale, 0.05, true, 2}, Run{1000 / scale, 0.01, true, sdl ? 2.0 : 0.5},
              Run{10921 / scale, 0.001, true, 0.3}, Run{1000 / scale, 0.01, false, 0}})
            Timed(run, d);
        if (!sdl) Floors();
        if (longRun && !sdl) Timed(Run{6000, 0.01, true, 0.5}, d + ", 60 s");
        if (!sdl) Block("block of 10,921 points at 10 µs, simulated bench", 10921, 10e-6);
        Scope(d);
    }
    CloseDriverLinks();
    simulated.Stop();

    std::filesystem::current_path(start);
    return 0;
}
