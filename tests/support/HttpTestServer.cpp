/*
 * Runs a scripted HTTP/1.1 server for tests on the local address. Accept gives each connection a
 * read buffer and a number. Read cuts complete requests from the buffer, records them and passes
 * each one to Respond, which answers with the next scripted Answer or else the default. Stop
 * empties both per-connection tables before aborting the sockets, and Read checks the buffer table
 * again after every requestReceived signal, so a slot may call Stop between requests. port_ is
 * kept across Stop, so Start(Port()) listens again on the same port.
 */
#include "HttpTestServer.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace telmora::testing {

namespace {

QByteArray ReasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 301:
        return "Moved Permanently";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        // Codes not listed still get a reason phrase, so the status line always has three parts.
        return "Status";
    }
}

} // namespace

HttpTestServer::HttpTestServer(QObject* parent) : QObject(parent) {
    connect(&server_, &QTcpServer::newConnection, this, &HttpTestServer::Accept);
}

HttpTestServer::~HttpTestServer() {
    Stop();
}

bool HttpTestServer::Start(quint16 port) {
    if (!server_.listen(QHostAddress::LocalHost, port)) return false;
    // With port 0 the system picks the port; storing it lets a later Start reuse it.
    port_ = server_.serverPort();
    return true;
}

void HttpTestServer::Stop() {
    server_.close();
    const QList<QTcpSocket*> sockets = buffers_.keys();
    // The tables are emptied first, so a readyRead that still arrives for a dropped socket finds
    // no buffer and Read returns at once.
    buffers_.clear();
    numbers_.clear();
    for (QTcpSocket* socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

QByteArray HttpTestServer::Url(const QByteArray& path) const {
    return "http://127.0.0.1:" + QByteArray::number(port_) + path;
}

void HttpTestServer::Script(const QList<int>& statuses) {
    for (int status : statuses) {
        Answer answer;
        answer.status = status;
        script_.append(answer);
    }
}

void HttpTestServer::Script(const QList<Answer>& answers) {
    script_.append(answers);
}

QList<QByteArray> HttpTestServer::Bodies() const {
    QList<QByteArray> bodies;
    for (const Request& request : requests_)
        bodies << request.body;
    return bodies;
}

void HttpTestServer::Accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        buffers_.insert(socket, {});
        // Connections are numbered from 1 in arrival order, and the count is never reset, not even
        // by Stop.
        numbers_.insert(socket, ++connections_);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            buffers_.remove(socket);
            numbers_.remove(socket);
            socket->deleteLater();
        });
    }
}

// Cuts whole requests (head, then a body of Content-Length bytes) off the connection's
// buffer and answers each.
void HttpTestServer::Read(QTcpSocket* socket) {
    if (!buffers_.contains(socket)) return;
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    for (;;) {
        const int headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        // Splitting on LF leaves a CR at the end of each line; trimmed takes it off the request
        // line and the header values.
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        // A missing or non-numeric Content-Length counts as 0.
        const int length = request.headers.value("content-length", "0").toInt();
        // For example, with "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", headEnd is 34, so
        // the request is complete once the buffer holds 34 + 4 + 5 = 43 bytes; with fewer it waits
        // for the next read.
        if (buffer.size() < headEnd + 4 + length) return;
        request.body = buffer.mid(headEnd + 4, length);
        request.connection = numbers_.value(socket);
        // Removing the handled request lets the loop go on to any further requests sent on the
        // same connection in one read.
        buffer.remove(0, headEnd + 4 + length);
        requests_.append(request);
        Respond(socket, request);
        emit requestReceived();
        if (!buffers_.contains(socket)) return; // stopped from a slot
    }
}

void HttpTestServer::Respond(QTcpSocket* socket, const Request& request) {
    // Scripted answers are used once each, in order; with status 0 nothing is sent, though the
    // request has already been recorded.
    const Answer answer = script_.isEmpty() ? default_ : script_.takeFirst();
    if (answer.status == 0) return;
    QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' +
                          ReasonPhrase(answer.status) + "\r\n";
    response +=
        "Content-Type: text/plain\r\nContent-Length: " + QByteArray::number(answer.body.size()) +
        "\r\n";
    // Scripted headers follow the fixed Content-Type and Content-Length lines, so they add lines
    // and do not replace those.
    for (const auto& [name, value] : answer.headers)
        response += name + ": " + value + "\r\n";
    const bool close = request.headers.value("connection").toLower() == "close";
    if (close) response += "Connection: close\r\n";
    response += "\r\n" + answer.body;
    socket->write(response);
    // disconnectFromHost closes only after the queued response has been written out.
    if (close) socket->disconnectFromHost();
}

} // namespace telmora::testing
