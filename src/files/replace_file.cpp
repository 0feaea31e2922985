#include "files/replace_file.h"

#include "core/unique_fd.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace core;

namespace files {

namespace {

// Writes every byte; the errno of the failure, or 0.
int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t done = write(fd, bytes.data(), bytes.size());
        if (done < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (done == 0) return ENOSPC;
        bytes.remove_prefix(static_cast<std::size_t>(done));
    }
    return 0;
}

// Whether a name is that of one of our temporary files: "." + name + "." + process id
// + "-" + serial + ".tmp".
bool IsOurTemporaryName(std::string_view name) {
    constexpr std::string_view suffix = ".tmp";
    if (name.size() < 1 + suffix.size() || name[0] != '.' || !name.ends_with(suffix)) return false;
    name.remove_suffix(suffix.size());
    std::size_t i = name.size();
    const auto digitsBefore = [&](std::size_t end) {
        std::size_t j = end;
        while (j > 0 && name[j - 1] >= '0' && name[j - 1] <= '9')
            --j;
        return j;
    };
    const std::size_t serialStart = digitsBefore(i);
    if (serialStart == i || serialStart == 0 || name[serialStart - 1] != '-') return false;
    i = serialStart - 1;
    const std::size_t pidStart = digitsBefore(i);
    return pidStart != i && pidStart > 1 && name[pidStart - 1] == '.';
}

} // namespace

void RemoveStaleTemporaryFiles(const std::string& dir, long olderThanSeconds) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return;
    const std::time_t now = std::time(nullptr);
    const uid_t self = geteuid();
    while (const dirent* entry = readdir(d)) {
        if (!IsOurTemporaryName(entry->d_name)) continue;
        struct stat st {};
        if (fstatat(dirfd(d), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != self) continue;
        if (now - st.st_mtime < olderThanSeconds) continue;
        (void)unlinkat(dirfd(d), entry->d_name, 0); // tried again at the next save
    }
    closedir(d);
}

std::string ResolvedTarget(const std::string& name) {
    struct stat st {};
    if (lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = realpath(name.c_str(), nullptr)) {
            std::string resolved(real);
            std::free(real);
            return resolved;
        }
    }
    return name;
}

int ReplaceFileContents(const std::string& target, std::string_view bytes) {
    struct stat st {};
    const bool exists = stat(target.c_str(), &st) == 0;
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // A save stopped by a signal (or a power cut) left its temporary file: those of a
    // minute ago or more are gone before this one is made.
    RemoveStaleTemporaryFiles(dir, 60);
    // A fresh name each time, never one that exists (a stale file, a link left there).
    // The counter is the one value this library keeps between calls.
    static std::atomic<unsigned> serial{0};
    std::string temp;
    UniqueFd file;
    for (int attempt = 0; attempt < 100 && !file; ++attempt) {
        temp = dir + "." + base + "." + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".tmp";
        file.Reset(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!file && errno != EEXIST) return errno;
    }
    if (!file) return EEXIST;

    int err = 0;
    // The new file keeps the old one's mode; a save that cannot give it is refused rather
    // than leaving a file with other rights.
    if (exists && fchmod(file.Get(), st.st_mode & 07777) != 0) err = errno;
    if (err == 0) err = WriteAll(file.Get(), bytes);
    if (err == 0 && fsync(file.Get()) != 0) err = errno;
    // The close reports a write the system could not do after all: it is checked.
    if (close(file.Release()) != 0 && err == 0) err = errno;
    if (err == 0 && rename(temp.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) (void)unlink(temp.c_str()); // else the next save's sweep removes it
    return err;
}

} // namespace files
