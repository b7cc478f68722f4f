#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

namespace telmora::testing {

// A small HTTP/1.1 server on 127.0.0.1 for tests: it answers each request with the next
// status of its script (then with a default), keeps connections alive, records every
// request and can be stopped and started again on the same port.
class HttpTestServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        int connection = 0; // which connection it came on, from 1
    };
    struct Answer {
        int status = 201; // 0: never answer (the client times out)
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
    };

    explicit HttpTestServer(QObject* parent = nullptr);
    ~HttpTestServer() override;

    // Listens on 127.0.0.1 at port (0: any free one).
    bool Start(quint16 port = 0);
    // Stops listening and drops every connection.
    void Stop();
    bool IsListening() const { return server_.isListening(); }
    quint16 Port() const { return port_; }
    QByteArray Url(const QByteArray& path = "/api/telemetry/") const;

    // The answers to the next requests, in order; after them the default.
    void Script(const QList<int>& statuses);
    void Script(const QList<Answer>& answers);
    void SetDefault(const Answer& answer) { default_ = answer; }

    const QList<Request>& Requests() const { return requests_; }
    QList<QByteArray> Bodies() const;
    int ConnectionsOpened() const { return connections_; }
    void ClearRequests() { requests_.clear(); }

signals:
    void requestReceived();

private:
    void Accept();
    void Read(QTcpSocket* socket);
    void Respond(QTcpSocket* socket, const Request& request);

    QTcpServer server_;
    quint16 port_ = 0;
    QList<Answer> script_;
    Answer default_;
    QList<Request> requests_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    QHash<QTcpSocket*, int> numbers_;
    int connections_ = 0;
};

} // namespace telmora::testing
