// Forwarding: the spool append of a frame against the capture write of the same frame, and
// the delivery rate to a server on 127.0.0.1 that answers at once (posts per second on one
// connection, connections opened).
#include "common/UtcClock.h"
#include "forwarding/Forwarder.h"
#include "forwarding/SidsForm.h"
#include "forwarding/SidsRecord.h"
#include "forwarding/SidsSpool.h"
#include "reception/CaptureFile.h"
#include "reception/CaptureWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

using namespace telmora;

namespace {

// A fixed 16-byte head from hex, then letters until size; for size 64 that adds 48 letters, the
// first 'Q' since 16 % 26 is 16. A size of 16 or less returns the head unchanged.
QByteArray Ax25(int size) {
    QByteArray frame = QByteArray::fromHex("86A240404040E08898628284866103F0");
    while (frame.size() < size)
        frame.append(static_cast<char>('A' + frame.size() % 26));
    return frame;
}

// Fixed report values; only the frame bytes vary between calls.
SidsReport Report(const QByteArray& ax25) {
    SidsReport report;
    report.noradId = 43017;
    report.callsign = QStringLiteral("DL1ABC");
    report.utcMs = 1605357296789;
    report.ax25 = ax25;
    report.longitudeDeg = -11.5;
    report.latitudeDeg = 48.125;
    report.azimuthDeg = 123.4;
    report.elevationDeg = 12.5;
    report.version = QStringLiteral("Telmora 0.4");
    return report;
}

// Per frame: the capture record of its KISS chunk (30 + n bytes).
double CaptureRate(const QString& path, const QByteArray& chunk, int frames) {
    SystemClock clock;
    CaptureFile file;
    // A capture that fails to open yields a rate of 0.
    if (file.Open(path) != FailureKind::None) return 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < frames; ++i)
        RecordChunk(file, clock, chunk);
    return frames / (timer.nsecsElapsed() / 1e9);
}

// Per frame, what Submit does: the report packed into a record and appended to the spool.
double SpoolRate(const QString& folder, const QByteArray& ax25, int frames) {
    SidsSpool spool;
    // A spool that fails to open yields a rate of 0, printed like any other rate.
    if (!spool.Open(folder, {QStringLiteral("http://127.0.0.1/")}, 1LL << 40)) return 0;
    const SidsReport report = Report(ax25);
    QElapsedTimer timer;
    timer.start();
    // Packing sits inside the loop, so each frame's rate includes building its record.
    for (int i = 0; i < frames; ++i)
        spool.Append(PackSidsReport(report));
    return frames / (timer.nsecsElapsed() / 1e9);
}

// Per post: the form built from a spool record, as a client does before posting.
double FormRate(const QByteArray& ax25, int frames) {
    // Packed once; each iteration only unpacks, builds the fields and encodes the form. total
    // keeps the result used, and a rate is returned only when it is positive.
    const QByteArray record = PackSidsReport(Report(ax25));
    qsizetype total = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < frames; ++i)
        total += EncodeForm(SidsFormFields(*UnpackSidsReport(record))).size();
    const double rate = frames / (timer.nsecsElapsed() / 1e9);
    return total > 0 ? rate : 0;
}

// Answers every request with 201 at once, on a kept-alive connection; counts connections.
struct AnsweringServer {
    AnsweringServer() {
        // Port 0 lets the system choose; Url reads the chosen port back from serverPort.
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // Drains every pending connection, since one signal can stand for several.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                ++connections;
                // Shared between the socket and its readyRead handler, this buffer keeps a partial
                // request across reads.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer] {
                    *buffer += socket->readAll();
                    // Answers each complete request in the buffer: with the header ending at 100
                    // and a length of 50, it waits for 154 bytes, removes them and replies, then
                    // looks for the next.
                    for (;;) {
                        const int headEnd = buffer->indexOf("\r\n\r\n");
                        if (headEnd < 0) return;
                        // Lowercased so the header name matches in any case; 15 is the length of
                        // content-length:, skipped to reach the value, and a match past the
                        // header's end is ignored.
                        const int lengthAt = buffer->toLower().indexOf("content-length:");
                        int length = 0;
                        if (lengthAt >= 0 && lengthAt < headEnd) {
                            const int lineEnd = buffer->indexOf("\r\n", lengthAt);
                            length = buffer->mid(lengthAt + 15, lineEnd - lengthAt - 15)
                                         .trimmed()
                                         .toInt();
                        }
                        // Incomplete body: keep the bytes and wait for the next readyRead.
                        if (buffer->size() < headEnd + 4 + length) return;
                        buffer->remove(0, headEnd + 4 + length);
                        socket->write("HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n");
                    }
                });
            }
        });
    }
    QString Url() const {
        return QStringLiteral("http://127.0.0.1:%1/api/telemetry/").arg(server.serverPort());
    }
    QTcpServer server;
    int connections = 0;
};

// Submits all frames at once, then runs the event loop until the first URL reports every frame
// delivered or 60 s pass; the rate includes submission time.
void Delivery(int frames) {
    AnsweringServer server;
    QTemporaryDir dir(QStringLiteral("./forwarding-bench-XXXXXX"));
    ForwardingSettings settings;
    settings.urls = {server.Url()};
    settings.callsign = QStringLiteral("DL1ABC");
    settings.latitude = 48.125;
    settings.longitude = -11.5;
    settings.spoolDir = dir.path();
    settings.version = QStringLiteral("Telmora 0.4");
    Forwarder forwarder(settings,
                        [](const QString& line) { std::printf("  %s\n", qPrintable(line)); });
    ForwardedFrame frame;
    frame.ax25 = Ax25(64);
    frame.noradId = 43017;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < frames; ++i) {
        // A distinct time per frame.
        frame.utcMs = 1605357296000 + i;
        forwarder.Submit(frame);
    }
    while (forwarder.Stats().urls.value(0).delivered < frames && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("delivery of %d frames queued at once: %.0f posts/s, %d connection(s) opened, "
                "%lld delivered\n",
                frames, forwarder.Stats().urls.value(0).delivered / seconds, server.connections,
                forwarder.Stats().urls.value(0).delivered);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QStringLiteral("./forwarding-bench-XXXXXX"));
    const int frames = 200000;
    for (int size : {64, 256}) {
        const QByteArray ax25 = Ax25(size);
        // The frame wrapped as a KISS data frame, as the capture records it.
        const QByteArray chunk = '\xC0' + QByteArray(1, '\0') + ax25 + '\xC0';
        // Three rounds per size, each with its own capture and spool removed afterwards, so every
        // round starts from empty files.
        for (int round = 1; round <= 3; ++round) {
            const QString tag = QStringLiteral("%1-%2").arg(size).arg(round);
            const QString capturePath = dir.filePath(QStringLiteral("capture-") + tag + ".kss");
            const QString spoolFolder = dir.filePath(QStringLiteral("spool-") + tag);
            const double capture = CaptureRate(capturePath, chunk, frames);
            const double spool = SpoolRate(spoolFolder, ax25, frames);
            std::printf("%3d-byte frames, round %d: capture write %.0f/s, spool append (record "
                        "packed and written) %.0f/s, capture/spool %.2f\n",
                        size, round, capture, spool, capture / spool);
            QDir(spoolFolder).removeRecursively();
            QFile::remove(capturePath);
        }
        std::printf("%3d-byte frames: form built from a record for a post %.0f/s\n", size,
                    FormRate(ax25, frames));
    }
    // Delivery runs once, with 64-byte frames, after the rate figures.
    Delivery(2000);
    return 0;
}
