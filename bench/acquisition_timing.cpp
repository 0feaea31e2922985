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
using namespace files;
using namespace processing;
using namespace platform;
using namespace acquisition;
using namespace toolkit;
using namespace windows;
using namespace graph;
using namespace shell;
using namespace pilote;

namespace {

std::vector<std::int64_t> presents;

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
    Figure(base + ", lateness p99", Percentile(late, 0.99), "ms", run.goal > 0 ? Goal(run.goal) : "-");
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

// A block from arming to its last point in the window (then presented).
void Block(const std::string& what, unsigned points, double interval) {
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
    Figure(what + ", arming to the last point shown, beyond the duration", total - duration, "ms", "< 100");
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
            Block("block of 10,921 points at 48 kHz, sound card (disk driver)", 10921, 1.0 / 48000);
            Settings.ChannelOffset = 0;
        }
        sound.Stop();
        Settings.MainChannelInterrupt = 250;
        // SDL's audio for the display runs below: the disk driver was for the card alone.
        ::unsetenv("SDL_AUDIODRIVER");
        ::unsetenv("SDL_DISKAUDIOFILEIN");
    }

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
    }
    CloseDriverLinks();
    simulated.Stop();

    std::filesystem::current_path(start);
    return 0;
}
