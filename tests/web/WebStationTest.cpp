#include "support/CaptureFileReader.h"
#include "support/FreePort.h"
#include "support/WebStation.h"
#include "web/WebServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QDateTime>
#include <QtTest>
#include <cmath>
#include <atomic>
#include <thread>

using telmora::testing::HttpAnswer;
using telmora::testing::HttpGet;
using telmora::testing::HttpRaw;
using telmora::testing::KissUiFrame;
using telmora::testing::WebStation;

namespace {

// Upper bound for every wait on the program, a socket or a QTRY poll in this file.
constexpr int kTimeoutMs = 20000;

// A body that is not a JSON object gives an empty object, so later lookups yield undefined values
// and the comparisons fail.
QJsonObject JsonOf(const HttpAnswer& answer) {
    return QJsonDocument::fromJson(answer.body).object();
}

// The capture files below the station's capture folder.
QStringList CaptureFiles(const WebStation& station) {
    QStringList files;
    for (const QFileInfo& folder : QDir(station.dir.filePath(QStringLiteral("captures")))
                                       .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QFileInfo& file : QDir(folder.filePath()).entryInfoList(QDir::Files))
            files.append(file.filePath());
    return files;
}

} // namespace

// The station's web page as a browser or a script reaches it: the real program, headless,
// receiving from a KISS server of the test's, asked over HTTP on 127.0.0.1.
class WebStationTest : public QObject {
    Q_OBJECT
private slots:
    void listenAddress_data();
    void listenAddress();
    void token_data();
    void token();
    void refusesOtherAddressesWithoutToken();
    void windowServesThePageToo();
    void apiAndCaptureFiles();
    void slowClientsDoNotHoldBackReception();
    void elementAgeAndOrbitModel_data();
    void elementAgeAndOrbitModel();

private:
    // One station with WEB_TOKEN serves every row of token(); it is started on the first row and
    // lives as long as the test object.
    std::unique_ptr<WebStation> tokenStation_;
};

void WebStationTest::listenAddress_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("loopback");
    // Each row gives the text, whether it parses, and for valid rows the address, port and whether
    // it is loopback.
    QTest::newRow("default") << "127.0.0.1:8073" << true << "127.0.0.1" << 8073 << true;
    QTest::newRow("localhost") << "localhost:80" << true << "127.0.0.1" << 80 << true;
    QTest::newRow("IPv6 loopback") << "[::1]:8073" << true << "::1" << 8073 << true;
    QTest::newRow("all interfaces") << "0.0.0.0:8073" << true << "0.0.0.0" << 8073 << false;
    QTest::newRow("IPv6 any") << "[::]:8073" << true << "::" << 8073 << false;
    // Surrounding spaces are accepted and dropped.
    QTest::newRow("LAN address") << " 192.168.1.5:8073 " << true << "192.168.1.5" << 8073 << false;
    // Invalid rows only require some error text; their address, port and loopback columns are not
    // read.
    QTest::newRow("no port") << "127.0.0.1" << false << "" << 0 << false;
    QTest::newRow("port too large") << "127.0.0.1:65536" << false << "" << 0 << false;
    QTest::newRow("negative port") << "127.0.0.1:-1" << false << "" << 0 << false;
    // Host names other than localhost are refused.
    QTest::newRow("host name") << "station.example:8073" << false << "" << 0 << false;
}

void WebStationTest::listenAddress() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QHostAddress parsed;
    quint16 parsedPort = 0;
    QString error;
    // The parse result must match the row's expectation, valid or not.
    QCOMPARE(telmora::ParseListenAddress(text, parsed, parsedPort, error), valid);
    if (!valid) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(bool, loopback);
    QCOMPARE(parsed.toString(), address);
    QCOMPARE(int(parsedPort), port);
    // Only loopback may go without a token.
    QCOMPARE(parsed.isLoopback(), loopback);
}

void WebStationTest::token_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("setsCookie");
    QTest::newRow("no token") << QByteArray("/api/status") << QByteArray() << 401 << false;
    // A token with extra characters after it and one that is only its beginning are both refused,
    // so a match on a shared prefix alone does not let a request in.
    QTest::newRow("wrong bearer") << QByteArray("/api/status")
                                  << QByteArray("Authorization: Bearer s3cret-Token-x\r\n") << 401
                                  << false;
    QTest::newRow("shorter bearer") << QByteArray("/api/status")
                                    << QByteArray("Authorization: Bearer s3cret\r\n") << 401
                                    << false;
    QTest::newRow("right bearer") << QByteArray("/api/status")
                                  << QByteArray("Authorization: Bearer s3cret-Token\r\n") << 200
                                  << false;
    // A token in the query also sets the session cookie, unlike the bearer header.
    QTest::newRow("wrong query") << QByteArray("/api/status?token=nope") << QByteArray() << 401
                                 << false;
    QTest::newRow("right query") << QByteArray("/api/status?token=s3cret-Token") << QByteArray()
                                 << 200 << true;
    // The page itself, asked with the token, redirects to / so the token does not stay in the
    // address bar.
    QTest::newRow("page with token leaves the address")
        << QByteArray("/?token=s3cret-Token") << QByteArray() << 303 << true;
    // Only the issued session value opens the page; the token put into the cookie is refused.
    QTest::newRow("the token itself as cookie")
        << QByteArray("/api/status") << QByteArray("Cookie: telmora_session=s3cret-Token\r\n")
        << 401 << false;
    QTest::newRow("page without token") << QByteArray("/") << QByteArray() << 401 << false;
    QTest::newRow("stream without token") << QByteArray("/api/stream") << QByteArray() << 401
                                          << false;
}

void WebStationTest::token() {
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, headers);
    QFETCH(int, status);
    QFETCH(bool, setsCookie);
    if (!tokenStation_) {
        tokenStation_ = std::make_unique<WebStation>("WEB_TOKEN=s3cret-Token\n");
        QVERIFY2(tokenStation_->Start(QStringLiteral(TELMORA_PROGRAM)),
                 tokenStation_->Read().constData());
    }
    const quint16 port = tokenStation_->port;
    const HttpAnswer answer = HttpGet(port, target, headers);
    QCOMPARE(answer.status, status);
    // No set-cookie header gives an empty value, which must match the row's setsCookie.
    const QByteArray cookie = answer.headers.value("set-cookie");
    QCOMPARE(!cookie.isEmpty(), setsCookie);
    if (!setsCookie) return;
    QVERIFY(cookie.contains("HttpOnly"));
    QVERIFY(cookie.contains("SameSite=Strict"));
    QVERIFY(!cookie.contains("s3cret")); // the cookie is not the token
    if (status == 303) QCOMPARE(answer.headers.value("location"), QByteArray("/"));
    // The cookie alone lets the page in from then on.
    const QByteArray session = cookie.left(cookie.indexOf(';'));
    QCOMPARE(HttpGet(port, "/", "Cookie: " + session + "\r\n").status, 200);
    // Another cookie ahead of the session one must not stop the session from being found.
    QCOMPARE(HttpGet(port, "/api/frames?after=0", "Cookie: other=1; " + session + "\r\n").status,
             200);
}

void WebStationTest::elementAgeAndOrbitModel_data() {
    QTest::addColumn<QByteArray>("conf");
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("stale");
    // An empty conf keeps the defaults: Plan 13 and an age limit these elements exceed.
    QTest::newRow("plan13, default age limit") << QByteArray() << "Plan 13" << true;
    QTest::newRow("sgp4, ten thousand days allowed")
        << QByteArray("ORBIT_MODEL=sgp4\nMAX_ELEMENT_AGE_D=10000\n") << "SGP4" << false;
}

// The page says how old the elements are in days from their epoch to now, and whether that
// is beyond MAX_ELEMENT_AGE_D, and names the model the passes come from.
void WebStationTest::elementAgeAndOrbitModel() {
    QFETCH(QByteArray, conf);
    QFETCH(QString, model);
    QFETCH(bool, stale);
    WebStation station(conf);
    QVERIFY2(station.Start(QStringLiteral(TELMORA_PROGRAM)), station.Read().constData());
    const quint16 port = station.port;
    const QJsonObject status = JsonOf(HttpGet(port, "/api/status"));
    QCOMPARE(status[QStringLiteral("satellite")].toString(), QStringLiteral("2015-049G"));
    // Its epoch in the example element file: 18021.08529185.
    const double epoch = 1516492800 + 0.08529185 * 86400;
    // Age in days from epoch to now; 0.05 days below is about 72 minutes of tolerance, since the
    // program computed its value at a slightly different moment.
    const double days = (QDateTime::currentMSecsSinceEpoch() / 1000.0 - epoch) / 86400;
    const double shown = status[QStringLiteral("elementAgeDays")].toDouble();
    QVERIFY2(std::abs(shown - days) < 0.05, qPrintable(QStringLiteral("%1 days shown, %2 days old")
                                                           .arg(shown)
                                                           .arg(days)));
    QCOMPARE(status[QStringLiteral("elementsTooOld")].toBool(), stale);
    // The pass list reports the same age and names the orbit model in use.
    const QJsonObject passes = JsonOf(HttpGet(port, "/api/passes?days=1"));
    QVERIFY(std::abs(passes[QStringLiteral("elementAgeDays")].toDouble() - days) < 0.05);
    QCOMPARE(passes[QStringLiteral("model")].toString(), model);
}

void WebStationTest::refusesOtherAddressesWithoutToken() {
    // A listen address on all interfaces with no WEB_TOKEN.
    WebStation station({}, "0.0.0.0:0");
    // Start is expected to fail because no web page comes up.
    QVERIFY(!station.Start(QStringLiteral(TELMORA_PROGRAM)));
    QTRY_VERIFY_WITH_TIMEOUT(station.Read().contains("web page not served"), kTimeoutMs);
    QVERIFY(station.output.contains("WEB_LISTEN=0.0.0.0:0 is reachable from other computers and "
                                    "conf.ini has no WEB_TOKEN"));
    // The comma operator calls Read() on every retry and then tests errors; only the second
    // operand decides the result.
    QTRY_VERIFY_WITH_TIMEOUT((station.Read(), station.errors.contains("telmora: web page not served")),
                             kTimeoutMs);
    QVERIFY(!station.output.contains("web page at"));
    // The station itself goes on.
    QCOMPARE(station.process.state(), QProcess::Running);
}

void WebStationTest::windowServesThePageToo() {
    // The test chooses the port itself, since the program is started here without
    // WebStation::Start; 0 means no port was found.
    const quint16 port = telmora::testing::FreeTcpPortForDirewolf();
    QVERIFY(port != 0);
    WebStation station({}, "127.0.0.1:" + QByteArray::number(port));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the window version run without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    station.process.setProcessEnvironment(environment);
    station.process.start(QStringLiteral(TELMORA_PROGRAM),
                          {QStringLiteral("--config-dir"), station.dir.path()});
    QVERIFY(station.process.waitForStarted(kTimeoutMs));
    HttpAnswer answer;
    // Polls until the window's server answers; the assignment keeps the last answer for the check
    // below.
    QTRY_VERIFY_WITH_TIMEOUT((answer = HttpGet(port, "/api/status")).status == 200, kTimeoutMs);
    QCOMPARE(JsonOf(answer)[QStringLiteral("satellite")].toString(), QStringLiteral("2015-049G"));
    QVERIFY(JsonOf(HttpGet(port, "/api/events"))[QStringLiteral("events")].toArray().size() >= 1);
}

void WebStationTest::apiAndCaptureFiles() {
    WebStation station;
    QVERIFY2(station.Start(QStringLiteral(TELMORA_PROGRAM)), station.Read().constData());
    const quint16 port = station.port;
    QByteArray sent;
    // The last text carries markup, to see how it comes back through the API.
    for (const char* text : {"alpha", "beta", "gamma<script>"}) {
        sent += KissUiFrame(text);
        station.Send(KissUiFrame(text));
        // A short pause between frames.
        QTest::qWait(30);
    }
    // Waits until the program reports the last frame recorded, so all three are counted before the
    // API is asked.
    QTRY_VERIFY_WITH_TIMEOUT(station.Read().contains("gamma<script> (recorded)"), kTimeoutMs);

    // Frames, events, status, passes, telemetry.
    const HttpAnswer frames = HttpGet(port, "/api/frames?after=1");
    QCOMPARE(frames.status, 200);
    QCOMPARE(frames.headers.value("content-type"), QByteArray("application/json"));
    const QJsonArray list = JsonOf(frames)[QStringLiteral("frames")].toArray();
    QCOMPARE(list.size(), 2);
    const QJsonObject last = list[1].toObject();
    QCOMPARE(last[QStringLiteral("seq")].toInt(), 3);
    // The text is returned with its markup as sent, behind the source and destination the test
    // frames carry.
    QCOMPARE(last[QStringLiteral("text")].toString(), QStringLiteral("QQ1AAA-7>CQ:gamma<script>"));
    QCOMPARE(last[QStringLiteral("recorded")].toBool(), true);
    // The hex dump ends with the byte of the closing '>', 3e.
    QVERIFY(last[QStringLiteral("hex")].toString().endsWith(QStringLiteral("3e")));
    QVERIFY(!last.contains(QStringLiteral("values"))); // no telemetry store: no values
    QVERIFY(JsonOf(HttpGet(port, "/api/events?after=0"))[QStringLiteral("events")]
                .toArray()
                .size() >= 2);
    const QJsonObject status = JsonOf(HttpGet(port, "/api/status"));
    QCOMPARE(status[QStringLiteral("counters")][QStringLiteral("frames")].toInt(), 3);
    QCOMPARE(status[QStringLiteral("connection")][QStringLiteral("connected")].toBool(), true);
    QVERIFY(status[QStringLiteral("radio")].isNull());
    const QJsonObject passes = JsonOf(HttpGet(port, "/api/passes?days=2"));
    QVERIFY(!passes[QStringLiteral("passes")].toArray().isEmpty());
    QCOMPARE(passes[QStringLiteral("skyPass")][QStringLiteral("track")].toArray().size(), 61);
    // Out-of-range query values are refused with 400 rather than clamped.
    QCOMPARE(HttpGet(port, "/api/passes?days=99").status, 400);
    QCOMPARE(HttpGet(port, "/api/frames?after=-1").status, 400);
    const QJsonObject telemetry = JsonOf(HttpGet(port, "/api/telemetry/40905"));
    QVERIFY(telemetry[QStringLiteral("names")].toArray().isEmpty());
    QCOMPARE(telemetry[QStringLiteral("decoder")].toBool(), false);

    // Headers of every answer; no cross-origin reading.
    const HttpAnswer page = HttpGet(port, "/", "Origin: http://elsewhere.example\r\n");
    QCOMPARE(page.status, 200);
    QVERIFY(page.body.contains("<title>Telmora station</title>"));
    QVERIFY(page.headers.value("content-security-policy").startsWith("default-src 'self'"));
    QCOMPARE(page.headers.value("x-content-type-options"), QByteArray("nosniff"));
    for (const QByteArray& name : page.headers.keys())
        QVERIFY2(!name.startsWith("access-control-"), name.constData());

    // The capture file: listed, fetched as it is and as pcap.
    const QStringList files = CaptureFiles(station);
    QCOMPARE(files.size(), 1);
    const QFileInfo capture(files.first());
    const QJsonArray listed =
        JsonOf(HttpGet(port, "/api/captures"))[QStringLiteral("files")].toArray();
    QCOMPARE(listed.size(), 1);
    // Captures are named by their folder and file name, as the API lists them.
    const QString name = capture.dir().dirName() + QLatin1Char('/') + capture.fileName();
    QCOMPARE(listed[0][QStringLiteral("name")].toString(), name);
    QFile file(capture.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const HttpAnswer kss = HttpGet(port, listed[0][QStringLiteral("kss")].toString().toUtf8());
    QCOMPARE(kss.status, 200);
    // The .kss download is the file byte for byte.
    QCOMPARE(kss.body, bytes);
    QVERIFY(kss.headers.value("content-disposition").contains(capture.fileName().toLatin1()));
    const HttpAnswer pcap = HttpGet(port, listed[0][QStringLiteral("pcap")].toString().toUtf8());
    QCOMPARE(pcap.status, 200);
    QCOMPARE(pcap.body.left(4), QByteArray("\xd4\xc3\xb2\xa1", 4));
    // The 24-byte pcap file header, a 16-byte record header for each of the three frames, and the
    // KISS bytes less each frame's opening and closing FEND.
    QCOMPARE(pcap.body.size(), 24 + 3 * 16 + (sent.size() - 3 * 2)); // type byte, no FENDs

    // Nothing outside the listing: climbing, encoded climbing, links put in by someone else.
    const QString folder = capture.dir().dirName();
    // A link to conf.ini placed among the captures, and a linked folder inside captures; neither
    // may show up in the listing or be served.
    QVERIFY(QFile::link(station.dir.filePath(QStringLiteral("conf.ini")),
                        capture.dir().filePath(QStringLiteral("link.kss"))));
    QVERIFY(QFile::link(capture.dir().path(),
                        station.dir.filePath(QStringLiteral("captures/linked"))));
    QCOMPARE(JsonOf(HttpGet(port, "/api/captures"))[QStringLiteral("files")].toArray().size(), 1);
    // Plain and percent-encoded climbing, an encoded slash, a trailing NUL, an empty name, unknown
    // paths, a non-numeric catalogue number, climbing under /lib and a path below a file.
    const QList<QByteArray> refused{
        "/api/captures/../conf.ini",
        "/api/captures/%2e%2e/conf.ini",
        "/api/captures/" + folder.toUtf8() + "/%2e%2e/%2e%2e/conf.ini",
        "/api/captures/" + folder.toUtf8() + "/%2E%2E%2F%2E%2E%2Fconf.ini",
        "/api/captures/" + folder.toUtf8() + "/link.kss",
        "/api/captures/linked/" + capture.fileName().toUtf8(),
        "/api/captures/%2fetc%2fpasswd",
        "/api/captures/" + folder.toUtf8() + "/" + capture.fileName().toUtf8() + "%00",
        "/api/captures/",
        "/nothing",
        "/api/telemetry/x",
        "/lib/../conf.ini",
        "/app.js/x",
    };
    for (const QByteArray& target : refused) {
        const HttpAnswer answer = HttpGet(port, target);
        // Every one must be a 404, and the body must not contain TCP_SERVER.
        QVERIFY2(answer.status == 404, target.constData());
        QVERIFY2(!answer.body.contains("TCP_SERVER"), target.constData());
    }

    // Read-only, small requests only.
    QCOMPARE(HttpRaw(port, "POST /api/status HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}").status, 405);
    QCOMPARE(HttpGet(port, "/api/status", "X-Fill: " + QByteArray(5000, 'a') + "\r\n").status, 431);
    QCOMPARE(HttpRaw(port, "GET /api/status HTTP/1.1\r\nContent-Length: 10\r\n\r\n0123456789")
                 .status,
             413);
    QCOMPARE(HttpRaw(port, "garbage\r\n\r\n").status, 400);
}

void WebStationTest::slowClientsDoNotHoldBackReception() {
    // Room for two streams only, so the stalled one counts against the limit.
    WebStation station("WEB_MAX_CLIENTS=2\n");
    QVERIFY2(station.Start(QStringLiteral(TELMORA_PROGRAM)), station.Read().constData());
    const quint16 port = station.port;

    // A stream that is never read, from a socket that takes in as little as it can.
    QTcpSocket stalled;
    // A one-byte read buffer and a small kernel receive buffer make the server's writes back up
    // soon after the stream starts.
    stalled.setReadBufferSize(1);
    stalled.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 2048);
    stalled.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(stalled.waitForConnected(kTimeoutMs));
    stalled.write("GET /api/stream HTTP/1.1\r\n\r\n");
    QVERIFY(stalled.waitForBytesWritten(kTimeoutMs));
    // A stream that reads, as a browser does, on a thread of its own.
    std::atomic<bool> stop{false};
    QByteArray streamed;
    QMutex streamedLock;
    // The socket is made inside the thread, so it belongs to that thread; stop ends the loop, and
    // streamed is only touched under streamedLock.
    std::thread reader([&] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(kTimeoutMs)) return;
        socket.write("GET /api/stream HTTP/1.1\r\n\r\n");
        while (!stop && socket.state() == QAbstractSocket::ConnectedState) {
            socket.waitForReadyRead(20);
            const QByteArray got = socket.readAll();
            QMutexLocker locker(&streamedLock);
            streamed += got;
        }
    });
    // Returns a copy taken under the lock, so the main thread never reads while the reader
    // appends.
    const auto streamedText = [&] {
        QMutexLocker locker(&streamedLock);
        return streamed;
    };
    QTRY_VERIFY_WITH_TIMEOUT(streamedText().contains("event: status"), kTimeoutMs);
    // No more than WEB_MAX_CLIENTS streams.
    QCOMPARE(HttpGet(port, "/api/stream").status, 503);

    // A slowloris client: its request dribbles in a byte at a time.
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(slow.waitForConnected(kTimeoutMs));
    // The request line has no blank line after it, so the request never completes; one more byte
    // follows after each chunk of frames.
    slow.write("GET /api/status HTTP/1.1\r\n");
    QElapsedTimer slowSince;
    slowSince.start();

    // Meanwhile the modem sends many frames, with long text.
    const int count = 8000;
    QByteArray sent;
    for (int i = 0; i < count; ++i)
        sent += KissUiFrame(QByteArray::number(i).rightJustified(6, '0') + QByteArray(250, 'x'));
    // Sent in 16 KiB pieces with short pauses, so the program receives while the stalled stream
    // and the slow request are open.
    for (qsizetype offset = 0; offset < sent.size(); offset += 16 * 1024) {
        station.Send(sent.mid(offset, 16 * 1024));
        station.modem->waitForBytesWritten(1000);
        QTest::qWait(10);
        // The slow client keeps dribbling only while connected and for at most 10 s.
        if (slow.state() == QAbstractSocket::ConnectedState && slowSince.elapsed() < 10000) {
            slow.write("X");
            slow.flush();
        }
    }
    station.modem->waitForBytesWritten(kTimeoutMs);

    // Every frame is received and recorded; the stalled stream was dropped and told.
    QTRY_VERIFY_WITH_TIMEOUT(
        JsonOf(HttpGet(port, "/api/status"))[QStringLiteral("counters")][QStringLiteral("frames")]
                .toInt() == count,
        kTimeoutMs);
    // The stalled stream is dropped with a message, and the count of streams falls back to 1, the
    // reading one.
    QTRY_VERIFY_WITH_TIMEOUT(station.Read().contains("did not keep up and was closed"), kTimeoutMs);

    QTRY_COMPARE_WITH_TIMEOUT(
        JsonOf(HttpGet(port, "/api/status"))[QStringLiteral("web")][QStringLiteral("streams")]
            .toInt(),
        1, kTimeoutMs);
    QStringList files = CaptureFiles(station);
    QCOMPARE(files.size(), 1);
    QFile capture(files.first());
    QVERIFY(capture.open(QIODevice::ReadOnly));
    QByteArray recorded;
    // The recordings put together must equal every byte the modem sent, in order.
    for (const auto& recording : telmora::testing::ReadCaptureFile(capture.readAll()).recordings)
        recorded += recording.chunk;
    QCOMPARE(recorded.size(), sent.size());
    QVERIFY(recorded == sent);

    // The reading stream got the last frame; the slow request was cut off unanswered.
    QTRY_VERIFY_WITH_TIMEOUT(streamedText().contains("\"text\":\"QQ1AAA-7>CQ:007999"), kTimeoutMs);
    // Stops the reader before checking the slow socket; join waits for its loop to end.
    stop = true;
    reader.join();
    // True once disconnected; otherwise it waits up to 100 ms for the disconnect and yields false
    // so polling goes on.
    QTRY_VERIFY_WITH_TIMEOUT(slow.state() != QAbstractSocket::ConnectedState ||
                                 (slow.waitForDisconnected(100), false),
                             kTimeoutMs);
    // The server must have cut the slow request before 9 s, while the client was still dribbling.
    QVERIFY2(slowSince.elapsed() < 9000, QByteArray::number(slowSince.elapsed()).constData());
    QVERIFY(!slow.readAll().startsWith("HTTP/1.1 200"));
}

QTEST_GUILESS_MAIN(WebStationTest)
#include "WebStationTest.moc"
