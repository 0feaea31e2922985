/*
 * Gives tests helpers over files, the environment, standard output and child processes. ScratchDir
 * and ScopedEnv do their work in the constructor and undo it in the destructor, so the scope
 * decides how long the change lasts. The environment and descriptor 1 belong to the whole process,
 * so other threads see those changes too. WaitForChild relies on Eventually, which measures its
 * deadline on the steady clock and is not affected by changes to the system time.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

fs::path TemporaryBase() {
    const char* base = std::getenv("TMPDIR");
    return base && *base ? fs::path(base) : fs::path("/tmp");
}

// Gives back the owner's rights on the folder and every folder below, so that a test's
// read-only folders do not stop the removal.
void MakeWritable(const fs::path& root) {
    std::error_code ec;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    // The iterator yields a folder before it descends into it, so the rights added in the body are
    // in place when increment opens that folder. increment also resets ec, so an error in the body
    // does not end the walk.
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Links are left out because changing rights through one would reach a folder outside the
        // scratch tree.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
}

} // namespace

ScratchDir::ScratchDir(std::string_view prefix) {
    // mkdtemp replaces the six X in place, hence a writable string rather than a literal.
    std::string pattern = (TemporaryBase() / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "no scratch folder could be made under " << TemporaryBase();
        return;
    }
    m_path = pattern;
}

ScratchDir::~ScratchDir() {
    if (m_path.empty()) return;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Only failures recorded so far count; outside a running test there is no test info and the
    // folder is removed.
    const bool failed = test && test->result() && test->result()->Failed();
    if (failed || m_keep || std::getenv("ONDIVAR_TEST_KEEP")) {
        std::printf("scratch folder kept: %s\n", m_path.c_str());
        return;
    }
    MakeWritable(m_path);
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : m_name(std::move(name)) {
    // Copied into a string before the variable changes, since setenv or unsetenv may invalidate
    // the pointer from getenv.
    if (const char* old = std::getenv(m_name.c_str())) m_old = old;
    if (value)
        setenv(m_name.c_str(), value->c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

ScopedEnv::ScopedEnv(std::string name) : m_name(std::move(name)) {
    if (const char* old = std::getenv(m_name.c_str())) m_old = old;
}

ScopedEnv::~ScopedEnv() {
    if (m_old)
        setenv(m_name.c_str(), m_old->c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing first brings out write errors, such as a full disk, that buffering would hide until
    // the stream closes.
    return static_cast<bool>(out.flush());
}

std::string CaptureStdout(const std::function<void()>& body) {
    std::FILE* file = std::tmpfile();
    if (!file) {
        ADD_FAILURE() << "no temporary file for standard output";
        body();
        return {};
    }
    // Sends out text buffered earlier, which would otherwise end up in the captured file.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(fileno(file), STDOUT_FILENO);
    body();
    // Must come before descriptor 1 is put back, or the body's buffered text would go to the real
    // output.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::rewind(file);
    std::string text;
    // c is an int so that a 0xFF byte is not taken for EOF.
    for (int c; (c = std::fgetc(file)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

bool Eventually(const std::function<bool()>& condition, double seconds, double stepSeconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (condition()) return true;
        // One last check after the deadline catches a condition that came true since the previous
        // one.
        if (std::chrono::steady_clock::now() >= end) return condition();
        std::this_thread::sleep_for(std::chrono::duration<double>(stepSeconds));
    }
}

std::optional<int> WaitForChild(pid_t pid, double seconds) {
    int status = 0;
    // waitpid gives 0 while the child runs. The call that returns pid also reaps it, and
    // Eventually stops there without asking again.
    if (Eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds)) return status;
    kill(pid, SIGKILL);
    // This wait may block because SIGKILL cannot be caught or ignored; it leaves no zombie.
    waitpid(pid, &status, 0);
    return std::nullopt;
}

} // namespace testsupport
