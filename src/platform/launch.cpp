#include "platform/launch.h"

#include "core/unique_fd.h"
#include "platform/platform_state.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

extern char** environ;

using namespace core;

namespace platform {

namespace {

LaunchState& State() {
    return Platform().Launch;
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

bool EndsWithNoCase(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && EqualNoCase(text.substr(text.size() - ending.size()), ending);
}

// What a candidate file is: a program the launch can run (a regular file, executable,
// or only readable for a script), or why not.
ProgramSearch Examine(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return ProgramSearch::NotFound;
    if (S_ISDIR(st.st_mode)) return ProgramSearch::Directory;
    if (!S_ISREG(st.st_mode)) return ProgramSearch::NotExecutable;
    if (access(path.c_str(), X_OK) == 0) return ProgramSearch::Found;
    if (IsScriptName(path) && access(path.c_str(), R_OK) == 0) return ProgramSearch::Found;
    return ProgramSearch::NotExecutable;
}

// Each directory of PATH in turn: the first runnable file wins; otherwise the first
// reason found (a directory or a file without the right to run it) is kept, so that the
// user is told why the name he sees there does not run.
ProgramSearch SearchPath(std::string& name) {
    const std::string path = GetEnvironmentString("PATH").str();
    ProgramSearch reason = ProgramSearch::NotFound;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string dir = path.substr(start, end - start);
        start = end + 1;
        if (dir.empty()) continue;
        std::string candidate = dir.back() == '/' ? dir + name : dir + "/" + name;
        const ProgramSearch found = Examine(candidate);
        if (found == ProgramSearch::Found) {
            name = candidate;
            return found;
        }
        if (reason == ProgramSearch::NotFound) reason = found;
    }
    return reason;
}

// Builds a NULL-ended pointer array over strings that outlive it.
std::vector<char*> PointerArray(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (const std::string& s : strings)
        pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

std::uint16_t TerminationWord(int status) {
    if (WIFSIGNALED(status))
        return static_cast<std::uint16_t>(LaunchTerminatedBySignal | (WTERMSIG(status) & 0xFF));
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

// True when the file's first bytes hold no NUL: a text the shell can read, not a
// binary of a format the system does not know.
bool LooksLikeText(const std::string& path) {
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return false;
    char head[256];
    ssize_t n;
    do {
        n = read(fd.Get(), head, sizeof head);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return n == 0;
    if (static_cast<unsigned char>(head[0]) == 0x7F) return false; // ELF and the like
    return std::find(head, head + n, '\0') == head + n;
}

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

bool IsScriptName(std::string_view name) {
    return EndsWithNoCase(name, ".bat") || EndsWithNoCase(name, ".sh");
}

std::vector<std::string> SplitWords(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                word += c;
        } else if (quote == '"') {
            // Inside double quotes a backslash escapes only what would end or bend them.
            if (c == '"')
                quote = 0;
            else if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\'))
                word += text[++i];
            else
                word += c;
        } else if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            inWord = true;
            if (c == '\'' || c == '"')
                quote = c;
            else if (c == '\\' && i + 1 < text.size())
                word += text[++i];
            else
                word += c;
        }
    }
    // An unclosed quote runs to the end of the text.
    if (inWord) words.push_back(std::move(word));
    return words;
}

String255 GetEnvironmentString(std::string_view name) {
    if (const auto& table = State().EnvironmentTable) {
        for (const std::string& entry : *table) {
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
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(dir.c_str(), W_OK | X_OK) != 0)
        return {};
    if (dir.back() != '/') dir += '/';
    // A directory cut to fit would name another one: the current directory is safer.
    if (Utf8Length(dir) > String79::MaxLength) return {};
    return String79(dir);
}

ProgramSearch LocateProgram(std::string& name) {
    if (name.empty()) {
        name = GetEnvironmentString("SHELL").str();
        if (name.empty()) name = "/bin/sh";
    }
    // "./name" or any name with "/" is taken as written; a bare name comes from PATH
    // only, as everywhere on this system, never from the current directory (a data
    // folder could hold a program of the same name).
    if (name.find('/') != std::string::npos) return Examine(name);
    return SearchPath(name);
}

bool FindProgram(std::string& name) {
    return LocateProgram(name) == ProgramSearch::Found;
}

bool FindProgramInPath(std::string& name) {
    if (name.empty()) return false;
    return LocateProgram(name) == ProgramSearch::Found;
}

bool DesktopPresent() {
    return !GetEnvironmentString("DISPLAY").empty() || !GetEnvironmentString("WAYLAND_DISPLAY").empty();
}

void SetLaunchHooks(std::function<void()> before, std::function<void()> after) {
    State().BeforeLaunch = std::move(before);
    State().AfterLaunch = std::move(after);
}

int StartChild(const ChildSpec& spec, pid_t& pid, bool ownGroup) {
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
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (ownGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        if (err == 0) err = posix_spawnattr_setpgroup(&attributes, 0);
    }
    if (err == 0) err = posix_spawnattr_setflags(&attributes, flags);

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

namespace {

// The failure code for a name that does not lead to a program.
std::uint16_t SearchFailure(ProgramSearch search) {
    switch (search) {
    case ProgramSearch::Found:
        return 0;
    case ProgramSearch::NotFound:
        return LaunchNotFound;
    case ProgramSearch::Directory:
        return static_cast<std::uint16_t>(LaunchStartFailed | EISDIR);
    case ProgramSearch::NotExecutable:
        return static_cast<std::uint16_t>(LaunchStartFailed | EACCES);
    }
    return LaunchNotFound;
}

// A launch ready to start: the program found and its words. The environment lives
// here, so that the ChildSpec's pointer to it stays valid.
struct PreparedLaunch {
    std::uint16_t Failure = 0;
    ChildSpec Spec;
    std::vector<std::string> Environment;
};

void Prepare(PreparedLaunch& launch, std::string_view program, std::string_view parameters, bool useTable,
             const std::vector<std::string>& leading) {
    std::string name{Utf8Prefix(program, 79)};
    const std::string_view tail = Utf8Prefix(parameters, 128);
    if (const ProgramSearch search = LocateProgram(name); search != ProgramSearch::Found) {
        launch.Failure = SearchFailure(search);
        return;
    }
    try {
        if (const auto& table = State().EnvironmentTable; useTable && table) {
            launch.Environment = *table;
            launch.Spec.Environment = &launch.Environment;
        }
        // An executable file runs as the kernel runs it (a "#!" line names its
        // interpreter); a script that may only be read goes to /bin/sh.
        if (IsScriptName(name) && access(name.c_str(), X_OK) != 0) {
            launch.Spec.Path = "/bin/sh";
            launch.Spec.Argv = {"/bin/sh", name};
        } else {
            launch.Spec.Path = name;
            launch.Spec.Argv = {name};
        }
        launch.Spec.Argv.insert(launch.Spec.Argv.end(), leading.begin(), leading.end());
        for (std::string& word : SplitWords(tail))
            launch.Spec.Argv.push_back(std::move(word));
    } catch (const std::bad_alloc&) {
        launch.Failure = LaunchNoEnvironmentMemory;
    }
}

// Starts the prepared child. An executable text without "#!" is a shell script for
// the kernel's refusal (ENOEXEC): /bin/sh reads it, as a shell would.
int StartPrepared(PreparedLaunch& launch, pid_t& pid, bool ownGroup) {
    int err = StartChild(launch.Spec, pid, ownGroup);
    if (err == ENOEXEC && launch.Spec.Path != "/bin/sh" && LooksLikeText(launch.Spec.Path)) {
        launch.Spec.Argv.insert(launch.Spec.Argv.begin(), "/bin/sh");
        launch.Spec.Path = "/bin/sh";
        err = StartChild(launch.Spec, pid, ownGroup);
    }
    return err;
}

} // namespace

std::uint16_t ExecuteProgram(std::string_view program, std::string_view parameters, std::int16_t swap,
                             std::uint16_t neededParagraphs, bool useTable,
                             const std::vector<std::string>& leading) {
    // Nothing is swapped out on this system: a child does not need the program's memory.
    (void)swap;
    (void)neededParagraphs;
    PreparedLaunch launch;
    Prepare(launch, program, parameters, useTable, leading);
    if (launch.Failure != 0) return launch.Failure;

    if (State().BeforeLaunch) State().BeforeLaunch();
    std::fflush(stdout);
    WriteAll(STDOUT_FILENO, State().SwapMessage.str());

    std::uint16_t result;
    {
        TerminalSignalsIgnored quietParent;
        pid_t pid = 0;
        if (int err = StartPrepared(launch, pid, false); err != 0)
            result = static_cast<std::uint16_t>(LaunchStartFailed | (err & 0xFF));
        else
            result = WaitChild(pid);
    }
    if (State().AfterLaunch) State().AfterLaunch();
    return result;
}

StartedProgram StartProgram(std::string_view program, std::string_view parameters,
                            const std::vector<std::string>& leading) {
    StartedProgram started;
    PreparedLaunch launch;
    Prepare(launch, program, parameters, false, leading);
    if (launch.Failure != 0) {
        started.Result = launch.Failure;
        return started;
    }
    started.Path =
        launch.Spec.Path == "/bin/sh" && launch.Spec.Argv.size() > 1 ? launch.Spec.Argv[1] : launch.Spec.Path;
    // Its own process group: Ctrl+C in the program's terminal is not for it; and no
    // terminal input either, which a background group could not read.
    const UniqueFd devNull(open("/dev/null", O_RDONLY | O_CLOEXEC));
    launch.Spec.StdinFd = devNull.Get();
    const int err = StartPrepared(launch, started.Pid, true);
    if (err != 0) {
        started.Pid = -1;
        started.Result = static_cast<std::uint16_t>(LaunchStartFailed | (err & 0xFF));
    }
    return started;
}

std::optional<std::uint16_t> ChildEnded(pid_t pid) {
    int status = 0;
    for (;;) {
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid) return TerminationWord(status);
        if (got == 0) return std::nullopt;
        if (errno == EINTR) continue;
        // Already reaped or not ours: it has ended as far as anyone can tell.
        return static_cast<std::uint16_t>(LaunchStartFailed | (ECHILD & 0xFF));
    }
}

std::optional<CapturedRun> RunAndCapture(const std::vector<std::string>& argv,
                                         const std::vector<std::string>* environment, std::size_t maxOutput,
                                         double timeoutSeconds) {
    if (argv.empty()) return std::nullopt;
    std::string path = argv[0];
    if (!FindProgramInPath(path)) return std::nullopt;

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
    UniqueFd output(pipeFds[0]);
    UniqueFd childOutput(pipeFds[1]);
    UniqueFd devNull(open("/dev/null", O_RDWR | O_CLOEXEC));
    ChildSpec spec{path, argv, environment, devNull.Get(), childOutput.Get(), devNull.Get()};
    pid_t pid = 0;
    const int err = StartChild(spec, pid);
    // The child holds its own copies: the pipe ends when it ends.
    childOutput.Reset();
    devNull.Reset();
    if (err != 0) return std::nullopt;

    CapturedRun run;
    char buffer[4096];
    // A command that neither ends nor closes its output (an lpstat waiting for a print
    // server that does not answer) is ended after timeoutSeconds, not waited for.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    bool timedOut = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd in{output.Get(), POLLIN, 0};
        const int ready = poll(&in, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        ssize_t n = read(output.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Reading on past the limit keeps a talkative child from blocking on a full pipe.
        std::size_t room = maxOutput > run.Output.size() ? maxOutput - run.Output.size() : 0;
        run.Output.append(buffer, std::min(room, static_cast<std::size_t>(n)));
    }
    output.Reset();
    if (timedOut) kill(pid, SIGKILL);
    run.Termination = WaitChild(pid);
    return run;
}

} // namespace platform
