#include "acquisition/memo_file.h"

#include "core/real.h"
#include "files/measure_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace core;
using namespace files;

namespace acquisition {

namespace {

// One field: the decimal of the stored value (the saved files' writer), rounded half
// away from zero, right-aligned in 15 characters. A negative value that rounds to zero
// keeps its minus sign.
std::string MemoNumber(long double value) {
    const Real stored = Real::Checked(value).value_or(Real());
    std::string text = FormatValue(stored, ".CSV", 5);
    if (stored.Value() < 0 && text.front() != '-') text.insert(0, 1, '-');
    if (text.size() < 15) text.insert(0, 15 - text.size(), ' ');
    return text;
}

} // namespace

std::string MemoLine(long double abscissa, long double main, std::optional<long double> aux) {
    std::string line = MemoNumber(abscissa) + "," + MemoNumber(main);
    if (aux) line += "," + MemoNumber(*aux);
    return line + "\r\n";
}

std::string MemoErrorReason(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return "disque plein";
    case EACCES:
    case EPERM:
        return "permission refusée";
    case EROFS:
        return "disque protégé en écriture";
    case EISDIR:
        return "c'est un répertoire";
    case ENOENT:
    case ENOTDIR:
        return "répertoire introuvable";
    case ENXIO:
        return "fichier spécial sans lecteur";
    case EFBIG:
        return "fichier trop grand";
    case EMFILE:
    case ENFILE:
        return "trop de fichiers ouverts";
    case EIO:
        return "erreur d'entrée-sortie";
    default:
        return "erreur système n° " + std::to_string(error);
    }
}

MemoFile::~MemoFile() {
    Close();
}

bool MemoFile::Create(std::string_view path) {
    Close();
    m_name = std::string(path);
    m_failure.reset();
    m_lastWritten = false;
    // Non-blocking only while opening: a FIFO without a reader must not hang the
    // acquisition before its first point.
    m_fd.Reset(
        ::open(m_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666));
    if (!m_fd) {
        Fail(errno);
        return false;
    }
    // Left non-blocking, a FIFO would refuse lines whenever its reader lags: the memo is
    // refused now instead.
    const int flags = ::fcntl(m_fd.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(m_fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        Fail(errno);
        return false;
    }
    // A file that opens may still take nothing (a full disk, /dev/full): asked now, so
    // that it is said before the first point rather than at the end of the run. Room is
    // asked for without changing the file; a device gets a write of no byte.
    struct stat st {};
    if (::fstat(m_fd.Get(), &st) == 0) {
        int problem = 0;
        if (S_ISREG(st.st_mode)) {
            if (::fallocate(m_fd.Get(), FALLOC_FL_KEEP_SIZE, 0, 4096) != 0 &&
                (errno == ENOSPC || errno == EDQUOT))
                problem = errno;
        } else if (!S_ISFIFO(st.st_mode) && ::write(m_fd.Get(), "", 0) < 0) {
            problem = errno;
        }
        if (problem) {
            Fail(problem);
            return false;
        }
    }
    return true;
}

bool MemoFile::WriteLine(std::string_view line) {
    m_lastWritten = false;
    if (!m_fd) return false;
    // A full disk may take part of a line before refusing the rest: the part is taken
    // back, so that the file ends on the last whole line (-1 for a device or a pipe).
    const off_t lineStart = ::lseek(m_fd.Get(), 0, SEEK_CUR);
    const auto failAt = [&](int error, std::size_t done) {
        // Should the truncation fail too, the failure reported is still the write's.
        if (done > 0 && lineStart >= 0) (void)!::ftruncate(m_fd.Get(), lineStart);
        Fail(error);
        return false;
    };
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(m_fd.Get(), line.data() + done, line.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failAt(errno, done);
        }
        if (n == 0) return failAt(EIO, done);
        done += static_cast<std::size_t>(n);
    }
    // A file removed meanwhile (its folder deleted during the run) takes the lines and
    // loses them at close: its link count tells.
    struct stat st {};
    if (::fstat(m_fd.Get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0) {
        FailWith(m_name + " : fichier ou dossier de travail supprimé");
        return false;
    }
    m_lastWritten = true;
    return true;
}

void MemoFile::Close() {
    if (!m_fd) return;
    // Some file systems report a failed write only at close.
    if (::close(m_fd.Release()) != 0 && errno != EINTR && !m_failure)
        m_failure = m_name + " : " + MemoErrorReason(errno);
}

void MemoFile::Fail(int error) {
    FailWith(m_name + " : " + MemoErrorReason(error));
}

void MemoFile::FailWith(const std::string& failure) {
    if (!m_failure) m_failure = failure;
    m_fd.Reset();
}

bool MemoFileTest(const MemoFile& memo) {
    return memo.LastLineWritten();
}

} // namespace acquisition
