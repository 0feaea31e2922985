#include "dos/launch.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

extern char** environ;

String79 SwapMessage{SwapMessageInitial};
std::optional<std::vector<std::string>> EnvironmentTable;

namespace {

std::function<void()> g_beforeLaunch;
std::function<void()> g_afterLaunch;

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

bool EndsWithNoCase(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && EqualNoCase(text.substr(text.size() - ending.size()), ending);
}

// A file the launch can run: a regular file, executable, or readable for a script.
bool IsRunnable(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return access(path.c_str(), IsScriptName(path) ? R_OK : X_OK) == 0;
}

bool SearchPath(std::string& name) {
    const std::string path = GetEnvironmentString("PATH").str();
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string dir = path.substr(start, end - start);
        start = end + 1;
        if (dir.empty()) continue;
        std::string candidate = dir.back() == '/' ? dir + name : dir + "/" + name;
        if (IsRunnable(candidate)) {
            name = candidate;
            return true;
        }
    }
    return false;
}

// Builds a NULL-ended pointer array over strings that outlive it.
std::vector<char*> PointerArray(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

std::uint16_t TerminationWord(int status) {
    if (WIFSIGNALED(status)) return static_cast<std::uint16_t>(LaunchTerminatedBySignal | (WTERMSIG(status) & 0xFF));
    if (WIFEXITED(status)) return static_cast<std::uint16_t>(WEXITSTATUS(status) & 0xFF);
    return static_cast<std::uint16_t>(LaunchStartFailed | (ECHILD & 0xFF));
}

// While a child runs in the same terminal, Ctrl+C and Ctrl+\ are for the child only,
// as with system(): the program ignores them and puts its handling back afterwards.
class TerminalSignalsIgnored {
public:
    TerminalSignalsIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGINT, &ignore, &m_int);
        sigaction(SIGQUIT, &ignore, &m_quit);
    }
    ~TerminalSignalsIgnored() {
        sigaction(SIGINT, &m_int, nullptr);
        sigaction(SIGQUIT, &m_quit, nullptr);
    }
    TerminalSignalsIgnored(const TerminalSignalsIgnored&) = delete;
    TerminalSignalsIgnored& operator=(const TerminalSignalsIgnored&) = delete;

private:
    struct sigaction m_int {};
    struct sigaction m_quit {};
};

void WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace

bool IsScriptName(std::string_view name) { return EndsWithNoCase(name, ".bat") || EndsWithNoCase(name, ".sh"); }

std::vector<std::string> SplitWords(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

String255 GetEnvironmentString(std::string_view name) {
    if (EnvironmentTable) {
        for (const std::string& entry : *EnvironmentTable) {
            if (entry.size() > name.size() && entry[name.size()] == '=' &&
                EqualNoCase(std::string_view(entry).substr(0, name.size()), name))
                return String255(std::string_view(entry).substr(name.size() + 1));
        }
        return {};
    }
    const std::string key(name);
    const char* value = std::getenv(key.c_str());
    return value ? String255(value) : String255();
}

bool FileExists(std::string_view name) {
    if (name.empty()) return false;
    struct stat st {};
    return stat(std::string(name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

String79 SwapDirectory() {
    std::string dir;
    for (const char* variable : {"TMPDIR", "TMP", "TEMP"}) {
        dir = GetEnvironmentString(variable).str();
        if (!dir.empty()) break;
    }
    if (dir.empty()) return {};
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(dir.c_str(), W_OK | X_OK) != 0) return {};
    if (dir.back() != '/') dir += '/';
    // A directory cut to fit would name another one: the current directory is safer.
    if (Utf8Length(dir) > String79::MaxLength) return {};
    return String79(dir);
}

bool FindProgram(std::string& name) {
    if (name.empty()) {
        name = GetEnvironmentString("SHELL").str();
        if (name.empty()) name = "/bin/sh";
    }
    if (name.find('/') != std::string::npos) return IsRunnable(name);
    if (IsRunnable(name)) {
        name = "./" + name;
        return true;
    }
    return SearchPath(name);
}

bool FindProgramInPath(std::string& name) {
    if (name.empty()) return false;
    if (name.find('/') != std::string::npos) return IsRunnable(name);
    return SearchPath(name);
}

void SetLaunchHooks(std::function<void()> before, std::function<void()> after) {
    g_beforeLaunch = std::move(before);
    g_afterLaunch = std::move(after);
}

int StartChild(const ChildSpec& spec, pid_t& pid) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (int err = posix_spawn_file_actions_init(&actions); err != 0) return err;
    if (int err = posix_spawnattr_init(&attributes); err != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return err;
    }
    int err = 0;
    const int fds[3] = {spec.StdinFd, spec.StdoutFd, spec.StderrFd};
    for (int target = 0; target < 3 && err == 0; ++target)
        if (fds[target] >= 0) err = posix_spawn_file_actions_adddup2(&actions, fds[target], target);

    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigaddset(&defaults, SIGPIPE);
    sigset_t noneBlocked;
    sigemptyset(&noneBlocked);
    if (err == 0) err = posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (err == 0) err = posix_spawnattr_setsigmask(&attributes, &noneBlocked);
    if (err == 0) err = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    if (err == 0) {
        try {
            std::vector<char*> argv = PointerArray(spec.Argv);
            std::vector<char*> envp;
            if (spec.Environment) envp = PointerArray(*spec.Environment);
            err = posix_spawn(&pid, spec.Path.c_str(), &actions, &attributes, argv.data(),
                              spec.Environment ? envp.data() : environ);
        } catch (const std::bad_alloc&) {
            err = ENOMEM;
        }
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return err;
}

std::uint16_t WaitChild(pid_t pid) {
    int status = 0;
    for (;;) {
        if (waitpid(pid, &status, 0) == pid) return TerminationWord(status);
        if (errno != EINTR) return static_cast<std::uint16_t>(LaunchStartFailed | (errno & 0xFF));
    }
}

std::uint16_t ExecuteProgram(std::string_view program, std::string_view parameters, std::int16_t swap,
                             std::uint16_t neededParagraphs, bool useTable) {
    // Nothing is swapped out on this system: a child does not need the program's memory.
    (void)swap;
    (void)neededParagraphs;
    std::string name{Utf8Prefix(program, 79)};
    const std::string_view tail = Utf8Prefix(parameters, 128);
    if (!FindProgram(name)) return LaunchNotFound;

    ChildSpec spec;
    std::vector<std::string> environment;
    try {
        if (useTable && EnvironmentTable) {
            environment = *EnvironmentTable;
            spec.Environment = &environment;
        }
        if (IsScriptName(name)) {
            spec.Path = "/bin/sh";
            spec.Argv = {"/bin/sh", name};
        } else {
            spec.Path = name;
            spec.Argv = {name};
        }
        for (std::string& word : SplitWords(tail)) spec.Argv.push_back(std::move(word));
    } catch (const std::bad_alloc&) {
        return LaunchNoEnvironmentMemory;
    }

    if (g_beforeLaunch) g_beforeLaunch();
    std::fflush(stdout);
    WriteAll(STDOUT_FILENO, SwapMessage.str());

    std::uint16_t result;
    {
        TerminalSignalsIgnored quietParent;
        pid_t pid = 0;
        if (int err = StartChild(spec, pid); err != 0)
            result = static_cast<std::uint16_t>(LaunchStartFailed | (err & 0xFF));
        else
            result = WaitChild(pid);
    }
    if (g_afterLaunch) g_afterLaunch();
    return result;
}

std::optional<CapturedRun> RunAndCapture(const std::vector<std::string>& argv,
                                         const std::vector<std::string>* environment, std::size_t maxOutput) {
    if (argv.empty()) return std::nullopt;
    std::string path = argv[0];
    if (!FindProgramInPath(path)) return std::nullopt;

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
    int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    ChildSpec spec{path, argv, environment, devNull, pipeFds[1], devNull};
    pid_t pid = 0;
    int err = StartChild(spec, pid);
    close(pipeFds[1]);
    if (devNull >= 0) close(devNull);
    if (err != 0) {
        close(pipeFds[0]);
        return std::nullopt;
    }

    CapturedRun run;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Reading on past the limit keeps a talkative child from blocking on a full pipe.
        std::size_t room = maxOutput > run.Output.size() ? maxOutput - run.Output.size() : 0;
        run.Output.append(buffer, std::min(room, static_cast<std::size_t>(n)));
    }
    close(pipeFds[0]);
    run.Termination = WaitChild(pid);
    return run;
}
