#pragma once
// The simulated laboratory bench, ondivar-pilote's default: signals that follow the
// time since the driver started, outputs feeding some inputs, logic loopback.

#include "driver/backend.h"

#include <functional>
#include <memory>
#include <random>

namespace pilote {

class SimulatedBench final : public Backend {
  public:
    // `now` gives seconds since the bench started (real time by default).
    // `noiseVolts` is the standard deviation of a Gaussian noise added to every input
    // (0: the exact signals).
    explicit SimulatedBench(std::uint64_t seed, std::function<double()> now = {}, double noiseVolts = 0.0);
    Capabilities Describe() const override;
    std::string Name() const override;
    std::uint16_t ReadInput(int k, bool offsetBinary) override;
    void WriteOutput(int k, std::int16_t value) override;
    void WriteLogic(std::uint8_t bits) override { m_logic = bits; }
    std::uint8_t ReadLogic() override { return m_logic; }

    // The voltage of input k at time t (seconds since start); advances the RC circuit.
    double InputVolts(int k, double t);
    // The signal of input k without the added noise.
    double SignalVolts(int k, double t);

    // Blocks are computed at their exact sample times, arm time + j x interval, as the
    // program polls; any interval from 10 µs.
    SampleInterval BlockInterval(std::uint32_t microseconds) const override;
    bool StartBlock(const BlockSettings& settings, const SampleInterval& interval,
                    BlockBuffer& buffer) override;
    void PumpBlock() override;
    void StopBlock() override { m_block = nullptr; }

    static constexpr double RcTimeConstant = 2.0;
    static constexpr double ToneFrequency = 440.0;    // input 6
    static constexpr double StepTimeConstant = 0.001; // input 7: RC circuit on a square wave
    static constexpr double StepHalfPeriod = 0.010;

  private:
    double Noise(double sigma);
    void AdvanceCapacitor(double t);

    std::function<double()> m_now;
    std::mt19937_64 m_random;
    double m_noiseVolts = 0.0;
    double m_outputs[16]{};
    double m_capacitor = 0.0;
    double m_capacitorTime = 0.0;
    std::uint8_t m_logic = 0;
    BlockBuffer* m_block = nullptr;
    BlockSettings m_blockSettings;
    double m_blockStart = 0, m_blockInterval = 0;
    std::int64_t m_blockNext = 0;
};

[[nodiscard]] MadeBackend MakeSimulatedBench(const std::string& argument, const BackendOptions& options);

} // namespace pilote
