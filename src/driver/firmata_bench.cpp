#include "driver/firmata_bench.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace core;

namespace pilote {

namespace {
// Message bytes.
constexpr std::uint8_t AnalogMessage = 0xE0;
constexpr std::uint8_t DigitalMessage = 0x90;
constexpr std::uint8_t ReportAnalog = 0xC0;
constexpr std::uint8_t SetPinMode = 0xF4;
constexpr std::uint8_t ReportVersion = 0xF9;
constexpr std::uint8_t StartSysex = 0xF0;
constexpr std::uint8_t EndSysex = 0xF7;
// Sysex commands.
constexpr std::uint8_t ReportFirmware = 0x79;
constexpr std::uint8_t CapabilityQuery = 0x6B;
constexpr std::uint8_t CapabilityResponse = 0x6C;
constexpr std::uint8_t AnalogMappingQuery = 0x69;
constexpr std::uint8_t AnalogMappingResponse = 0x6A;
constexpr std::uint8_t SamplingInterval = 0x7A;
constexpr std::uint8_t ExtendedAnalog = 0x6F;
// Pin modes.
constexpr std::uint8_t ModeOutput = 1;
constexpr std::uint8_t ModeAnalog = 2;
constexpr std::uint8_t ModePwm = 3;
constexpr std::uint8_t ModeUnknown = 0xFF;
constexpr std::size_t MaxSysex = 4096;

using SteadyClock = std::chrono::steady_clock;

double Since(SteadyClock::time_point t) {
    return std::chrono::duration<double>(SteadyClock::now() - t).count();
}

bool BaudConstant(int baud, speed_t& out) {
    struct Entry {
        int baud;
        speed_t constant;
    };
    static const Entry table[] = {{9600, B9600},     {19200, B19200},   {38400, B38400},
                                  {57600, B57600},   {115200, B115200}, {230400, B230400},
                                  {460800, B460800}, {500000, B500000}, {1000000, B1000000}};
    for (const auto& e : table)
        if (e.baud == baud) return out = e.constant, true;
    return false;
}
} // namespace

void FirmataBench::SetSamplingIntervalLocked(int milliseconds) {
    m_samplingInterval = std::clamp(milliseconds, 1, 16383);
    SendLocked({StartSysex, SamplingInterval, static_cast<std::uint8_t>(m_samplingInterval & 0x7F),
                static_cast<std::uint8_t>(m_samplingInterval >> 7), EndSysex});
}

bool FirmataBench::StartBlock(const BlockSettings& settings, const SampleInterval& interval,
                              BlockBuffer& buffer) {
    {
        std::lock_guard lock(m_mutex);
        const int ms = static_cast<int>(std::lround(interval.Seconds() * 1000.0));
        if (m_fd.Valid())
            SetSamplingIntervalLocked(ms);
        else
            m_samplingInterval = std::clamp(ms, 1, 16383);
    }
    return Backend::StartBlock(settings, interval, buffer);
}

void FirmataBench::StopBlock() {
    Backend::StopBlock();
    std::lock_guard lock(m_mutex);
    if (m_fd.Valid())
        SetSamplingIntervalLocked(10);
    else
        m_samplingInterval = 10;
}

std::uint8_t PwmDuty(std::int16_t value) {
    const unsigned bx = static_cast<std::uint16_t>(value) ^ 0x8000u; // value + 32768
    return static_cast<std::uint8_t>(std::lround(bx * 255.0 / 65535.0));
}

std::uint16_t ScaleAnalog(int raw, int resolutionBits, bool offsetBinary) {
    const int top = (1 << resolutionBits) - 1;
    if (raw < 0) raw = 0;
    if (raw > top) raw = top;
    if (offsetBinary) return static_cast<std::uint16_t>(32768 + std::lround(raw * 32767.0 / top));
    return static_cast<std::uint16_t>(std::lround(raw * 65535.0 / top));
}

bool FirmataParser::Feed(std::uint8_t byte, Message& out) {
    if (m_inSysex) {
        if (byte == EndSysex) {
            m_inSysex = false;
            out.command = StartSysex;
            out.data = std::move(m_data);
            m_data.clear();
            return !out.data.empty();
        }
        if (byte & 0x80) { // a command inside a sysex: the sysex was cut, start over
            m_inSysex = false;
            m_data.clear();
        } else {
            if (m_data.size() < MaxSysex)
                m_data.push_back(byte);
            else
                m_inSysex = false, m_data.clear();
            return false;
        }
    }
    if (byte & 0x80) {
        m_data.clear();
        m_command = byte;
        if (byte == StartSysex) {
            m_inSysex = true;
            m_expected = 0;
            m_command = 0;
            return false;
        }
        const std::uint8_t kind = byte < 0xF0 ? (byte & 0xF0) : byte;
        switch (kind) {
        case AnalogMessage:
        case DigitalMessage:
        case ReportVersion:
        case SetPinMode:
        case 0xF5:
            m_expected = 2;
            break;
        case ReportAnalog:
        case 0xD0:
            m_expected = 1;
            break;
        default:
            m_command = 0;
            m_expected = 0;
            break; // nothing we read, or a lone byte
        }
        return false;
    }
    if (m_command == 0) return false; // data with no command: noise
    m_data.push_back(byte);
    if (m_data.size() < m_expected) return false;
    out.command = m_command;
    out.data = std::move(m_data);
    m_data.clear();
    m_command = 0;
    return true;
}

FirmataBench::FirmataBench(std::string port, int baud) : m_port(std::move(port)), m_baud(baud) {
    // A board like the Uno until its own reports arrive.
    m_pwmPins = {3, 5, 6, 9, 10, 11};
    m_analogPins = {14, 15, 16, 17, 18, 19};
    m_modes.assign(128, ModeUnknown);
    // Without the pipe the thread still ends: it polls with a timeout and checks m_stop.
    if (int wake[2]; ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_wake[0].Reset(wake[0]);
        m_wake[1].Reset(wake[1]);
    }
    m_thread = std::thread([this] { Run(); });
}

FirmataBench::~FirmataBench() {
    m_stop = true;
    if (m_wake[1]) {
        const char byte = 1;
        (void)!::write(m_wake[1].Get(), &byte, 1); // a full pipe already holds a wake-up
    }
    m_thread.join();
    std::lock_guard lock(m_mutex);
    CloseLocked();
}

bool FirmataBench::WaitReady(double seconds) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_ready; });
}

Capabilities FirmataBench::Describe() const {
    std::lock_guard lock(m_mutex);
    Capabilities caps;
    caps.analogInputs = static_cast<int>(std::min<std::size_t>(16, m_analogPins.size()));
    caps.analogOutputs = static_cast<int>(std::min<std::size_t>(16, m_pwmPins.size()));
    caps.logicOutputs = true;
    return caps;
}

std::string FirmataBench::Name() const {
    std::lock_guard lock(m_mutex);
    std::string name = "Arduino Firmata " + m_firmware;
    if (m_major || m_minor) name += " " + std::to_string(m_major) + "." + std::to_string(m_minor);
    return name;
}

void FirmataBench::Report(const std::string& text) {
    if (text == m_lastReport) return;
    m_lastReport = text;
    std::fprintf(stderr, "ondivar-pilote : carte Firmata %s : %s.\n", m_port.c_str(), text.c_str());
}

bool FirmataBench::Open() {
    speed_t speed;
    if (!BaudConstant(m_baud, speed)) {
        Report("vitesse " + std::to_string(m_baud) + " non prise en charge");
        return false;
    }
    UniqueFd port(::open(m_port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    const int fd = port.Get();
    if (!port) {
        Report(std::string("ouverture impossible (") + std::strerror(errno) +
               "), nouvel essai chaque seconde");
        return false;
    }
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        Report(std::string("ce n'est pas un port série (") + std::strerror(errno) + ")");
        return false;
    }
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    // A port left in its cooked mode or at another speed would garble every message.
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        Report(std::string("réglage du port série impossible (") + std::strerror(errno) + ")");
        return false;
    }
    ::tcflush(fd, TCIOFLUSH);
    std::lock_guard lock(m_mutex);
    m_fd = std::move(port);
    m_parser = FirmataParser();
    return true;
}

void FirmataBench::CloseLocked() {
    m_fd.Reset();
    m_ready = false;
    for (auto& fresh : m_analogFresh)
        fresh = false;
    m_modes.assign(128, ModeUnknown);
}

void FirmataBench::SendLocked(const std::vector<std::uint8_t>& bytes) {
    std::size_t sent = 0;
    while (m_fd.Valid() && sent < bytes.size()) {
        const ssize_t n = ::write(m_fd.Get(), bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{m_fd.Get(), POLLOUT, 0};
            if (::poll(&p, 1, 100) <= 0) return; // a stuck port: the reader will notice
        } else {
            return;
        }
    }
}

void FirmataBench::SetModeLocked(int pin, std::uint8_t mode) {
    if (pin < 0 || pin >= static_cast<int>(m_modes.size()) || m_modes[pin] == mode) return;
    m_modes[pin] = mode;
    SendLocked({SetPinMode, static_cast<std::uint8_t>(pin), mode});
}

void FirmataBench::Handle(const FirmataParser::Message& m) {
    const std::uint8_t kind = m.command < 0xF0 ? (m.command & 0xF0) : m.command;
    if (kind == AnalogMessage) {
        const int channel = m.command & 0x0F;
        m_analogValues[channel] = m.data[0] | (m.data[1] << 7);
        m_analogFresh[channel] = true;
    } else if (kind == ReportVersion) {
        m_versionSeen = true;
        // Unasked while running: the board has restarted and forgot its set-up.
        if (m_versionQueries > 0)
            --m_versionQueries;
        else if (m_ready)
            m_versionSeenWhileReady = true;
        m_major = m.data[0];
        m_minor = m.data[1];
    } else if (kind == StartSysex) {
        const auto& d = m.data;
        if (d[0] == ReportFirmware && d.size() >= 3) {
            m_major = d[1];
            m_minor = d[2];
            m_firmware.clear();
            for (std::size_t i = 3; i + 1 < d.size(); i += 2)
                m_firmware.push_back(static_cast<char>(d[i] | (d[i + 1] << 7)));
        } else if (d[0] == CapabilityResponse) {
            m_pwmPins.clear();
            int pin = 0;
            for (std::size_t i = 1; i < d.size();) {
                if (d[i] == 0x7F) {
                    ++pin;
                    ++i;
                    continue;
                }
                if (i + 1 >= d.size()) break;
                if (d[i] == ModePwm) m_pwmPins.push_back(pin);
                if (d[i] == ModeAnalog && d[i + 1] > 0 && d[i + 1] <= 16) m_analogResolution = d[i + 1];
                i += 2;
            }
            m_capabilitiesSeen = true;
        } else if (d[0] == AnalogMappingResponse) {
            std::vector<int> pins;
            for (std::size_t i = 1; i < d.size(); ++i) {
                if (d[i] == 0x7F || d[i] >= 16) continue;
                if (pins.size() <= d[i]) pins.resize(d[i] + 1, -1);
                pins[d[i]] = static_cast<int>(i - 1);
            }
            m_analogPins = pins;
            m_mappingSeen = true;
        }
    }
}

bool FirmataBench::Pump(double seconds) {
    const auto deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                                   std::chrono::duration<double>(seconds));
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
        if (left <= 0 || m_stop) return true;
        pollfd fds[2] = {{m_fd.Get(), POLLIN, 0}, {m_wake[0].Get(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        if (fds[1].revents) return true;
        if (!(fds[0].revents)) continue;
        std::uint8_t buffer[512];
        const ssize_t n = ::read(m_fd.Get(), buffer, sizeof buffer);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return false; // unplugged, or the other end closed
        std::lock_guard lock(m_mutex);
        m_lastByte = SteadyClock::now();
        FirmataParser::Message message;
        for (ssize_t i = 0; i < n; ++i)
            if (m_parser.Feed(buffer[i], message)) Handle(message);
    }
}

bool FirmataBench::Configure() {
    {
        std::lock_guard lock(m_mutex);
        m_versionSeen = m_capabilitiesSeen = m_mappingSeen = false;
        m_versionQueries = 0;
    }
    // The firmware reports its version by itself after its start-up blink; ask as well,
    // for boards that do not reset when the port opens.
    const auto start = SteadyClock::now();
    auto lastQuery = start - std::chrono::seconds(10);
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_versionSeen) break;
            if (Since(lastQuery) >= 1.0) {
                SendLocked({ReportVersion});
                ++m_versionQueries;
                lastQuery = SteadyClock::now();
            }
        }
        if (m_stop || Since(start) > 6.0) return false;
        if (!Pump(0.05)) return false;
    }
    {
        std::lock_guard lock(m_mutex);
        SendLocked({StartSysex, ReportFirmware, EndSysex, StartSysex, CapabilityQuery, EndSysex, StartSysex,
                    AnalogMappingQuery, EndSysex});
    }
    const auto asked = SteadyClock::now();
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_capabilitiesSeen && m_mappingSeen) break;
        }
        if (m_stop) return false;
        if (Since(asked) > 3.0) {
            Report("pas de description des broches, broches d'une Uno supposées");
            break;
        }
        if (!Pump(0.05)) return false;
    }
    std::lock_guard lock(m_mutex);
    SetSamplingIntervalLocked(m_samplingInterval);
    for (std::size_t channel = 0; channel < m_analogPins.size() && channel < 16; ++channel) {
        if (m_analogPins[channel] < 0) continue;
        SetModeLocked(m_analogPins[channel], ModeAnalog);
        SendLocked({static_cast<std::uint8_t>(ReportAnalog | channel), 1});
    }
    // What the program had set before a reset is set again.
    for (const auto& [k, value] : m_outputs)
        WriteOutputLocked(k, value);
    if (m_logicWritten) WriteLogicLocked(m_logic);
    m_ready = true;
    m_lastByte = SteadyClock::now();
    m_changed.notify_all();
    return true;
}

void FirmataBench::Run() {
    while (!m_stop) {
        if (Open()) {
            if (Configure()) {
                Report("prête (" + Name() + ")");
                for (;;) {
                    if (!Pump(0.1)) {
                        Report("débranchée ou en erreur, nouvel essai chaque seconde");
                        break;
                    }
                    if (m_stop) break;
                    bool restarted = false;
                    {
                        std::lock_guard lock(m_mutex);
                        restarted = m_versionSeenWhileReady;
                        m_versionSeenWhileReady = false;
                        if (restarted) {
                            m_ready = false;
                            for (auto& fresh : m_analogFresh)
                                fresh = false;
                            m_modes.assign(128, ModeUnknown);
                        } else if (Since(m_lastByte) > SilenceLimit) {
                            Report("ne répond plus, nouvel essai chaque seconde");
                            break;
                        }
                    }
                    if (restarted) {
                        Report("a redémarré, nouvelle configuration");
                        if (!Configure()) break;
                        Report("prête (" + Name() + ")");
                    }
                }
            } else if (!m_stop) {
                Report("ne répond pas (pas de rapport de version), nouvel essai chaque seconde");
            }
            std::lock_guard lock(m_mutex);
            CloseLocked();
        }
        if (m_stop) break;
        pollfd p{m_wake[0].Get(), POLLIN, 0};
        ::poll(&p, 1, 1000);
    }
}

std::uint16_t FirmataBench::ReadInput(int k, bool offsetBinary) {
    std::lock_guard lock(m_mutex);
    if (!m_ready || k < 0 || k >= 16 || !m_analogFresh[k]) return 0;
    return ScaleAnalog(m_analogValues[k], m_analogResolution, offsetBinary);
}

void FirmataBench::WriteOutputLocked(int k, std::int16_t value) {
    if (k < 0 || k >= static_cast<int>(m_pwmPins.size())) return;
    const int pin = m_pwmPins[k];
    SetModeLocked(pin, ModePwm);
    const std::uint8_t duty = PwmDuty(value);
    if (pin < 16)
        SendLocked({static_cast<std::uint8_t>(AnalogMessage | pin), static_cast<std::uint8_t>(duty & 0x7F),
                    static_cast<std::uint8_t>(duty >> 7)});
    else
        SendLocked({StartSysex, ExtendedAnalog, static_cast<std::uint8_t>(pin),
                    static_cast<std::uint8_t>(duty & 0x7F), static_cast<std::uint8_t>(duty >> 7), EndSysex});
}

void FirmataBench::WriteOutput(int k, std::int16_t value) {
    std::lock_guard lock(m_mutex);
    m_outputs[k] = value;
    if (m_ready) WriteOutputLocked(k, value);
}

void FirmataBench::WriteLogicLocked(std::uint8_t bits) {
    for (int i = 0; i < 8; ++i) {
        const int pin = 2 + i;
        SetModeLocked(pin, ModeOutput);
        if (bits & (1 << i))
            m_digitalState |= static_cast<std::uint16_t>(1 << pin);
        else
            m_digitalState &= static_cast<std::uint16_t>(~(1 << pin));
    }
    for (int port = 0; port < 2; ++port) {
        const unsigned mask = (m_digitalState >> (8 * port)) & 0xFF;
        SendLocked({static_cast<std::uint8_t>(DigitalMessage | port), static_cast<std::uint8_t>(mask & 0x7F),
                    static_cast<std::uint8_t>(mask >> 7)});
    }
}

void FirmataBench::WriteLogic(std::uint8_t bits) {
    std::lock_guard lock(m_mutex);
    m_logic = bits;
    m_logicWritten = true;
    if (m_ready) WriteLogicLocked(bits);
}

MadeBackend MakeFirmataBench(const std::string& port, const BackendOptions& options) {
    speed_t speed;
    if (!BaudConstant(options.baud, speed)) {
        return core::Unexpected("vitesse " + std::to_string(options.baud) + " non prise en charge");
    }
    auto bench = std::make_unique<FirmataBench>(port, options.baud);
    // Serve at once in any case: reads give 0 until the board is ready.
    bench->WaitReady(8.0);
    return bench;
}

} // namespace pilote
