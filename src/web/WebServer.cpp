/*
 * Serves the station's page, its static files and a read-only JSON API over HTTP/1.1 on Qt
 * sockets, plus a Server-Sent Events stream. Accept puts each connection in clients_ with a
 * request deadline. Read gathers the head up to a blank line, then Handle checks the request line,
 * method, body headers and token, and routes on the path. Most answers go out through Respond and
 * close the connection; capture downloads are fed by PumpDownload as the socket drains, and
 * streams stay open. Frames, event lines and a one-second status timer reach every streaming
 * client through Broadcast and SendToStream.
 */
#include "web/WebServer.h"

#include "common/EventLines.h"
#include "common/UtcClock.h"
#include "web/CaptureListing.h"
#include "web/FrameRing.h"
#include "web/WebStation.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <unistd.h>

// The page's files live in this library's resources, which a static library must register.
static void RegisterWebResources() {
    Q_INIT_RESOURCE(web);
}

namespace telmora {

namespace {

// Name of the session cookie set after a valid ?token= and checked on later requests.
constexpr char kCookieName[] = "telmora_session";
// A download keeps at most about this much queued in the socket before reading more of the file.
constexpr qint64 kDownloadPiece = 64 * 1024;
// Captures above this size are not converted to pcap, since the whole source is read into memory
// first.
constexpr qint64 kPcapSourceLimit = 64 * 1024 * 1024;

// Reason phrase for the status line; it covers the codes this file sends, and any other code gets
// "Error".
const char* Reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 303: return "See Other";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

// Sent with every response: resources only from this origin, no framing, no MIME sniffing and no
// referrer.
QByteArray SecurityHeaders() {
    return "Content-Security-Policy: default-src 'self'; script-src 'self'; style-src 'self'; "
           "img-src 'self' data:; connect-src 'self'; object-src 'none'; base-uri 'none'; "
           "frame-ancestors 'none'; form-action 'none'\r\n"
           "X-Content-Type-Options: nosniff\r\n"
           "X-Frame-Options: DENY\r\n"
           "Referrer-Policy: no-referrer\r\n";
}

// Compact JSON keeps each SSE data line on a single line, which the event-stream format needs.
QByteArray Json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray ErrorJson(const QString& text) {
    return Json(QJsonObject{{QStringLiteral("error"), text}});
}

// An unreadable resource yields an empty body, which is still sent with status 200.
QByteArray Resource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// A file name for Content-Disposition: only characters that need no quoting.
QByteArray SafeFileName(const QString& name) {
    QByteArray out;
    for (QChar c : name) {
        const char l = c.toLatin1();
        const bool plain = (l >= 'a' && l <= 'z') || (l >= 'A' && l <= 'Z') ||
                           (l >= '0' && l <= '9') || l == '.' || l == '_' || l == '-';
        out += plain ? l : '_';
    }
    return out;
}

// Only ASCII '0'..'9' pass, because isDigit alone would admit other Unicode digits. At most 18
// digits keeps the value below 10^18, well inside quint64.
bool ParseUnsigned(const QString& text, quint64& value) {
    if (text.isEmpty() || text.size() > 18) return false;
    for (QChar c : text)
        if (!c.isDigit() || c.unicode() > '9') return false;
    value = text.toULongLong();
    return true;
}

} // namespace

// Per-connection state, held by shared_ptr in clients_ so a handler can keep it alive while Drop
// erases the entry.
struct WebServer::Client {
    // Bytes of the request head received so far; Read keeps it at no more than maxRequestBytes +
    // 1.
    QByteArray in;
    QTimer* deadline = nullptr; // owned by the socket, so that it outlives a drop in its own signal
    bool answered = false;  // a response was started; further bytes are ignored
    // Set once the SSE head is sent; it marks this client for Broadcast, and whoever removes it
    // must decrement streams_.
    bool streaming = false;
    // Open file of a running capture download, -1 when none. The destructor closes it if the
    // connection goes away mid-download.
    int downloadFd = -1;
    qint64 downloadLeft = 0;
    ~Client() {
        if (downloadFd >= 0) ::close(downloadFd);
    }
};

// The last colon separates the port, so "[::1]:8073" gives host "[::1]" and port 8073. A leading
// colon (empty host) or no colon at all is rejected.
bool ParseListenAddress(const QString& text, QHostAddress& address, quint16& port,
                        QString& error) {
    const QString trimmed = text.trimmed();
    const int colon = trimmed.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0) {
        error = QStringLiteral("\"%1\" is not address:port").arg(trimmed);
        return false;
    }
    QString host = trimmed.left(colon);
    const QString portText = trimmed.mid(colon + 1);
    quint64 number = 0;
    if (!ParseUnsigned(portText, number) || number > 65535) {
        error = QStringLiteral("\"%1\" has no port from 0 to 65535").arg(trimmed);
        return false;
    }
    // Brackets are stripped only after the port split, because QHostAddress does not take the
    // bracketed IPv6 form.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        address = QHostAddress(QHostAddress::LocalHost);
    else if (!address.setAddress(host)) {
        error = QStringLiteral("\"%1\" is no IP address").arg(host);
        return false;
    }
    port = static_cast<quint16>(number);
    return true;
}

bool SameSecret(const QByteArray& a, const QByteArray& b) {
    // Every byte of a is looked at whatever b is; the lengths count as a difference.
    unsigned difference = static_cast<unsigned>(a.size() ^ b.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        // b is walked cyclically so the loop never indexes past its end; an empty b is compared as
        // zero bytes.
        const char other = b.isEmpty() ? '\0' : b.at(i % b.size());
        difference |= static_cast<unsigned char>(a.at(i) ^ other);
    }
    // An empty a never matches, so an empty token or cookie value never authorizes.
    return difference == 0 && !a.isEmpty();
}

WebServer::WebServer(WebStation& station, EventLines& events, FrameRing& frames,
                     WebServerSettings settings, QObject* parent)
    : QObject(parent), station_(station), events_(events), frames_(frames),
      settings_(std::move(settings)), server_(new QTcpServer(this)) {
    // A static library's resources need Q_INIT_RESOURCE before ":/web/..." paths resolve in
    // Handle.
    RegisterWebResources();
    connect(server_, &QTcpServer::newConnection, this, &WebServer::Accept);
    // The frames of one chunk go to each stream in one write.
    frames_.SetListener([this](quint64 sequence, const QByteArray& json) {
        if (streams_ == 0) return;
        pendingFrames_ += "event: frame\nid: " + QByteArray::number(sequence) + "\ndata: " + json +
                          "\n\n";
    });
    // Runs after the last frame of a chunk. The buffer is moved out and cleared first, so frames
    // that arrive during Broadcast start a new batch.
    frames_.SetChunkEndListener([this] {
        if (pendingFrames_.isEmpty()) return;
        const QByteArray frames = std::move(pendingFrames_);
        pendingFrames_.clear();
        Broadcast(frames);
    });
    // Event lines are not batched; each one goes to the streams as soon as it is listened.
    eventListener_ = events_.Listen([this](const EventLine& line) {
        if (streams_ == 0) return;
        const QJsonObject event{{QStringLiteral("seq"), static_cast<qint64>(line.sequence)},
                                {QStringLiteral("time"),
                                 QString::fromStdString(TimestampText(line.time)) +
                                     QStringLiteral(" UTC")},
                                {QStringLiteral("text"), line.text}};
        Broadcast("event: event\ndata: " + Json(event) + "\n\n");
    });
    // The timer only starts in Listen; every second it pushes the station status to any open
    // streams.
    statusTimer_.setInterval(1000);
    connect(&statusTimer_, &QTimer::timeout, this, [this] {
        if (streams_ == 0) return;
        Broadcast("event: status\ndata: " + Json(station_.Status()) + "\n\n");
    });
}

WebServer::~WebServer() {
    // The listeners capture this, so they are removed before the server goes away.
    frames_.SetListener(nullptr);
    frames_.SetChunkEndListener(nullptr);
    events_.Unlisten(eventListener_);
    for (QTcpSocket* socket : clients_.keys()) {
        // Disconnecting first keeps the disconnected handler, which abort would trigger, from
        // touching clients_ during this loop.
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

bool WebServer::Listen(QString& error) {
    // On failure the QTcpServer's error text is returned and the status timer stays stopped.
    if (!server_->listen(settings_.address, settings_.port)) {
        error = server_->errorString();
        return false;
    }
    statusTimer_.start();
    return true;
}

quint16 WebServer::Port() const {
    return server_->serverPort();
}

QByteArray WebServer::CookieValue() const {
    // The cookie holds a value derived from the token, not the token itself.
    return QMessageAuthenticationCode::hash("telmora web session", settings_.token,
                                            QCryptographicHash::Sha256)
        .toHex();
}

void WebServer::Accept() {
    // Takes every pending connection in one call, since one newConnection signal may stand for
    // several.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        // Connections beyond maxConnections are closed at once without an answer.
        if (clients_.size() >= settings_.maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto client = std::make_shared<Client>();
        clients_.insert(socket, client);
        // The timer is parented to the socket, and its lambda uses the socket as context, so both
        // die with the socket rather than with the Client.
        client->deadline = new QTimer(socket);
        client->deadline->setSingleShot(true);
        // A request that does not come whole in time (slowloris) loses its connection.
        connect(client->deadline, &QTimer::timeout, socket, [this, socket] {
            const auto found = clients_.find(socket);
            // Answered clients (streams, downloads, responses still flushing) are left alone even
            // if the timer fires.
            if (found != clients_.end() && !found.value()->answered) Drop(socket);
        });
        client->deadline->start(settings_.requestTimeoutMs);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { PumpDownload(socket); });
        // Runs on a peer close or after disconnectFromHost finishes; it mirrors Drop's bookkeeping
        // for the streams_ count.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            const auto found = clients_.find(socket);
            if (found == clients_.end()) return;
            if (found.value()->streaming) --streams_;
            clients_.erase(found);
            socket->deleteLater();
        });
    }
}

void WebServer::Drop(QTcpSocket* socket) {
    const auto found = clients_.find(socket);
    if (found == clients_.end()) return;
    if (found.value()->streaming) --streams_;
    clients_.erase(found);
    // Signals are cut before abort so the disconnected handler cannot run for this socket and
    // decrement streams_ a second time.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void WebServer::Read(QTcpSocket* socket) {
    const auto found = clients_.find(socket);
    if (found == clients_.end()) return;
    // A copy of the shared_ptr keeps the Client alive through Handle, even when PumpDownload drops
    // the socket inside it.
    std::shared_ptr<Client> client = found.value();
    if (client->answered) {
        socket->readAll(); // nothing more is read from a client once it is answered
        return;
    }
    // Reads only up to one byte past the limit. With maxRequestBytes 4096 and 4000 bytes held, at
    // most 97 more are taken.
    client->in += socket->read(settings_.maxRequestBytes + 1 - client->in.size());
    int end = client->in.indexOf("\r\n\r\n");
    // A bare-LF head end is also accepted; the CRLF form is searched first.
    if (end < 0) end = client->in.indexOf("\n\n");
    if (end < 0) {
        // One byte over the limit without a blank line means the head is too large, so the client
        // gets 431.
        if (client->in.size() > settings_.maxRequestBytes) {
            client->answered = true;
            Respond(socket, 431, "application/json", ErrorJson(QStringLiteral("request too large")));
        }
        return;
    }
    // Marked answered before handling, so any body bytes or pipelined requests that follow are
    // discarded in Read.
    client->answered = true;
    client->deadline->stop();
    Handle(socket, *client, client->in.left(end));
}

void WebServer::Respond(QTcpSocket* socket, int status, const QByteArray& type,
                        const QByteArray& body, const QByteArray& extraHeaders, bool headOnly) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + Reason(status) + "\r\n";
    if (!type.isEmpty()) head += "Content-Type: " + type + "\r\n";
    // Content-Length is the body size even for HEAD, where the body itself is left out.
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += SecurityHeaders();
    head += "Cache-Control: no-store\r\n";
    head += extraHeaders;
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    if (!headOnly) socket->write(body);
    // disconnectFromHost closes only after the queued bytes are written, and then the disconnected
    // handler cleans up.
    socket->disconnectFromHost();
}

void WebServer::Handle(QTcpSocket* socket, Client& client, const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    // The request line must be exactly method, target and HTTP/1.x with a target starting with
    // '/'; trimmed drops the '\r' left by splitting on '\n'.
    const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
    if (request.size() != 3 || !request[2].startsWith("HTTP/1.") || !request[1].startsWith('/')) {
        Respond(socket, 400, "application/json", ErrorJson(QStringLiteral("bad request")));
        return;
    }
    const QByteArray& method = request[0];
    const bool headOnly = method == "HEAD";
    if (method != "GET" && !headOnly) {
        Respond(socket, 405, "application/json", ErrorJson(QStringLiteral("read-only")),
                "Allow: GET, HEAD\r\n");
        return;
    }
    QByteArray authorization, cookies;
    // Header names are compared in lower case. Several Cookie headers are joined with ';' so all
    // their cookies are checked.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "authorization") authorization = value;
        else if (name == "cookie") cookies += value + ';';
        else if ((name == "content-length" && value != "0") || name == "transfer-encoding") {
            Respond(socket, 413, "application/json", ErrorJson(QStringLiteral("no body taken")));
            return;
        }
    }

    const QByteArray target = request[1];
    const qsizetype question = target.indexOf('?');
    // Only the path is percent-decoded, so an encoded '?' inside it cannot start the query.
    const QString path = QUrl::fromPercentEncoding(target.left(question < 0 ? target.size() : question));
    const QUrlQuery query(question < 0 ? QString() : QString::fromUtf8(target.mid(question + 1)));

    QByteArray extra;
    // With an empty token every request passes; otherwise a Bearer header, the session cookie or a
    // ?token= query can authorize.
    if (!settings_.token.isEmpty()) {
        bool authorized = false;
        if (authorization.startsWith("Bearer "))
            authorized = SameSecret(authorization.mid(7).trimmed(), settings_.token);
        for (const QByteArray& cookie : cookies.split(';')) {
            const QByteArray trimmed = cookie.trimmed();
            if (trimmed.startsWith(QByteArray(kCookieName) + '='))
                authorized |= SameSecret(trimmed.mid(qstrlen(kCookieName) + 1), CookieValue());
        }
        if (query.hasQueryItem(QStringLiteral("token"))) {
            const QByteArray given =
                query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toUtf8();
            if (SameSecret(given, settings_.token)) {
                authorized = true;
                // A valid query token also sets the session cookie; extra carries that header into
                // whichever response follows.
                extra = "Set-Cookie: " + QByteArray(kCookieName) + '=' + CookieValue() +
                        "; Path=/; HttpOnly; SameSite=Strict\r\n";
                // On the page itself the client is redirected to "/" with the cookie, so the next
                // load authorizes by cookie alone.
                if (path == QLatin1String("/") || path == QLatin1String("/index.html")) {
                    // The token leaves the address bar at once.
                    Respond(socket, 303, {}, {}, extra + "Location: /\r\n", headOnly);
                    return;
                }
            }
        }
        if (!authorized) {
            Respond(socket, 401, "application/json",
                    ErrorJson(QStringLiteral("this station asks for its web token: open the page "
                                             "as /?token=... or send Authorization: Bearer ...")),
                    "WWW-Authenticate: Bearer\r\n", headOnly);
            return;
        }
    }

    // Every 200 JSON answer goes through here, so it carries the Set-Cookie from a query token.
    const auto json = [&](const QByteArray& body) {
        Respond(socket, 200, "application/json", body, extra, headOnly);
    };
    // A missing after gives 0. A present value that is not a plain number gets a 400, and the
    // caller must return when this yields false.
    const auto afterParameter = [&](quint64& after) {
        const QString text = query.queryItemValue(QStringLiteral("after"));
        after = 0;
        if (text.isEmpty()) return true;
        if (ParseUnsigned(text, after)) return true;
        Respond(socket, 400, "application/json", ErrorJson(QStringLiteral("after=N, N a number")));
        return false;
    };

    if (path == QLatin1String("/") || path == QLatin1String("/index.html")) {
        Respond(socket, 200, "text/html; charset=utf-8", Resource(QStringLiteral(":/web/index.html")),
                extra, headOnly);
    } else if (path == QLatin1String("/app.js")) {
        Respond(socket, 200, "text/javascript; charset=utf-8",
                Resource(QStringLiteral(":/web/app.js")), extra, headOnly);
    } else if (path == QLatin1String("/app.css")) {
        Respond(socket, 200, "text/css; charset=utf-8", Resource(QStringLiteral(":/web/app.css")),
                extra, headOnly);
    } else if (path == QLatin1String("/lib/dygraph.min.js") ||
               path == QLatin1String("/lib/dygraph.min.css")) {
        // mid(4) strips "/lib", so "/lib/dygraph.min.js" reads chartLibraryDir +
        // "/dygraph.min.js". Only these two exact paths get here.
        QFile file(settings_.chartLibraryDir + path.mid(4));
        // Files over 4 MiB are answered as not installed, which bounds the memory a single answer
        // takes.
        if (!file.open(QIODevice::ReadOnly) || file.size() > 4 * 1024 * 1024) {
            Respond(socket, 404, "application/json",
                    ErrorJson(QStringLiteral("the chart library is not installed")), {}, headOnly);
            return;
        }
        Respond(socket, 200,
                path.endsWith(QLatin1String(".js")) ? "text/javascript; charset=utf-8"
                                                    : "text/css; charset=utf-8",
                file.readAll(), extra, headOnly);
    } else if (path == QLatin1String("/api/status")) {
        QJsonObject status = station_.Status();
        status[QStringLiteral("web")] = QJsonObject{{QStringLiteral("streams"), streams_},
                                                    {QStringLiteral("maxStreams"), settings_.maxStreams}};
        json(Json(status));
    } else if (path == QLatin1String("/api/frames")) {
        quint64 after = 0;
        if (!afterParameter(after)) return;
        // The frames part is spliced in as the bytes FrameRing returns, at most 500 after the
        // given sequence.
        json("{\"last\":" + QByteArray::number(frames_.LastSequence()) +
             ",\"frames\":" + frames_.After(after, 500) + '}');
    } else if (path == QLatin1String("/api/events")) {
        quint64 after = 0;
        if (!afterParameter(after)) return;
        std::vector<EventLine> lines = events_.After(after);
        QJsonArray array;
        const std::size_t first = lines.size() > 500 ? lines.size() - 500 : 0;
        for (std::size_t i = first; i < lines.size(); ++i)
            array.append(QJsonObject{
                {QStringLiteral("seq"), static_cast<qint64>(lines[i].sequence)},
                {QStringLiteral("time"),
                 QString::fromStdString(TimestampText(lines[i].time)) + QStringLiteral(" UTC")},
                {QStringLiteral("text"), lines[i].text}});
        json(Json(QJsonObject{{QStringLiteral("last"), static_cast<qint64>(events_.LastSequence())},
                              {QStringLiteral("events"), array}}));
    } else if (path == QLatin1String("/api/passes")) {
        double days = 2;
        if (query.hasQueryItem(QStringLiteral("days"))) {
            bool ok = false;
            days = query.queryItemValue(QStringLiteral("days")).toDouble(&ok);
            // !(days > 0) also rejects NaN, which fails every comparison; the accepted range is
            // above 0 up to 7.
            if (!ok || !(days > 0) || days > 7) {
                Respond(socket, 400, "application/json",
                        ErrorJson(QStringLiteral("days=N, N above 0 and at most 7")));
                return;
            }
        }
        json(Json(station_.Passes(days)));
    } else if (path.startsWith(QLatin1String("/api/telemetry/"))) {
        quint64 number = 0;
        // mid(15) strips "/api/telemetry/"; the bounds keep the number within int for History.
        if (!ParseUnsigned(path.mid(15), number) || number == 0 || number > 999999999) {
            Respond(socket, 404, "application/json", ErrorJson(QStringLiteral("not found")), {},
                    headOnly);
            return;
        }
        QJsonObject history;
        if (telemetry_) history = telemetry_->History(static_cast<int>(number));
        // An empty answer: no description decodes this satellite's frames.
        const bool decoder = !history.isEmpty();
        // names and rows are filled in when absent, so the page always gets both arrays.
        if (!history.contains(QStringLiteral("names"))) history[QStringLiteral("names")] = QJsonArray();
        if (!history.contains(QStringLiteral("rows"))) history[QStringLiteral("rows")] = QJsonArray();
        history[QStringLiteral("catalogueNumber")] = static_cast<qint64>(number);
        history[QStringLiteral("decoder")] = decoder;
        json(Json(history));
    } else if (path == QLatin1String("/api/captures")) {
        QJsonArray files;
        for (const CaptureEntry& entry : ListCaptures(station_.CaptureRoot())) {
            const QString url = QStringLiteral("/api/captures/") +
                                QString::fromLatin1(QUrl::toPercentEncoding(entry.name, "/"));
            files.append(QJsonObject{
                {QStringLiteral("name"), entry.name},
                {QStringLiteral("bytes"), entry.bytes},
                {QStringLiteral("modified"),
                 QDateTime::fromMSecsSinceEpoch(entry.modifiedUtcMs, Qt::UTC)
                     .toString(Qt::ISODate)},
                {QStringLiteral("kss"), url},
                {QStringLiteral("pcap"), url + QStringLiteral("?format=pcap")}});
        }
        json(Json(QJsonObject{{QStringLiteral("files"), files}}));
    } else if (path.startsWith(QLatin1String("/api/captures/"))) {
        // mid(14) strips "/api/captures/", leaving the "folder/file" name as listed.
        const QString name = path.mid(14);
        qint64 bytes = 0;
        const int fd = OpenListedCapture(station_.CaptureRoot(), name, &bytes);
        if (fd < 0) {
            Respond(socket, 404, "application/json", ErrorJson(QStringLiteral("not found")), {},
                    headOnly);
            return;
        }
        // The download name is the part after the first '/'. Without one, indexOf gives -1 and the
        // whole name is used.
        const QString fileName = name.mid(name.indexOf(QLatin1Char('/')) + 1);
        if (query.queryItemValue(QStringLiteral("format")) == QLatin1String("pcap")) {
            QFile file;
            QByteArray capture;
            // QFile takes over the descriptor and closes it when destroyed; on the other branch it
            // is closed directly so it is never leaked.
            if (bytes <= kPcapSourceLimit && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
                capture = file.read(kPcapSourceLimit);
            else
                ::close(fd);
            QByteArray pcap;
            QString error;
            if (capture.isEmpty() || !CaptureAsPcap(capture, pcap, error)) {
                Respond(socket, 404, "application/json",
                        ErrorJson(QStringLiteral("no frames to export: ") + error), {}, headOnly);
                return;
            }
            Respond(socket, 200, "application/vnd.tcpdump.pcap", pcap,
                    extra + "Content-Disposition: attachment; filename=\"" +
                        SafeFileName(fileName.chopped(4)) + ".pcap\"\r\n",
                    headOnly);
            return;
        }
        // The head is written by hand because the body is streamed from the file, and its length
        // is the size OpenListedCapture reported.
        QByteArray response = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                              "Content-Length: " + QByteArray::number(bytes) + "\r\n" +
                              SecurityHeaders() + "Cache-Control: no-store\r\n" + extra +
                              "Content-Disposition: attachment; filename=\"" +
                              SafeFileName(fileName) + "\"\r\nConnection: close\r\n\r\n";
        socket->write(response);
        if (headOnly) {
            ::close(fd);
            socket->disconnectFromHost();
            return;
        }
        // The Client now owns the descriptor. PumpDownload sends the first pieces, and each
        // bytesWritten signal asks for more.
        client.downloadFd = fd;
        client.downloadLeft = bytes;
        PumpDownload(socket);
    } else if (path == QLatin1String("/api/stream")) {
        StartStream(socket, client, extra);
    } else {
        Respond(socket, 404, "application/json", ErrorJson(QStringLiteral("not found")), {},
                headOnly);
    }
}

void WebServer::PumpDownload(QTcpSocket* socket) {
    const auto found = clients_.find(socket);
    if (found == clients_.end()) return;
    Client& client = *found.value();
    if (client.downloadFd < 0) return;
    // Pieces are read only while less than one piece is queued. A 150 KiB file goes out as 64 + 64
    // + 22 KiB, each read after the socket drains.
    while (client.downloadLeft > 0 && socket->bytesToWrite() < kDownloadPiece) {
        QByteArray piece(static_cast<qsizetype>(std::min(kDownloadPiece, client.downloadLeft)),
                         Qt::Uninitialized);
        const ssize_t got = ::read(client.downloadFd, piece.data(), static_cast<size_t>(piece.size()));
        if (got <= 0) {
            // The file shrank under us: the response cannot be completed.
            ::close(client.downloadFd);
            client.downloadFd = -1;
            Drop(socket);
            return;
        }
        // A short read is sent as it is; the loop goes on until downloadLeft reaches 0.
        piece.truncate(got);
        client.downloadLeft -= got;
        socket->write(piece);
    }
    // The connection closes once every byte has been read and queued, so the client sees the body
    // end at Content-Length.
    if (client.downloadLeft == 0) {
        ::close(client.downloadFd);
        client.downloadFd = -1;
        socket->disconnectFromHost();
    }
}

void WebServer::StartStream(QTcpSocket* socket, Client& client, const QByteArray& extraHeaders) {
    // Streams beyond maxStreams get 503 with Retry-After, so the page falls back to polling.
    if (streams_ >= settings_.maxStreams) {
        Respond(socket, 503, "application/json",
                ErrorJson(QStringLiteral("too many live streams; poll instead")),
                "Retry-After: 10\r\n");
        return;
    }
    client.streaming = true;
    ++streams_;
    // There is no Content-Length: the event stream runs until either side closes the connection.
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\n" +
                      SecurityHeaders() + "Cache-Control: no-store\r\n" + extraHeaders +
                      "Connection: close\r\n\r\n";
    // retry tells the browser's EventSource to wait 3000 ms before reconnecting, and the first
    // status spares the page a wait for the timer.
    head += "retry: 3000\n\n";
    head += "event: status\ndata: " + Json(station_.Status()) + "\n\n";
    SendToStream(socket, head);
}

void WebServer::SendToStream(QTcpSocket* socket, const QByteArray& bytes) {
    // What the system takes at once is not held here; only what it did not take counts. A
    // stream holds at most its bound and one chunk's frames.
    if (socket->bytesToWrite() > 0) socket->flush();
    // The bound is checked before writing, so a stream holds at most streamBufferBytes plus one
    // message queued.
    if (socket->bytesToWrite() > settings_.streamBufferBytes) {
        // The peer address is read before Drop, which aborts the socket.
        const QString peer = socket->peerAddress().toString();
        Drop(socket);
        if (report_) report_(QStringLiteral("web: a live stream to %1 did not keep up and was "
                                            "closed; the page polls instead").arg(peer));
        return;
    }
    socket->write(bytes);
}

void WebServer::Broadcast(const QByteArray& event) {
    // Targets are collected first because SendToStream may Drop a socket, which erases it from
    // clients_ during iteration.
    QList<QTcpSocket*> streams;
    for (auto it = clients_.begin(); it != clients_.end(); ++it)
        if (it.value()->streaming) streams.append(it.key());
    // contains is checked again per socket, since an earlier send in this loop may have dropped
    // another stream.
    for (QTcpSocket* socket : streams)
        if (clients_.contains(socket)) SendToStream(socket, event);
}

} // namespace telmora
