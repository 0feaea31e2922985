// Calls per second through the driver socket, and the median and 99th percentile of
// one call, against an in-process driver serving the simulated bench.
#include "dos/driver.h"
#include "driver/server.h"
#include "driver/simulated_bench.h"
#include "driver/test_driver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

int main() {
    pilote::PrivateDriverDirectory dir;
    pilote::SimulatedBench bench(1);
    pilote::DriverServer server(bench, 250, dir.Path());
    if (auto problem = server.Open()) {
        std::fprintf(stderr, "driver_roundtrip: %s\n", problem->c_str());
        return 1;
    }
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
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(micros.begin(), micros.end());
    std::printf(
        "driver_roundtrip: %d calls, %.0f calls/s, median %.1f us, p99 %.1f us, max %.1f us, lost %llu\n",
        calls, calls / seconds, micros[micros.size() / 2], micros[micros.size() * 99 / 100], micros.back(),
        static_cast<unsigned long long>(DriverLossCount()));
    CloseDriverLinks();
    server.Stop();
    serving.join();
    return 0;
}
