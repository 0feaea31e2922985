// Calls per second through the driver socket, and the median and 99th percentile of
// one call, against an in-process driver serving the simulated bench. The floor: a
// round trip of a small message over a Unix stream socket to a thread that echoes it.
#include "driver/server.h"
#include "driver/simulated_bench.h"
#include "driver/test_driver.h"
#include "platform/driver.h"

#include "program_run.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace platform;

// Measures the driver calls first and the bare socket second: the server is stopped and its thread
// joined before the echo thread starts, so neither disturbs the other's timing. Both loops leave
// 2,000 warm-up rounds out of their samples and aim at 50,000 timed ones.
int main() {
    pilote::PrivateDriverDirectory dir;
    pilote::SimulatedBench bench(1);
    pilote::DriverServer server(bench, 250, dir.Path());
    if (const core::Expected<void> opened = server.Open(); !opened) {
        std::fprintf(stderr, "driver_roundtrip: %s\n", opened.message().c_str());
        return 1;
    }
    // The thread uses the server by reference, so the ways out from here stop and join it first;
    // destroying a std::thread that is still joinable would end the program.
    std::thread serving([&] { server.Run(); });
    if (!DriverPresent(250)) {
        std::fprintf(stderr, "driver_roundtrip: no greeting\n");
        server.Stop();
        serving.join();
        return 1;
    }
    using Clock = std::chrono::steady_clock;
    for (int i = 0; i < 2000; ++i)
        DriverCall(250, static_cast<std::uint16_t>(i % 16), 0); // warm-up
    const int calls = 50000;
    std::vector<double> micros;
    micros.reserve(calls);
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) {
        const auto t0 = Clock::now();
        DriverCall(250, static_cast<std::uint16_t>(i % 16), 0);
        // A sample ends before its push_back, while the total also counts the clock reads and the
        // storing, so calls/s comes out slightly below what the samples alone would give.
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(micros.begin(), micros.end());
    // Among the sorted samples the median is at index 25,000 and the p99 at 50,000 * 99 / 100 =
    // 49,500.
    std::printf(
        "driver_roundtrip: %d calls, %.0f calls/s, median %.1f us, p99 %.1f us, max %.1f us, lost %llu\n",
        calls, calls / seconds, micros[micros.size() / 2], micros[micros.size() * 99 / 100], micros.back(),
        static_cast<unsigned long long>(DriverLossCount()));
    CloseDriverLinks();
    server.Stop();
    serving.join();

    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 1;
    std::thread echo([fd = pair[1]] {
        char message[16];
        ssize_t n;
        while ((n = read(fd, message, sizeof message)) > 0)
            if (write(fd, message, static_cast<std::size_t>(n)) != n) break;
    });
    std::vector<double> floor;
    char message[16] = "appel";
    for (int i = 0; i < calls + 2000; ++i) {
        const auto t0 = Clock::now();
        if (write(pair[0], message, sizeof message) != sizeof message ||
            read(pair[0], message, sizeof message) <= 0)
            break;
        if (i >= 2000) floor.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    // The shutdown makes the echo thread's read return 0, which ends its loop; without it the join
    // would wait forever. The descriptors are closed only once the thread is done with them.
    shutdown(pair[0], SHUT_RDWR);
    echo.join();
    close(pair[0]);
    close(pair[1]);
    std::printf("socket round trip to an echoing thread: median %.1f us\n", benchrun::Median(floor));
    benchrun::PrintFigure("driver call, median", micros[micros.size() / 2], "µs", "< 50",
                          "plancher: Unix socket round trip to an echoing thread", benchrun::Median(floor));
    return 0;
}
