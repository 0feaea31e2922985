// Time from the start of the real program to its first presented frame: the headless
// program runs a script whose first line captures the screen (the capture presents the
// frame, then writes it as PNG), and the clock stops when the capture file is complete.
// The simulated driver answers on a private socket folder.

#include "driver/test_driver.h"
#include "program_run.h"

#include <poll.h>
#include <sys/inotify.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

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
    std::vector<double> times;
    for (int run = 0; run < 15; ++run) {
        const double ms = OneStart(dir);
        if (ms < 0) {
            std::fprintf(stderr, "startup: no first frame\n");
            return 1;
        }
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "startup: start to first presented frame (PNG written), %zu runs: median %.1f ms, best %.1f ms, "
        "worst %.1f ms (goal < 150 ms)\n",
        times.size(), times[times.size() / 2], times.front(), times.back());
    benchrun::PrintFigure("start to first frame (median)", times[times.size() / 2], "ms", "< 150");
    return 0;
}
