#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

class QTcpSocket;

namespace telmora::testing {

// An HTTP server on 127.0.0.1 that answers every request badly on purpose, to see that a
// client bounds what it takes in memory and in time:
//  - Drip: the status and headers at once, then one body byte every dripMs;
//  - DripHeaders: even the status line one byte every dripMs;
//  - Huge: a body of hugeBytes (1 GiB by default), made as the client takes it, so that
//    the server itself stays small;
//  - EndlessChunks: a chunked body that never ends, also made as it is taken.
class HostileHttpServer : public QObject {
    Q_OBJECT
public:
    enum class Mode { Drip, DripHeaders, Huge, EndlessChunks };
    Q_ENUM(Mode)

    explicit HostileHttpServer(Mode mode, int status = 200, QObject* parent = nullptr);
    ~HostileHttpServer() override;

    bool Listen(); // any free port
    QString Url(const QByteArray& path = "/") const;

    int dripMs = 100;
    qint64 hugeBytes = qint64(1) << 30;

    int Requests() const { return requests_; }
    qint64 BytesSent() const { return bytesSent_; }
    // Connections the client has closed (it gave up on the answer).
    int ClosedByClient() const { return closedByClient_; }

private:
    struct Client;
    void Accept();
    void Begin(Client& client);
    void Feed(Client& client);
    void Drip();

    Mode mode_;
    int status_;
    QTcpServer server_;
    QTimer drip_;
    QList<Client*> clients_;
    int requests_ = 0;
    qint64 bytesSent_ = 0;
    int closedByClient_ = 0;
};

} // namespace telmora::testing
