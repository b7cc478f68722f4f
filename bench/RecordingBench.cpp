// Recording alone: recordings per second through the capture writer (timestamp record and
// chunk built in one buffer, one write to the operating system per recording), against a
// bare write() of the same prepared bytes, in the same run and on the same disk.
#include "common/UtcClock.h"
#include "reception/CaptureFile.h"
#include "reception/CaptureWriter.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace telmora;

namespace {

// Opens the capture file with the writer's own open and times only the loop of RecordChunk calls,
// so the cost of opening stays out; a failed open yields a rate of zero.
double RecordChunkRate(const QString& path, const QByteArray& chunk, int recordings) {
    SystemClock clock;
    CaptureFile file;
    if (file.Open(path) != FailureKind::None) return 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < recordings; ++i)
        RecordChunk(file, clock, chunk);
    // Recordings per wall second: for example, 300000 recordings in 1.5e9 ns give 200000 per
    // second.
    return recordings / (timer.nsecsElapsed() / 1e9);
}

double BareWriteRate(const QString& path, const QByteArray& chunk, int recordings, bool sync) {
    // The prepared bytes are built once, before timing starts, so every write sends an identical
    // recording and only the system call is measured.
    const QByteArray recording =
        QByteArray("\xC0\x09", 2) + "2026-12-13 01:45:00.000 UTC\xC0" + chunk;
    // O_APPEND makes each write land at the end of the file; a failed open returns zero, the same
    // as the writer path.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < recordings; ++i) {
        if (::write(fd, recording.constData(), static_cast<size_t>(recording.size())) < 0) break;
        // With sync, each write waits until the data reaches the disk, which is why main passes
        // only 2000 recordings for this case.
        if (sync) ::fdatasync(fd);
    }
    const double rate = recordings / (timer.nsecsElapsed() / 1e9);
    ::close(fd);
    return rate;
}

} // namespace

int main() {
    QTemporaryDir dir(QStringLiteral("./recording-bench-XXXXXX"));
    const int recordings = 300000;
    for (int size : {64, 256}) {
        const QByteArray chunk(size, '\x5A');
        for (int round = 0; round < 3; ++round) {
            const QString writer =
                dir.filePath(QStringLiteral("writer-%1-%2.kss").arg(size).arg(round));
            const QString bare =
                dir.filePath(QStringLiteral("bare-%1-%2.kss").arg(size).arg(round));
            const double ours = RecordChunkRate(writer, chunk, recordings);
            const double plain = BareWriteRate(bare, chunk, recordings, false);
            std::printf("%3d-byte chunks, round %d: RecordChunk %.0f recordings/s, bare write() "
                        "%.0f/s (ratio %.2f)\n",
                        size, round + 1, ours, plain, ours / plain);
            // Each round's two files are removed at once, so three rounds of 300000 recordings per
            // size never pile up in the temporary directory.
            QFile::remove(writer);
            QFile::remove(bare);
        }
        const QString synced = dir.filePath(QStringLiteral("synced-%1.kss").arg(size));
        std::printf("%3d-byte chunks: write() with fdatasync per recording %.0f/s (for scale)\n",
                    size, BareWriteRate(synced, chunk, 2000, true));
    }
    return 0;
}
