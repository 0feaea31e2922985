/*
 * Plays the driver's end of the socket protocol from a background thread. The constructor binds
 * and listens in the caller's thread, so a client can connect as soon as it returns, then starts
 * Serve(), which polls the wake pipe, the listening socket and the clients in one loop. Each
 * complete call is decoded, logged under m_mutex, passed to m_answer and answered on the same
 * connection. Close() ends the loop through the pipe and joins the thread before giving up the
 * descriptors.
 */
#include "fake_driver.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

using namespace core;

namespace testsupport {

std::string FakeDriver::StandardGreeting() {
    // The length is given because the text holds a zero byte: without it the string would end
    // after five characters.
    return std::string("ONDV\x01\x00\xCD\xAB", 8);
}

std::string FakeDriver::CurrentGreeting() {
    unsigned char greeting[GreetingSize];
    EncodeGreeting(greeting);
    return std::string(reinterpret_cast<const char*>(greeting), sizeof greeting);
}

FakeDriver::FakeDriver(int interrupt, Answer answer, std::string greeting)
    : m_path(DriverSocketPath(DriverSocketDirectory(), interrupt)), m_answer(std::move(answer)),
      m_greeting(std::move(greeting)) {
    // Close-on-exec: a program the test starts does not inherit the driver's sockets.
    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, m_path.c_str(), sizeof addr.sun_path - 1);
    // The chain stops at the first step that fails, so errno below belongs to that step. No thread
    // is started then, and the destructor closes whatever was opened.
    m_ok = m_listen >= 0 && ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
           ::listen(m_listen, 8) == 0 && ::pipe2(m_wake, O_CLOEXEC) == 0;
    if (!m_ok) {
        ADD_FAILURE() << "the fake driver cannot listen on " << m_path << ": " << std::strerror(errno);
        return;
    }
    m_thread = std::thread([this] { Serve(); });
}

FakeDriver::~FakeDriver() {
    Close();
    for (int fd : {m_listen, m_wake[0], m_wake[1]})
        if (fd >= 0) ::close(fd);
}

void FakeDriver::Close() {
    // Covers a second call, such as the destructor's after a test's own, and a constructor that
    // failed.
    if (!m_thread.joinable()) return;
    const char byte = 1;
    // Without this byte poll() would go on waiting and the join below would hang, so a failed
    // write ends the process.
    if (::write(m_wake[1], &byte, 1) != 1) std::abort();
    m_thread.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    // The destructor's loop skips -1, so nothing is closed twice.
    m_listen = m_wake[0] = m_wake[1] = -1;
    ::unlink(m_path.c_str());
}

std::vector<DriverRegisters> FakeDriver::Calls() {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void FakeDriver::Serve() {
    std::vector<int> clients;
    for (;;) {
        std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
        for (int c : clients)
            fds.push_back({c, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[0].revents) break;
        if (fds[1].revents) {
            // The new client is not in fds yet; its first call is read on the next turn of the
            // loop.
            const int c = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                if (!m_greeting.empty()) (void)!::send(c, m_greeting.data(), m_greeting.size(), MSG_NOSIGNAL);
                clients.push_back(c);
            }
        }
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            unsigned char in[CallSize];
            // MSG_WAITALL waits for a whole call; a shorter count means the client has closed or
            // the read failed.
            if (::recv(fds[i].fd, in, CallSize, MSG_WAITALL) != static_cast<ssize_t>(CallSize)) {
                ::close(fds[i].fd);
                // Only clients shrinks here; fds is this turn's snapshot, so the index i stays
                // valid.
                std::erase(clients, fds[i].fd);
                continue;
            }
            // The bytes are taken apart by hand, not with the protocol's own decoder, so
            // that a fault there shows up in the link's tests.
            const DriverRegisters regs{static_cast<std::uint16_t>(in[0] | in[1] << 8),
                                       static_cast<std::uint16_t>(in[2] | in[3] << 8),
                                       static_cast<std::uint16_t>(in[4] | in[5] << 8)};
            {
                // The lock ends before m_answer runs, so an answer function may itself use
                // Calls().
                std::lock_guard lock(m_mutex);
                m_calls.push_back(regs);
            }
            if (!m_answer) continue; // a driver that never answers
            const DriverRegisters answer = m_answer(regs);
            // Low byte first, as in the calls: an AX of 0x1234 leaves as 0x34, 0x12.
            const unsigned char out[CallSize] = {
                static_cast<unsigned char>(answer.AX), static_cast<unsigned char>(answer.AX >> 8),
                static_cast<unsigned char>(answer.BX), static_cast<unsigned char>(answer.BX >> 8),
                static_cast<unsigned char>(answer.CX), static_cast<unsigned char>(answer.CX >> 8)};
            // A repeated answer goes out with the answer, in one write: it is in the socket
            // before the program can send its next call, so what the program meets does not
            // depend on how the threads are scheduled.
            const bool repeat = m_repeatNext.exchange(false);
            unsigned char twice[2 * CallSize];
            std::memcpy(twice, out, CallSize);
            std::memcpy(twice + CallSize, out, CallSize);
            (void)!::send(fds[i].fd, twice, repeat ? 2 * CallSize : CallSize, MSG_NOSIGNAL);
            m_sent += repeat ? 2 : 1;
        }
    }
    for (int c : clients)
        ::close(c);
}

} // namespace testsupport
