/*
 * Runs a CUPS scheduler out of one folder and drives it through the command-line tools. Start()
 * checks what is needed, writes the configuration, launches cupsd, waits until lpstat reports it
 * running and then creates the queue; a failure at any step leaves its reason in m_why, and the
 * constructor calls Stop(). m_pid carries the state: it is positive while the scheduler is held to
 * be running. RunProgram() is the shared way to run a tool with a time limit, built on the same
 * Spawn() that launches cupsd.
 */
#include "private_cups.h"

#include "test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

constexpr const char* CupsPdfConfig = "/etc/cups/cups-pdf.conf";
constexpr const char* CupsPdfBackend = "/usr/lib/cups/backend/cups-pdf";
constexpr const char* CupsPdfPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

bool WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// Starts argv with its output into `outputFd` (or /dev/null when -1); the child's pid.
pid_t Spawn(const std::vector<std::string>& argv, int outputFd) {
    const pid_t pid = fork();
    // Both the parent and a failed fork (-1) leave here; the rest runs in the child.
    if (pid != 0) return pid;
    const int out = outputFd >= 0 ? outputFd : open("/dev/null", O_WRONLY);
    const int in = open("/dev/null", O_RDONLY);
    // The copies made by dup2 stay open across exec, even when the descriptor they come from is
    // close-on-exec.
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails; 127 is the shell's status for a command not found.
    _exit(127);
}

} // namespace

std::optional<ProgramRun> RunProgram(const std::vector<std::string>& argv, double seconds) {
    int fds[2];
    // Spawn() uses the first argument as the program, so an empty list is refused before anything
    // is opened.
    if (argv.empty() || pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t pid = Spawn(argv, fds[1]);
    // While the parent held this end open, read() would not report the end of the output after the
    // child has gone.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return std::nullopt;
    }
    ProgramRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd in{fds[0], POLLIN, 0};
        // A timeout or an interrupted poll goes back to the top, where the time left is worked out
        // again.
        if (poll(&in, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        run.Output.append(buffer, static_cast<std::size_t>(n));
    }
    // The child then has a tenth of the limit to end, and at least 0.1 s: a limit of 5 s gives it
    // 0.5 s more.
    close(fds[0]);
    // WaitForChild kills a child that does not end in time.
    const std::optional<int> status = WaitForChild(pid, std::max(0.1, seconds / 10));
    if (!status) return std::nullopt;
    // A program ended by a signal has no exit status and gives -1.
    run.Status = WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    return run;
}

PrivateCups::PrivateCups(const fs::path& folder) : m_folder(folder) {
    // Start() can fail with cupsd already running, when lpadmin is refused for example; Stop()
    // then ends it, so that Started() is false.
    if (!Start()) Stop();
}

PrivateCups::~PrivateCups() {
    Stop();
}

bool PrivateCups::Start() {
    if (geteuid() != 0) {
        m_why = "not root: cupsd and cups-pdf need it";
        return false;
    }
    for (const char* needed : {"/usr/sbin/cupsd", CupsPdfBackend, CupsPdfPpd, CupsPdfConfig})
        if (!fs::exists(needed)) {
            m_why = std::string(needed) + " is missing";
            return false;
        }
    // The errors gathered in ec are not looked at: a missing etc folder shows up below, when the
    // configuration cannot be written.
    std::error_code ec;
    for (const char* sub : {"etc", "spool", "cache", "state", "log", "tmp", "pdf"})
        fs::create_directories(m_folder / sub, ec);
    // The filters run as the lp user: they go through the folder and write in tmp.
    for (fs::path p = m_folder; !p.empty() && p != p.root_path(); p = p.parent_path())
        if (p == m_folder || p == m_folder.parent_path())
            fs::permissions(p,
                            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec,
                            ec);
    fs::permissions(m_folder / "tmp", fs::perms::all | fs::perms::sticky_bit, ec);
    const std::string f = m_folder.string();
    // cupsd is given the first two files by its -c and -s options; the third reaches cups-pdf
    // through the bind mount.
    const bool written =
        WriteText(m_folder / "etc" / "cupsd.conf",
                  "Listen " + Server() +
                      "\n"
                      "LogLevel debug\nBrowsing Off\nWebInterface No\n"
                      "DefaultAuthType None\n"
                      "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                      "<Policy default>\n  <Limit All>\n    Order allow,deny\n"
                      "    Allow all\n  </Limit>\n</Policy>\n") &&
        WriteText(m_folder / "etc" / "cups-files.conf",
                  "ServerRoot " + f + "/etc\nRequestRoot " + f + "/spool\nCacheDir " + f +
                      "/cache\nStateDir " + f + "/state\nTempDir " + f + "/tmp\nErrorLog " + f +
                      "/log/error_log\nAccessLog " + f + "/log/access_log\nPageLog " + f +
                      "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                      "SystemGroup root\n") &&
        WriteText(m_folder / "etc" / "cups-pdf.conf", "Out " + f + "/pdf\nAnonDirName " + f + "/pdf\nSpool " +
                                                          f + "/tmp\nGrp root\nLog " + f +
                                                          "/log\nLogType 3\n");
    if (!written) {
        m_why = "cannot write the configuration in " + f;
        return false;
    }
    const fs::path log = m_folder / "log" / "cupsd.out";
    const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Private propagation keeps the bind mount out of the system's own mount namespace. The exec
    // in the shell command and the -f option keep cupsd in the process m_pid names, so the signal
    // sent by Stop() reaches it.
    m_pid = Spawn({"unshare", "--mount", "--propagation", "private", "sh", "-c",
                   "mount --bind '" + f + "/etc/cups-pdf.conf' " + CupsPdfConfig + " && exec cupsd -f -c '" +
                       f + "/etc/cupsd.conf' -s '" + f + "/etc/cups-files.conf'"},
                  logFd);
    if (logFd >= 0) close(logFd);
    if (m_pid < 0) {
        m_why = "cannot start unshare";
        return false;
    }
    // The condition also turns true when cupsd has ended, so an early failure does not use up the
    // 20 s. The ended process is reaped there, and m_pid becomes -1 so that Stop() does not signal
    // a number the system may have given to another process.
    const bool listening = Eventually(
        [&] {
            const auto run = RunProgram({"lpstat", "-h", Server(), "-r"}, 5);
            if (run && run->Output.find("scheduler is running") != std::string::npos) return true;
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) m_pid = -1; // it ended
            return m_pid < 0;
        },
        20);
    // Since the wait can end for either reason, the scheduler is asked once more before it is
    // relied on.
    const auto status = RunProgram({"lpstat", "-h", Server(), "-r"}, 5);
    if (!listening || m_pid < 0 || !status ||
        status->Output.find("scheduler is running") == std::string::npos) {
        m_why = "cupsd did not start: " + ReadFile(log);
        return false;
    }
    // The order matters: the first command creates and enables the queue, and the second makes
    // that existing queue the default.
    for (const std::vector<std::string>& admin :
         {std::vector<std::string>{"lpadmin", "-h", Server(), "-p", Queue, "-E", "-v", "cups-pdf:/", "-P",
                                   CupsPdfPpd, "-o", "pdftops-renderer-default=pdftocairo"},
          std::vector<std::string>{"lpadmin", "-h", Server(), "-d", Queue}}) {
        const auto run = RunProgram(admin, 20);
        if (!run || run->Status != 0) {
            m_why = "lpadmin failed: " + (run ? run->Output : std::string("did not run"));
            return false;
        }
    }
    return true;
}

void PrivateCups::Stop() {
    // Besides making a second call harmless, this keeps -1 away from kill(), which would take it
    // as every process it may signal.
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    (void)WaitForChild(m_pid, 10); // killed when it does not end
    m_pid = -1;
}

std::optional<fs::path> PrivateCups::WaitForPdf(double seconds) const {
    std::optional<fs::path> found;
    // cups-pdf writes the file, then the job ends: a finished job's file is whole.
    Eventually(
        [&] {
            std::error_code ec;
            // With ec, a folder that cannot be read gives an empty loop instead of an exception,
            // and the next round tries again.
            for (const auto& entry : fs::directory_iterator(OutputFolder(), ec))
                if (entry.path().extension() == ".pdf") {
                    const auto jobs = RunProgram({"lpstat", "-h", Server(), "-o"}, 5);
                    // An empty list means no job is pending. Output holds standard error too, so a
                    // message from lpstat counts as not finished yet.
                    if (jobs && jobs->Output.empty()) found = entry.path();
                }
            return found.has_value();
        },
        seconds, 0.2);
    // Still empty when the time ran out.
    return found;
}

std::string PrivateCups::Log() const {
    return ReadFile(m_folder / "log" / "error_log");
}

} // namespace testsupport
