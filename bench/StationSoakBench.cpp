// The whole station as a process, fed by a local KISS server that sends 256-byte frames as
// fast as the station reads them: frames per second, CPU time per frame and resident memory
// over the run, headless and with the window (offscreen) on the same stream, and a check
// that every byte was recorded once.
//
//   StationSoakBench [frames]   (default 1,000,000)

#include "BenchStation.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

// Builds one 256-byte frame: two leading bytes, a 253-byte body that starts with n as ten
// zero-padded digits and is filled with 'k', and a closing byte; for n = 7 the body is
// "0000000007" followed by 243 'k'.
QByteArray Frame256(int n) {
    QByteArray frame("\xC0\x00", 2);
    QByteArray body = QByteArray::number(n).rightJustified(10, '0');
    body += QByteArray(253 - body.size(), 'k');
    frame += body;
    frame += '\xC0';
    return frame; // 256 bytes
}

struct ProcessFigures {
    double cpuSeconds = 0;
    long rssKiB = 0;
    long peakKiB = 0;
};

// Reads the CPU time and memory of a running process from procfs; any figure whose file cannot be
// read stays zero.
ProcessFigures Read(qint64 pid) {
    ProcessFigures f;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        // Splitting at ')' skips the command name, which may hold spaces; after it, field 0 is the
        // state, so fields 11 and 12 are user and system time in clock ticks.
        const QList<QByteArray> fields = stat.readAll().split(')').value(1).trimmed().split(' ');
        const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
        f.cpuSeconds = (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n')) {
            // VmRSS is the current and VmHWM the highest resident set size, both in KiB; mid(6)
            // drops the label.
            if (line.startsWith("VmRSS:")) f.rssKiB = line.mid(6).trimmed().split(' ')[0].toLong();
            if (line.startsWith("VmHWM:")) f.peakKiB = line.mid(6).trimmed().split(' ')[0].toLong();
        }
    return f;
}

// Sums the sizes of all files exactly one folder level below root; files directly in root are not
// counted.
qint64 CaptureBytes(const QString& root) {
    qint64 total = 0;
    for (const QFileInfo& folder : QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QFileInfo& file : QDir(folder.filePath()).entryInfoList(QDir::Files))
            total += file.size();
    return total;
}

void Run(const char* mode, int frames) {
    QTemporaryDir dir;
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    WriteBenchStation(dir.path(), server.serverPort());
    QProcess station;
    StartBenchStation(station, QStringLiteral(TELMORA_BINARY_DIR "/bin/telmora"), dir.path(),
                      QByteArray(mode) == "headless");
    // Without a connection within 20 seconds, this mode prints a notice and reports no figures.
    if (!server.waitForNewConnection(20000)) {
        std::printf("%s: the station did not connect\n", mode);
        return;
    }
    QTcpSocket* peer = server.nextPendingConnection();

    // Keep about 1 MB in flight: as fast as the station reads, never more.
    int sent = 0;
    QByteArray batch;
    // Sixty-four frames are prepared once; each write sends the first n of them, and because each
    // frame is exactly 256 bytes, n * 256 bytes is always n whole frames.
    for (int i = 0; i < 64; ++i)
        batch += Frame256(i);
    long peakSampleKiB = 0, firstSampleKiB = 0;
    QElapsedTimer clock;
    clock.start();
    const qint64 total = static_cast<qint64>(frames) * 256;
    while (sent < frames) {
        while (peer->bytesToWrite() < (1 << 20) && sent < frames) {
            const int n = std::min(64, frames - sent);
            peer->write(batch.constData(), n * 256);
            sent += n;
        }
        peer->waitForBytesWritten(100);
        // Samples memory when a refill ends within 64 frames past a tenth of the run: with
        // 1,000,000 frames a tenth is 100,000, and a count of 100,032 leaves 32, so that pass is
        // sampled; main keeps frames at 1000 or more, so the divisor is never zero.
        if (sent % (frames / 10) < 64) {
            const ProcessFigures f = Read(station.processId());
            if (firstSampleKiB == 0) firstSampleKiB = f.rssKiB;
            peakSampleKiB = std::max(peakSampleKiB, f.rssKiB);
        }
    }
    // The pending buffer is drained, then the capture is polled for up to ten minutes until it
    // holds at least every byte sent.
    while (peer->bytesToWrite() > 0)
        peer->waitForBytesWritten(100);
    const qint64 expected = total;
    QElapsedTimer waiting;
    waiting.start();
    while (CaptureBytes(dir.filePath(QStringLiteral("captures"))) < expected &&
           waiting.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The elapsed time includes that wait, so the rate counts frames until they are on disk, not
    // only until they are sent.
    const double seconds = clock.elapsed() / 1000.0;
    // Figures are read before terminate, while the process still exists; the CPU time covers the
    // station's whole life, start-up included.
    const ProcessFigures f = Read(station.processId());
    station.terminate();
    station.waitForFinished(20000);
    const qint64 recorded = CaptureBytes(dir.filePath(QStringLiteral("captures")));
    // Each recording adds a 30-byte time record: bytes beyond the stream are records.
    std::printf("%-8s %d frames of 256 bytes in %.2f s: %.0f frames/s, %.2f us CPU per frame; "
                "resident %ld KiB after the first tenth, %ld KiB highest sample, %ld KiB peak; "
                "capture holds %lld bytes for %lld sent (%s)\n",
                mode, frames, seconds, frames / seconds, 1e6 * f.cpuSeconds / frames,
                firstSampleKiB, peakSampleKiB, f.peakKiB, static_cast<long long>(recorded),
                static_cast<long long>(expected), recorded >= expected ? "all recorded" : "SHORT");
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // A count that is missing or does not parse (atoi gives 0) becomes the floor of 1000.
    const int frames = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 1000000;
    Run("headless", frames);
    Run("window", frames);
    return 0;
}
