#include "dos/printer.h"

#include "core/settings.h"
#include "dos/launch.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

extern char** environ;

namespace {

std::string UpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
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
    case ENOENT: return "introuvable";
    case ENOTDIR: return "chemin invalide";
    case EACCES:
    case EPERM: return "permission refusée";
    case EROFS: return "en lecture seule";
    case ENOSPC:
    case EDQUOT: return "disque plein";
    case EBUSY: return "occupée";
    case EPIPE: return "la commande ne lit plus";
    case EIO: return "erreur d'entrée-sortie";
    case ENXIO:
    case ENODEV: return "absente";
    default: return "erreur du système";
    }
}

// DOS-style error codes for a sink that cannot be opened.
int OpenErrorCode(int err) {
    switch (err) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EACCES:
    case EPERM:
    case EROFS: return 5;
    default: return PrinterErrorFault;
    }
}

PrinterStatus Unavailable(int code, std::string_view device, std::string_view reason) {
    return {code, std::string(PrinterUnavailableText) + " : " + std::string(Trim(device)) + " (" +
                      std::string(reason) + ")"};
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool PathReady(const std::string& path) {
    if (path.empty()) return false;
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    if (errno != ENOENT) return false;
    return access(DirectoryOf(path).c_str(), W_OK | X_OK) == 0;
}

// The program's environment with the messages of child programs in the C locale,
// so that their answers can be read.
std::vector<std::string> CLocaleEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        if (entry.starts_with("LC_ALL=") || entry.starts_with("LANG=") || entry.starts_with("LANGUAGE=")) continue;
        env.emplace_back(entry);
    }
    env.emplace_back("LC_ALL=C");
    return env;
}

// The destination of an lp command line: its -d option, else the default queue.
std::string LpDestination(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    for (std::size_t i = 1; i < argv.size(); ++i) {
        if (argv[i] == "-d" && i + 1 < argv.size()) return argv[i + 1];
        if (argv[i].starts_with("-d") && argv[i].size() > 2) return argv[i].substr(2);
    }
    auto run = RunAndCapture({"lpstat", "-d"}, &env);
    if (!run || run->Termination != 0) return {};
    constexpr std::string_view prefix = "system default destination: ";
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
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    ssize_t n;
    do {
        n = write(fd, data, size);
    } while (n < 0 && errno == EINTR);
    const int savedErrno = errno;
    if (n < 0 && savedErrno == EPIPE && !alreadyPending) {
        timespec zero{0, 0};
        sigtimedwait(&pipeSet, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = savedErrno;
    return n;
}

} // namespace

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

PrinterSinkSpec ResolvePrinterSink(std::string_view device) {
    const int port = PortIndex(device);
    if (port < 0) return ParsePrinterSink(device);
    const std::string& text = Settings.PrinterSinks[static_cast<std::size_t>(port)].str();
    if (!Trim(text).empty()) return ParsePrinterSink(text);
    if (port == 0) {
        std::string lp = "lp";
        if (FindProgramInPath(lp)) return ParsePrinterSink("|lp -o raw");
    }
    return {};
}

bool PrinterReadyFor(std::string_view device) {
    const PrinterSinkSpec spec = ResolvePrinterSink(device);
    switch (spec.Type) {
    case PrinterSinkSpec::Kind::None: return false;
    case PrinterSinkSpec::Kind::Path: return PathReady(spec.Path);
    case PrinterSinkSpec::Kind::Command: {
        std::string program = spec.Argv[0];
        if (!FindProgramInPath(program)) return false;
        if (BaseName(program) == "lp") return LpAcceptingJobs(spec.Argv);
        return true;
    }
    }
    return false;
}

bool PrinterReady() { return PrinterReadyFor("LPT1"); }

// The sink's path or command goes on a second line ("~" for the message boxes), so
// that a long path never pushes the reason out of the box.
std::string PrinterErrorMessage(int code, std::string_view device, std::string_view target, int systemError) {
    std::string text = "Erreur d'impression " + std::to_string(code) + " sur " + std::string(Trim(device));
    if (code == PrinterErrorOutOfPaper) text += " : plus de papier";
    else if (code == PrinterErrorFault) text += " : l'imprimante ne répond pas";
    if (systemError != 0) text += std::string(" (") + ReasonText(systemError) + ")";
    if (!target.empty()) text += "~" + std::string(target);
    return text;
}

std::string PrinterUnavailableMessage(std::string_view device) {
    const PrinterSinkSpec spec = ResolvePrinterSink(device);
    std::string reason, target;
    switch (spec.Type) {
    case PrinterSinkSpec::Kind::None: reason = "aucune sortie définie"; break;
    case PrinterSinkSpec::Kind::Path: {
        int fd = open(spec.Path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        int err = errno;
        if (fd >= 0) {
            close(fd);
            return std::string(PrinterUnavailableText);
        }
        if (err == ENOENT && access(DirectoryOf(spec.Path).c_str(), W_OK | X_OK) != 0) err = errno;
        reason = ReasonText(err);
        target = spec.Path;
        break;
    }
    case PrinterSinkSpec::Kind::Command: {
        std::string program = spec.Argv[0];
        if (!FindProgramInPath(program)) reason = "commande " + spec.Argv[0] + " introuvable";
        else reason = "la file d'impression " + spec.Argv[0] + " n'accepte pas de travaux";
        break;
    }
    }
    std::string text = std::string(PrinterUnavailableText) + " : " + std::string(Trim(device)) + " (" + reason + ")";
    if (!target.empty()) text += "~" + target;
    return text;
}

// ---- PrinterSink

PrinterSink::~PrinterSink() {
    if (IsOpen()) (void)Close();
}

PrinterStatus PrinterSink::Open(std::string_view device) {
    if (IsOpen()) (void)Close();
    m_device = std::string(Trim(device));
    const PrinterSinkSpec spec = ResolvePrinterSink(device);
    m_target = spec.Type == PrinterSinkSpec::Kind::Path ? spec.Path : spec.Argv.empty() ? "" : spec.Argv[0];
    switch (spec.Type) {
    case PrinterSinkSpec::Kind::None: return Unavailable(2, m_device, "aucune sortie définie");
    case PrinterSinkSpec::Kind::Path: {
        int fd = open(spec.Path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int err = errno;
            return Unavailable(OpenErrorCode(err), m_device, spec.Path + " " + ReasonText(err));
        }
        m_fd = fd;
        return {};
    }
    case PrinterSinkSpec::Kind::Command: {
        std::string program = spec.Argv[0];
        if (!FindProgramInPath(program))
            return Unavailable(2, m_device, "commande " + spec.Argv[0] + " introuvable");
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0) return Unavailable(PrinterErrorFault, m_device, ReasonText(errno));
        // A small pipe, so that a command that stops reading is noticed while the data
        // is still being sent instead of the data vanishing into the pipe.
        (void)fcntl(pipeFds[1], F_SETPIPE_SZ, 4096);
        int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        // The command's own chatter (lp's request id) stays off the program's output.
        ChildSpec child{program, spec.Argv, nullptr, pipeFds[0], devNull, -1};
        pid_t pid = -1;
        const int err = StartChild(child, pid);
        close(pipeFds[0]);
        if (devNull >= 0) close(devNull);
        if (err != 0) {
            close(pipeFds[1]);
            return Unavailable(PrinterErrorFault, m_device, "commande " + spec.Argv[0] + " " + ReasonText(err));
        }
        m_fd = pipeFds[1];
        m_child = pid;
        return {};
    }
    }
    return Unavailable(PrinterErrorFault, m_device, "sortie inconnue");
}

PrinterStatus PrinterSink::Write(std::string_view bytes) {
    if (!IsOpen()) return {PrinterErrorFault, PrinterErrorMessage(PrinterErrorFault, m_device)};
    while (!bytes.empty()) {
        const ssize_t n = WriteWithoutSigpipe(m_fd, bytes.data(), bytes.size());
        if (n < 0) {
            const int err = errno;
            const int code = (err == ENOSPC || err == EDQUOT) ? PrinterErrorOutOfPaper : PrinterErrorFault;
            return {code, PrinterErrorMessage(code, m_device, m_target, err)};
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

PrinterStatus PrinterSink::Close() {
    if (!IsOpen()) return {};
    PrinterStatus status;
    if (close(m_fd) != 0 && errno != EINTR) {
        const int err = errno;
        const int code = (err == ENOSPC || err == EDQUOT) ? PrinterErrorOutOfPaper : PrinterErrorFault;
        status = {code, PrinterErrorMessage(code, m_device, m_target, err)};
    }
    m_fd = -1;
    if (m_child > 0) {
        const std::uint16_t termination = WaitChild(m_child);
        m_child = -1;
        if (termination != 0 && status.Ok())
            status = {PrinterErrorFault, "Erreur d'impression " + std::to_string(PrinterErrorFault) + " sur " +
                                             m_device + " : l'imprimante ne répond pas (code " +
                                             std::to_string(termination) + ")~" + m_target};
    }
    return status;
}

// ---- PrinterChannel

void PrinterChannel::BindPort(int port) { BindDevice("LPT" + std::to_string(port + 1)); }

void PrinterChannel::BindDevice(std::string_view device) {
    if (m_sink.IsOpen()) (void)m_sink.Close();
    m_device = std::string(device);
    m_used = 0;
    m_failure = {};
}

void PrinterChannel::Fail(PrinterStatus status) {
    m_used = 0;
    if (m_sink.IsOpen()) (void)m_sink.Close();
    if (m_failure.Ok()) m_failure = std::move(status);
}

bool PrinterChannel::Flush() {
    if (!m_failure.Ok()) {
        m_used = 0;
        return false;
    }
    if (m_used == 0) return true;
    if (!m_sink.IsOpen()) {
        PrinterStatus opened = m_sink.Open(m_device);
        if (!opened.Ok()) {
            Fail(std::move(opened));
            return false;
        }
    }
    PrinterStatus written = m_sink.Write(std::string_view(m_buffer, m_used));
    m_used = 0;
    if (!written.Ok()) {
        Fail(std::move(written));
        return false;
    }
    return true;
}

bool PrinterChannel::Write(std::string_view bytes) {
    if (!m_failure.Ok()) return false;
    while (!bytes.empty()) {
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

bool PrinterChannel::WriteLine(std::string_view text) { return Write(text) && Write("\r\n") && Flush(); }

PrinterStatus PrinterChannel::Close() {
    (void)Flush();
    if (m_sink.IsOpen()) {
        PrinterStatus closed = m_sink.Close();
        if (!closed.Ok() && m_failure.Ok()) m_failure = std::move(closed);
    }
    PrinterStatus result = std::move(m_failure);
    m_failure = {};
    m_used = 0;
    return result;
}

PrinterChannel& SharedPrinterChannel() {
    static PrinterChannel channel;
    return channel;
}
