#pragma once
// For the benchmarks that time the real program: where the executables are (beside
// this benchmark's build folder), a scratch folder, the program started on the headless
// backend with a script in that folder, and the figure line that bench/run reads.
// Header only: every .cpp of bench/ is a program of its own.

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace benchrun {

// The build's bin/ folder, found from this program's own path (build/bench/NAME).
inline std::string BinaryDirectory() {
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    return (self.parent_path().parent_path() / "bin").string();
}

// A fresh folder under $TMPDIR (else /tmp), removed at the end.
class ScratchDirectory {
  public:
    ScratchDirectory() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ondivar-bench-XXXXXX";
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        m_path = pattern;
    }
    ~ScratchDirectory() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(File(name), std::ios::binary) << text;
    }

  private:
    std::string m_path;
};

// Starts bin/ondivar in the folder with ONDIVAR_BACKEND=headless and the script (one
// line each); its output goes to /dev/null. -1 when it could not start. With a display
// name (":5") it runs on the SDL backend in that X server instead, without a script.
inline pid_t StartProgram(const ScratchDirectory& dir, const std::vector<std::string>& script,
                          const std::string& display = "") {
    std::string text;
    for (const auto& line : script)
        text += line + "\n";
    dir.Write("script.txt", text);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).rfind("DISPLAY=", 0) != 0 &&
            std::string_view(*e).rfind("ONDIVAR_BACKEND=", 0) != 0)
            env.emplace_back(*e);
    if (display.empty()) {
        env.push_back("ONDIVAR_BACKEND=headless");
        env.push_back("ONDIVAR_SCRIPT=" + dir.File("script.txt"));
    } else {
        env.push_back("ONDIVAR_BACKEND=sdl");
        env.push_back("DISPLAY=" + display);
    }
    std::string binary = BinaryDirectory() + "/ondivar";
    std::vector<char*> argv{binary.data(), nullptr}, envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        if (null < 0 || chdir(dir.Path().c_str()) != 0) _exit(126);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// Waits for the end: the exit code, or -1 (killed after that many seconds).
inline int WaitProgram(pid_t pid, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// The line that bench/run reads: "FIGURE<tab>what<tab>value<tab>unit<tab>goal", the
// goal as "< 150" on the value, "ratio < 1.2" or "ratio <= 1" on the ratio to the peer, or "-" when
// there is none. With a peer, two more fields: what the figure is compared with (another
// program measured in the same run, or "plancher: ..." for the floor of the work, what
// no program can do better than) and its value in the same unit.
inline void PrintFigure(const std::string& what, double value, const std::string& unit,
                        const std::string& goal, const std::string& peer = "", double peerValue = 0) {
    if (peer.empty())
        std::printf("FIGURE\t%s\t%.4f\t%s\t%s\n", what.c_str(), value, unit.c_str(), goal.c_str());
    else
        std::printf("FIGURE\t%s\t%.4f\t%s\t%s\t%s\t%.4f\n", what.c_str(), value, unit.c_str(), goal.c_str(),
                    peer.c_str(), peerValue);
    std::fflush(stdout);
}

// The median of the values (the middle one; the mean of the two middle ones).
inline double Median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Median time in milliseconds of `runs` calls of `work` (after one unmeasured call).
template <typename Work> double MedianMilliseconds(int runs, Work&& work) {
    work();
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return Median(times);
}

// Whether a program is on the PATH.
inline bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        if (access((std::filesystem::path(rest.substr(0, colon)) / program).c_str(), X_OK) == 0) return true;
        rest = colon == std::string::npos ? std::string{} : rest.substr(colon + 1);
    }
    return false;
}

// An X server of its own (Xvfb) on a display it picks; Name() is empty when Xvfb is
// missing or did not start.
class XServer {
  public:
    XServer() {
        if (!OnPath("Xvfb")) return;
        int numberPipe[2];
        if (pipe(numberPipe) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            close(numberPipe[0]);
            const std::string fd = std::to_string(numberPipe[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1400x1100x24", "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(numberPipe[1]);
        std::string number;
        char c;
        while (read(numberPipe[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(numberPipe[0]);
        if (!number.empty()) m_name = ":" + number;
    }
    ~XServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const std::string& Name() const { return m_name; }

  private:
    pid_t m_pid = -1;
    std::string m_name;
};

// Runs a program without a shell; its standard output (stderr discarded), and whether
// it exited with 0.
inline bool Run(const std::vector<std::string>& argv, std::string* output = nullptr) {
    int out[2];
    if (pipe(out) != 0) return false;
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(out[1], 1);
        dup2(null, 2);
        close(out[0]);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (output) *output = text;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace benchrun

#ifdef ONDIVAR_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace benchrun {

// Looks at an X server from outside, as a user would: whether a top-level window of at
// least 640 by 480 is shown with something other than black in its top 40 rows (the
// program's menu bar: its first frame has arrived on the screen).
class XWatcher {
  public:
    explicit XWatcher(const std::string& display) : m_display(XOpenDisplay(display.c_str())) {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; }); // a window gone meanwhile
    }
    ~XWatcher() {
        if (m_display) XCloseDisplay(m_display);
    }
    XWatcher(const XWatcher&) = delete;
    XWatcher& operator=(const XWatcher&) = delete;
    bool Open() const { return m_display != nullptr; }

    bool FirstFrameShown() {
        Window root = DefaultRootWindow(m_display), parent = 0, *children = nullptr;
        unsigned count = 0;
        bool shown = false;
        if (!XQueryTree(m_display, root, &root, &parent, &children, &count)) return false;
        for (unsigned i = 0; i < count && !shown; ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(m_display, children[i], &a) || a.map_state != IsViewable ||
                a.width < 640 || a.height < 480)
                continue;
            XImage* strip = XGetImage(m_display, children[i], 0, 0, static_cast<unsigned>(a.width), 40,
                                      AllPlanes, ZPixmap);
            if (!strip) continue;
            for (int y = 0; y < 40 && !shown; y += 2)
                for (int x = 0; x < a.width && !shown; x += 2)
                    shown = (XGetPixel(strip, x, y) & 0xFFFFFF) != 0;
            XDestroyImage(strip);
        }
        if (children) XFree(children);
        return shown;
    }

  private:
    Display* m_display;
};

} // namespace benchrun
#endif
