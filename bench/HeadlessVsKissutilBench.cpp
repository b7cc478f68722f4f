// The headless station against direwolf's kissutil on the same stream: CPU time per frame of
// each client, fed by a local KISS server with 259-byte AX.25 UI frames at full speed, at
// 1,000 and at 100 frames a second. Both print a monitor line per frame (into /dev/null);
// the station also records every byte. Figures only, no verdict.
//
//   HeadlessVsKissutilBench [seconds per paced run] [station program]
//   (default 10 s and this build's telmora; another build's program gives a before/after)

#include "BenchStation.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

QByteArray Address(const char* call, int ssid, bool last) {
    QByteArray field(7, ' ');
    for (int i = 0; call[i] != '\0' && i < 6; ++i)
        field[i] = call[i];
    for (char& c : field)
        c = static_cast<char>(c << 1);
    field[6] = static_cast<char>(0x60 | (ssid << 1) | (last ? 1 : 0));
    return field;
}

// C0 00, 14 address bytes, control and PID, 241 information bytes, C0: 259 bytes.
QByteArray Frame(int n) {
    QByteArray frame("\xC0\x00", 2);
    frame += Address("CQ", 0, false);
    frame += Address("DL0TM", 1, true);
    frame += "\x03\xF0";
    QByteArray info = "telemetry " + QByteArray::number(n).rightJustified(10, '0') + ' ';
    info += QByteArray(241 - info.size(), 'x');
    frame += info;
    frame += '\xC0';
    return frame;
}

// CPU time of every thread of the process, in nanoseconds (the scheduler's own count,
// finer than the clock ticks of /proc/<pid>/stat).
double CpuSeconds(qint64 pid) {
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task) + QStringLiteral("/schedstat"));
        if (schedstat.open(QIODevice::ReadOnly))
            total += schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return total;
}

struct Figures {
    double cpuUsPerFrame = 0;
    double framesPerSecond = 0;
};

// Sends frames to the one client that connects: as fast as it reads (rate 0), or paced.
Figures Feed(QTcpServer& server, QProcess& client, int frames, int rate) {
    Figures figures;
    if (!server.waitForNewConnection(20000)) {
        std::printf("  the client did not connect\n");
        return figures;
    }
    QTcpSocket* peer = server.nextPendingConnection();
    QThread::msleep(500); // start-up is not part of the figure
    const double cpuBefore = CpuSeconds(client.processId());
    QElapsedTimer clock;
    clock.start();
    int sent = 0;
    while (sent < frames) {
        if (rate == 0) {
            while (peer->bytesToWrite() < (1 << 20) && sent < frames)
                peer->write(Frame(sent++));
            peer->waitForBytesWritten(100);
        } else {
            const qint64 due = clock.nsecsElapsed() * rate / 1000000000;
            while (sent < frames && sent <= due)
                peer->write(Frame(sent++));
            peer->flush();
            peer->waitForBytesWritten(1);
            QThread::usleep(200);
        }
    }
    while (peer->bytesToWrite() > 0)
        peer->waitForBytesWritten(100);
    QThread::msleep(rate == 0 ? 300 : 1000); // let the client read the tail
    const double seconds = clock.nsecsElapsed() / 1e9;
    figures.cpuUsPerFrame = 1e6 * (CpuSeconds(client.processId()) - cpuBefore) / frames;
    figures.framesPerSecond = frames / seconds;
    return figures;
}

Figures RunStation(const QString& program, int frames, int rate) {
    QTemporaryDir dir;
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    WriteBenchStation(dir.path(), server.serverPort());
    QProcess station;
    StartBenchStation(station, program, dir.path(), true);
    const Figures figures = Feed(server, station, frames, rate);
    station.terminate();
    station.waitForFinished(20000);
    return figures;
}

Figures RunKissutil(const QString& program, int frames, int rate) {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QProcess kissutil;
    kissutil.setStandardOutputFile(QProcess::nullDevice());
    kissutil.setStandardErrorFile(QProcess::nullDevice());
    kissutil.start(program, {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                             QString::number(server.serverPort())});
    kissutil.waitForStarted(); // its standard input stays open and idle
    const Figures figures = Feed(server, kissutil, frames, rate);
    kissutil.kill();
    kissutil.waitForFinished(20000);
    return figures;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;
    const QString station =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(TELMORA_BINARY_DIR "/bin/telmora");
    const QString kissutil = QStandardPaths::findExecutable(QStringLiteral("kissutil"));
    if (kissutil.isEmpty()) {
        std::printf("kissutil (direwolf) is not installed\n");
        return 0;
    }
    struct Case {
        const char* name;
        int rate;
        int frames;
    };
    const Case cases[] = {{"full speed", 0, 200000},
                          {"1,000 frames/s", 1000, 1000 * seconds},
                          {"100 frames/s", 100, 100 * seconds}};
    std::printf("CPU per 259-byte frame, headless station against kissutil:\n");
    for (const Case& c : cases) {
        const Figures ours = RunStation(station, c.frames, c.rate);
        const Figures theirs = RunKissutil(kissutil, c.frames, c.rate);
        std::printf("  %-15s station %7.2f us (%8.0f frames/s)   kissutil %7.2f us (%8.0f "
                    "frames/s)   ratio %.2f\n",
                    c.name, ours.cpuUsPerFrame, ours.framesPerSecond, theirs.cpuUsPerFrame,
                    theirs.framesPerSecond,
                    theirs.cpuUsPerFrame > 0 ? ours.cpuUsPerFrame / theirs.cpuUsPerFrame : 0.0);
    }
    return 0;
}
