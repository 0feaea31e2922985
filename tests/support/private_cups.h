#pragma once
// A CUPS scheduler of the test's own, with one PDF queue: its configuration, spool, logs
// and socket in a folder the test gives, nothing of the system's CUPS used or changed.
// The queue ("ondivar-pdf", the default destination) runs the cups-pdf backend, which
// writes each job as a PDF into OutputFolder(). cups-pdf reads its settings from a fixed
// path under /etc/cups, so the scheduler runs in a mount namespace of its own where the
// folder's cups-pdf.conf is bound over that path. This needs root (or the rights to make
// a mount namespace); where the scheduler cannot start, Started() is false and Why()
// says what failed, for the test to say so.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class PrivateCups {
  public:
    explicit PrivateCups(const std::filesystem::path& folder);
    ~PrivateCups();
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    bool Started() const { return m_pid > 0; }
    const std::string& Why() const { return m_why; }
    // The scheduler's socket, for CUPS_SERVER.
    std::string Server() const { return (m_folder / "cups.sock").string(); }
    static constexpr const char* Queue = "ondivar-pdf";
    std::filesystem::path OutputFolder() const { return m_folder / "pdf"; }
    // The first PDF the queue has written completely, waited for up to `seconds`.
    std::optional<std::filesystem::path> WaitForPdf(double seconds) const;
    // The scheduler's error log, to show when a job went wrong.
    std::string Log() const;

  private:
    bool Start();
    void Stop();

    std::filesystem::path m_folder;
    pid_t m_pid = -1;
    std::string m_why;
};

// Runs a program (looked up on PATH) and returns its exit status and what it wrote on
// its standard output and error; nullopt when it could not start or did not end within
// `seconds` (it is killed then).
struct ProgramRun {
    int Status = -1;
    std::string Output;
};
std::optional<ProgramRun> RunProgram(const std::vector<std::string>& argv, double seconds = 30.0);

} // namespace testsupport
