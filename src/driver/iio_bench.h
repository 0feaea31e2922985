#pragma once
// Linux Industrial I/O devices (ADC and DAC chips) read through their sysfs files:
// input k is in_voltage<k>_raw, output k is out_voltage<k>_raw. The value in mV is
// (raw + offset) x scale, with a per-channel scale or offset before the shared one;
// the full-scale voltage (10 V by default) maps onto the 16-bit readings.

#include "driver/backend.h"

#include <optional>
#include <set>
#include <string>

namespace pilote {

class IioBench final : public Backend {
  public:
    IioBench(std::string directory, std::string name, double fullScale);
    Capabilities Describe() const override { return m_caps; }
    std::string Name() const override { return "IIO " + m_name; }
    std::uint16_t ReadInput(int k, bool offsetBinary) override;
    void WriteOutput(int k, std::int16_t value) override;

  private:
    // The number in that file, or empty (said once per file).
    std::optional<double> ReadNumber(const std::string& file, bool required);
    double Attribute(const std::string& prefix, int k, const std::string& attribute, double fallback);

    std::string m_directory;
    std::string m_name;
    double m_fullScale;
    Capabilities m_caps;
    std::set<std::string> m_reported;
};

std::unique_ptr<Backend> MakeIioBench(const std::string& device, const BackendOptions& options,
                                      std::string& error);

} // namespace pilote
