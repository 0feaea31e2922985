#pragma once
// Linux Industrial I/O devices (ADC and DAC chips) read through their sysfs files:
// input k is in_voltage<k>_raw, output k is out_voltage<k>_raw. The value in mV is
// (raw + offset) x scale, with a per-channel scale or offset before the shared one;
// the full-scale voltage (10 V by default) maps onto the 16-bit readings. A device with
// a buffer (scan_elements/, buffer/enable and its node /dev/iio:deviceN) takes blocks
// itself at its sampling_frequency; another one is sampled by the timed thread.

#include "core/unique_fd.h"
#include "driver/backend.h"

#include <atomic>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace pilote {

class IioBench final : public Backend {
  public:
    IioBench(std::string directory, std::string name, double fullScale, std::string node);
    ~IioBench() override { StopBlock(); }
    Capabilities Describe() const override { return m_caps; }
    std::string Name() const override { return "IIO " + m_name; }
    std::uint16_t ReadInput(int k, bool offsetBinary) override;
    void WriteOutput(int k, std::int16_t value) override;

    bool Buffered() const;
    SampleInterval BlockInterval(std::uint32_t microseconds) const override;
    bool StartBlock(const BlockSettings& settings, const SampleInterval& interval,
                    BlockBuffer& buffer) override;
    void StopBlock() override;

  private:
    // One input in the buffer's records: where it lies and how it reads.
    struct ScanChannel {
        int input = 0;
        int index = 0;
        bool bigEndian = false, isSigned = false;
        int bits = 16, storageBytes = 2, shift = 0;
        std::size_t offset = 0; // in the record
        double millivoltsOffset = 0, millivoltsScale = 1;
    };
    bool WriteAttribute(const std::string& file, const std::string& value);
    std::optional<ScanChannel> Scan(int input);
    void ReadBuffer(std::vector<ScanChannel> channels, std::size_t recordSize, BlockSettings settings,
                    unsigned decimation, BlockBuffer* buffer);

    // The number in that file, or empty (said once per file).
    std::optional<double> ReadNumber(const std::string& file, bool required);
    double Attribute(const std::string& prefix, int k, const std::string& attribute, double fallback);

    std::string m_directory;
    std::string m_name;
    double m_fullScale;
    Capabilities m_caps;
    std::set<std::string> m_reported;
    std::string m_node; // the device's character device
    double m_rate = 0;  // sampling_frequency read back for the block
    std::thread m_reader;
    std::atomic<bool> m_stopReader{false};
    core::UniqueFd m_fd; // the open character device while a block runs
};

[[nodiscard]] MadeBackend MakeIioBench(const std::string& device, const BackendOptions& options);

} // namespace pilote
