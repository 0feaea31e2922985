#include "driver/simulated_bench.h"

#include <chrono>
#include <cmath>
#include <numbers>

namespace pilote {

SimulatedBench::SimulatedBench(std::uint64_t seed, std::function<double()> now, double noiseVolts)
    : m_now(std::move(now)), m_random(seed), m_noiseVolts(noiseVolts) {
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
    const double signal = SignalVolts(k, t);
    return m_noiseVolts > 0.0 ? signal + Noise(m_noiseVolts) : signal;
}

double SimulatedBench::SignalVolts(int k, double t) {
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
    case 6:
        return 5.0 + 4.0 * std::sin(twoPi * ToneFrequency * t);
    case 7: {
        // A 5 V square wave of 10 ms halves through R C = 1 ms, in its steady state: each
        // half starts from where the other left the capacitor.
        const double decay = std::exp(-StepHalfPeriod / StepTimeConstant);
        const double low = 5.0 * decay / (1.0 + decay); // where a charge starts
        const double phase = std::fmod(t, 2 * StepHalfPeriod);
        if (phase < StepHalfPeriod) return 5.0 - (5.0 - low) * std::exp(-phase / StepTimeConstant);
        return (5.0 - low) * std::exp(-(phase - StepHalfPeriod) / StepTimeConstant);
    }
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

SampleInterval SimulatedBench::BlockInterval(std::uint32_t microseconds) const {
    return {static_cast<std::uint64_t>(microseconds) * 1000u, 1};
}

bool SimulatedBench::StartBlock(const BlockSettings& settings, const SampleInterval& interval,
                                BlockBuffer& buffer) {
    m_block = &buffer;
    m_blockSettings = settings;
    m_blockStart = m_now();
    m_blockInterval = interval.Seconds();
    m_blockNext = 0;
    return true;
}

void SimulatedBench::PumpBlock() {
    if (!m_block) return;
    const double now = m_now();
    const bool offset = m_blockSettings.offsetBinary;
    while (m_blockStart + m_blockInterval * static_cast<double>(m_blockNext) <= now) {
        const double t = m_blockStart + m_blockInterval * static_cast<double>(m_blockNext++);
        const std::uint16_t a = VoltsToCode(InputVolts(m_blockSettings.first, t), offset);
        const std::uint16_t b =
            m_blockSettings.second >= 0 ? VoltsToCode(InputVolts(m_blockSettings.second, t), offset) : 0;
        if (!m_block->Push(a, b)) {
            m_block = nullptr;
            return;
        }
    }
}

MadeBackend MakeSimulatedBench(const std::string&, const BackendOptions& options) {
    const std::uint64_t seed = options.seeded ? options.seed : std::random_device{}();
    return std::make_unique<SimulatedBench>(seed, std::function<double()>{}, options.noiseVolts);
}

} // namespace pilote
