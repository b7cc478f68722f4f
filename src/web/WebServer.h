#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace telmora {

class EventLines;
class FrameRing;
class WebStation;
class WebTelemetry;

struct WebServerSettings {
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 8073;
    QByteArray token;          // empty: no token asked (loopback only)
    int maxStreams = 16;       // live streams at once
    int maxConnections = 64;   // connections of any kind at once
    int maxRequestBytes = 4096; // request line and headers
    qint64 streamBufferBytes = 256 * 1024; // unsent bytes a stream may hold before it is dropped
    int requestTimeoutMs = 5000; // a request must arrive whole within this
    QString chartLibraryDir = QStringLiteral("/usr/share/javascript/dygraphs");
};

// "host:port" of conf.ini's WEB_LISTEN: an IPv4 or IPv6 address ("[::1]:8073"), or
// "localhost". False with a reason when it is none.
bool ParseListenAddress(const QString& text, QHostAddress& address, quint16& port,
                        QString& error);

// Whether two secrets are equal, in a time that does not depend on where they differ.
bool SameSecret(const QByteArray& a, const QByteArray& b);

// The station's web page and its JSON API over HTTP/1.1, read-only, on the thread of the
// station's event loop. Each request is answered and its connection closed, except the live
// stream (Server-Sent Events), which stays open. A request must come whole within a few
// seconds and a few kilobytes; a stream that does not take its bytes is dropped, so that no
// client holds back the station.
class WebServer : public QObject {
    Q_OBJECT
public:
    WebServer(WebStation& station, EventLines& events, FrameRing& frames,
              WebServerSettings settings, QObject* parent = nullptr);
    ~WebServer() override;

    void SetTelemetry(WebTelemetry* telemetry) { telemetry_ = telemetry; }
    // Says what the server has to tell (a client dropped).
    void SetReport(std::function<void(const QString&)> report) { report_ = std::move(report); }

    bool Listen(QString& error);
    quint16 Port() const;
    int StreamCount() const { return streams_; }

private:
    struct Client;
    void Accept();
    void Read(QTcpSocket* socket);
    void Handle(QTcpSocket* socket, Client& client, const QByteArray& head);
    void Respond(QTcpSocket* socket, int status, const QByteArray& type, const QByteArray& body,
                 const QByteArray& extraHeaders = {}, bool headOnly = false);
    void StartStream(QTcpSocket* socket, Client& client, const QByteArray& extraHeaders);
    void Broadcast(const QByteArray& event);
    void SendToStream(QTcpSocket* socket, const QByteArray& bytes);
    void Drop(QTcpSocket* socket);
    void PumpDownload(QTcpSocket* socket);
    QByteArray CookieValue() const;

    WebStation& station_;
    EventLines& events_;
    FrameRing& frames_;
    WebTelemetry* telemetry_ = nullptr;
    WebServerSettings settings_;
    std::function<void(const QString&)> report_;
    QTcpServer* server_;
    QHash<QTcpSocket*, std::shared_ptr<Client>> clients_;
    int streams_ = 0;
    QByteArray pendingFrames_;
    int eventListener_ = 0;
    QTimer statusTimer_;
};

} // namespace telmora
