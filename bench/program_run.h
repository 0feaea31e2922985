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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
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
// line each); its output goes to /dev/null. -1 when it could not start.
inline pid_t StartProgram(const ScratchDirectory& dir, const std::vector<std::string>& script) {
    std::string text;
    for (const auto& line : script)
        text += line + "\n";
    dir.Write("script.txt", text);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back("ONDIVAR_BACKEND=headless");
    env.push_back("ONDIVAR_SCRIPT=" + dir.File("script.txt"));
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
// goal as "< 150" (or "-" when there is none).
inline void PrintFigure(const std::string& what, double value, const std::string& unit,
                        const std::string& goal) {
    std::printf("FIGURE\t%s\t%.3f\t%s\t%s\n", what.c_str(), value, unit.c_str(), goal.c_str());
}

} // namespace benchrun
