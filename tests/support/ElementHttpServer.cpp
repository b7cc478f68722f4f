/*
 * Serves scripted HTTP answers on 127.0.0.1. Each accepted socket gathers bytes in a "head"
 * property until the blank line that ends the header. It is then parsed once, with an "answered"
 * flag stopping repeats. The request is recorded, the answer is looked up by exact target, and the
 * socket closes after writing. Answer, AnswerOk and Redirect fill the table that Serve reads, and
 * RequestCount counts the recorded targets.
 */
#include "ElementHttpServer.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace telmora::testing {

ElementHttpServer::ElementHttpServer(QObject* parent) : QObject(parent) {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal can cover several sockets, so all pending ones are taken.
        // Parenting ties them to the server, and each deletes itself once disconnected.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool ElementHttpServer::Listen() {
    // Port 0 lets the system choose, and Port reads back the result.
    return server_.listen(QHostAddress::LocalHost, 0);
}

QString ElementHttpServer::Url(const QByteArray& target) const {
    return QStringLiteral("http://127.0.0.1:%1").arg(Port()) + QString::fromLatin1(target);
}

void ElementHttpServer::Answer(const QByteArray& target, const Response& response) {
    responses_.insert(target, response);
}

void ElementHttpServer::AnswerOk(const QByteArray& target, const QByteArray& body) {
    Response response;
    response.body = body;
    Answer(target, response);
}

void ElementHttpServer::Redirect(const QByteArray& target, int status, const QByteArray& location) {
    Response response;
    response.status = status;
    // The reason is "Moved" for whatever status is given.
    response.reason = "Moved";
    response.headers.append(qMakePair(QByteArray("Location"), QByteArray(location)));
    Answer(target, response);
}

int ElementHttpServer::RequestCount(const QByteArray& target) const {
    int count = 0;
    for (const Request& request : requests_)
        count += request.target == target ? 1 : 0;
    return count;
}

void ElementHttpServer::Serve(QTcpSocket* socket) {
    // The whole head must be there; a GET has no body.
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    socket->setProperty("head", head);
    const int end = head.indexOf("\r\n\r\n");
    // After the answer, further bytes on the socket are stored but never answered.
    if (end < 0 || socket->property("answered").toBool()) return;
    socket->setProperty("answered", true);

    // Lines split on '\n' and trimmed drop the '\r'. Lines without a colon, or that start with
    // one, are skipped. A repeated header name keeps its last value.
    const QList<QByteArray> lines = head.left(end).split('\n');
    Request request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    // A short request line leaves method or target empty, since value gives an empty array.
    request.target = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    requests_.append(request);

    Response response;
    // Matching is exact, query included: "/a?x=1" does not find an answer set for "/a".
    if (responses_.contains(request.target)) {
        response = responses_.value(request.target);
    } else {
        response.status = 404;
        response.reason = "Not Found";
        response.body = "No such page\n";
    }
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason +
                        "\r\nContent-Length: " + QByteArray::number(response.body.size()) +
                        "\r\nConnection: close\r\n";
    for (const auto& header : response.headers)
        answer += header.first + ": " + header.second + "\r\n";
    answer += "\r\n";
    // With cutHalfway, a 10-byte body is announced as 10 bytes but only 5 are sent before the
    // close.
    answer += response.cutHalfway ? response.body.left(response.body.size() / 2) : response.body;
    socket->write(answer);
    socket->disconnectFromHost();
}

} // namespace telmora::testing
