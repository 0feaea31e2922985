#pragma once
// An Arduino-class board running the standard Firmata firmware, on a serial port opened
// with termios (pseudo-terminals too). A reader thread keeps the latest value of each
// analog pin; a board that resets, is unplugged or goes silent is said on standard
// error and reopened once a second, meanwhile reads give 0.
// Inputs 0.. are A0..; output k is PWM on the k-th PWM-capable pin of the capability
// report; the logic outputs drive the digital pins 2 to 9.

#include "core/unique_fd.h"
#include "driver/backend.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pilote {

// Firmata's framing: commands, their data bytes, system-exclusive messages; bytes
// that fit no message are skipped.
class FirmataParser {
  public:
    struct Message {
        std::uint8_t command = 0;       // 0xE0 analog (low nibble: channel), 0xF9 version, 0xF0 sysex...
        std::vector<std::uint8_t> data; // data bytes (for sysex: from the sysex command on)
    };
    // Feeds one byte; true when a message is complete (then in `out`).
    bool Feed(std::uint8_t byte, Message& out);

  private:
    std::uint8_t m_command = 0;
    std::size_t m_expected = 0;
    bool m_inSysex = false;
    std::vector<std::uint8_t> m_data;
};

class FirmataBench final : public Backend {
  public:
    FirmataBench(std::string port, int baud);
    ~FirmataBench() override;
    // Waits until the board is configured, at most that long.
    bool WaitReady(double seconds);

    Capabilities Describe() const override;
    std::string Name() const override;
    std::uint16_t ReadInput(int k, bool offsetBinary) override;
    void WriteOutput(int k, std::int16_t value) override;
    void WriteLogic(std::uint8_t bits) override;
    // Blocks on the timed thread, the board reporting at the block's interval (from 1 ms)
    // meanwhile and at 10 ms again after.
    double MinimumTimedInterval() const override { return 0.001; }
    bool StartBlock(const BlockSettings& settings, const SampleInterval& interval,
                    BlockBuffer& buffer) override;
    void StopBlock() override;

    static constexpr double SilenceLimit = 2.0; // seconds without a byte: the board is lost

  private:
    void Run();
    bool Open();
    void CloseLocked();
    bool Configure();
    void Handle(const FirmataParser::Message& message);
    void SendLocked(const std::vector<std::uint8_t>& bytes);
    void SetModeLocked(int pin, std::uint8_t mode);
    void SetSamplingIntervalLocked(int milliseconds);
    void Report(const std::string& text);
    void WriteOutputLocked(int k, std::int16_t value);
    void WriteLogicLocked(std::uint8_t bits);
    // Reads and handles what the board sends for up to `seconds`; false on a read error.
    bool Pump(double seconds);

    const std::string m_port;
    const int m_baud;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    core::UniqueFd m_fd;
    bool m_ready = false;
    bool m_versionSeen = false;
    bool m_capabilitiesSeen = false;
    bool m_mappingSeen = false;
    std::string m_firmware;
    int m_major = 0, m_minor = 0;
    std::vector<int> m_pwmPins;    // in the order of the capability report
    std::vector<int> m_analogPins; // analog channel -> pin
    int m_analogResolution = 10;
    int m_analogValues[16]{};
    bool m_analogFresh[16]{};
    std::vector<std::uint8_t> m_modes; // per pin, 0xFF unknown
    std::uint16_t m_digitalState = 0;  // pins 0..15
    std::atomic<bool> m_stop{false};
    core::UniqueFd m_wake[2]; // read end, write end
    std::thread m_thread;
    FirmataParser m_parser;
    std::string m_lastReport;
    std::chrono::steady_clock::time_point m_lastByte{};
    int m_versionQueries = 0; // version queries not answered yet
    bool m_versionSeenWhileReady = false;
    std::map<int, std::int16_t> m_outputs; // last value the program set on each output
    std::uint8_t m_logic = 0;
    bool m_logicWritten = false;
    int m_samplingInterval = 10; // ms, set again after a reset
};

[[nodiscard]] MadeBackend MakeFirmataBench(const std::string& port, const BackendOptions& options);

// Firmata's 8-bit PWM duty for an output value (the 16-bit BX, value + 32768).
std::uint8_t PwmDuty(std::int16_t value);
// A 10-bit (or other resolution) analog value as a 16-bit reading.
std::uint16_t ScaleAnalog(int raw, int resolutionBits, bool offsetBinary);

} // namespace pilote
