#include "reception/CaptureFile.h"

#include "common/AtomicWrite.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telmora {

namespace {

// Takes the bytes of a failed append off the end of the file again. They are the last
// written bytes ones (O_APPEND), so the length to restore is the present length less them;
// finding it only after a failure keeps the usual append at one system call. Devices
// (/dev/full) have no length to restore.
void CutBack(int fd, std::size_t written) {
    struct stat info {};
    if (written == 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
    const off_t length = info.st_size - static_cast<off_t>(written);
    if (length < 0) return;
    while (::ftruncate(fd, length) != 0 && errno == EINTR) {
    }
}

} // namespace

CaptureFile::CaptureFile() : write_(&::write) {}

CaptureFile::~CaptureFile() {
    Close();
}

FailureKind CaptureFile::Open(const QString& path) {
    Close();
    openProblem_.clear();
    const QByteArray native = QFile::encodeName(path);
    const auto refuse = [&](int error) {
        openProblem_ = path + QStringLiteral(" cannot be made: ") +
                       QString::fromLocal8Bit(WriteErrorText(error).c_str());
        return error == kWriteTargetNotRegular || error == kWriteTargetDanglingLink
                   ? FailureKind::Other
                   : FailureFromErrno(error);
    };
    if (native.isEmpty()) return refuse(ENOENT);
    // The kind is looked at before the open, so that no device is ever opened for writing,
    // and again on the open descriptor, for a swap in between.
    if (const int refused = CheckWriteTarget(native.toStdString()); refused != 0)
        return refuse(refused);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(native.constData(),
                              O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
        if (fd < 0) return refuse(errno);
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            const int error = errno;
            ::close(fd);
            return refuse(error);
        }
        if (!S_ISREG(info.st_mode)) {
            ::close(fd);
            return refuse(kWriteTargetNotRegular);
        }
        // O_NONBLOCK served the open only (a fifo must not hold it); writes block as ever.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // Shared: two stations may append to one file. The cleanup of an empty file takes
        // the lock exclusively for its unlink only, so a short wait is all it costs; a file
        // some other program keeps locked is recorded into without the lock.
        for (int wait = 0; wait < 50 && ::flock(fd, LOCK_SH | LOCK_NB) != 0; ++wait)
            ::usleep(1000);
        // Unlinked by such a cleanup between the open and the lock: open the name anew.
        if (::fstat(fd, &info) == 0 && info.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        fd_ = fd;
        path_ = path;
        return FailureKind::None;
    }
    return refuse(EAGAIN);
}

void CaptureFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

FailureKind CaptureFile::Fail(int errorNumber) {
    lastErrorNumber_ = errorNumber;
    return FailureFromErrno(errorNumber);
}

FailureKind CaptureFile::Append(const char* data, std::size_t size) {
    if (fd_ < 0) return FailureKind::Other;
    // O_APPEND puts every write at the end of the file, also behind data that another
    // run of the program wrote into the same file.
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = write_(fd_, data + done, size - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write that takes nothing of a non-empty buffer would loop forever: the
            // medium is not taking data.
            const int error = written < 0 ? errno : EIO;
            CutBack(fd_, done);
            return Fail(error);
        }
        done += static_cast<std::size_t>(written);
    }
    lastErrorNumber_ = 0;
    return FailureKind::None;
}

} // namespace telmora
