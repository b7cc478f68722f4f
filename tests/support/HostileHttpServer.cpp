/*
 * Serves deliberately slow or oversized HTTP answers to every connection on a local port. Accept
 * wraps each socket in a Client record kept in clients_; its handlers gather the request until the
 * blank line that ends its head, then call Begin once, which picks the answer by mode. The two
 * drip modes hand their bytes to the shared drip_ timer, which sends one byte per client on each
 * tick. Huge and EndlessChunks are refilled by Feed on each bytesWritten signal. Counters of
 * requests, bytes written and client-closed connections let a test check how the client behaved.
 */
#include "HostileHttpServer.h"

#include <QTcpSocket>

namespace telmora::testing {

namespace {
// Feed tops a socket up only while fewer than this many bytes wait to be written, so a slow reader
// keeps the server's queue near this bound plus one piece.
constexpr qint64 kInFlight = 256 * 1024; // bytes queued on a socket at most
constexpr qint64 kPiece = 64 * 1024;

QByteArray Filler(qint64 size) {
    return QByteArray(static_cast<qsizetype>(size), 'x');
}
} // namespace

// answering is set once per connection, so data arriving after the first complete head never
// starts a second answer.
struct HostileHttpServer::Client {
    QTcpSocket* socket = nullptr;
    QByteArray request;
    bool answering = false;
    QByteArray toDrip;   // what is still to go one byte at a time
    qint64 bodyLeft = 0; // Huge: body bytes still to make
};

HostileHttpServer::HostileHttpServer(Mode mode, int status, QObject* parent)
    : QObject(parent), mode_(mode), status_(status) {
    connect(&server_, &QTcpServer::newConnection, this, &HostileHttpServer::Accept);
    connect(&drip_, &QTimer::timeout, this, &HostileHttpServer::Drip);
}

HostileHttpServer::~HostileHttpServer() {
    // Handlers are detached before abort, so that the disconnected handler cannot also delete the
    // client or change clients_ while it is being walked.
    for (Client* client : clients_) {
        client->socket->disconnect(this);
        client->socket->abort();
        delete client;
    }
}

bool HostileHttpServer::Listen() {
    return server_.listen(QHostAddress::LocalHost, 0);
}

QString HostileHttpServer::Url(const QByteArray& path) const {
    return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()) +
           QString::fromLatin1(path);
}

void HostileHttpServer::Accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        auto* client = new Client;
        client->socket = socket;
        clients_.append(client);
        connect(socket, &QTcpSocket::readyRead, this, [this, client] {
            client->request += client->socket->readAll();
            if (!client->answering && client->request.contains("\r\n\r\n")) {
                client->answering = true;
                ++requests_;
                Begin(*client);
            }
        });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, client](qint64 written) {
            bytesSent_ += written;
            Feed(*client);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, client] {
            ++closedByClient_;
            clients_.removeOne(client);
            client->socket->deleteLater();
            delete client;
        });
    }
}

void HostileHttpServer::Begin(Client& client) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status_) + " Answer\r\n";
    switch (mode_) {
    case Mode::Drip:
    case Mode::DripHeaders:
        head += "Content-Length: 1000000\r\nContent-Type: text/plain\r\n\r\n";
        if (mode_ == Mode::Drip) {
            client.socket->write(head);
            client.toDrip = Filler(1000000);
        } else {
            client.toDrip = head + Filler(1000000);
        }
        // One timer serves all dripping clients, and each tick sends one byte to each of them;
        // with dripMs at 100, the 1000000-byte body alone would take about 28 hours.
        if (!drip_.isActive()) drip_.start(dripMs);
        return;
    case Mode::Huge:
        head += "Content-Length: " + QByteArray::number(hugeBytes) +
                "\r\nContent-Type: text/plain\r\n\r\n";
        client.bodyLeft = hugeBytes;
        break;
    case Mode::EndlessChunks:
        head += "Transfer-Encoding: chunked\r\nContent-Type: text/plain\r\n\r\n";
        break;
    }
    client.socket->write(head);
    Feed(client);
}

// Keeps a Huge or EndlessChunks answer going as fast as the client takes it.
void HostileHttpServer::Feed(Client& client) {
    if (!client.answering) return;
    while (client.socket->bytesToWrite() < kInFlight) {
        if (mode_ == Mode::Huge) {
            // With hugeBytes at 1 GiB, the body goes out as 16384 pieces of 64 KiB, and a
            // remainder smaller than a piece goes as the last one.
            if (client.bodyLeft == 0) return;
            const qint64 piece = std::min(kPiece, client.bodyLeft);
            client.socket->write(Filler(piece));
            client.bodyLeft -= piece;
        } else if (mode_ == Mode::EndlessChunks) {
            // Each chunk is its size in hex, CR LF, the data and CR LF, so 65536 bytes start with
            // "10000\r\n"; no closing zero-size chunk is ever sent.
            client.socket->write(QByteArray::number(kPiece, 16) + "\r\n" + Filler(kPiece) + "\r\n");
        } else {
            return;
        }
    }
}

void HostileHttpServer::Drip() {
    for (Client* client : clients_) {
        if (client->toDrip.isEmpty()) continue;
        client->socket->write(client->toDrip.left(1));
        client->toDrip.remove(0, 1);
    }
}

} // namespace telmora::testing
