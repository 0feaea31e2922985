#include "driver/test_driver.h"

#include "driver/protocol.h"
#include "driver/server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace pilote {

PrivateDriverDirectory::PrivateDriverDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ondivar-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    m_path = pattern;
    if (const char* previous = std::getenv("ONDIVAR_PILOTES")) {
        m_hadPrevious = true;
        m_previous = previous;
    }
    ::setenv("ONDIVAR_PILOTES", m_path.c_str(), 1);
}

PrivateDriverDirectory::~PrivateDriverDirectory() {
    if (m_hadPrevious)
        ::setenv("ONDIVAR_PILOTES", m_previous.c_str(), 1);
    else
        ::unsetenv("ONDIVAR_PILOTES");
    std::error_code ignored;
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

namespace {
pid_t Spawn(const std::vector<std::string>& argv, const std::string& stderrPath) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!stderrPath.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int DecodeStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}
} // namespace

std::unique_ptr<DriverProcess> DriverProcess::Start(const std::vector<std::string>& argv, int interrupt,
                                                    const std::string& stderrPath) {
    const pid_t pid = Spawn(argv, stderrPath);
    if (pid < 0) return nullptr;
    std::unique_ptr<DriverProcess> process(new DriverProcess(pid));
    const std::string socket = SocketPath(SocketDirectory(), interrupt);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ProbeDriver(socket, 0.5) == Probe::Live) return process;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            process->m_status = DecodeStatus(status);
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr; // the destructor stops it
}

std::unique_ptr<DriverProcess> DriverProcess::StartPilote(const std::string& binary, int interrupt,
                                                          const std::vector<std::string>& extra,
                                                          const std::string& stderrPath) {
    std::vector<std::string> argv{binary, "--interruption", std::to_string(interrupt)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return Start(argv, interrupt, stderrPath);
}

int DriverProcess::Reap(int signal, double graceSeconds) {
    if (m_status >= 0) return m_status;
    ::kill(m_pid, signal);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(graceSeconds);
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) break;
        if (r < 0) return m_status = -1;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return m_status = DecodeStatus(status);
}

int DriverProcess::Stop(int signal) {
    return Reap(signal, 5.0);
}

void DriverProcess::Kill() {
    Reap(SIGKILL, 5.0);
}

DriverProcess::~DriverProcess() {
    Stop();
}

int RunToEnd(const std::vector<std::string>& argv, const std::string& stderrPath) {
    const pid_t pid = Spawn(argv, stderrPath);
    if (pid < 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return DecodeStatus(status);
}

} // namespace pilote
