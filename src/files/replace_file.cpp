#include "files/replace_file.h"

#include "core/unique_fd.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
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

// The process number in the name of one of our temporary files ("." + name + "." +
// process id + "-" + serial + ".tmp"); 0 when the name is not one of ours.
pid_t TemporaryFileProcess(std::string_view name) {
    constexpr std::string_view suffix = ".tmp";
    if (name.size() < 1 + suffix.size() || name[0] != '.' || !name.ends_with(suffix)) return 0;
    name.remove_suffix(suffix.size());
    std::size_t i = name.size();
    const auto digitsBefore = [&](std::size_t end) {
        std::size_t j = end;
        while (j > 0 && name[j - 1] >= '0' && name[j - 1] <= '9')
            --j;
        return j;
    };
    const std::size_t serialStart = digitsBefore(i);
    if (serialStart == i || serialStart == 0 || name[serialStart - 1] != '-') return 0;
    i = serialStart - 1;
    const std::size_t pidStart = digitsBefore(i);
    if (pidStart == i || pidStart <= 1 || name[pidStart - 1] != '.') return 0;
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data() + pidStart, name.data() + i, pid);
    return error == std::errc() && end == name.data() + i && pid > 0 ? pid : 0;
}

// Whether the process that made a temporary file is gone. A process of another machine
// sharing the folder cannot be seen from here: should its number be free here, its
// temporary file goes and that save fails with its target untouched.
bool ProcessGone(pid_t pid) {
    return kill(pid, 0) != 0 && errno == ESRCH;
}

// The sweep of both entry points; with `ownAreEnded` the files named after this process
// are an earlier process's that had the same number (no save of this one has begun).
void Sweep(const std::string& dir, long olderThanSeconds, bool ownAreEnded) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return;
    const std::time_t now = std::time(nullptr);
    const uid_t self = geteuid();
    const pid_t own = getpid();
    while (const dirent* entry = readdir(d)) {
        const pid_t pid = TemporaryFileProcess(entry->d_name);
        if (pid == 0) continue;
        struct stat st {};
        if (fstatat(dirfd(d), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != self) continue;
        const bool ended = pid == own ? ownAreEnded : ProcessGone(pid);
        if (now - st.st_mtime < olderThanSeconds && !ended) continue;
        (void)unlinkat(dirfd(d), entry->d_name, 0); // tried again at the next save
    }
    closedir(d);
}

std::string ForeignLinkMessage(const std::string& name) {
    return "« " + name + " » est un lien d'un autre utilisateur : rien n'est écrit";
}

} // namespace

void RemoveStaleTemporaryFiles(const std::string& dir, long olderThanSeconds) {
    Sweep(dir, olderThanSeconds, false);
}

void RemoveTemporaryFilesAtStartUp(const std::string& dir) {
    Sweep(dir, StaleTemporaryFileSeconds, true);
}

Expected<std::string> ResolvedTarget(const std::string& name) {
    // The chain is walked link by link, each one's owner checked before it is followed;
    // more links than the system follows leave the name as it is, for the save to fail.
    const uid_t self = geteuid();
    std::string path = name;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (st.st_uid != self && st.st_uid != 0) return Unexpected(ForeignLinkMessage(name));
        std::string next(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t length = readlink(path.c_str(), next.data(), next.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= next.size()) break;
        next.resize(static_cast<std::size_t>(length));
        if (next[0] != '/') {
            const std::size_t slash = path.rfind('/');
            if (slash != std::string::npos) next = path.substr(0, slash + 1) + next;
        }
        path = std::move(next);
    }
    if (path == name) return name;
    // The last file of the chain, with the links of its folders resolved; a link to
    // nothing leads to the file it names, made there.
    if (char* real = realpath(path.c_str(), nullptr)) {
        std::string resolved(real);
        std::free(real);
        return resolved;
    }
    return path;
}

int ReplaceFileContents(const std::string& target, std::string_view bytes) {
    struct stat st {};
    const bool exists = stat(target.c_str(), &st) == 0;
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // A save stopped by a signal (or a power cut) left its temporary file: those of an
    // ended process, or of a minute ago or more, are gone before this one is made.
    RemoveStaleTemporaryFiles(dir, StaleTemporaryFileSeconds);
    // A fresh name each time, never one that exists (a stale file, a link left there).
    // The counter is the one value this library keeps between calls.
    static std::atomic<unsigned> serial{0};
    std::string temp;
    UniqueFd file;
    for (int attempt = 0; attempt < 100 && !file; ++attempt) {
        temp = dir + "." + base + "." + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".tmp";
        file.Reset(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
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
