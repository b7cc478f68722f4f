#pragma once

#include "common/Failure.h"

#include <QString>
#include <cstddef>
#include <functional>
#include <sys/types.h>

namespace telmora {

// The one open capture file. Opened for reading and writing bytes, created when missing,
// never truncated by opening; every write goes behind its last byte. A write is handed to
// the operating system at once (no buffer of our own), so a killed program loses nothing
// that Append reported as written. Only a regular file is opened (a device, fifo or socket
// at the path, directly or through a link, is refused), and while it is open it holds a
// shared lock (flock), which tells the cleanup of another station that it is in use.
class CaptureFile {
public:
    // The write(2) call of Append. Tests put in one that fails like a full disk.
    using WriteCall = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

    CaptureFile();
    ~CaptureFile();
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    // Closes a file that is open, then opens path. On failure no file is open and
    // OpenProblem says why.
    FailureKind Open(const QString& path);
    // Why the last Open failed ("<path> cannot be made: <reason>"); empty after a success.
    const QString& OpenProblem() const { return openProblem_; }
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    const QString& Path() const { return path_; }

    // Appends the bytes at the end of the file, all or nothing: when a write fails part
    // way (a full disk takes what fits, then refuses the rest), the file is cut back to
    // its length before the call, so it stays a run of whole recordings. A file that is
    // not open fails with FailureKind::Other.
    FailureKind Append(const char* data, std::size_t size);

    // The errno of the last Append that failed in a write, 0 after one that succeeded:
    // tells a full disk (ENOSPC, EDQUOT) from other disk failures.
    int LastErrorNumber() const { return lastErrorNumber_; }

    void SetWriteCallForTesting(WriteCall call) { write_ = std::move(call); }

private:
    FailureKind Fail(int errorNumber);

    int fd_ = -1;
    int lastErrorNumber_ = 0;
    QString path_;
    QString openProblem_;
    WriteCall write_;
};

} // namespace telmora
