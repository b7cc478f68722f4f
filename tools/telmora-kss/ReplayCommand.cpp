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
// Serves the chunks of a capture to the first client that connects: each chunk at its
// recorded offset from the first, divided by the speed, then waits for the client to close.
class ReplayServer : public QObject {
public:
    ReplayServer(QList<CaptureRecording> recordings, double speed, Output& io)
        : recordings_(std::move(recordings)), speed_(speed), io_(io) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, &ReplayServer::SendDue);
        connect(&server_, &QTcpServer::newConnection, this, &ReplayServer::Accept);
    }

    bool Listen(const QHostAddress& address, quint16 port) {
        if (!server_.listen(address, port)) {
            io_.Error(QStringLiteral("cannot listen on %1 port %2: %3")
                          .arg(address.toString())
                          .arg(port)
                          .arg(server_.errorString()));
            return false;
        }
        io_.out << "listening on " << address.toString() << " port " << server_.serverPort()
                << '\n';
        io_.out.flush();
        return true;
    }

private:
    void Accept() {
        client_ = server_.nextPendingConnection();
        server_.close(); // the first client only
        if (!client_) return;
        client_->setParent(this);
        connect(client_, &QTcpSocket::disconnected, this, &ReplayServer::Finish);
        io_.out << "client " << client_->peerAddress().toString() << " port " << client_->peerPort()
                << '\n';
        io_.out.flush();
        clock_.start();
        SendDue();
    }

    // The moment a chunk is due, in ms after the first chunk was sent.
    qint64 DueMs(qsizetype index) const {
        if (speed_ == 0) return 0;
        const qint64 gap = recordings_[index].utcMs - recordings_.front().utcMs;
        return gap <= 0 ? 0 : static_cast<qint64>(std::llround(static_cast<double>(gap) / speed_));
    }

    void SendDue() {
        while (next_ < recordings_.size() && DueMs(next_) <= clock_.elapsed()) {
            client_->write(recordings_[next_].chunk);
            ++next_;
        }
        if (next_ < recordings_.size()) {
            timer_.start(
                static_cast<int>(std::min<qint64>(DueMs(next_) - clock_.elapsed(), 1 << 30)));
        } else {
            io_.out << "sent " << recordings_.size()
                    << " chunks; waiting for the client to close\n";
            io_.out.flush();
        }
    }

    void Finish() {
        timer_.stop();
        io_.out << "client closed after " << next_ << " of " << recordings_.size() << " chunks\n";
        io_.out.flush();
        QCoreApplication::exit(kOk);
    }

    QList<CaptureRecording> recordings_;
    double speed_;
    Output& io_;
    QTcpServer server_;
    QTcpSocket* client_ = nullptr;
    QTimer timer_;
    QElapsedTimer clock_;
    qsizetype next_ = 0;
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
    if (!ok || !(speed >= 0) || std::isinf(speed))
        return io.Usage(QStringLiteral("replay: --speed must be a number from 0 on"));

    const QString& path = arguments.files.front();
    CaptureContents contents;
    if (!ReadCapture(path, contents, io)) return kFailed;
    if (contents.HasTornTail())
        io.Error(path + QStringLiteral(": ") + TornTailText(contents) +
                 QStringLiteral("; the whole recordings are sent"));
    ReplayServer server(contents.recordings, speed, io);
    if (!server.Listen(address, static_cast<quint16>(port))) return kFailed;
    const int status = QCoreApplication::exec();
    return contents.HasTornTail() ? kFailed : status;
}

} // namespace telmora::kss
