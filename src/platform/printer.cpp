/*
 * Delivers print data to a sink, which is either a path or a command fed through a pipe. Bytes go
 * from the PrinterChannel buffer to PrinterSink::Write, which sends what the sink takes at once
 * and queues the rest; PrinterSink::Close then waits for that rest and for the command's end.
 * JobWait paces these waits with the hooks and stall limit kept in Platform().Printer. Failures
 * come back as a PrinterStatus with a code and a French message, and a channel holds its first one
 * until Close or a new binding clears it. The last part sends PDF data to the system's lp through
 * the same sink.
 */
#include "platform/printer.h"

#include "platform/launch.h"
#include "platform/platform_state.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <optional>

// POSIX leaves the declaration of environ to the program.
extern char** environ;

using namespace core;

namespace platform {

namespace {

// Only a to z change, whatever the locale, so the bytes of UTF-8 letters pass through untouched.
std::string UpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The result is a view into the caller's text and lives no longer than that text.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Index 0..2 for LPT1..LPT3 (PRN is LPT1), -1 for any other name.
int PortIndex(std::string_view device) {
    const std::string name = UpperAscii(Trim(device));
    if (name == "PRN" || name == "LPT1") return 0;
    if (name == "LPT2") return 1;
    if (name == "LPT3") return 2;
    return -1;
}

const char* ReasonText(int err) {
    switch (err) {
    case ENOENT:
        return "introuvable";
    case ENOTDIR:
        return "chemin invalide";
    case EACCES:
    case EPERM:
        return "permission refusée";
    case EROFS:
        return "en lecture seule";
    case ENOSPC:
    case EDQUOT:
        return "disque plein";
    case EBUSY:
        return "occupée";
    case EPIPE:
        return "la commande ne lit plus";
    case EIO:
        return "erreur d'entrée-sortie";
    case ENXIO:
    case ENODEV:
        return "absente";
    default:
        return "erreur du système";
    }
}

// DOS-style error codes for a sink that cannot be opened.
int OpenErrorCode(int err) {
    // A read-only file system counts as access denied (5), like a missing right; an error without
    // a case of its own becomes the general fault.
    switch (err) {
    case ENOENT:
        return 2;
    case ENOTDIR:
        return 3;
    case EACCES:
    case EPERM:
    case EROFS:
        return 5;
    default:
        return PrinterErrorFault;
    }
}

PrinterStatus Failure(int code, std::string message) {
    return Unexpected(std::move(message), code);
}

PrinterStatus Unavailable(int code, std::string_view device, std::string_view reason) {
    return Failure(code, std::string(PrinterUnavailableText) + " : " + std::string(Trim(device)) + " (" +
                             std::string(reason) + ")");
}

// "/a/b.prn" gives "/a", "/b.prn" gives "/" and "b.prn" gives ".", so the result can always be
// handed to access().
std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Tests a path without leaving a trace: there is no O_CREAT, so asking whether the printer is
// ready makes no file. O_NONBLOCK makes a FIFO without a reader fail at once instead of hanging.
bool PathReady(const std::string& path) {
    if (path.empty()) return false;
    if (UniqueFd(open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC))) return true;
    if (errno != ENOENT) return false;
    // A missing file still counts as ready when Open could create it, which takes both write and
    // search rights on its directory.
    return access(DirectoryOf(path).c_str(), W_OK | X_OK) == 0;
}

// The program's environment with the messages of child programs in the C locale,
// so that their answers can be read.
std::vector<std::string> CLocaleEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        // Earlier settings are left out so that the LC_ALL=C added below is the only one. The
        // other LC_ variables may stay, because LC_ALL overrides them.
        if (entry.starts_with("LC_ALL=") || entry.starts_with("LANG=") || entry.starts_with("LANGUAGE="))
            continue;
        env.emplace_back(entry);
    }
    env.emplace_back("LC_ALL=C");
    return env;
}

// The destination of an lp command line: its -d option, else the default queue.
std::string LpDestination(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    for (std::size_t i = 1; i < argv.size(); ++i) {
        // Both spellings are understood: "-d laser" and "-dlaser" give "laser". A lone "-d" at the
        // end names nothing and falls through to the default queue.
        if (argv[i] == "-d" && i + 1 < argv.size()) return argv[i + 1];
        if (argv[i].starts_with("-d") && argv[i].size() > 2) return argv[i].substr(2);
    }
    auto run = RunAndCapture({"lpstat", "-d"}, &env);
    if (!run || run->Termination != 0) return {};
    constexpr std::string_view prefix = "system default destination: ";
    // The wording searched for is English, so env must come from CLocaleEnvironment; a translated
    // answer would look like no default at all.
    const std::size_t at = run->Output.find(prefix);
    if (at == std::string::npos) return {};
    std::string name = run->Output.substr(at + prefix.size());
    const std::size_t end = name.find_first_of(" \t\r\n");
    if (end != std::string::npos) name.resize(end);
    return name;
}

bool LpAcceptingJobs(const std::vector<std::string>& argv) {
    const std::vector<std::string> env = CLocaleEnvironment();
    const std::string destination = LpDestination(argv, env);
    if (destination.empty()) return false;
    auto run = RunAndCapture({"lpstat", "-a", destination}, &env);
    if (!run || run->Termination != 0) return false;
    // One line per queue: "<name> accepting requests since ..." or "<name> not accepting ...".
    std::size_t lineStart = 0;
    const std::string& out = run->Output;
    while (lineStart < out.size()) {
        std::size_t lineEnd = out.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = out.size();
        std::string_view line(out.data() + lineStart, lineEnd - lineStart);
        // The blank after the name matters: for "laser" the line "laser2 accepting requests" does
        // not match, nor does "laser not accepting requests".
        if (line.starts_with(destination + " accepting requests")) return true;
        lineStart = lineEnd + 1;
    }
    return false;
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes with SIGPIPE held back, so that a command that stopped reading shows as
// EPIPE instead of ending the program; a SIGPIPE raised here is consumed.
ssize_t WriteWithoutSigpipe(int fd, const char* data, std::size_t size) {
    sigset_t pipeSet, previous, pending;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &previous);
    sigpending(&pending);
    // A SIGPIPE that was already waiting belongs to someone else and must stay pending, so it is
    // noted before the write.
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    ssize_t n;
    do {
        n = write(fd, data, size);
    } while (n < 0 && errno == EINTR);
    const int savedErrno = errno;
    // The failed write left its SIGPIPE pending on this thread. It is taken with a zero timeout
    // here, since restoring the mask would otherwise deliver it and could end the program.
    if (n < 0 && savedErrno == EPIPE && !alreadyPending) {
        timespec zero{0, 0};
        sigtimedwait(&pipeSet, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // The calls above may change errno, and Drain decides by it whether to wait or to give up.
    errno = savedErrno;
    return n;
}

// How long a wait may last before the hooks show it.
constexpr auto QuietWait = std::chrono::milliseconds(250);
// Length of one step of a wait; the hooks and the stall limit are looked at between steps.
constexpr int PollMilliseconds = 50;

std::string JoinWords(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

PrinterState& State() {
    return Platform().Printer;
}

} // namespace

// JobWait reads the hooks afresh at each step, so a change also reaches a wait already under way.
// Each hook is tested before its call and may be empty.
void SetPrinterWaitHooks(PrinterWaitHooks hooks) {
    State().WaitHooks = std::move(hooks);
}
// The time counts from the sink's last progress, not from the start of the job. With 0, the first
// Tick ends the job as stalled unless the user abandons it there.
void SetPrinterStallLimit(double seconds) {
    State().StallLimit = seconds;
}

// One wait of a job for its sink: shows itself through the hooks once it lasts, asks
// them whether to go on, and times how long the sink has taken nothing.
class PrinterSink::JobWait {
  public:
    enum class Verdict { Go, Abandoned, Stalled };
    explicit JobWait(std::string_view device) : m_device(device) {}
    // End is called only for a wait that was shown, so a delivery finished within QuietWait calls
    // no hook.
    ~JobWait() {
        const PrinterWaitHooks& hooks = State().WaitHooks;
        if (m_shown && hooks.End) hooks.End();
    }
    JobWait(const JobWait&) = delete;
    JobWait& operator=(const JobWait&) = delete;

    // Restarts the stall time only. The quiet time runs on from the beginning, so a slow but
    // steady job is still shown.
    void Progress() { m_lastProgress = Clock::now(); }
    // The user's answer is asked for before the stall limit is checked, so when both apply the job
    // counts as abandoned.
    Verdict Tick() {
        const auto now = Clock::now();
        const PrinterState& state = State();
        if (!m_shown && now - m_start >= QuietWait) {
            // Set even without a Begin hook, because Poll and End depend on it.
            m_shown = true;
            if (state.WaitHooks.Begin) state.WaitHooks.Begin(m_device);
        }
        if (m_shown && state.WaitHooks.Poll && !state.WaitHooks.Poll()) return Verdict::Abandoned;
        if (std::chrono::duration<double>(now - m_lastProgress).count() >= state.StallLimit)
            return Verdict::Stalled;
        return Verdict::Go;
    }

  private:
    using Clock = std::chrono::steady_clock;
    std::string m_device;
    Clock::time_point m_start = Clock::now();
    // Must stay declared after m_start, whose value it copies at construction.
    Clock::time_point m_lastProgress = m_start;
    bool m_shown = false;
};

// "|lp -o raw" becomes a command with the words lp, -o and raw; other text is taken whole as a
// path, inner blanks and quotes included. Blank text, or a "|" with no words after it, leaves the
// kind at its default.
PrinterSinkSpec ParsePrinterSink(std::string_view text) {
    PrinterSinkSpec spec;
    text = Trim(text);
    if (text.empty()) return spec;
    if (text.front() == '|') {
        spec.Argv = SplitWords(text.substr(1));
        if (!spec.Argv.empty()) spec.Type = PrinterSinkSpec::Kind::Command;
        return spec;
    }
    spec.Type = PrinterSinkSpec::Kind::Path;
    spec.Path = std::string(text);
    return spec;
}

PrinterSinkSpec ResolvePrinterSink(std::string_view device, const PrinterSinkTable& sinks) {
    const int port = PortIndex(device);
    // A device that is no port name is itself the sink's text, so a path or a "|command" can be
    // given directly.
    if (port < 0) return ParsePrinterSink(device);
    const std::string& text = sinks[static_cast<std::size_t>(port)];
    if (!Trim(text).empty()) return ParsePrinterSink(text);
    // Only the first port falls back on lp; the others stay without a sink until the table names
    // one.
    if (port == 0) {
        // FindProgramInPath completes the name it is given, so it works on a copy here, and the
        // command keeps the bare name.
        std::string lp = "lp";
        if (FindProgramInPath(lp)) return ParsePrinterSink("|lp -o raw");
    }
    return {};
}

bool PrinterReadyFor(std::string_view device, const PrinterSinkTable& sinks) {
    const PrinterSinkSpec spec = ResolvePrinterSink(device, sinks);
    switch (spec.Type) {
    case PrinterSinkSpec::Kind::None:
        return false;
    case PrinterSinkSpec::Kind::Path:
        return PathReady(spec.Path);
    case PrinterSinkSpec::Kind::Command: {
        std::string program = spec.Argv[0];
        if (!FindProgramInPath(program)) return false;
        // The name is compared after the search and without its directory, so a full path to lp
        // gets the queue check too. Other commands only have to be found.
        if (BaseName(program) == "lp") return LpAcceptingJobs(spec.Argv);
        return true;
    }
    }
    return false;
}

bool PrinterReady(const PrinterSinkTable& sinks) {
    return PrinterReadyFor("LPT1", sinks);
}

std::string SystemErrorText(int systemError) {
    return ReasonText(systemError);
}

// The sink's path or command goes on a second line ("~" for the message boxes), so
// that a long path never pushes the reason out of the box.
std::string PrinterErrorMessage(int code, std::string_view device, std::string_view target, int systemError) {
    std::string text = "Erreur d'impression " + std::to_string(code) + " sur " + std::string(Trim(device));
    if (code == PrinterErrorOutOfPaper)
        text += " : plus de papier";
    else if (code == PrinterErrorFault)
        text += " : l'imprimante ne répond pas";
    // Zero means that no system error is known, and the bracketed reason is left out.
    if (systemError != 0) text += std::string(" (") + ReasonText(systemError) + ")";
    if (!target.empty()) text += "~" + std::string(target);
    return text;
}

// Tries the sink again to learn the reason, so its answer reflects the present state and not that
// of an earlier PrinterReadyFor call.
std::string PrinterUnavailableMessage(std::string_view device, const PrinterSinkTable& sinks) {
    const PrinterSinkSpec spec = ResolvePrinterSink(device, sinks);
    std::string reason, target;
    switch (spec.Type) {
    case PrinterSinkSpec::Kind::None:
        reason = "aucune sortie définie";
        break;
    case PrinterSinkSpec::Kind::Path: {
        const UniqueFd fd(open(spec.Path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        int err = errno;
        // The path opens after all, so there is no reason to add to the general text.
        if (fd) return std::string(PrinterUnavailableText);
        // For a missing file the directory may be the real obstacle. If it may not be written, the
        // errno of access() replaces ENOENT and the text says "permission refusée" instead of
        // "introuvable".
        if (err == ENOENT && access(DirectoryOf(spec.Path).c_str(), W_OK | X_OK) != 0) err = errno;
        reason = ReasonText(err);
        target = spec.Path;
        break;
    }
    case PrinterSinkSpec::Kind::Command: {
        std::string program = spec.Argv[0];
        if (!FindProgramInPath(program))
            reason = "commande " + spec.Argv[0] + " introuvable";
        else
            reason = "la file d'impression " + spec.Argv[0] + " n'accepte pas de travaux";
        break;
    }
    }
    std::string text =
        std::string(PrinterUnavailableText) + " : " + std::string(Trim(device)) + " (" + reason + ")";
    if (!target.empty()) text += "~" + target;
    return text;
}

// ---- PrinterSink

PrinterSink::~PrinterSink() {
    // This may wait as long as Close does, and the outcome is lost; a caller who needs it calls
    // Close first.
    if (IsOpen()) (void)Close();
}

PrinterStatus PrinterSink::Open(std::string_view device, const PrinterSinkTable& sinks) {
    // An earlier job is delivered first, and its result is dropped.
    if (IsOpen()) (void)Close();
    m_device = std::string(Trim(device));
    const PrinterSinkSpec spec = ResolvePrinterSink(device, sinks);
    m_target = spec.Type == PrinterSinkSpec::Kind::Path ? spec.Path : spec.Argv.empty() ? "" : spec.Argv[0];
    m_command = m_target;
    m_pending.clear();
    m_sent = 0;
    switch (spec.Type) {
    case PrinterSinkSpec::Kind::None:
        return Unavailable(2, m_device, "aucune sortie définie");
    // A missing file is created and an existing one is extended, so successive jobs to one path
    // follow each other.
    case PrinterSinkSpec::Kind::Path: {
        // Never waiting: a FIFO nobody reads is absent, a busy device takes data later.
        UniqueFd fd(
            open(spec.Path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666));
        if (!fd) {
            const int err = errno;
            return Unavailable(OpenErrorCode(err), m_device, spec.Path + " " + ReasonText(err));
        }
        m_fd = std::move(fd);
        return {};
    }
    case PrinterSinkSpec::Kind::Command:
        return OpenCommand(m_device, spec.Argv, false);
    }
    return Unavailable(PrinterErrorFault, m_device, "sortie inconnue");
}

// Starts argv with its input on a pipe that Write fills. With keepOutput the command's standard
// output and errors are gathered for Output(); otherwise its output is discarded and its errors go
// where the program's own do. Without environment the child inherits the program's.
PrinterStatus PrinterSink::OpenCommand(std::string_view device, const std::vector<std::string>& argv,
                                       bool keepOutput, const std::vector<std::string>* environment) {
    if (IsOpen()) (void)Close();
    m_device = std::string(Trim(device));
    m_target = argv.empty() ? "" : argv[0];
    m_command = m_target;
    m_pending.clear();
    m_sent = 0;
    m_output.clear();
    if (argv.empty()) return Unavailable(2, m_device, "aucune sortie définie");
    std::string program = argv[0];
    if (!FindProgramInPath(program)) return Unavailable(2, m_device, "commande " + argv[0] + " introuvable");
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return Unavailable(PrinterErrorFault, m_device, ReasonText(errno));
    // Both ends are owned from here on, so each early return below closes them.
    UniqueFd input(pipeFds[0]);
    UniqueFd output(pipeFds[1]);
    // A small pipe, so that a command that stops reading is noticed while the data is
    // still being sent instead of the data vanishing into the pipe (a larger one only
    // notices it later).
    (void)fcntl(output.Get(), F_SETPIPE_SZ, 4096);
    // A blocking pipe would hang the program on a command that stops reading.
    if (fcntl(output.Get(), F_SETFL, O_NONBLOCK) != 0)
        return Unavailable(PrinterErrorFault, m_device, ReasonText(errno));
    UniqueFd answerRead, answerWrite;
    if (keepOutput) {
        int answerFds[2];
        if (pipe2(answerFds, O_CLOEXEC | O_NONBLOCK) != 0)
            return Unavailable(PrinterErrorFault, m_device, ReasonText(errno));
        answerRead = UniqueFd(answerFds[0]);
        answerWrite = UniqueFd(answerFds[1]);
        // The child's end blocks as usual.
        (void)fcntl(answerWrite.Get(), F_SETFL, 0);
    } else {
        // The command's own chatter (lp's request id) stays off the program's output.
        answerWrite = UniqueFd(open("/dev/null", O_WRONLY | O_CLOEXEC));
    }
    ChildSpec child{
        program, argv, environment, input.Get(), answerWrite.Get(), keepOutput ? answerWrite.Get() : -1};
    pid_t pid = -1;
    // A group of its own, so that a stopped job ends the whole command (a shell and
    // what it started), not only its first process.
    const int err = StartChild(child, pid, true);
    // The parent must give up the child's ends. While it held the read end, a dead command would
    // never show as EPIPE; while it held the answer's write end, CollectOutput would never see the
    // end of the output.
    input.Reset();
    answerWrite.Reset();
    if (err != 0)
        return Unavailable(PrinterErrorFault, m_device, "commande " + argv[0] + " " + ReasonText(err));
    // The members are set only once the child runs, so a failure above leaves no half-open job
    // behind.
    m_fd = std::move(output);
    m_outputFd = std::move(answerRead);
    m_child = pid;
    // The whole command line is for the messages of a stopped job; write errors and a bad
    // termination show only m_target.
    m_command = JoinWords(argv);
    return {};
}

// Takes what the command has written so far; at its end, the pipe is closed.
void PrinterSink::CollectOutput() {
    if (!m_outputFd) return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(m_outputFd.Get(), buffer, sizeof buffer);
        // Past the limit the output is still read but thrown away, so the command cannot block on
        // a full pipe. The size is checked before appending, so m_output can reach 65535 + 4096
        // bytes.
        if (n > 0) {
            // Kept within reason: only the first lines are ever shown.
            if (m_output.size() < 65536) m_output.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes mean that the writers are gone. With EAGAIN the pipe stays open for the next
        // call.
        if (n == 0) m_outputFd.Reset();
        return;
    }
}

// A full disk or quota is reported as the printer being out of paper; the system's reason follows
// in brackets.
PrinterStatus PrinterSink::WriteFailure(int err) const {
    const int code = (err == ENOSPC || err == EDQUOT) ? PrinterErrorOutOfPaper : PrinterErrorFault;
    return Failure(code, PrinterErrorMessage(code, m_device, m_target, err));
}

// Sends what waits, as far as the sink takes it; with a wait, until all is taken (or the
// job is stopped), without one only what goes at once.
PrinterStatus PrinterSink::Drain(JobWait* wait) {
    while (m_sent < m_pending.size()) {
        const ssize_t n =
            WriteWithoutSigpipe(m_fd.Get(), m_pending.data() + m_sent, m_pending.size() - m_sent);
        if (n > 0) {
            m_sent += static_cast<std::size_t>(n);
            if (wait) wait->Progress();
            continue;
        }
        // EAGAIN only says that the sink is full for now. After another error the queue is
        // dropped, so that Close does not send it again.
        if (n < 0 && errno != EAGAIN) {
            const int err = errno;
            m_pending.clear();
            m_sent = 0;
            return WriteFailure(err);
        }
        // Without a wait the rest stays in m_pending, and the next Write or Close goes on from
        // m_sent.
        if (!wait) break;
        pollfd out{m_fd.Get(), POLLOUT, 0};
        (void)poll(&out, 1, PollMilliseconds);
        // A command blocked on writing its answer would stop reading its input, and both sides
        // would wait for each other; emptying its output prevents that.
        CollectOutput();
        switch (wait->Tick()) {
        // This leaves the switch only; the loop tries the write again.
        case JobWait::Verdict::Go:
            break;
        case JobWait::Verdict::Abandoned:
            return StopJob(nullptr);
        case JobWait::Verdict::Stalled:
            return StopJob("ne prend plus de données");
        }
    }
    if (m_sent == m_pending.size()) {
        m_pending.clear();
        m_sent = 0;
    } else if (m_sent > m_pending.size() / 2) {
        m_pending.erase(0, m_sent);
        m_sent = 0;
    }
    return {};
}

// Ends the job now: what waits is dropped and a command is ended. why is empty when
// the user abandoned.
PrinterStatus PrinterSink::StopJob(const char* why) {
    m_pending.clear();
    m_sent = 0;
    if (m_child > 0) {
        // The negative number addresses the whole process group, which exists because OpenCommand
        // starts the child with ownGroup.
        kill(-m_child, SIGTERM);
        bool ended = false;
        // Up to 20 steps of 50 ms, about one second, for the command to end by itself. ChildEnded
        // also reaps it, which ended records.
        for (int i = 0; i < 20 && !(ended = ChildEnded(m_child).has_value()); ++i)
            (void)poll(nullptr, 0, PollMilliseconds);
        // What is left of the group (the command's own children) goes too.
        kill(-m_child, SIGKILL);
        // Only a child not yet reaped is waited for; SIGKILL has just been sent, so this wait is
        // short.
        if (!ended) (void)WaitChild(m_child);
        m_child = -1;
    }
    m_fd.Reset();
    m_outputFd.Reset();
    if (!why) return Failure(PrinterErrorFault, "Impression abandonnée sur " + m_device + "~" + m_command);
    // Rounded to the nearest second: a limit of 29.6 is shown as 30.
    const long seconds = static_cast<long>(State().StallLimit + 0.5);
    return Failure(PrinterErrorFault, "Erreur d'impression " + std::to_string(PrinterErrorFault) + " sur " +
                                          m_device + " : la sortie " + why + " depuis " +
                                          std::to_string(seconds) + " s, impression arrêtée~" + m_command);
}

// Success means that the bytes were accepted, not delivered: what the sink does not take now waits
// in memory, and its errors may appear only at a later Write or at Close.
PrinterStatus PrinterSink::Write(std::string_view bytes) {
    if (!IsOpen()) return Failure(PrinterErrorFault, PrinterErrorMessage(PrinterErrorFault, m_device));
    m_pending.append(bytes);
    return Drain(nullptr);
}

PrinterStatus PrinterSink::Close() {
    if (!IsOpen()) return {};
    JobWait wait(m_device);
    PrinterStatus status = Drain(&wait);
    // StopJob has already closed the pipe and ended the command, so nothing is left to do here.
    if (!IsOpen()) return status; // stopped while delivering
    // The close reports what a device could not write after all: it is checked.
    if (close(m_fd.Release()) != 0 && errno != EINTR && status) status = WriteFailure(errno);
    // A command that reads to the end of its input can finish only after the close above, so its
    // end is awaited here and not earlier.
    if (m_child > 0) {
        // The command has its whole input; it is given the same time to end.
        wait.Progress();
        std::optional<std::uint16_t> termination;
        while (!(termination = ChildEnded(m_child))) {
            // The output is emptied during this wait too, since a command stuck on a full pipe
            // would never end.
            CollectOutput();
            (void)poll(nullptr, 0, PollMilliseconds);
            const JobWait::Verdict verdict = wait.Tick();
            if (verdict == JobWait::Verdict::Abandoned) return StopJob(nullptr);
            if (verdict == JobWait::Verdict::Stalled) return StopJob("ne finit pas");
        }
        // The child is reaped and its number may be given to another process, so it must not be
        // signalled again.
        m_child = -1;
        // Fetches what the command wrote between the last look and its end, often the very line
        // that explains a failure.
        CollectOutput();
        m_outputFd.Reset();
        // An earlier error is kept, being the cause. The code shown is the termination word: 1 for
        // exit status 1, but 256 + 9 = 265 for a command ended by signal 9.
        if (*termination != 0 && status)
            status =
                Failure(PrinterErrorFault, "Erreur d'impression " + std::to_string(PrinterErrorFault) +
                                               " sur " + m_device + " : l'imprimante ne répond pas (code " +
                                               std::to_string(*termination) + ")~" + m_target);
    }
    return status;
}

// ---- PrinterChannel

void PrinterChannel::BindPort(int port, const PrinterSinkTable& sinks) {
    // Ports count from 0 here and from 1 in the name, so 0 is LPT1. The port must lie in 0..2: 3
    // would give LPT4, which PortIndex does not know and which would be taken as a path.
    BindDevice("LPT" + std::to_string(port + 1), sinks);
}

// Bytes still in the buffer are dropped and an old failure is forgotten; call Close first to
// deliver and learn the outcome. The new sink is not opened before the first Flush with data.
void PrinterChannel::BindDevice(std::string_view device, const PrinterSinkTable& sinks) {
    if (m_sink.IsOpen()) (void)m_sink.Close();
    m_device = std::string(device);
    m_sinks = sinks;
    m_used = 0;
    m_failure = {};
}

// Only the first failure is kept, since later ones usually follow from it. From then on Write and
// Flush refuse until Close or a new binding.
void PrinterChannel::Fail(PrinterStatus status) {
    m_used = 0;
    if (m_sink.IsOpen()) (void)m_sink.Close();
    if (!Failed()) m_failure = std::move(status);
}

bool PrinterChannel::Flush() {
    if (Failed()) {
        m_used = 0;
        return false;
    }
    if (m_used == 0) return true;
    // Opening waits for the first data, so a channel that prints nothing creates no file and
    // starts no command.
    if (!m_sink.IsOpen()) {
        PrinterStatus opened = m_sink.Open(m_device, m_sinks);
        if (!opened) {
            Fail(std::move(opened));
            return false;
        }
    }
    PrinterStatus written = m_sink.Write(std::string_view(m_buffer, m_used));
    m_used = 0;
    if (!written) {
        Fail(std::move(written));
        return false;
    }
    return true;
}

bool PrinterChannel::Write(std::string_view bytes) {
    if (Failed()) return false;
    while (!bytes.empty()) {
        // The buffer is never full here, because a full one is flushed at once; take is therefore
        // at least 1 and the loop ends. With 10 bytes free, a text of 25 fills them, flushes, and
        // goes on with the other 15.
        const std::size_t take = std::min(BufferSize - m_used, bytes.size());
        std::memcpy(m_buffer + m_used, bytes.data(), take);
        m_used += take;
        bytes.remove_prefix(take);
        if (m_used == BufferSize && !Flush()) return false;
    }
    return true;
}

bool PrinterChannel::WriteByte(unsigned char byte) {
    const char c = static_cast<char>(byte);
    return Write(std::string_view(&c, 1));
}

// The flush hands each line to the sink at once instead of waiting for a full buffer.
bool PrinterChannel::WriteLine(std::string_view text) {
    return Write(text) && Write("\r\n") && Flush();
}

// Returns the first failure since the last binding or Close and clears it. The device stays bound,
// so a later write opens the sink again as a new job.
PrinterStatus PrinterChannel::Close() {
    (void)Flush();
    if (m_sink.IsOpen()) {
        PrinterStatus closed = m_sink.Close();
        if (!closed && !Failed()) m_failure = std::move(closed);
    }
    PrinterStatus result = std::move(m_failure);
    // A moved-from status may still count as failed, so success is put back explicitly.
    m_failure = {};
    m_used = 0;
    return result;
}

PrinterChannel& SharedPrinterChannel() {
    return State().Shared;
}

// ---- The system's printer

namespace {

// The default destination of lpstat -d's answer, empty when it names none.
std::string DefaultOfLpstat(const std::vector<std::string>& env) {
    // The bare "lp" holds no -d option, which sends LpDestination straight to lpstat.
    return LpDestination({"lp"}, env);
}

std::string FirstLine(std::string_view text) {
    const std::size_t end = text.find_first_of("\r\n");
    return std::string(Trim(text.substr(0, end)));
}

} // namespace

Expected<std::string> SystemDefaultDestination() {
    std::string lpstat = "lpstat";
    if (!FindProgramInPath(lpstat)) return Unexpected(std::string(NoSystemPrinterText));
    std::string name = DefaultOfLpstat(CLocaleEnvironment());
    if (name.empty()) return Unexpected(std::string(NoSystemPrinterText));
    return name;
}

// Empty text passes as an empty name, which SendToSystemPrinter takes as the default queue;
// nullopt marks a name that cannot be a queue.
std::optional<std::string> SystemPrinterDestination(std::string_view text) {
    text = Trim(text);
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower == "fichier pdf") return std::string(PdfFileDestination);
    if (text.size() > 127) return std::nullopt;
    // The cast keeps UTF-8 letters valid: where char is signed, their bytes are negative and would
    // pass for control characters.
    for (const char c : text)
        if (static_cast<unsigned char>(c) <= ' ' || c == 127 || c == '/' || c == '#' || c == '\\' ||
            c == '"' || c == '\'')
            return std::nullopt;
    return std::string(text);
}

// "request id is hp-laser-42 (1 file(s))" gives "hp-laser": the id ends at the blank and is cut at
// its last hyphen. An id without a name before that hyphen, or without digits alone after it,
// gives an empty result.
std::string QueueOfLpAnswer(std::string_view answer) {
    constexpr std::string_view prefix = "request id is ";
    const std::size_t at = answer.find(prefix);
    if (at == std::string_view::npos) return {};
    std::string_view id = answer.substr(at + prefix.size());
    id = id.substr(0, id.find_first_of(" \t\r\n"));
    // The id is the queue, a hyphen and the job's number; a queue name may hold hyphens.
    const std::size_t dash = id.rfind('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == id.size() ||
        id.find_first_not_of("0123456789", dash + 1) != std::string_view::npos)
        return {};
    return std::string(id.substr(0, dash));
}

Expected<std::string> SendToSystemPrinter(std::string_view pdf, const SystemPrintJob& job) {
    std::string lp = "lp";
    if (!FindProgramInPath(lp)) return Unexpected(std::string(NoSystemPrinterText));
    const std::vector<std::string> env = CLocaleEnvironment();
    std::string queue = std::string(Trim(job.Queue));
    if (queue.empty()) {
        Expected<std::string> destination = SystemDefaultDestination();
        if (!destination) return Unexpected(destination.error());
        queue = *destination;
    }
    std::vector<std::string> argv{"lp"};
    // The queue goes on the command line only when the job names one; otherwise lp picks its
    // default, and the name found above serves the messages.
    if (!Trim(job.Queue).empty()) argv.insert(argv.end(), {"-d", queue});
    if (!job.Title.empty()) {
        argv.emplace_back("-t");
        argv.push_back(job.Title);
    }
    PrinterSink sink;
    if (PrinterStatus opened = sink.OpenCommand(queue, argv, true, &env); !opened)
        return Unexpected(opened.error());
    PrinterStatus sent = sink.Write(pdf);
    // Close runs even after a failed Write, so that the command is ended and reaped; the error of
    // the Write still comes first.
    PrinterStatus closed = sink.Close();
    if (!sent) return Unexpected(sent.error());
    if (!closed) {
        Error error = closed.error();
        const std::string said = FirstLine(sink.Output());
        // lp's own words say why (an unknown queue, a stopped scheduler).
        if (!said.empty()) error.Message += "~" + said;
        return Unexpected(std::move(error));
    }
    // The queue that lp itself reports is preferred to the one asked for, which is used when the
    // answer cannot be read.
    const std::string answered = QueueOfLpAnswer(sink.Output());
    return "Envoyé à " + (answered.empty() ? queue : answered);
}

} // namespace platform
