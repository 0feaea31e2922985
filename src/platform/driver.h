#pragma once
// The program's side of the measurement interface driver: presence, the channel
// readings, outputs and driver texts, over one Unix socket per interrupt number, and
// the start-up check. Readings are raw (calibration belongs to the callers).

#include "core/bounded_string.h"
#include "core/driver_protocol.h"
#include "core/expected.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The socket of an interrupt in DriverSocketDirectory().
std::string DriverSocketPath(int interrupt);

// True when a driver greets on that interrupt's socket within the link timeout, the
// directory is private and the peer is the user or root. Leaves the link open.
bool DriverPresent(int interrupt);

// One call: empty when no driver answered (the call is then counted as lost). An answer
// whose AX or CX differ from the call's, or bytes that came uncalled for, close the
// link and count as a loss too: the link is opened again as after any loss.
std::optional<core::DriverRegisters> CallDriver(int interrupt, core::DriverRegisters in);

// The protocol version the driver on that interrupt announced in its greeting (1 or
// 2), 0 when no driver is linked there; connects when needed.
std::uint16_t DriverLinkVersion(int interrupt);
// Calls in a row on one link: every request goes out at once and the answers are read
// back in order (a stream socket keeps them so, and a driver answers one call at a
// time), which saves a round trip per call when many values are read. Each answer's
// AX and CX must match its call. False (the link dropped, counted as lost) otherwise.
bool CallDriverPipelined(int interrupt, const std::vector<core::DriverRegisters>& in,
                         std::vector<core::DriverRegisters>& out);

// A channel as the driver is asked for it: AX = Function + Offset (a 16-bit sum) on
// Interrupt, CX = 0. Its reading is BX - 32768 when Offset is 100 (the codes are offset
// binary), else BX.
struct DriverChannel {
    int Interrupt = 250;
    std::uint16_t Function = 0;
    int Offset = 0;
};
// One reading of the channel; the error, with DriverLostText as its message, when no
// driver answered (the call is then counted as lost).
core::Expected<long double> ReadChannel(const DriverChannel& channel);
// AX = 1100 + channel, BX = value + 32768 (wrapping), CX = 0; false when no driver answered.
bool WriteOutput(int interrupt, int channel, std::int16_t value);
// AX = function, BX = argument, CX = 0; returns BX (0 when no driver answered).
std::uint16_t DriverCall(int interrupt, std::uint16_t function, std::uint16_t argument);
// CX = 1, 2, ... appending the byte in BL (code page 437) until BX = 0 or after the
// 71st call; " " + the text, cut to 79 characters.
core::String79 ReadDriverText(int interrupt, std::uint16_t function);

// Start-up: 250 first, then 251; returns the interrupt that answered. When neither
// answers, writes the three lines on standard output, waits for one line when standard
// input is a terminal, and halts with ExitNoDriver.
int CheckInterfaceDriver();
// The part of the check that decides: the interrupt that answered (250 or 251), or empty.
std::optional<int> FindInterfaceDriver();
// The interface number of the driver on that interrupt: 1 on 250, 2 on 251.
std::uint16_t InterfaceNumberOf(int interrupt);
// Lost driver: a call on a link that closed or did not answer in time reads 0. The
// handler runs once per interrupt until a call succeeds again (default: one French
// line on standard error). Passing an empty function restores the default.
void SetDriverLostHandler(std::function<void(int interrupt)> handler);
// "Le pilote de l'interruption 250 ne répond plus" (no final stop).
std::string DriverLostText(int interrupt);
// Number of calls that found no driver since the start, on every interrupt and on one:
// an acquisition remembers the count of the interrupts it reads and stops when it
// changes, whatever happens on the others.
std::uint64_t DriverLossCount();
std::uint64_t DriverLossCount(int interrupt);
// How long a greeting or an answer may take (1 s by default).
void SetDriverTimeout(double seconds);
double DriverTimeout();
// How long a call waits for its answer while the screen is live (the program sets 50 ms
// so that a slow driver never freezes the window); 0, the default, means DriverTimeout().
// While a DriverAcquisitionWait lives (an acquisition, a measured point), calls wait up
// to DriverTimeout() again.
void SetDriverLiveWait(double seconds);
inline constexpr double LiveDriverWait = 0.05;
class DriverAcquisitionWait {
  public:
    DriverAcquisitionWait();
    ~DriverAcquisitionWait();
    DriverAcquisitionWait(const DriverAcquisitionWait&) = delete;
    DriverAcquisitionWait& operator=(const DriverAcquisitionWait&) = delete;
};
// A lost link is tried again at most once per this interval of the program clock (1 s).
void SetDriverReconnectInterval(double seconds);
// Closes every link and forgets their state (tests, and a driver change).
void CloseDriverLinks();

} // namespace platform
