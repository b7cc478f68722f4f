/*
 * Serves one capture file over TCP to a single client, pacing its chunks by their recorded times.
 * Replay checks the options and scans the file once to count recordings and find a damaged tail.
 * It then has a ReplayServer open the file again, listen, and run the Qt event loop. The server
 * takes the first client, closes the listener, and in SendDue writes chunk bytes as the scanner
 * yields them. It stops when the next chunk is not yet due, and a timer calls back, or when the
 * socket's queue is full, and bytesWritten calls back. The client closing ends the loop.
 */
#include "Commands.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cmath>

namespace telmora::kss {

namespace {
// Bytes handed to the client's socket and not yet sent, at most: a slow client slows the
// reading of the file instead of filling memory.
constexpr qint64 kMostQueuedBytes = 1024 * 1024;

// Serves the chunks of a capture to the first client that connects: each chunk at its
// recorded offset from the first, divided by the speed, then waits for the client to close.
// The file is read as it is sent.
class ReplayServer : public QObject {
public:
    ReplayServer(const QString& path, qint64 chunks, double speed, Output& io)
        : path_(path), chunks_(chunks), speed_(speed), io_(io) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, &ReplayServer::SendDue);
        connect(&server_, &QTcpServer::newConnection, this, &ReplayServer::Accept);
    }

    // The file opened again, up to its first recording.
    bool Open() {
        if (!OpenCapture(path_, file_, io_)) return false;
        const CaptureScanner::Step step = file_.Scanner().Next();
        if (step == CaptureScanner::Step::Failed) {
            io_.Error(path_ + QStringLiteral(": ") + file_.Scanner().Error());
            return false;
        }
        // headWaiting_ means a recording head has been read but its chunk not yet started, and
        // that head's time is the base for DueMs. A file with no recordings ends at once, so the
        // client is only told that everything is sent.
        headWaiting_ = step == CaptureScanner::Step::Recording;
        ended_ = step == CaptureScanner::Step::End;
        if (headWaiting_) firstMs_ = file_.Scanner().Head().utcMs;
        return true;
    }

    bool Listen(const QHostAddress& address, quint16 port) {
        if (!server_.listen(address, port)) {
            io_.Error(QStringLiteral("cannot listen on %1 port %2: %3")
                          .arg(address.toString())
                          .arg(port)
                          .arg(server_.errorString()));
            return false;
        }
        // serverPort is printed rather than port, so with port 0 the port the system chose is
        // shown.
        io_.out << "listening on " << address.toString() << " port " << server_.serverPort()
                << '\n';
        io_.out.flush();
        return true;
    }

    bool Failed() const { return failed_; }

private:
    void Accept() {
        client_ = server_.nextPendingConnection();
        server_.close(); // the first client only
        if (!client_) return;
        client_->setParent(this);
        connect(client_, &QTcpSocket::disconnected, this, &ReplayServer::Finish);
        connect(client_, &QTcpSocket::bytesWritten, this, &ReplayServer::SendDue);
        io_.out << "client " << client_->peerAddress().toString() << " port " << client_->peerPort()
                << '\n';
        io_.out.flush();
        // The clock starts on connection, so the first chunk, due at 0, goes out at once.
        clock_.start();
        SendDue();
    }

    // The moment a chunk is due, in ms after the first chunk was sent.
    qint64 DueMs(qint64 utcMs) const {
        // At speed 0 every chunk is due at once, and sending is held back only by the socket's
        // queue.
        if (speed_ == 0) return 0;
        const qint64 gap = utcMs - firstMs_;
        // A chunk 1500 ms after the first is due at 750 ms at speed 2 and at 3000 ms at speed 0.5.
        // A head timed before the first is due at 0.
        return gap <= 0 ? 0 : static_cast<qint64>(std::llround(static_cast<double>(gap) / speed_));
    }

    void SendDue() {
        if (client_ == nullptr || finished_) return;
        if (ended_) {
            Sent();
            return;
        }
        CaptureScanner& scanner = file_.Scanner();
        // When the queue reaches the limit the loop stops, and the next bytesWritten signal calls
        // SendDue to go on.
        while (client_->bytesToWrite() < kMostQueuedBytes) {
            if (headWaiting_) {
                const qint64 due = DueMs(scanner.Head().utcMs);
                if (due > clock_.elapsed()) {
                    // QTimer takes an int, so the wait is capped at 2^30 ms; on timeout the due
                    // time is checked again.
                    timer_.start(
                        static_cast<int>(std::min<qint64>(due - clock_.elapsed(), 1 << 30)));
                    return;
                }
                headWaiting_ = false;
                // sent_ counts the chunks whose due time has come, not the bytes delivered.
                ++sent_;
            }
            switch (scanner.Next()) {
            case CaptureScanner::Step::Bytes:
                client_->write(scanner.Bytes().data(), scanner.Bytes().size());
                break;
            case CaptureScanner::Step::Recording:
                headWaiting_ = true;
                break;
            case CaptureScanner::Step::Failed:
                io_.Error(path_ + QStringLiteral(": ") + scanner.Error());
                failed_ = true;
                // A read failure ends sending the same way as the end of the file, but Failed then
                // reports it.
                [[fallthrough]];
            case CaptureScanner::Step::End:
                ended_ = true;
                Sent();
                return;
            }
        }
    }

    void Sent() {
        // SendDue calls Sent again on every bytesWritten after the end, so this guard prints the
        // message once.
        if (toldSent_) return;
        toldSent_ = true;
        io_.out << "sent " << sent_ << " chunks; waiting for the client to close\n";
        io_.out.flush();
    }

    void Finish() {
        // finished_ keeps later bytesWritten or timer calls from writing to the closed client.
        finished_ = true;
        timer_.stop();
        io_.out << "client closed after " << sent_ << " of " << chunks_ << " chunks\n";
        io_.out.flush();
        // Replay still turns this into kFailed if a damaged tail or a read failure was seen.
        QCoreApplication::exit(kOk);
    }

    QString path_;
    qint64 chunks_;
    double speed_;
    Output& io_;
    CaptureFileScanner file_;
    QTcpServer server_;
    QTcpSocket* client_ = nullptr;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 firstMs_ = 0;
    qint64 sent_ = 0;
    bool headWaiting_ = false;
    bool ended_ = false;
    bool finished_ = false;
    bool failed_ = false;
    bool toldSent_ = false;
};
} // namespace

int Replay(const QStringList& args, Output& io) {
    Arguments arguments;
    QString error;
    if (!ParseArguments(
            args, {QStringLiteral("--port"), QStringLiteral("--host"), QStringLiteral("--speed")},
            {}, arguments, error))
        return io.Usage(QStringLiteral("replay: ") + error);
    if (arguments.files.size() != 1) return io.Usage(QStringLiteral("replay: give one file"));
    bool ok = false;
    const uint port = arguments.Value(QStringLiteral("--port")).toUInt(&ok);
    if (!ok || port > 65535) return io.Usage(QStringLiteral("replay: --port must be 0..65535"));
    const QString host = arguments.Value(QStringLiteral("--host"), QStringLiteral("127.0.0.1"));
    const QHostAddress address = host == QLatin1String("localhost")
                                     ? QHostAddress(QHostAddress::LocalHost)
                                     : QHostAddress(host);
    if (address.isNull()) return io.Usage(QStringLiteral("replay: --host must be an IP address"));
    const double speed =
        arguments.Value(QStringLiteral("--speed"), QStringLiteral("1")).toDouble(&ok);
    // The negated comparison also rejects NaN, which compares false with 0.
    if (!ok || !(speed >= 0) || std::isinf(speed))
        return io.Usage(QStringLiteral("replay: --speed must be a number from 0 on"));

    // A first pass counts the recordings and finds a damaged tail before anything is served.
    const QString& path = arguments.files.front();
    qint64 chunks = 0;
    CaptureVisitor counter;
    // The count is used only in the closing message, as the total the client could have received.
    counter.recording = [&chunks](const CaptureRecording&) { ++chunks; };
    CaptureTail tail;
    if (!ScanCapture(path, counter, tail, io)) return kFailed;
    if (tail.HasTornTail())
        io.Error(path + QStringLiteral(": ") + TornTailText(tail) +
                 QStringLiteral("; the whole recordings are sent"));
    ReplayServer server(path, chunks, speed, io);
    if (!server.Open() || !server.Listen(address, static_cast<quint16>(port))) return kFailed;
    const int status = QCoreApplication::exec();
    return tail.HasTornTail() || server.Failed() ? kFailed : status;
}

} // namespace telmora::kss
