/*
 * Makes files in another user's name by forking a child that gives up root for OtherUid. The
 * parent keeps its own identity and learns the result from the child's exit status alone.
 */
#include "other_user.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace testsupport {

std::optional<std::string> OtherUserUnavailable() {
    if (geteuid() != 0) return "not root: no file can be made in another user's name here";
    return std::nullopt;
}

bool ShareFolder(const std::filesystem::path& dir) {
    return chmod(dir.c_str(), 01777) == 0;
}

bool AsOtherUser(const std::function<bool()>& body) {
    if (geteuid() != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // Only system calls here: the parent may have other threads.
        if (setgroups(0, nullptr) != 0 || setgid(OtherUid) != 0 || setuid(OtherUid) != 0) _exit(2);
        // _exit skips the exit handlers and stream buffers copied from the parent, which would
        // otherwise run or be written twice.
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    // A false body (1), a failed change of identity (2) and a death by signal all come back as
    // false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool PlantLinkAsOtherUser(const std::filesystem::path& target, const std::filesystem::path& link) {
    const std::string from = target.string(), at = link.string();
    if (!AsOtherUser([&] { return symlink(from.c_str(), at.c_str()) == 0; })) return false;
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it to the target.
    return lstat(at.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && st.st_uid == OtherUid;
}

} // namespace testsupport
