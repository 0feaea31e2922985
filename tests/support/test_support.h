#pragma once
// What the tests of every folder share: a scratch folder that removes itself (and stays,
// named on the test's output, when the test failed), an environment variable set for a
// scope, a whole file read or written, standard output captured, and a wait for a
// condition. The fake interface driver is in fake_driver.h.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace testsupport {

// A fresh folder under $TMPDIR (else /tmp) named after `prefix`; removed with its content
// at the end of the scope unless the current test has failed (then its path is printed,
// to look at what the test left), Keep() was called or ONDIVAR_TEST_KEEP is set. Folders
// a test made read-only inside are given back their owner's rights, so that they go too.
class ScratchDir {
  public:
    explicit ScratchDir(std::string_view prefix = "ondivar-test");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // False when the folder could not be made (the test has then already failed).
    bool Ok() const { return !m_path.empty(); }
    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return m_path / name; }
    // The path of `name` inside the folder, as a string.
    std::string File(std::string_view name) const { return (m_path / name).string(); }
    // The folder stays at the end of the scope, its path printed.
    void Keep() { m_keep = true; }

  private:
    std::filesystem::path m_path;
    bool m_keep = false;
};

// Sets (or, with std::nullopt, unsets) an environment variable for the life of the object,
// then puts back what was there. With the name alone the variable is left as it is and
// put back at the end, whatever the scope does to it.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    explicit ScopedEnv(std::string name);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// The whole file as bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Writes `bytes` as the whole file, replacing what was there; false when it cannot.
bool WriteFile(const std::filesystem::path& path, std::string_view bytes);

// Runs the body with the process's standard output (file descriptor 1, C and C++
// streams flushed) going to a temporary file, and returns what was written.
std::string CaptureStdout(const std::function<void()>& body);

// Calls `condition` until it is true or `seconds` have passed (every `stepSeconds`);
// returns its last answer.
bool Eventually(const std::function<bool()>& condition, double seconds = 10.0, double stepSeconds = 0.02);

// Waits at most `seconds` for the child process to end and returns its wait status; a
// child still running then is killed (SIGKILL) and reaped, and the answer is empty.
std::optional<int> WaitForChild(pid_t pid, double seconds);

} // namespace testsupport
