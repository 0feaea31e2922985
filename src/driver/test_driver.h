#pragma once
// For tests of every folder: a private socket directory for the test's drivers
// (ONDIVAR_PILOTES points at it while it lives) and driver processes started on it
// and stopped at the end. Link ondivar_driver to use them.
//
//   pilote::PrivateDriverDirectory dir;
//   auto driver = pilote::DriverProcess::StartPilote(pilote::DefaultPiloteBinary(), 250,
//                                                    {"--banc", "script:" + scriptPath});
//   ASSERT_TRUE(driver);
//   ... the program's calls now reach it ...

#include <sys/types.h>

#include <csignal>

#include <memory>
#include <string>
#include <vector>

namespace pilote {

#ifdef ONDIVAR_BINARY_DIR
inline std::string DefaultPiloteBinary() {
    return ONDIVAR_BINARY_DIR "/bin/ondivar-pilote";
}
#endif

class PrivateDriverDirectory {
  public:
    // A fresh mode 0700 directory under $TMPDIR (else /tmp); ONDIVAR_PILOTES names it.
    PrivateDriverDirectory();
    // Puts ONDIVAR_PILOTES back as it was and removes the directory with its content.
    ~PrivateDriverDirectory();
    PrivateDriverDirectory(const PrivateDriverDirectory&) = delete;
    PrivateDriverDirectory& operator=(const PrivateDriverDirectory&) = delete;
    const std::string& Path() const { return m_path; }
    // A file name inside the directory, for scripts and journals.
    std::string File(const std::string& name) const { return m_path + "/" + name; }

  private:
    std::string m_path;
    bool m_hadPrevious = false;
    std::string m_previous;
};

class DriverProcess {
  public:
    // Runs argv (argv[0] is a path or a name looked up in PATH), its standard error going
    // to stderrPath when given, and waits up to 10 s until a driver greets on the
    // interrupt's socket. Null when it did not (the process is then stopped).
    static std::unique_ptr<DriverProcess> Start(const std::vector<std::string>& argv, int interrupt,
                                                const std::string& stderrPath = "");
    // binary --interruption N followed by the extra arguments.
    static std::unique_ptr<DriverProcess> StartPilote(const std::string& binary, int interrupt,
                                                      const std::vector<std::string>& extra = {},
                                                      const std::string& stderrPath = "");
    ~DriverProcess();
    DriverProcess(const DriverProcess&) = delete;
    DriverProcess& operator=(const DriverProcess&) = delete;

    // The signal (SIGTERM by default), then SIGKILL after 5 s; the exit code, or 128 +
    // the signal that ended it.
    int Stop(int signal = SIGTERM);
    // SIGKILL at once (a driver that dies), and reaps it.
    void Kill();
    pid_t Pid() const { return m_pid; }

  private:
    explicit DriverProcess(pid_t pid) : m_pid(pid) {}
    int Reap(int signal, double graceSeconds);
    pid_t m_pid;
    int m_status = -1;
};

// Runs argv to its end and returns its exit code (128 + signal when killed), or -1.
int RunToEnd(const std::vector<std::string>& argv, const std::string& stderrPath = "");

} // namespace pilote
