#include "driver/simulated_bench.h"

#include <chrono>
#include <cmath>
#include <numbers>

namespace pilote {

SimulatedBench::SimulatedBench(std::uint64_t seed, std::function<double()> now)
    : m_now(std::move(now)), m_random(seed) {
    if (!m_now) {
        const auto start = std::chrono::steady_clock::now();
        m_now = [start] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
    }
}

Capabilities SimulatedBench::Describe() const {
    return {16, 16, true, true};
}

std::string SimulatedBench::Name() const {
    return "Banc simulé Ondivar";
}

double SimulatedBench::Noise(double sigma) {
    return std::normal_distribution<double>(0.0, sigma)(m_random);
}

void SimulatedBench::AdvanceCapacitor(double t) {
    // Exact solution between two events: the output holds its value meanwhile.
    const double dt = t - m_capacitorTime;
    if (dt > 0) {
        m_capacitor = m_outputs[0] + (m_capacitor - m_outputs[0]) * std::exp(-dt / RcTimeConstant);
        m_capacitorTime = t;
    }
}

double SimulatedBench::InputVolts(int k, double t) {
    constexpr double twoPi = 2.0 * std::numbers::pi;
    switch (k) {
    case 0:
        return 5.0 + 4.0 * std::sin(twoPi * 1.0 * t);
    case 1:
        AdvanceCapacitor(t);
        return m_capacitor;
    case 2: {
        // Released again every minute, so that it never stays still for long.
        const double s = std::fmod(t, 60.0);
        return 3.0 * std::exp(-s / 10.0) * std::cos(twoPi * 0.5 * s);
    }
    case 3: {
        // 20 °C warming towards 80 °C (time constant 5 min), 50 mV per degree.
        const double celsius = 80.0 - 60.0 * std::exp(-t / 300.0);
        return 0.05 * celsius + Noise(0.01);
    }
    case 4:
        return std::fmod(t, 5.0) < 2.5 ? 5.0 : 0.0;
    case 5:
        return m_outputs[1] + Noise(0.005);
    default:
        return Noise(0.05);
    }
}

std::uint16_t SimulatedBench::ReadInput(int k, bool offsetBinary) {
    return VoltsToCode(InputVolts(k, m_now()), offsetBinary);
}

void SimulatedBench::WriteOutput(int k, std::int16_t value) {
    if (k < 0 || k >= 16) return;
    if (k == 0) AdvanceCapacitor(m_now());
    m_outputs[k] = OutputVolts(value);
}

std::unique_ptr<Backend> MakeSimulatedBench(const std::string&, const BackendOptions& options, std::string&) {
    const std::uint64_t seed = options.seeded ? options.seed : std::random_device{}();
    return std::make_unique<SimulatedBench>(seed);
}

} // namespace pilote
