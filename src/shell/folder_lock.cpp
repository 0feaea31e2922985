/*
 * Claims a folder by an exclusive flock on one small file and writes the process number into it,
 * so that a program refused the lock can name the holder. The claim lasts as long as the
 * descriptor in the returned FolderLock stays open; the file itself stays behind and means nothing
 * unlocked.
 */
#include "shell/folder_lock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

using namespace core;

namespace shell {

namespace {

constexpr const char* kLockName = ".ondivar-verrou";

// Gives 0 for an empty file, for text that is no number, and for a number outside 1 to 2^30 - 1.
pid_t ReadHolder(int fd) {
    char text[32] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return pid > 0 && pid < 1L << 30 ? static_cast<pid_t>(pid) : 0;
}

} // namespace

FolderLock LockWorkingFolder(const std::string& folder) {
    FolderLock lock;
    const std::string path = folder.empty() ? std::string(kLockName) : folder + "/" + kLockName;
    // Never through a link: another user's link would make us write where they chose.
    UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    // A file that may be read but not written can still be locked; only the process number is then
    // not recorded, because ftruncate fails.
    if (!fd) fd.Reset(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return lock;
    int taken = -1;
    do
        taken = flock(fd.Get(), LOCK_EX | LOCK_NB);
    while (taken != 0 && errno == EINTR);
    if (taken != 0) {
        lock.Shared = errno == EWOULDBLOCK;
        if (lock.Shared) lock.Holder = ReadHolder(fd.Get());
        return lock;
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd.Get(), 0) == 0) {
        const ssize_t written = pwrite(fd.Get(), pid.data(), pid.size(), 0);
        (void)written; // the number only names the holder in the other program's message
    }
    lock.File = std::move(fd);
    return lock;
}

std::string AlreadyOpenText(pid_t holder) {
    const std::string who = holder > 0 ? " (processus " + std::to_string(holder) + ")" : "";
    return "Ondivar est déjà ouvert dans ce dossier" + who + " : réglages et fichier-mémo partagés.";
}

} // namespace shell
