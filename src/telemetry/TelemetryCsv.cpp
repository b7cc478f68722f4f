/*
 * Appends telemetry rows to one CSV file per satellite folder and UTC day, keeping the last file's
 * descriptor open between calls. Append derives the path with PathFor and reopens only when the
 * path changes or no file is open. It writes the description's header when the open file lacks it,
 * then writes the row. Any write failure closes the file, so the next call reopens it.
 */
#include "telemetry/TelemetryCsv.h"

#include "common/UtcClock.h"
#include "telemetry/TelemetryText.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telmora {

namespace {

// Returns false on an error and on a short write alike; errno is left for the caller's message.
bool WriteAll(int fd, const QByteArray& bytes) {
    // One write() of a whole row: O_APPEND places it at the end in one piece.
    const ssize_t n = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
    return n == bytes.size();
}

} // namespace

QString TelemetryCsv::PathFor(const QString& root, const QString& satelliteFolder,
                              const UtcDateTime& t) {
    // Year, month and day are zero-padded to 4, 2 and 2 digits, so a month of 3 is written "03"
    // and the file names sort by day.
    return QDir(root).filePath(QStringLiteral("%1/telemetry_%2%3%4.csv")
                                   .arg(satelliteFolder)
                                   .arg(t.year, 4, 10, QLatin1Char('0'))
                                   .arg(t.month, 2, 10, QLatin1Char('0'))
                                   .arg(t.day, 2, 10, QLatin1Char('0')));
}

TelemetryCsv::~TelemetryCsv() {
    Close();
}

void TelemetryCsv::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    path_.clear();
    description_ = nullptr;
}

bool TelemetryCsv::Append(const QString& root, const QString& satelliteFolder,
                          const UtcDateTime& time, qint64 packetNumber, const DecodedFrame& frame,
                          QString& why) {
    // The folder must be one plain name, so the path stays exactly one level below root.
    if (root.isEmpty() || satelliteFolder.isEmpty() || satelliteFolder.contains(QLatin1Char('/')) ||
        satelliteFolder == QLatin1String("..") || satelliteFolder == QLatin1String(".")) {
        why = QStringLiteral("no capture folder for the satellite");
        return false;
    }
    const QString path = PathFor(root, satelliteFolder, time);
    if (path != path_ || fd_ < 0) {
        Close();
        if (!QDir().mkpath(QDir(root).filePath(satelliteFolder))) {
            why = QStringLiteral("cannot make the folder %1")
                      .arg(QDir(root).filePath(satelliteFolder));
            return false;
        }
        const QByteArray native = QFile::encodeName(path);
        // O_NOFOLLOW refuses a symbolic link at the path. O_NONBLOCK keeps the open from waiting
        // on a fifo, which the fstat check then rejects.
        const int fd =
            ::open(native.constData(),
                   O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd < 0) {
            why = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            why = QStringLiteral("%1 is not a regular file").arg(path);
            return false;
        }
        fd_ = fd;
        path_ = path;
        // A non-empty file is taken to carry this description's header. An empty one leaves
        // description_ null, which was reset by Close, so the header is written below.
        if (st.st_size > 0) description_ = frame.description; // its header is there already
    }
    bool ok = true;
    // The header is also written in the middle of a file when the description changes between rows
    // of the same file.
    if (description_ != frame.description) {
        ok = WriteAll(fd_, TelemetryCsvHeader(*frame.description));
        description_ = frame.description;
    }
    ok = ok && WriteAll(fd_, TelemetryCsvRow(time, packetNumber, frame));
    if (!ok) {
        why = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        // Closing resets path_ and description_, so the next Append reopens the file and checks it
        // again.
        Close();
    }
    return ok;
}

} // namespace telmora
