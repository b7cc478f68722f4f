#include "reception/CaptureFile.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace telmora {

CaptureFile::~CaptureFile() {
    Close();
}

FailureKind CaptureFile::Open(const QString& path) {
    Close();
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty()) return FailureKind::FileNotFound;
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return FailureFromErrno(errno);
    fd_ = fd;
    path_ = path;
    return FailureKind::None;
}

void CaptureFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

FailureKind CaptureFile::Append(const char* data, std::size_t size) {
    if (fd_ < 0) return FailureKind::Other;
    // O_APPEND puts every write at the end of the file, also behind data that another
    // run of the program wrote into the same file.
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return FailureFromErrno(errno);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return FailureKind::None;
}

} // namespace telmora
