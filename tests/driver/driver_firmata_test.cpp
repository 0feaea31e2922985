// ondivar-pilote --firmata against a small fake Firmata board of ours on a
// pseudo-terminal: the normal paths and the faults (garbage, silence, a reset, unplugging).
#include "block_calls.h"
#include "driver/firmata_bench.h"
#include "driver/test_driver.h"

#include "core/settings.h"
#include "platform/driver.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

using namespace core;
using namespace platform;

namespace {

using testsupport::Eventually;

using testsupport::ReadFile;

// Answers like StandardFirmata on an Uno: 20 pins, PWM on 3, 5, 6, 9, 10, 11, A0..A5 on 14..19.
class FakeBoard {
  public:
    // Opens a pseudo-terminal, keeps the master side as the board and leaves the slave's path for
    // the driver to open as its serial port.
    FakeBoard() {
        int slave = -1;
        if (::openpty(&m_master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
        // Raw mode is needed because a terminal would otherwise echo bytes and translate some of
        // them, such as carriage returns, which breaks a binary protocol.
        termios tio{};
        ::tcgetattr(slave, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
        // ttyname returns a shared buffer and needs the slave still open, so the name is copied
        // before the close.
        m_path = ::ttyname(slave);
        ::close(slave);
        ::fcntl(m_master, F_SETFL, O_NONBLOCK);
        ::fcntl(m_master, F_SETFD, FD_CLOEXEC); // or the driver process would keep the board plugged in
        // Started last, once the path and the master's flags are set.
        m_thread = std::thread([this] { Run(); });
    }
    ~FakeBoard() {
        // The thread has to be finished before the master is closed, as it reads from it.
        m_stop = true;
        m_thread.join();
        if (m_master >= 0) ::close(m_master);
    }
    const std::string& Path() const { return m_path; }
    // The value is a 10-bit reading, 0 to 1023 for 0 to 5 V; the channel is used as an index
    // unchecked and must be 0 to 5.
    void SetAnalog(int channel, int value) {
        std::lock_guard lock(m_mutex);
        m_analog[channel] = value;
    }
    void SetSilent(bool silent) { m_silent = silent; }
    void Send(const std::vector<std::uint8_t>& bytes) {
        std::lock_guard lock(m_mutex);
        SendLocked(bytes);
    }
    // Forgets its set-up and announces itself, as the firmware does after a reset.
    void Reset() {
        // Held to the end, so that Run cannot slip a report between the clearing and the
        // announcement. Once it is released, reporting and duties can come back only if the driver
        // sends them again.
        std::lock_guard lock(m_mutex);
        for (auto& r : m_reporting)
            r = false;
        for (auto& p : m_pwm)
            p = -1;
        SendLocked({0xF9, 2, 5});
        SendFirmwareLocked();
    }
    void Unplug() {
        std::lock_guard lock(m_mutex);
        ::close(m_master);
        // -1 makes SendLocked and Run leave the closed descriptor alone, and keeps the destructor
        // from closing it twice.
        m_master = -1;
    }
    int Pwm(int pin) {
        std::lock_guard lock(m_mutex);
        return m_pwm[pin];
    }
    int Mode(int pin) {
        std::lock_guard lock(m_mutex);
        return m_mode[pin];
    }
    int Port(int port) {
        std::lock_guard lock(m_mutex);
        return m_port[port];
    }
    bool Reporting(int channel) {
        std::lock_guard lock(m_mutex);
        return m_reporting[channel];
    }
    int Interval() {
        std::lock_guard lock(m_mutex);
        return m_interval;
    }

  private:
    // The caller holds m_mutex. The master does not block, so bytes that find the terminal's
    // buffer full are dropped, as on a real line.
    void SendLocked(const std::vector<std::uint8_t>& bytes) {
        if (m_master >= 0) (void)!::write(m_master, bytes.data(), bytes.size());
    }
    // Firmata data bytes keep their top bit clear, so each character of the name goes out as its
    // low 7 bits and then the rest: 'F' is 0x46, 0x00.
    void SendFirmwareLocked() {
        std::vector<std::uint8_t> b{0xF0, 0x79, 2, 5};
        for (char c : std::string("FakeFirmata"))
            b.insert(b.end(), {static_cast<std::uint8_t>(c & 0x7F), static_cast<std::uint8_t>(c >> 7)});
        b.push_back(0xF7);
        SendLocked(b);
    }
    void Answer(const pilote::FirmataParser::Message& m) {
        // Below 0xF0 the low four bits carry the pin, port or channel: 0xE3 is kind 0xE0 for pin
        // 3. From 0xF0 up the whole byte is the command.
        const std::uint8_t kind = m.command < 0xF0 ? (m.command & 0xF0) : m.command;
        if (kind == 0xF4) {
            m_mode[m.data[0]] = m.data[1];
        } else if (kind == 0xE0) {
            // Two 7-bit halves, the low one first: 255 arrives as 0x7F, 0x01.
            m_pwm[m.command & 0x0F] = m.data[0] | (m.data[1] << 7);
        } else if (kind == 0x90) {
            m_port[m.command & 0x0F] = m.data[0] | (m.data[1] << 7);
        } else if (kind == 0xC0) {
            m_reporting[m.command & 0x0F] = m.data[0] != 0;
        } else if (kind == 0xF0) {
            const auto& d = m.data;
            if (d[0] == 0x79) {
                SendFirmwareLocked();
            } else if (d[0] == 0x6B) {
                // The capability answer lists mode and resolution pairs for each pin, closed by
                // 0x7F: input and output at 1 bit, then PWM (3) at 8 bits or analog (2) at 10 bits
                // where the pin has them.
                std::vector<std::uint8_t> b{0xF0, 0x6C};
                for (int pin = 0; pin < 20; ++pin) {
                    b.insert(b.end(), {0, 1, 1, 1});
                    if (pin == 3 || pin == 5 || pin == 6 || pin == 9 || pin == 10 || pin == 11)
                        b.insert(b.end(), {3, 8});
                    if (pin >= 14) b.insert(b.end(), {2, 10});
                    b.push_back(0x7F);
                }
                b.push_back(0xF7);
                SendLocked(b);
            } else if (d[0] == 0x69) {
                // One byte per pin gives its analog channel, so pin 14 is A0; 0x7F marks a pin
                // without one.
                std::vector<std::uint8_t> b{0xF0, 0x6A};
                for (int pin = 0; pin < 20; ++pin)
                    b.push_back(pin >= 14 ? static_cast<std::uint8_t>(pin - 14) : 0x7F);
                b.push_back(0xF7);
                SendLocked(b);
            } else if (d[0] == 0x7A && d.size() >= 3) {
                // The interval is recorded for the tests but does not change the pace of Run,
                // which stays at 10 ms.
                m_interval = d[1] | (d[2] << 7);
            }
        }
    }
    void Run() {
        pilote::FirmataParser parser;
        auto lastReport = std::chrono::steady_clock::now();
        while (!m_stop) {
            // Sleeping before taking the lock leaves the tests' threads time to get it.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::lock_guard lock(m_mutex);
            if (m_master < 0) continue;
            std::uint8_t buffer[256];
            // With nothing to read this returns -1 at once and the loop below does no turn.
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            pilote::FirmataParser::Message message;
            // While silent the board still drains its input, so requests sent then are lost, not
            // answered late.
            for (ssize_t i = 0; i < n && !m_silent; ++i) {
                // Caught ahead of the parser, which would wait for the two data bytes of a version
                // report.
                if (buffer[i] == 0xF9)
                    SendLocked({0xF9, 2, 5}); // a query has no data bytes
                else if (parser.Feed(buffer[i], message))
                    Answer(message);
            }
            if (m_silent || std::chrono::steady_clock::now() - lastReport < std::chrono::milliseconds(10))
                continue;
            lastReport = std::chrono::steady_clock::now();
            for (int ch = 0; ch < 6; ++ch)
                if (m_reporting[ch])
                    SendLocked({static_cast<std::uint8_t>(0xE0 | ch),
                                static_cast<std::uint8_t>(m_analog[ch] & 0x7F),
                                static_cast<std::uint8_t>(m_analog[ch] >> 7)});
        }
    }

    int m_master = -1;
    std::string m_path;
    std::mutex m_mutex;
    std::atomic<bool> m_stop{false}, m_silent{false};
    int m_analog[6]{};
    bool m_reporting[16]{};
    // -1 stands for no duty received since the start or the last Reset, as 0 is a valid duty.
    int m_pwm[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int m_mode[20] = {};
    int m_port[2] = {};
    int m_interval = 0;
    // Declared last, so the members the thread uses exist before it.
    std::thread m_thread;
};

TEST(FirmataScaling, TenBitValuesAndPwmDuty) {
    // A step of the 10-bit reading is worth 65535 / 1023 codes, so 256 gives 16399.8, rounded to
    // 16400. In offset binary 0 V is the centre and the readings fill the upper half; raw values
    // outside 0 to 1023 are clamped.
    const std::tuple<int, bool, std::uint16_t> reads[] = {
        {0, false, 0},    {1023, false, 65535}, {256, false, 16400},  {512, false, 32800},
        {0, true, 32768}, {1023, true, 65535},  {2000, false, 65535}, {-3, false, 0},
    };
    for (const auto& [raw, offset, code] : reads)
        EXPECT_EQ(pilote::ScaleAnalog(raw, 10, offset), code) << raw << " " << offset;
    // The signed range is spread over 0 to 255: 0 falls at 127.5 and rounds up to 128, -16384 at
    // 63.75 and gives 64.
    const std::pair<std::int16_t, int> duties[] = {{-32768, 0}, {32767, 255}, {0, 128}, {-16384, 64}};
    for (const auto& [value, duty] : duties)
        EXPECT_EQ(pilote::PwmDuty(value), duty) << value;
}

TEST(FirmataParser, FramesMessagesAndSkipsNoise) {
    pilote::FirmataParser parser;
    const std::vector<std::uint8_t> bytes = {
        0x05, 0x7F,                               // data with no command
        0xE2, 0x10,                               // analog message cut by the next command
        0xE1, 0x7F, 0x07,                         // A1 = 1023
        0xF0, 0x79, 0x02,                         // sysex cut by a command...
        0xF9, 0x02, 0x05,                         // ... version 2.5
        0xF0, 0x79, 0x02, 0x05, 0x41, 0x00, 0xF7, // firmware "A"
        0xF7,                                     // a lone end of sysex
    };
    std::vector<pilote::FirmataParser::Message> got;
    pilote::FirmataParser::Message m;
    for (auto b : bytes)
        if (parser.Feed(b, m)) got.push_back(m);
    // Three of the sequences are complete. Those cut short by another command vanish without
    // spoiling the one that cut them.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].command, 0xE1);
    EXPECT_EQ(got[0].data, (std::vector<std::uint8_t>{0x7F, 0x07}));
    EXPECT_EQ(got[1].command, 0xF9);
    EXPECT_EQ(got[2].command, 0xF0);
    EXPECT_EQ(got[2].data, (std::vector<std::uint8_t>{0x79, 0x02, 0x05, 0x41, 0x00}));
}

class FirmataDriver : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSettings();
        CloseDriverLinks();
        // Set before the driver starts, so that its first reports already carry these values.
        board.SetAnalog(0, 1023);
        board.SetAnalog(1, 256);
        driver = pilote::DriverProcess::StartPilote(pilote::DefaultPiloteBinary(), 250,
                                                    {"--firmata", board.Path()}, dir.File("pilote.err"));
        ASSERT_TRUE(driver) << ReadFile(dir.File("pilote.err"));
        // Full scale on A0 shows that the set-up exchange is over and reports are flowing; the
        // tests rely on this.
        ASSERT_TRUE(Eventually([] { return DriverCall(250, 0, 0) == 65535; }))
            << ReadFile(dir.File("pilote.err"));
    }
    void TearDown() override {
        // The driver goes first, while the board is still plugged in, so no unplugging is provoked
        // here.
        driver.reset();
        CloseDriverLinks();
    }
    pilote::PrivateDriverDirectory dir;
    FakeBoard board;
    std::unique_ptr<pilote::DriverProcess> driver;
};

TEST_F(FirmataDriver, ReadsAnalogPinsAndDrivesPwmAndLogicPins) {
    EXPECT_EQ(ReadDriverText(250, 2000).str(), " Arduino Firmata FakeFirmata 2.5");
    EXPECT_EQ(board.Interval(), 10);
    for (int ch = 0; ch < 6; ++ch)
        EXPECT_TRUE(board.Reporting(ch)) << "A" << ch;
    EXPECT_EQ(DriverCall(250, 1, 0), 16400);   // 1.25 V of 5 V
    EXPECT_EQ(DriverCall(250, 100, 0), 65535); // offset binary: 5 V at the top
    EXPECT_EQ(DriverCall(250, 102, 0), 32768); // 0 V at the centre

    WriteOutput(250, 0, 32767);  // PWM pin 3
    WriteOutput(250, 1, -32768); // PWM pin 5
    WriteOutput(250, 3, 0);      // PWM pin 9
    // The outputs number the PWM pins in rising order, 3, 5, 6, 9, 10, 11, which is why output 3
    // is pin 9. The board gets the messages on its own thread, hence the wait.
    EXPECT_TRUE(Eventually([&] { return board.Pwm(3) == 255 && board.Pwm(5) == 0 && board.Pwm(9) == 128; }));
    EXPECT_EQ(board.Mode(3), 3);
    // The 32768 passed in would come back from a working output, so 0 can only be the refusal.
    EXPECT_EQ(DriverCall(250, 1106, 32768), 0) << "a seventh PWM output does not exist";

    DriverCall(250, 1200, 0xFF); // pins 2 to 9
    // Bit 0 is pin 2, so the byte moves up two places over ports of 8 pins: 0xFF becomes 0x3FC,
    // that is 0xFC on port 0 and 0x03 on port 1.
    EXPECT_TRUE(Eventually([&] { return board.Port(0) == 0xFC && board.Port(1) == 0x03; }));
    DriverCall(250, 1200, 0x01); // pin 2 only
    EXPECT_TRUE(Eventually([&] { return board.Port(0) == 0x04 && board.Port(1) == 0x00; }));
    EXPECT_EQ(board.Mode(9), 1);
}

// A block at 5 ms sets the board's sampling interval to 5 ms while it runs and back to
// 10 ms after; below 1 ms it is refused.
TEST_F(FirmataDriver, BlockAtTheBoardsSamplingInterval) {
    EXPECT_EQ(DriverCall(250, BlockCapabilities, 0) & BlockCanAcquire, BlockCanAcquire);
    EXPECT_EQ(CallDriver(250, {BlockSetInterval, 500, 0})->BX, 0) << "under 1 ms";
    EXPECT_TRUE(Eventually([&] { return board.Interval() == 10; }));
    // Acquiring blocks this thread and the 5 ms lasts no longer than the block, about 200 ms for
    // 40 points, so a second thread has to catch it.
    std::thread watch([&] { EXPECT_TRUE(Eventually([&] { return board.Interval() == 5; }, 5)); });
    const BlockResult r = AcquireBlockThroughTheLink(5000, 40, 0, 1);
    // Joined ahead of the ASSERT, which returns on failure; destroying a thread still joinable
    // would end the whole test program.
    watch.join();
    ASSERT_TRUE(r.Armed);
    EXPECT_EQ(r.Points, 40u);
    EXPECT_DOUBLE_EQ(r.IntervalSeconds, 0.005);
    // 40 points of two inputs, interleaved: the first input's value, then the second's.
    ASSERT_EQ(r.Values.size(), 80u);
    for (std::size_t j = 0; j < 40; ++j) {
        EXPECT_EQ(r.Values[2 * j], 65535) << "A0 at 5 V, point " << j;
        EXPECT_EQ(r.Values[2 * j + 1], 16400) << "A1 at 1.25 V, point " << j;
    }
    EXPECT_TRUE(Eventually([&] { return board.Interval() == 10; })) << "10 ms again after the block";
}

TEST_F(FirmataDriver, GarbageSilenceResetAndUnplugNeverLoseTheSocket) {
    // Stray data, an analog message without its data, a sysex that is never closed and half of a
    // message for A3; the next report has to be read correctly after all this.
    board.Send({0x12, 0x7F, 0xE0, 0xF0, 0x01, 0x55, 0xE3, 0x01});
    // A new value, so that 32800 can only come from a report sent after the garbage and not from
    // the last good reading.
    board.SetAnalog(0, 512);
    EXPECT_TRUE(Eventually([] { return DriverCall(250, 0, 0) == 32800; })) << "garbage stopped the readings";

    WriteOutput(250, 0, 32767);
    // The 255 must have arrived before the reset wipes it to -1; seen again later, it proves that
    // the driver restored the output.
    ASSERT_TRUE(Eventually([&] { return board.Pwm(3) == 255; }));
    board.Reset();
    EXPECT_TRUE(Eventually([&] { return board.Reporting(0) && board.Pwm(3) == 255; }))
        << "not set up again after a reset";
    EXPECT_TRUE(Eventually([] { return DriverCall(250, 0, 0) == 32800; }));

    // Counted before the faults: a silent or unplugged board should read 0 while the program's
    // link to the driver stays up.
    const auto losses = DriverLossCount();
    board.SetSilent(true);
    EXPECT_TRUE(Eventually([] { return DriverCall(250, 0, 0) == 0; }))
        << "a silent board still gives readings";
    board.SetSilent(false);
    EXPECT_TRUE(Eventually([] { return DriverCall(250, 0, 0) == 32800; })) << "the board was not reopened";

    board.Unplug();
    EXPECT_TRUE(Eventually([] { return DriverCall(250, 0, 0) == 0; }));
    EXPECT_TRUE(DriverPresent(250));
    EXPECT_EQ(DriverLossCount(), losses) << "the program's lost-driver path fired";
    // Ends the driver before its messages are read, so that the file is complete; TearDown's own
    // reset then finds nothing to do.
    driver.reset();
    const std::string said = ReadFile(dir.File("pilote.err"));
    for (const char* what : {"a redémarré", "ne répond plus", "débranchée"})
        EXPECT_NE(said.find(what), std::string::npos) << what << " in: " << said;
}

} // namespace
