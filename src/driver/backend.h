#pragma once
// What a bench behind ondivar-pilote offers: a small table of operations with its
// capabilities as data, and the registry of backends by name. A new backend adds
// one entry to the registry; the socket server and the function table stay as they are.

#include "core/expected.h"
#include "driver/block_capture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pilote {

struct Capabilities {
    int analogInputs = 0;  // inputs 0 .. analogInputs - 1
    int analogOutputs = 0; // outputs 0 .. analogOutputs - 1
    bool logicOutputs = false;
    bool logicInputs = false;
};

class Backend {
  public:
    virtual ~Backend() = default;
    virtual Capabilities Describe() const = 0;
    // UTF-8; sent to the program in code page 437.
    virtual std::string Name() const = 0;
    // Raw reading of input k: unipolar (0 to 10 V on 0 to 65535) or offset binary
    // (-10 to +10 V on 0 to 65535), clamped.
    virtual std::uint16_t ReadInput(int k, bool offsetBinary) = 0;
    // Output k in volts is value * 10 / 32768.
    virtual void WriteOutput(int k, std::int16_t value) = 0;
    virtual void WriteLogic(std::uint8_t) {}
    virtual std::uint8_t ReadLogic() { return 0; }

    // Block acquisition: what the bench can do (BlockCanAcquire, ...), the interval it
    // samples at for the one asked (numerator 0 when it cannot), and the capture, which
    // pushes its samples into the buffer until it is full or stopped. By default a
    // timed thread reads the inputs one by one, from MinimumTimedInterval() up.
    virtual std::uint16_t BlockFeatures() const;
    virtual SampleInterval BlockInterval(std::uint32_t microseconds) const;
    virtual bool StartBlock(const BlockSettings& settings, const SampleInterval& interval,
                            BlockBuffer& buffer);
    // Run before each poll of the program: a bench that computes its samples does it here.
    virtual void PumpBlock() {}
    // Never called with Lock() held.
    virtual void StopBlock();
    virtual double MinimumTimedInterval() const { return 200e-6; }

    // Held by the dispatcher around every call and by the timed thread around its reads.
    std::mutex& Lock() { return m_lock; }

  private:
    std::mutex m_lock;
    TimedSampler m_sampler;
};

struct BackendOptions {
    std::uint64_t seed = 0;
    bool seeded = false;
    std::string root = "/sys/bus/iio/devices"; // --racine: where IIO devices are looked for
    std::string devices = "/dev";              // --noeuds: where their character devices are
    double fullScale = 10.0;                   // --echelle: volts that map onto full scale
    int baud = 57600;                          // --vitesse: serial speed
    int audioRate = 48000;                     // --taux: sample rate asked of the sound card
    double noiseVolts = 0.0;                   // --bruit: Gaussian noise added to the simulated inputs
};

// A backend made, or the French reason it could not be.
using MadeBackend = core::Expected<std::unique_ptr<Backend>>;

struct BackendEntry {
    const char* name;   // as given to --banc, before any ':'
    bool takesArgument; // "name:argument"
    MadeBackend (*make)(const std::string& argument, const BackendOptions& options);
};

const std::vector<BackendEntry>& Backends();
// "simulé", "simule", "script:FILE", ...: the reason when unknown or failing.
[[nodiscard]] MadeBackend MakeBackend(const std::string& spec, const BackendOptions& options);

// Volts to a 16-bit code, rounded and clamped.
std::uint16_t VoltsToCode(double volts, bool offsetBinary);
double OutputVolts(std::int16_t value);

} // namespace pilote
