/*
 * Owns the listening socket and its clients, and passes their register calls to the dispatcher
 * from a single thread. Open must succeed before Run: it checks the directory, deals with an
 * existing socket file, then creates the wake-up pipe and the listener. Run polls the pipe, the
 * listener and the clients; Accept checks and greets newcomers, and Serve turns complete records
 * into calls and answers. A client's unfinished record stays in its own buffer between rounds.
 * ProbeDriver plays the client side of the same greeting to tell a live driver from a leftover
 * file.
 */
#include "driver/server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

using namespace core;

namespace pilote {

namespace {
constexpr std::chrono::milliseconds AcceptPause{200};
constexpr std::chrono::seconds ShortageQuietSpell{60};

std::string Errno() {
    return std::strerror(errno);
}

// Refuses a path that would not fit with its final zero byte, rather than cut it and reach another
// file.
bool FillAddress(const std::string& path, sockaddr_un& addr) {
    addr = {};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Asks the kernel who is at the other end, so nothing the peer sends matters. When the query
// fails, the answer is false and *uid keeps the caller's value.
bool PeerAllowed(int fd, uid_t* uid) {
    ucred peer{};
    socklen_t len = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0) return false;
    if (uid) *uid = peer.uid;
    return peer.uid == ::geteuid() || peer.uid == 0;
}
} // namespace

core::Expected<void> CheckSocketDirectory(const std::string& directory) {
    // lstat does not follow a symbolic link, so a link to a directory fails the type test below.
    struct stat st {};
    if (::lstat(directory.c_str(), &st) != 0)
        return core::Unexpected("dossier " + directory + " inaccessible (" + Errno() + ")");
    if (!S_ISDIR(st.st_mode)) return core::Unexpected(directory + " n'est pas un dossier");
    if (st.st_uid != ::geteuid())
        return core::Unexpected("le dossier " + directory + " n'appartient pas à l'utilisateur");
    // Any permission bit for group or others is refused: mode 0750 leaves 050 under this mask,
    // 0700 leaves 0.
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return core::Unexpected("le dossier " + directory + " n'est pas privé (mode " + mode +
                                ", il faut 0700)");
    }
    return {};
}

core::Expected<void> PrepareSocketDirectory(const std::string& directory) {
    // An existing directory is no error at this point; the check that follows decides for both
    // cases.
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        return core::Unexpected("impossible de créer le dossier " + directory + " (" + Errno() + ")");
    return CheckSocketDirectory(directory);
}

// A failed connection, a missing or wrong greeting and a timeout all give Absent; Refused means
// that something accepted the connection but its owner could not be confirmed as this user or
// root.
Probe ProbeDriver(const std::string& socketPath, double seconds) {
    sockaddr_un addr;
    if (!FillAddress(socketPath, addr)) return Probe::Absent;
    const UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) return Probe::Absent;
    const int fd = socket.Get();
    Probe result = Probe::Absent;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        if (!PeerAllowed(fd, nullptr)) {
            result = Probe::Refused;
        } else {
            unsigned char greeting[GreetingSize];
            std::size_t have = 0;
            // One deadline covers the whole greeting, so a peer that sends a byte at a time cannot
            // prolong the wait.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            while (have < GreetingSize) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - std::chrono::steady_clock::now())
                                      .count();
                if (left <= 0) break;
                pollfd p{fd, POLLIN, 0};
                const int ready = ::poll(&p, 1, static_cast<int>(left));
                // An interrupted wait goes round again, where the remaining time is computed
                // afresh.
                if (ready < 0 && errno == EINTR) continue;
                if (ready <= 0) break;
                const ssize_t n = ::recv(fd, greeting + have, GreetingSize - have, 0);
                if (n <= 0) break;
                // A stream may deliver the greeting in pieces, so bytes are gathered until it is
                // complete.
                have += static_cast<std::size_t>(n);
            }
            if (have == GreetingSize && GreetingValid(greeting)) result = Probe::Live;
        }
    }
    return result;
}

DriverServer::DriverServer(Backend& backend, int interrupt, std::string directory)
    : m_dispatcher(backend), m_interrupt(interrupt), m_directory(std::move(directory)),
      m_path(SocketPath(m_directory, interrupt)) {}

// Clients and listener are closed before the file is removed. m_bound guards the removal: when
// Open gave up because another driver answers, the file at this path belongs to that driver.
DriverServer::~DriverServer() {
    m_clients.clear();
    m_listen.Reset();
    // Nothing is left to tell at the end: a socket that cannot be removed is found stale
    // and replaced at the next start.
    if (m_bound) (void)::unlink(m_path.c_str());
}

core::Expected<void> DriverServer::Open() {
    if (core::Expected<void> prepared = PrepareSocketDirectory(m_directory); !prepared) return prepared;
    sockaddr_un addr;
    if (!FillAddress(m_path, addr)) return core::Unexpected("chemin de socket trop long : " + m_path);
    struct stat st {};
    // bind fails while any file holds the path, so a leftover must go first. Something other than
    // a socket is never removed, and a live driver stops the start.
    if (::lstat(m_path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return core::Unexpected(m_path + " existe et n'est pas une socket");
        if (ProbeDriver(m_path, 1.0) == Probe::Live)
            return core::Unexpected("un pilote répond déjà sur l'interruption " +
                                    std::to_string(m_interrupt) + " (" + m_path + ")");
        std::fprintf(stderr, "ondivar-pilote : socket périmée %s remplacée.\n", m_path.c_str());
        if (::unlink(m_path.c_str()) != 0 && errno != ENOENT)
            return core::Unexpected("socket périmée " + m_path + " impossible à supprimer (" + Errno() + ")");
    }
    int wake[2];
    // Non-blocking, so that neither Stop nor the signal handler can hang on a full pipe.
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return core::Unexpected("tube interne impossible (" + Errno() + ")");
    m_wake[0].Reset(wake[0]);
    m_wake[1].Reset(wake[1]);
    m_listen.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!m_listen) return core::Unexpected("socket impossible (" + Errno() + ")");
    if (::bind(m_listen.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return core::Unexpected("impossible d'ouvrir " + m_path + " (" + Errno() + ")");
    // From here the file is this server's own, and the destructor removes it even if a later step
    // fails.
    m_bound = true;
    // The private directory already keeps others out; the socket's own mode is kept
    // strict too, and a failure to set it is a reason not to serve.
    if (::chmod(m_path.c_str(), 0600) != 0)
        return core::Unexpected("droits de " + m_path + " impossibles à fixer (" + Errno() + ")");
    // Connections are possible only from this call on, so the file already has its strict mode
    // when the first client arrives.
    if (::listen(m_listen.Get(), 64) != 0)
        return core::Unexpected("écoute impossible sur " + m_path + " (" + Errno() + ")");
    return {};
}

void DriverServer::Stop() {
    const char byte = 1;
    if (m_wake[1]) {
        const ssize_t written = ::write(m_wake[1].Get(), &byte, 1);
        (void)written; // a full pipe already holds a wake-up
    }
}

// Takes every waiting connection until the listener has none left. A client dropped by continue is
// closed by its UniqueFd.
void DriverServer::Accept() {
    for (;;) {
        UniqueFd client(::accept4(m_listen.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!client) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                const auto now = std::chrono::steady_clock::now();
                // The connection that could not be accepted keeps the listener readable; without a
                // pause, poll would return at once, again and again.
                m_acceptPausedUntil = now + AcceptPause;
                // Said once for a shortage, however long it lasts: again only after a
                // quiet spell.
                if (!m_shortageReported || now - m_lastShortage > ShortageQuietSpell)
                    std::fprintf(
                        stderr,
                        "ondivar-pilote : connexion impossible à accepter (%s) ; les nouveaux clients "
                        "attendent qu'une connexion se ferme.\n",
                        Errno().c_str());
                m_shortageReported = true;
                m_lastShortage = now;
            }
            return; // EAGAIN, or a client that gave up meanwhile
        }
        uid_t uid = 0;
        if (!PeerAllowed(client.Get(), &uid)) {
            std::fprintf(stderr, "ondivar-pilote : client refusé (uid %u).\n", static_cast<unsigned>(uid));
            continue;
        }
        unsigned char greeting[GreetingSize];
        EncodeGreeting(greeting);
        // The greeting must go out whole: a client with half of it could not find the start of the
        // answers that follow.
        if (::send(client.Get(), greeting, sizeof greeting, MSG_NOSIGNAL) !=
            static_cast<ssize_t>(sizeof greeting))
            continue;
        m_clients.push_back({std::move(client), {}, 0});
    }
}

// Reads until the socket is empty, making a call each time CallSize bytes are complete. An
// incomplete record waits in the client's buffer for the next round.
bool DriverServer::Serve(Client& client) {
    // The answers to the calls that came together go back in one write: a client that
    // sends many calls ahead is not answered one small message at a time.
    std::vector<unsigned char> answers;
    bool keep = true;
    for (;;) {
        const ssize_t n = ::recv(client.fd.Get(), client.buffer + client.have, CallSize - client.have, 0);
        // The peer has finished sending. The loop ends without returning, so calls read just
        // before still get their answers.
        if (n == 0) {
            keep = false;
            break;
        }
        if (n < 0) {
            // An empty socket or an interrupted read is no failure; poll reports the client again
            // when data is there.
            keep = errno == EAGAIN || errno == EINTR;
            break;
        }
        client.have += static_cast<std::size_t>(n);
        if (client.have < CallSize) continue;
        client.have = 0;
        const Registers in = DecodeRegisters(client.buffer);
        const Registers out = m_dispatcher.Call(in);
        if (m_journal) {
            std::fprintf(m_journal, "%u %u %u -> %u %u %u\n", in.AX, in.BX, in.CX, out.AX, out.BX, out.CX);
            // Flushed at each call, so the journal is up to date even if the process is killed.
            std::fflush(m_journal);
        }
        unsigned char answer[CallSize];
        EncodeRegisters(out, answer);
        answers.insert(answers.end(), answer, answer + CallSize);
    }
    if (answers.empty()) return keep;
    // A client that does not read its answers is dropped rather than waited for.
    if (::send(client.fd.Get(), answers.data(), answers.size(), MSG_NOSIGNAL | MSG_DONTWAIT) !=
        static_cast<ssize_t>(answers.size()))
        return false;
    return keep;
}

// Slot 0 of the poll list is the wake-up pipe, slot 1 the listener, and client i sits at i + 2.
// The list is rebuilt each round because clients come and go.
void DriverServer::Run() {
    std::vector<pollfd> fds;
    for (;;) {
        fds.clear();
        fds.push_back({m_wake[0].Get(), POLLIN, 0});
        // A paused listener is polled for nothing (negative descriptor) until the pause ends.
        const auto now = std::chrono::steady_clock::now();
        const bool paused = now < m_acceptPausedUntil;
        fds.push_back({paused ? -1 : m_listen.Get(), POLLIN, 0});
        for (const auto& c : m_clients)
            fds.push_back({c.fd.Get(), POLLIN, 0});
        // The cast drops fractions of a millisecond, so one is added: with 0.4 ms left, a wait of
        // 0 would spin until the pause ends. Without a pause, the wait has no limit.
        const int wait = paused ? static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                       m_acceptPausedUntil - now)
                                                       .count() +
                                                   1)
                                : -1;
        if (::poll(fds.data(), fds.size(), wait) < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "ondivar-pilote : poll (%s).\n", Errno().c_str());
            return;
        }
        // The byte is not read, so the pipe stays readable and a later Run would return at once.
        if (fds[0].revents) return;
        // Clients first (their indices match fds), then the new ones.
        std::vector<Client> kept;
        kept.reserve(m_clients.size());
        for (std::size_t i = 0; i < m_clients.size(); ++i) {
            Client& c = m_clients[i];
            // Hang-ups and errors go to Serve as well, where recv reveals them and the client is
            // dropped.
            const short ev = fds[i + 2].revents;
            if (ev && !Serve(c)) {
                c.fd.Reset();
                continue;
            }
            kept.push_back(std::move(c));
        }
        m_clients.swap(kept);
        // Accepting comes last because it lengthens m_clients, and the new entries have no slot in
        // this round's list.
        if (fds[1].revents & POLLIN) Accept();
    }
}

} // namespace pilote
