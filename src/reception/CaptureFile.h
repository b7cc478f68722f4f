#pragma once

#include "common/Failure.h"

#include <QString>
#include <cstddef>

namespace telmora {

// The one open capture file. Opened for reading and writing bytes, created when missing,
// never truncated; every write goes behind its last byte. A write is handed to the
// operating system at once (no buffer of our own), so a killed program loses nothing
// that Append reported as written.
class CaptureFile {
public:
    CaptureFile() = default;
    ~CaptureFile();
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    // Closes a file that is open, then opens path. On failure no file is open.
    FailureKind Open(const QString& path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    const QString& Path() const { return path_; }

    // Appends the bytes at the end of the file in one write. A file that is not open
    // fails with FailureKind::Other.
    FailureKind Append(const char* data, std::size_t size);

private:
    int fd_ = -1;
    QString path_;
};

} // namespace telmora
