// The station's web page under load: the headless program receiving a burst of frames as fast
// as it reads them, with no page open and with 10 live streams reading, in the same run;
// frames per second, CPU per frame, streams dropped. And the size of the page's first load.

#include "support/WebStation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include <vector>

using telmora::testing::HttpGet;
using telmora::testing::KissUiFrame;
using telmora::testing::WebStation;

namespace {

// The text after the last ')' skips the command name, which may hold spaces or parentheses, so the
// list starts at stat field 3. Indexes 11 and 12 are then fields 14 and 15, user and system ticks,
// which are divided by the clock-tick rate to give seconds. Returns 0 when the file cannot be
// opened.
double CpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// An unreadable reply or a missing key gives 0 through toInt.
int Frames(quint16 port) {
    return QJsonDocument::fromJson(HttpGet(port, "/api/status").body)
        .object()[QStringLiteral("counters")]
        .toObject()[QStringLiteral("frames")]
        .toInt();
}

// One measurement. The readers connect first, then the burst is sent, and the clock runs until the
// station's frame counter has grown by frames or 120 s have passed.
void Run(WebStation& station, const char* label, int streams, int frames, int firstNumber) {
    std::atomic<bool> stop{false};
    std::atomic<qint64> streamedBytes{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < streams; ++i)
        readers.emplace_back([&, port = station.port] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            // A reader that cannot connect within 5 s ends without reading.
            if (!socket.waitForConnected(5000)) return;
            socket.write("GET /api/stream HTTP/1.1\r\n\r\n");
            while (!stop && socket.state() == QAbstractSocket::ConnectedState) {
                // The 20 ms wait bounds how long a reader takes to notice stop.
                socket.waitForReadyRead(20);
                streamedBytes += socket.readAll().size();
            }
        });
    // Gives the readers half a second to connect and begin streaming before the burst.
    QThread::msleep(500);
    QByteArray burst;
    for (int i = 0; i < frames; ++i)
        burst += KissUiFrame(QByteArray::number(firstNumber + i).rightJustified(8, '0') +
                             QByteArray(230, 'x'));
    // The counter and the CPU time are read before the clock starts, so the differences cover this
    // burst only.
    const int before = Frames(station.port);
    const double cpuBefore = CpuSeconds(station.process.processId());
    QElapsedTimer clock;
    clock.start();
    // The burst goes out in 64 KiB slices, each waited for up to 5 s, which paces the writes to
    // what the station reads.
    for (qsizetype offset = 0; offset < burst.size(); offset += 64 * 1024) {
        station.Send(burst.mid(offset, 64 * 1024));
        station.modem->waitForBytesWritten(5000);
    }
    // Polls every 20 ms. When the 120 s limit ends the wait, seconds is about 120 and the printed
    // rate is frames / 120.
    while (Frames(station.port) < before + frames && clock.elapsed() < 120000)
        QThread::msleep(20);
    const double seconds = clock.elapsed() / 1000.0;
    const double cpu = CpuSeconds(station.process.processId()) - cpuBefore;
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    std::printf("%-20s %6d frames  %8.0f frames/s  %6.1f us CPU/frame  %6.1f MB streamed\n",
                label, frames, frames / seconds, cpu * 1e6 / frames, streamedBytes / 1e6);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int frames = argc > 1 ? std::atoi(argv[1]) : 20000;
    WebStation station("WEB_MAX_CLIENTS=16\n");
    if (!station.Start(QStringLiteral(TELMORA_BINARY_DIR "/bin/telmora"))) {
        std::printf("the station did not start: %s\n", station.Read().constData());
        return 1;
    }
    qint64 firstLoad = 0;
    for (const char* path : {"/", "/app.js", "/app.css", "/lib/dygraph.min.js", "/lib/dygraph.min.css"})
        firstLoad += HttpGet(station.port, path).body.size();
    std::printf("page first load: %.1f KB (with the chart library)\n", firstLoad / 1024.0);
    Run(station, "no page open", 0, frames, 0);
    Run(station, "10 live streams", 10, frames, frames);
    Run(station, "no page open again", 0, frames, 2 * frames);
    // Counts how often "did not keep up" appears in the station's output.
    const int dropped = station.Read().count("did not keep up");
    std::printf("streams dropped as too slow: %d\n", dropped);
    return 0;
}
