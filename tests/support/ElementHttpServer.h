#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

namespace telmora::testing {

// A small HTTP/1.1 server on 127.0.0.1 that answers each path with a scripted response and
// records the requests it got. Every answer closes its connection.
class ElementHttpServer : public QObject {
    Q_OBJECT
public:
    struct Response {
        int status = 200;
        QByteArray reason = "OK";
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers; // besides Content-Length and Connection
        bool cutHalfway = false; // announce the whole body, send half of it, then close
    };
    struct Request {
        QByteArray method;
        QByteArray target;                     // path with query, as sent
        QHash<QByteArray, QByteArray> headers; // names in lower case
    };

    explicit ElementHttpServer(QObject* parent = nullptr);

    bool Listen(); // on 127.0.0.1, any free port
    quint16 Port() const { return server_.serverPort(); }
    QString Url(const QByteArray& target) const; // "http://127.0.0.1:port" + target

    // The answer to a request for target (path and query); other targets get 404.
    void Answer(const QByteArray& target, const Response& response);
    void AnswerOk(const QByteArray& target, const QByteArray& body);
    void Redirect(const QByteArray& target, int status, const QByteArray& location);

    const QList<Request>& Requests() const { return requests_; }
    int RequestCount(const QByteArray& target) const;

private:
    void Serve(QTcpSocket* socket);

    QTcpServer server_;
    QHash<QByteArray, Response> responses_;
    QList<Request> requests_;
};

} // namespace telmora::testing
