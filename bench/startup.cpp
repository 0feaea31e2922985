// Time from the start of the real program to its first frame on the screen.
// Headless: the program runs a script whose first line captures the screen (the capture
// presents the frame, then writes it as PNG); the clock stops when the capture file is
// complete. In a real window (SDL in an Xvfb server of its own): the clock stops when
// the window is shown with the menu bar in it, as another X client reads it back.
// The simulated driver answers on a private socket folder. The floors: starting a
// program that does nothing (headless), and a minimal SDL program, a program of its own
// started the same way, that opens a window of the same size and shows one frame in it
// (real window).

#include "driver/test_driver.h"
#include "program_run.h"

#include <poll.h>
#include <sys/inotify.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

constexpr int Runs = 15;

// Milliseconds from the program's start to the capture file closed, or a negative
// value when it did not come.
double OneStart(const benchrun::ScratchDirectory& dir) {
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, dir.Path().c_str(), IN_CLOSE_WRITE) < 0) return -1;
    std::remove(dir.File("premier.png").c_str());
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = benchrun::StartProgram(dir, {"capture premier.png"});
    double ms = -1;
    while (pid > 0 && ms < 0) {
        pollfd p{watch, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) break;
        alignas(inotify_event) char buffer[4096];
        const ssize_t n = read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            if (e->len > 0 && std::string(e->name) == "premier.png")
                ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                         .count();
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    close(watch);
    if (pid > 0 && benchrun::WaitProgram(pid, 10) != 0) return -1;
    return ms;
}

// Milliseconds from fork to exit of a program that does nothing.
double ProcessFloor() {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("true", "true", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The minimal SDL program of the floor, built beside this benchmark
// (bench/floors/minimal_sdl_window.cpp): started with exec as the program is, so that
// both pay for loading a program and its libraries.
std::string MinimalWindowProgram() {
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    return (self.parent_path() / "floors" / "minimal_sdl_window").string();
}

#ifdef ONDIVAR_HAVE_X11
// Milliseconds from the start to the first frame shown, for the program or the floor.
double OneWindowStart(const benchrun::ScratchDirectory& dir, const std::string& display, bool floor,
                      benchrun::XWatcher& watcher) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (floor) {
        const std::string program = MinimalWindowProgram();
        pid = fork();
        if (pid == 0) {
            execl(program.c_str(), program.c_str(), display.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    } else {
        pid = benchrun::StartProgram(dir, {}, display);
    }
    if (pid < 0) return -1;
    double ms = -1;
    while (ms < 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        if (watcher.FirstFrameShown())
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    kill(pid, SIGTERM);
    benchrun::WaitProgram(pid, 10);
    return ms;
}
#endif

} // namespace

int main() {
    pilote::PrivateDriverDirectory drivers;
    auto driver = pilote::DriverProcess::StartPilote(benchrun::BinaryDirectory() + "/ondivar-pilote", 250,
                                                     {"--banc", "simulé"}, drivers.File("pilote.err"));
    if (!driver) {
        std::fprintf(stderr, "startup: the simulated driver did not start\n");
        return 1;
    }
    benchrun::ScratchDirectory dir;
    OneStart(dir); // the executable in the page cache
    std::vector<double> times, floors;
    for (int run = 0; run < Runs; ++run) {
        const double ms = OneStart(dir);
        if (ms < 0) {
            std::fprintf(stderr, "startup: no first frame\n");
            return 1;
        }
        times.push_back(ms);
        floors.push_back(ProcessFloor());
    }
    std::printf("startup, headless: start to first presented frame (PNG written), %d runs: median %.1f ms, "
                "best %.1f ms, worst %.1f ms\n",
                Runs, benchrun::Median(times), *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()));
    benchrun::PrintFigure("start to first frame, headless (median)", benchrun::Median(times), "ms", "< 150",
                          "plancher: fork and exec of true", benchrun::Median(floors));

#ifdef ONDIVAR_HAVE_X11
    benchrun::XServer server;
    if (server.Name().empty()) {
        std::printf("startup, real window: not measured (Xvfb missing or did not start)\n");
        return 0;
    }
    // One connection to the server for every run: connecting anew while the last
    // program's connection is being torn down is sometimes refused.
    benchrun::XWatcher watcher(server.Name());
    if (!watcher.Open()) {
        std::fprintf(stderr, "startup: cannot connect to the X server\n");
        return 1;
    }
    OneWindowStart(dir, server.Name(), false, watcher);
    std::vector<double> shown, minimal;
    int missed = 0, missedFloor = 0;
    for (int run = 0; run < Runs + 5 && static_cast<int>(std::min(shown.size(), minimal.size())) < Runs;
         ++run) {
        // A start whose window is not seen within 10 s is counted and left out.
        const double ms = OneWindowStart(dir, server.Name(), false, watcher);
        const double floorMs = OneWindowStart(dir, server.Name(), true, watcher);
        if (ms < 0)
            ++missed;
        else
            shown.push_back(ms);
        if (floorMs < 0)
            ++missedFloor;
        else
            minimal.push_back(floorMs);
    }
    if (missed + missedFloor > 0)
        std::printf(
            "startup, SDL under Xvfb: %d starts of the program and %d of the minimal window not seen within "
            "10 s, left out\n",
            missed, missedFloor);
    if (shown.empty() || minimal.empty()) {
        std::fprintf(stderr, "startup: no frame shown in the real window\n");
        return 1;
    }
    std::printf("startup, SDL under Xvfb: start to first frame shown, %d runs: median %.1f ms, best %.1f ms, "
                "worst %.1f ms; minimal SDL window: median %.1f ms\n",
                static_cast<int>(shown.size()), benchrun::Median(shown),
                *std::min_element(shown.begin(), shown.end()), *std::max_element(shown.begin(), shown.end()),
                benchrun::Median(minimal));
    benchrun::PrintFigure("start to first frame shown, SDL under Xvfb (median)", benchrun::Median(shown),
                          "ms", "< 100", "plancher: minimal SDL program started with exec, one frame",
                          benchrun::Median(minimal));
#else
    std::printf("startup, real window: not measured (built without Xlib, libx11-dev)\n");
#endif
    return 0;
}
