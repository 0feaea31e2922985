#pragma once
// The socket side of ondivar-pilote: prepares the private socket directory, refuses to
// start when a live driver already answers, replaces a stale socket, then serves any
// number of clients from one poll loop, one call at a time. Clients must be the same
// user or root. Removes its socket when it ends.

#include "core/expected.h"
#include "core/unique_fd.h"
#include "driver/dispatch.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace pilote {

// Creates the directory (mode 0700) when missing; otherwise it must be a directory of
// this user that nobody else may enter; else a French reason.
[[nodiscard]] core::Expected<void> PrepareSocketDirectory(const std::string& directory);
// Whether the directory is private (as PrepareSocketDirectory checks, without creating).
[[nodiscard]] core::Expected<void> CheckSocketDirectory(const std::string& directory);

enum class Probe { Live, Absent, Refused };
// Connects to a socket and waits up to `seconds` for a valid greeting from a peer that
// is this user or root.
Probe ProbeDriver(const std::string& socketPath, double seconds);

class DriverServer {
  public:
    DriverServer(Backend& backend, int interrupt, std::string directory);
    ~DriverServer();
    DriverServer(const DriverServer&) = delete;
    DriverServer& operator=(const DriverServer&) = delete;

    // Nothing on success, else a French reason (the server is then unusable).
    [[nodiscard]] core::Expected<void> Open();
    // Serves until Stop(); returns when stopped.
    void Run();
    // Safe from a signal handler or another thread.
    void Stop();
    // Every call is written there ("AX BX CX -> AX BX CX") when set.
    void SetJournal(std::FILE* journal) { m_journal = journal; }
    const std::string& SocketPathName() const { return m_path; }
    int WakeDescriptor() const { return m_wake[1].Get(); }

  private:
    struct Client {
        core::UniqueFd fd;
        unsigned char buffer[core::CallSize];
        std::size_t have;
    };
    void Accept();
    bool Serve(Client& client); // false: drop the client
    // Out of file descriptors, the listening socket stays readable: it is left out of
    // the poll until then, so the loop does not spin, and the shortage is said once.
    std::chrono::steady_clock::time_point m_acceptPausedUntil{};
    std::chrono::steady_clock::time_point m_lastShortage{};
    bool m_shortageReported = false;

    Dispatcher m_dispatcher;
    int m_interrupt;
    std::string m_directory;
    std::string m_path;
    core::UniqueFd m_listen;
    core::UniqueFd m_wake[2]; // read end, write end
    bool m_bound = false;
    std::vector<Client> m_clients;
    std::FILE* m_journal = nullptr;
};

} // namespace pilote
