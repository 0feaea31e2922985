/*
 * Talks to interface drivers over local sockets, one per interrupt number, each call sending a set
 * of registers and reading one back. A link goes through three states: closed, connected, and
 * greeted once the driver's greeting has been checked; calls are made only on a greeted link. Any
 * failure closes the link, and a later call reopens it once the reconnect interval has passed.
 * Links, time limits and loss counts live in the platform state. The channel, output and text
 * functions are all built on CallDriver.
 */
#include "platform/driver.h"

#include "core/charset.h"
#include "core/halt.h"
#include "platform/clock.h"
#include "platform/platform_state.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>

using namespace core;

namespace platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

using Link = DriverConnection;

DriverState& State() {
    return Platform().Driver;
}

// A reconnection waits this long at most for the greeting, then goes on waiting
// across later calls, so that a hung driver never stalls the window.
constexpr double ReconnectGreetingWait = 0.05;

void DefaultLostHandler(int interrupt) {
    std::fprintf(stderr, "%s.\n", DriverLostText(interrupt).c_str());
}

// Clears the connection and its partly read greeting but keeps the attempt time, the last refusal
// and the loss count, so that closing a link neither bypasses the reconnect interval nor repeats a
// message.
void CloseLink(Link& link) {
    link.Fd.Reset();
    link.Greeted = false;
    link.GreetingBytes = 0;
}

// Reconnection is tried again and again, so the same reason in a row is printed only once.
// ReceiveGreeting clears LastRefusal after a valid greeting, and the reason can then be printed
// anew.
void Refuse(Link& link, int interrupt, const std::string& reason) {
    if (reason == link.LastRefusal) return;
    link.LastRefusal = reason;
    std::fprintf(stderr, "Pilote d'interface ignoré (interruption %d) : %s.\n", interrupt, reason.c_str());
}

std::string Errno() {
    return std::strerror(errno);
}

// Checks the directory and connects; false (the reason said when it is not mere absence).
bool Connect(Link& link, int interrupt) {
    const std::string dir = DriverSocketDirectory();
    struct stat st {};
    // lstat does not follow a symbolic link, so a link put in place of the directory fails the
    // S_ISDIR test below. A directory that does not exist simply means no driver, and nothing is
    // printed.
    if (::lstat(dir.c_str(), &st) != 0) {
        if (errno != ENOENT) Refuse(link, interrupt, "dossier " + dir + " illisible (" + Errno() + ")");
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        Refuse(link, interrupt, dir + " n'est pas un dossier");
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        Refuse(link, interrupt, "le dossier " + dir + " n'appartient pas à l'utilisateur");
        return false;
    }
    // No right may be open to the group or to others: mode 0750 leaves 050 and is refused, 0700
    // leaves nothing and passes.
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        Refuse(link, interrupt, "le dossier " + dir + " n'est pas privé (mode " + mode + ", il faut 0700)");
        return false;
    }
    const std::string path = DriverSocketPath(interrupt);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path needs room for its final zero byte, hence >= and the size() + 1 copied below.
    if (path.size() >= sizeof addr.sun_path) {
        Refuse(link, interrupt, "chemin de socket trop long : " + path);
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        Refuse(link, interrupt, "socket impossible (" + Errno() + ")");
        return false;
    }
    if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // Saved at once, because building the message may change errno. A missing socket, or one
        // that nobody listens on, is an absent driver and is not reported.
        const int err = errno;
        if (err != ENOENT && err != ECONNREFUSED)
            Refuse(link, interrupt, "connexion à " + path + " impossible (" + std::strerror(err) + ")");
        return false;
    }
    // The kernel itself gives the identity of the process at the other end. Only the user's own
    // processes and root's are accepted.
    ucred peer{};
    socklen_t len = sizeof peer;
    if (::getsockopt(fd.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0) {
        Refuse(link, interrupt, "identité du pilote inconnue (" + Errno() + ")");
        return false;
    }
    if (peer.uid != ::geteuid() && peer.uid != 0) {
        Refuse(link, interrupt,
               "le pilote appartient à un autre utilisateur (uid " + std::to_string(peer.uid) + ")");
        return false;
    }
    // The link takes the descriptor only after every check; on the earlier returns UniqueFd closes
    // it. ConnectedAt starts the time allowed for the whole greeting.
    link.Fd = std::move(fd);
    link.Greeted = false;
    link.GreetingBytes = 0;
    link.ConnectedAt = SteadyClock::now();
    return true;
}

int MillisecondsUntil(SteadyClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left) + 1;
}

// Reads into buffer until `size` bytes or the deadline. Returns bytes now held, or -1
// when the peer closed or failed.
long ReadUntil(int fd, unsigned char* buffer, std::size_t have, std::size_t size,
               SteadyClock::time_point deadline) {
    // Starts from the bytes already held, so a read cut short by its deadline can be resumed by a
    // later call. A count below size means that time ran out with the peer still connected.
    while (have < size) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, MillisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return -1;
        if (ready == 0) return static_cast<long>(have);
        const ssize_t n = ::recv(fd, buffer + have, size - have, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return -1;
        have += static_cast<std::size_t>(n);
    }
    return static_cast<long>(have);
}

// Pending leaves the link open with the bytes received so far; Failed means that the link has
// already been closed.
enum class Greeting { Done, Pending, Failed };

// Two limits apply: waitSeconds for this call, and the driver timeout counted from the connection.
// With a timeout of 1 s and a wait of 0.05 s, each call waits 0.05 s at most and returns Pending,
// and the link is given up 1 s after it was connected.
Greeting ReceiveGreeting(Link& link, int interrupt, double waitSeconds) {
    const auto fullDeadline = link.ConnectedAt + std::chrono::duration_cast<SteadyClock::duration>(
                                                     std::chrono::duration<double>(State().Timeout));
    auto deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                             std::chrono::duration<double>(waitSeconds));
    if (deadline > fullDeadline) deadline = fullDeadline;
    const long got =
        ReadUntil(link.Fd.Get(), link.Greeting, link.GreetingBytes, sizeof link.Greeting, deadline);
    if (got < 0) {
        CloseLink(link);
        return Greeting::Failed;
    }
    link.GreetingBytes = static_cast<std::size_t>(got);
    if (link.GreetingBytes < sizeof link.Greeting) {
        if (SteadyClock::now() < fullDeadline) return Greeting::Pending;
        CloseLink(link);
        Refuse(link, interrupt, "pas de salutation du pilote dans le délai");
        return Greeting::Failed;
    }
    if (!GreetingValid(link.Greeting)) {
        CloseLink(link);
        Refuse(link, interrupt, "salutation invalide");
        return Greeting::Failed;
    }
    link.Greeted = true;
    link.LastRefusal.clear();
    return Greeting::Done;
}

// A link whose peer has gone shows it as readable (end of file) or hung up.
bool LinkStillOpen(const Link& link) {
    // Bytes waiting unread also make poll return 1, so a link holding a stray answer counts as
    // unusable.
    pollfd p{link.Fd.Get(), POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
}

// Chooses how long a call may wait. The shorter live wait applies only when it is set and no
// DriverAcquisitionWait exists, and it never exceeds the timeout: with 1 s and 0.2 s, a call waits
// 0.2 s, but 1 s during an acquisition.
double CallWait() {
    const DriverState& state = State();
    if (state.AcquisitionWaits > 0 || state.LiveWait <= 0) return state.Timeout;
    return std::min(state.LiveWait, state.Timeout);
}

// One call and its answer. The answer must carry the call's AX and CX, and nothing may
// be waiting before the call is sent: a stray or late answer would otherwise be taken
// for the next call's and shift every later reading by one call.
bool Exchange(Link& link, const DriverRegisters& in, DriverRegisters& out) {
    if (!LinkStillOpen(link)) return false;
    unsigned char request[CallSize];
    EncodeRegisters(in, request);
    // One deadline covers both the sending and the answer, so the two together cannot exceed
    // CallWait.
    const auto deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                                   std::chrono::duration<double>(CallWait()));
    std::size_t sent = 0;
    while (sent < sizeof request) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
        // program. MSG_DONTWAIT leaves all the waiting to poll, which respects the deadline.
        const ssize_t n =
            ::send(link.Fd.Get(), request + sent, sizeof request - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{link.Fd.Get(), POLLOUT, 0};
            if (::poll(&p, 1, MillisecondsUntil(deadline)) <= 0) return false;
            continue;
        }
        return false;
    }
    unsigned char answer[CallSize];
    if (ReadUntil(link.Fd.Get(), answer, 0, sizeof answer, deadline) != static_cast<long>(sizeof answer))
        return false;
    out = DecodeRegisters(answer);
    return out.AX == in.AX && out.CX == in.CX;
}

// Counts every loss but calls the handler only for the first, until a successful call or
// DriverPresent clears LostReported. The empty result lets CallDriver return it directly.
std::optional<DriverRegisters> Lost(Link& link, int interrupt) {
    DriverState& state = State();
    ++state.LossCount;
    ++link.Losses;
    if (!link.LostReported) {
        link.LostReported = true;
        if (state.LostHandler)
            state.LostHandler(interrupt);
        else
            DefaultLostHandler(interrupt);
    }
    return std::nullopt;
}

// Opens a link that is closed, at most once per reconnect interval.
bool EnsureOpen(Link& link, int interrupt) {
    if (!link.Fd) {
        // The interval runs on the program clock, while the waits on the socket use the steady
        // clock: a FakeClock moves the first and not the second.
        const std::int64_t now = ProgramClock().MonotonicNanoseconds();
        if (link.Attempted &&
            now - link.LastAttempt < static_cast<std::int64_t>(State().ReconnectInterval * 1e9))
            return false;
        link.Attempted = true;
        link.LastAttempt = now;
        if (!Connect(link, interrupt)) return false;
    }
    // A link still waiting for its greeting is not held back by the interval: each call goes on
    // reading it for a short while.
    if (!link.Greeted) return ReceiveGreeting(link, interrupt, ReconnectGreetingWait) == Greeting::Done;
    return true;
}

} // namespace

std::string DriverSocketPath(int interrupt) {
    return core::DriverSocketPath(DriverSocketDirectory(), interrupt);
}

// An explicit search, so it ignores the reconnect interval and waits up to the full timeout for
// the greeting. A link that is not both greeted and quiet is dropped and opened afresh.
bool DriverPresent(int interrupt) {
    Link& link = State().Links[interrupt];
    if (link.Fd && link.Greeted && LinkStillOpen(link)) return true;
    CloseLink(link);
    link.Attempted = true;
    link.LastAttempt = ProgramClock().MonotonicNanoseconds();
    if (!Connect(link, interrupt)) return false;
    if (ReceiveGreeting(link, interrupt, State().Timeout) != Greeting::Done) {
        // A greeting still pending is not left for later calls here: the answer has to be yes or
        // no.
        CloseLink(link);
        return false;
    }
    link.LostReported = false;
    return true;
}

// Makes one call, opening the link if need be, and gives nothing when the driver is lost. A failed
// call is not sent again, so the caller cannot tell whether the driver carried it out.
std::optional<DriverRegisters> CallDriver(int interrupt, DriverRegisters in) {
    Link& link = State().Links[interrupt];
    if (!EnsureOpen(link, interrupt)) return Lost(link, interrupt);
    DriverRegisters out;
    if (!Exchange(link, in, out)) {
        // Closing also discards an answer that arrives late, which the next call could otherwise
        // read as its own.
        CloseLink(link);
        // The next call may try again at once only after the interval.
        link.LastAttempt = ProgramClock().MonotonicNanoseconds();
        return Lost(link, interrupt);
    }
    link.LostReported = false;
    return out;
}

// Read from the greeting kept in the link, without a call to the driver. It gives 0 when the link
// cannot be opened, and that is not counted as a loss.
std::uint16_t DriverLinkVersion(int interrupt) {
    Link& link = State().Links[interrupt];
    if (!EnsureOpen(link, interrupt)) return 0;
    return GreetingVersion(link.Greeting);
}

// Sends many calls without waiting for each answer. It is all or nothing: out receives one answer
// per call, in the same order, or is left empty, and a failed batch counts as one loss. The
// CallWait deadline covers the whole batch, not each call.
bool CallDriverPipelined(int interrupt, const std::vector<DriverRegisters>& in,
                         std::vector<DriverRegisters>& out) {
    out.clear();
    if (in.empty()) return true;
    Link& link = State().Links[interrupt];
    if (!EnsureOpen(link, interrupt)) {
        Lost(link, interrupt);
        return false;
    }
    std::vector<unsigned char> request(in.size() * CallSize), answers(in.size() * CallSize);
    for (std::size_t i = 0; i < in.size(); ++i)
        EncodeRegisters(in[i], &request[i * CallSize]);
    const auto deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                                   std::chrono::duration<double>(CallWait()));
    // Sending and reading go together, a bounded number of calls ahead, so that neither
    // side's buffer fills while the other waits.
    constexpr std::size_t Ahead = 256 * CallSize;
    std::size_t sent = 0, received = 0;
    bool failed = false;
    while (received < answers.size() && !failed) {
        // Sending may run at most 256 calls ahead of the answers: of 1000 calls, 256 go out at
        // first, and 10 answers allow 10 more.
        const std::size_t window = std::min(request.size(), received + Ahead);
        // POLLOUT is asked for only when there is something to send; otherwise a writable socket
        // would wake poll at once and the loop would spin.
        pollfd p{link.Fd.Get(), static_cast<short>(POLLIN | (sent < window ? POLLOUT : 0)), 0};
        const int ready = ::poll(&p, 1, MillisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            failed = true;
            break;
        }
        if ((p.revents & POLLOUT) && sent < window) {
            const ssize_t n =
                ::send(link.Fd.Get(), request.data() + sent, window - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                sent += static_cast<std::size_t>(n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                failed = true;
        }
        // A hang-up is handled by reading too, so answers already received are still collected
        // before recv reports the end.
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n =
                ::recv(link.Fd.Get(), answers.data() + received, answers.size() - received, MSG_DONTWAIT);
            if (n > 0)
                received += static_cast<std::size_t>(n);
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                failed = true;
        }
    }
    if (!failed) {
        out.resize(in.size());
        for (std::size_t i = 0; i < in.size() && !failed; ++i) {
            out[i] = DecodeRegisters(&answers[i * CallSize]);
            // Answers are matched by position, so one that does not repeat its call's AX and CX
            // rejects the whole batch.
            failed = out[i].AX != in[i].AX || out[i].CX != in[i].CX;
        }
    }
    if (failed) {
        out.clear();
        CloseLink(link);
        link.LastAttempt = ProgramClock().MonotonicNanoseconds();
        Lost(link, interrupt);
        return false;
    }
    link.LostReported = false;
    return true;
}

core::Expected<long double> ReadChannel(const DriverChannel& channel) {
    const auto ax = static_cast<std::uint16_t>(channel.Function + channel.Offset);
    const auto out = CallDriver(channel.Interrupt, {ax, 0, 0});
    if (!out) return Unexpected(DriverLostText(channel.Interrupt), channel.Interrupt);
    // For offset 100 the driver's unsigned count is centred on zero: 0 gives -32768, 32768 gives 0
    // and 65535 gives 32767. Other offsets return the count as it is.
    if (channel.Offset == 100) return static_cast<long double>(out->BX) - 32768.0L;
    return static_cast<long double>(out->BX);
}

bool WriteOutput(int interrupt, int channel, std::int16_t value) {
    const auto ax = static_cast<std::uint16_t>(1100 + channel);
    // Shifts the signed value into an unsigned register: -32768 becomes 0, 0 becomes 32768 and
    // 32767 becomes 65535. The sum is cut to 16 bits, which brings negative values to the right
    // place.
    const auto bx = static_cast<std::uint16_t>(static_cast<std::uint16_t>(value) + 32768u);
    return CallDriver(interrupt, {ax, bx, 0}).has_value();
}

std::uint16_t DriverCall(int interrupt, std::uint16_t function, std::uint16_t argument) {
    const auto out = CallDriver(interrupt, {function, argument, 0});
    // A lost driver and an answer of 0 look the same here; a caller that must tell them apart
    // needs CallDriver.
    return out ? out->BX : 0;
}

// Fetches the text one byte per call, its position from 1 to 71 in CX. A zero byte ends it, and so
// does a lost driver, in which case the text read so far is returned. The result starts with a
// space even when nothing was read.
String79 ReadDriverText(int interrupt, std::uint16_t function) {
    std::string bytes;
    for (std::uint16_t k = 1; k <= 71; ++k) {
        const auto out = CallDriver(interrupt, {function, 0, k});
        if (!out || out->BX == 0) break;
        bytes.push_back(static_cast<char>(out->BX & 0xFF));
    }
    return String79(" " + Cp437ToUtf8(bytes));
}

std::optional<int> FindInterfaceDriver() {
    // 250 is tried first and wins if both answer. Each try may last as long as the driver timeout.
    for (const int interrupt : {250, 251})
        if (DriverPresent(interrupt)) return interrupt;
    return std::nullopt;
}

std::uint16_t InterfaceNumberOf(int interrupt) {
    return interrupt == 251 ? 2 : 1;
}

int CheckInterfaceDriver() {
    if (const std::optional<int> found = FindInterfaceDriver()) return *found;
    std::cout << "il FAUT un pilote d'interface installé à\n"
              << "l'interruption 250 (FAh) ou bien 251 (FBh)\n"
              << "appuyez sur \"Entrée\"\n"
              << std::flush;
    // Waits for the key only at a terminal, so a run with redirected input goes straight on to
    // Halt.
    if (::isatty(STDIN_FILENO)) {
        std::string line;
        std::getline(std::cin, line);
    }
    Halt(ExitNoDriver);
}

std::string DriverLostText(int interrupt) {
    return "Le pilote de l'interruption " + std::to_string(interrupt) + " ne répond plus";
}

void SetDriverLostHandler(std::function<void(int interrupt)> handler) {
    // An empty function brings back the message on standard error, since Lost tests the handler
    // before calling it.
    State().LostHandler = std::move(handler);
}

std::uint64_t DriverLossCount() {
    return State().LossCount;
}

std::uint64_t DriverLossCount(int interrupt) {
    const auto& links = State().Links;
    // find is used so that asking about an interrupt never called does not add a link for it.
    const auto it = links.find(interrupt);
    return it == links.end() ? 0 : it->second.Losses;
}

void SetDriverTimeout(double seconds) {
    // Zero, a negative value or NaN falls back to 1 s, so a call always has some time to be
    // answered.
    State().Timeout = seconds > 0 ? seconds : 1.0;
}

double DriverTimeout() {
    return State().Timeout;
}

void SetDriverLiveWait(double seconds) {
    // Here 0 is meaningful: it turns the live wait off, and CallWait then uses the timeout.
    State().LiveWait = seconds > 0 ? seconds : 0.0;
}

// Counted rather than flagged, so that these objects may overlap: the full timeout applies until
// the last one is destroyed.
DriverAcquisitionWait::DriverAcquisitionWait() {
    ++State().AcquisitionWaits;
}
DriverAcquisitionWait::~DriverAcquisitionWait() {
    --State().AcquisitionWaits;
}

void SetDriverReconnectInterval(double seconds) {
    // 0 is accepted and lets every call try to reconnect at once.
    State().ReconnectInterval = seconds >= 0 ? seconds : 1.0;
}

void CloseDriverLinks() {
    DriverState& state = State();
    for (auto& [interrupt, link] : state.Links)
        CloseLink(link);
    // Forgets each link's refusal, attempt time and own loss count as well, so the next call may
    // connect immediately. The overall LossCount is kept.
    state.Links.clear();
}

} // namespace platform
