/*
 * Drives Forwarder end to end against local HTTP servers: frames submitted to it are kept in a
 * queue folder on disk and posted as form fields to each configured URL, which has its own queued,
 * delivered, rejected and failing figures in Stats(). The Station helper holds the settings and a
 * temporary folder and can destroy and rebuild the forwarder over that folder, which models a
 * program restart. Timing comes from ForwardingTiming with short retry waits and a fixed random
 * draw. Because delivery happens in the event loop after Submit returns, checks wait through
 * WaitUntil and the WAIT_ macros on Stats() and the servers' recorded requests. Some tests edit
 * the spool segment files between runs to model crashes and damage.
 */
#include "forwarding/Forwarder.h"

#include "forwarding/SidsForm.h"
#include "forwarding/SidsRecord.h"
#include "support/FileTree.h"
#include "support/FreePort.h"
#include "support/HostileHttpServer.h"
#include "support/HttpTestServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest>
#include <memory>
#include <sys/resource.h>

using namespace telmora;
using telmora::testing::HostileHttpServer;
using telmora::testing::HttpTestServer;
using telmora::testing::ReadFile;
using telmora::testing::RefusedPort;
using telmora::testing::WriteFile;

namespace {

// Runs the event loop until done() holds or timeoutMs pass. Unlike QTRY_*, which sleeps
// between its looks, it wakes for every event, so a run of posts goes at full speed.
template <typename Done> bool WaitUntil(Done done, int timeoutMs = 5000) {
    QElapsedTimer elapsed;
    elapsed.start();
    // Without this timer, processEvents with WaitForMoreEvents could block while no event is due,
    // and the timeout would never be checked.
    QTimer tick; // a wake-up at least every 10 ms
    tick.start(10);
    while (!done()) {
        if (elapsed.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// WaitUntil's result is ignored; the QCOMPARE after it reports the actual value when the wait ran
// out.
#define WAIT_COMPARE(actual, expected)                                                             \
    do {                                                                                           \
        WaitUntil([&] { return (actual) == (expected); });                                         \
        QCOMPARE(actual, expected);                                                                \
    } while (false)

// As WAIT_COMPARE: on a timeout the QVERIFY fails and names the condition.
#define WAIT_VERIFY(condition)                                                                     \
    do {                                                                                           \
        WaitUntil([&] { return bool(condition); });                                                \
        QVERIFY(condition);                                                                        \
    } while (false)

// 2020-11-14 12:34:56.000 UTC
constexpr qint64 kFirstFrameMs = 1605357296000;

// Frames differ only by the trailing text "frame i" and a timestamp i seconds later, so repeated
// posts of one frame are identical and FrameHex tells different frames apart.
ForwardedFrame Frame(int i) {
    ForwardedFrame frame;
    frame.ax25 =
        QByteArray::fromHex("86A240404040E08898628284866103F0") + "frame " + QByteArray::number(i);
    frame.utcMs = kFirstFrameMs + i * 1000LL;
    frame.noradId = 43017;
    // Azimuth 123.44 is posted as 123.4 and elevation 5 as 5.0, one decimal each, as
    // postsTheFormFieldsExactly expects.
    frame.azimuth = 123.44;
    frame.elevation = 5;
    return frame;
}

QString FrameHex(int i) {
    return SidsFrameHex(Frame(i).ax25);
}

// The frame field of each post, as hex.
QStringList FramesPosted(const HttpTestServer& server) {
    QStringList frames;
    for (const QByteArray& body : server.Bodies())
        frames << QUrlQuery(QString::fromLatin1(body)).queryItemValue(QStringLiteral("frame"));
    return frames;
}

QStringList FrameHexes(int from, int to) {
    QStringList frames;
    for (int i = from; i < to; ++i)
        frames << FrameHex(i);
    return frames;
}

ForwardingTiming FastTiming() {
    ForwardingTiming timing;
    timing.requestTimeoutMs = 3000;
    timing.firstRetryMs = 20;
    timing.longestRetryMs = 80;
    timing.syncDelayMs = 10;
    // A draw of 1.0 makes each wait its full base, since JitteredDelay(base, 1.0) returns base, so
    // retry delays are exact.
    timing.random = [] { return 1.0; };
    return timing;
}

QByteArray Url(quint16 port) {
    return "http://127.0.0.1:" + QByteArray::number(port) + "/api/telemetry/";
}

// A station with its config folder; the forwarder can be made, dropped and made again
// over the same folder (a program restart).
struct Station {
    Station() {
        // The lower-case call sign and western longitude test the posted forms DL1ABC and
        // 11.5000W.
        settings.callsign = QStringLiteral("dl1abc");
        settings.latitude = 48.125;
        settings.longitude = -11.5;
        settings.spoolDir = dir.path();
        settings.version = QStringLiteral("Telmora 0.4");
    }
    Forwarder& Start(const QList<QByteArray>& urls, ForwardingTiming timing = FastTiming()) {
        settings.urls.clear();
        for (const QByteArray& url : urls)
            settings.urls << QString::fromLatin1(url);
        // The old forwarder is destroyed before the new one is built, so the new one starts from
        // only what the old left in the folder, as after a restart.
        forwarder.reset();
        forwarder = std::make_unique<Forwarder>(
            settings, [this](const QString& line) { lines << line; }, timing);
        return *forwarder;
    }
    int LinesWith(const QString& text) const { return lines.filter(text).size(); }
    QString QueueFolder() const { return dir.filePath(QStringLiteral("sids-queue")); }

    QTemporaryDir dir;
    ForwardingSettings settings;
    QStringList lines;
    std::unique_ptr<Forwarder> forwarder;
};

} // namespace

class ForwarderTest : public QObject {
    Q_OBJECT
private slots:
    void postsTheFormFieldsExactly();
    void failuresAreTriedAgainUntilDelivered_data();
    void failuresAreTriedAgainUntilDelivered();
    void redirectIsShownWithItsTarget();
    void otherClientErrorsAreRejectedNotRetried_data();
    void otherClientErrorsAreRejectedNotRetried();
    void outageAndRestartLoseNothing();
    void onlyThePostInFlightIsSentTwice();
    void oneDeadUrlDoesNotHoldBackAnother();
    void spoolCutShortByACrashDeliversItsWholeEntries();
    void damagedFirstEntryCostsThatEntryOnly();
    void fullSpoolRefusesNewFramesAndSaysSo();
    void staysOffWithoutWhatItNeeds_data();
    void staysOffWithoutWhatItNeeds();
    void postsShareOneConnection();
    void queueLengthIsToldWhileFramesWait();
    void inactiveTakesNoNewFramesButDeliversQueuedOnes();
    void backoffDoublesUpToTheLongestWithJitter();
    void httpsIsAvailable();
    void entryOfAnUnknownFormatIsSetAside();
    void hostileAnswersAreBoundedInSizeAndTime_data();
    void hostileAnswersAreBoundedInSizeAndTime();
};

void ForwarderTest::postsTheFormFieldsExactly() {
    HttpTestServer server;
    QVERIFY(server.Start());
    Station station;
    Forwarder& forwarder = station.Start({server.Url()});
    QVERIFY(forwarder.Enabled());
    QVERIFY(forwarder.Submit(Frame(0)));
    WAIT_COMPARE(server.Requests().size(), 1);
    const HttpTestServer::Request& request = server.Requests()[0];
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QByteArray("/api/telemetry/"));
    QCOMPARE(request.headers.value("content-type"),
             QByteArray("application/x-www-form-urlencoded"));
    // Fields come in this order; the timestamp's colons are percent-encoded, the blank in the
    // version becomes '+', and latitude 48.125 becomes 48.1250N.
    QCOMPARE(request.body,
             QByteArray("noradID=43017&source=DL1ABC&timestamp=2020-11-14T12%3A34%3A56.000Z"
                        "&frame=86A240404040E08898628284866103F06672616D652030&locator=longLat"
                        "&longitude=11.5000W&latitude=48.1250N&azimuth=123.4&elevation=5.0"
                        "&version=Telmora+0.4"));
    WAIT_COMPARE(forwarder.Stats().urls.value(0).delivered, 1);
    QCOMPARE(forwarder.Stats().urls.value(0).queued, 0);
    // A post that succeeds at once reports no line.
    QCOMPARE(station.lines, QStringList());
}

void ForwarderTest::failuresAreTriedAgainUntilDelivered_data() {
    QTest::addColumn<int>("failure"); // 0: the server never answers
    QTest::addColumn<QString>("said");
    QTest::newRow("503") << 503 << "HTTP 503 Service Unavailable";
    QTest::newRow("500") << 500 << "HTTP 500 Internal Server Error";
    QTest::newRow("429") << 429 << "HTTP 429 Too Many Requests";
    QTest::newRow("408") << 408 << "HTTP 408 Request Timeout";
    QTest::newRow("no answer") << 0 << "no answer within 0.3 s";
    // Not followed: a POST redirected by 301 comes back as a GET, which no server takes.
    QTest::newRow("redirect") << 301 << "HTTP 301 Moved Permanently";
}

void ForwarderTest::failuresAreTriedAgainUntilDelivered() {
    QFETCH(int, failure);
    QFETCH(QString, said);
    HttpTestServer server;
    QVERIFY(server.Start());
    // Two failures and then success: frame 0 is posted three times before frame 1 goes once, four
    // requests in all, so a failing frame holds back those behind it.
    server.Script(QList<int>{failure, failure, 201});
    Station station;
    ForwardingTiming timing = FastTiming();
    // 300 ms appears in the no-answer message as 0.3 s.
    timing.requestTimeoutMs = 300;
    Forwarder& forwarder = station.Start({server.Url()}, timing);
    forwarder.Submit(Frame(0));
    forwarder.Submit(Frame(1));

    WAIT_COMPARE(server.Requests().size(), 4);
    QCOMPARE(FramesPosted(server),
             (QStringList{FrameHex(0), FrameHex(0), FrameHex(0), FrameHex(1)}));
    WAIT_COMPARE(forwarder.Stats().urls.value(0).delivered, 2);
    // Two failures give only two lines: one when failing begins, one on recovery with the count of
    // failed attempts.
    QCOMPARE(station.lines,
             (QStringList{QStringLiteral("SiDS %1: failing (%2); frames wait in the queue and are "
                                         "tried again")
                              .arg(QString::fromLatin1(server.Url()), said),
                          QStringLiteral("SiDS %1: delivering again after 2 failed attempts")
                              .arg(QString::fromLatin1(server.Url()))}));
    // lastError keeps the last failure after delivery resumes, while failing returns to false.
    QCOMPARE(forwarder.Stats().urls.value(0).lastError, said);
    QVERIFY(!forwarder.Stats().urls.value(0).failing);
}

void ForwarderTest::redirectIsShownWithItsTarget() {
    HttpTestServer server;
    QVERIFY(server.Start());
    HttpTestServer::Answer moved;
    moved.status = 301;
    moved.headers = {{"Location", "/api/v2/telemetry/"}};
    server.Script(QList<HttpTestServer::Answer>{moved});
    Station station;
    Forwarder& forwarder = station.Start({server.Url()});
    forwarder.Submit(Frame(0));
    WAIT_COMPARE(forwarder.Stats().urls.value(0).delivered, 1);
    // The 301 counts as a failure: the same frame is posted again as a POST to the original path,
    // not to the Location.
    QCOMPARE(FramesPosted(server), (QStringList{FrameHex(0), FrameHex(0)}));
    QCOMPARE(server.Requests()[1].method, QByteArray("POST"));
    QCOMPARE(server.Requests()[1].path, QByteArray("/api/telemetry/"));
    // The relative Location is shown resolved against the server's URL.
    QCOMPARE(forwarder.Stats().urls.value(0).lastError,
             QStringLiteral("HTTP 301 Moved Permanently to http://127.0.0.1:%1/api/v2/telemetry/")
                 .arg(server.Port()));
}

void ForwarderTest::otherClientErrorsAreRejectedNotRetried_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("explanation");
    QTest::addColumn<QString>("reason");
    // The reason is the status and its phrase, followed by the body, without its line end, when
    // there is one.
    QTest::newRow("400 with a reason") << 400 << QByteArray("{\"frame\": [\"not hex\"]}\n")
                                       << "HTTP 400 Bad Request: {\"frame\": [\"not hex\"]}";
    QTest::newRow("404 without") << 404 << QByteArray() << "HTTP 404 Not Found";
    QTest::newRow("422") << 422 << QByteArray("no such satellite")
                         << "HTTP 422 Status: no such satellite";
}

void ForwarderTest::otherClientErrorsAreRejectedNotRetried() {
    QFETCH(int, status);
    QFETCH(QByteArray, explanation);
    QFETCH(QString, reason);
    HttpTestServer server;
    QVERIFY(server.Start());
    HttpTestServer::Answer rejection;
    rejection.status = status;
    rejection.body = explanation;
    server.Script(QList<HttpTestServer::Answer>{rejection});
    Station station;
    Forwarder& forwarder = station.Start({server.Url()});
    forwarder.Submit(Frame(0));
    forwarder.Submit(Frame(1));

    WAIT_COMPARE(forwarder.Stats().urls.value(0).delivered, 1);
    // Any retry would happen within this time; none may.
    QTest::qWait(200); // several retry waits
    // Frame 0 is posted once and set aside, and frame 1 follows it.
    QCOMPARE(FramesPosted(server), (QStringList{FrameHex(0), FrameHex(1)}));
    const SidsUrlStats stats = forwarder.Stats().urls.value(0);
    QCOMPARE(stats.rejected, 1);
    QCOMPARE(stats.queued, 0);
    QCOMPARE(stats.lastError, reason);

    const QString rejectedPath = station.dir.filePath(QStringLiteral("sids-rejected.txt"));
    const QList<QByteArray> rejected = ReadFile(rejectedPath).split('\n');
    // One line of four tab-separated fields: the second is the URL, the third the reason and the
    // fourth the exact body posted.
    QCOMPARE(rejected.size(), 2); // one line and its end
    const QList<QByteArray> fields = rejected[0].split('\t');
    QCOMPARE(fields.size(), 4);
    QCOMPARE(fields[1], server.Url());
    QCOMPARE(QString::fromUtf8(fields[2]), reason);
    QCOMPARE(fields[3], server.Bodies()[0]);
    QCOMPARE(station.lines,
             QStringList{QStringLiteral("SiDS %1: frame rejected (%2), not sent again; kept in %3")
                             .arg(QString::fromLatin1(server.Url()), reason, rejectedPath)});
}

// The server is down while frames arrive, the program ends and starts again, more frames
// arrive, then the server comes up: every frame is delivered once, in order.
void ForwarderTest::outageAndRestartLoseNothing() {
    HttpTestServer server;
    QVERIFY(server.Start());
    // The server runs only long enough to get a port, then stops, so posts are refused until it
    // starts again on that port.
    const quint16 port = server.Port();
    server.Stop();
    Station station;
    {
        Forwarder& forwarder = station.Start({server.Url()});
        for (int i = 0; i < 5; ++i)
            QVERIFY(forwarder.Submit(Frame(i)));
        // Five failed frames give a single failing line.
        WAIT_COMPARE(station.LinesWith(QStringLiteral("failing")), 1);
        QCOMPARE(forwarder.Stats().urls.value(0).queued, 5);
    }
    // Destroying the forwarder here is the program ending.
    station.forwarder.reset();
    Forwarder& restarted = station.Start({server.Url()});
    // The five frames are read back from the queue folder on start.
    QCOMPARE(restarted.Stats().urls.value(0).queued, 5);
    for (int i = 5; i < 8; ++i)
        QVERIFY(restarted.Submit(Frame(i)));
    QTest::qWait(100);
    QVERIFY(server.Start(port));

    // All eight, queued before and after the restart, are posted once each, in Submit order.
    WAIT_COMPARE(restarted.Stats().urls.value(0).delivered, 8);
    QCOMPARE(FramesPosted(server), FrameHexes(0, 8));
    QCOMPARE(restarted.Stats().urls.value(0).queued, 0);
    QCOMPARE(station.LinesWith(QStringLiteral("delivering again")), 1);
}

// The program ends while a post waits for its answer: that post is the one sent again.
void ForwarderTest::onlyThePostInFlightIsSentTwice() {
    HttpTestServer server;
    QVERIFY(server.Start());
    // The third post gets no answer, so it stays in flight after the first two are delivered.
    server.Script(QList<int>{201, 201, 0}); // the third post gets no answer
    Station station;
    Forwarder& forwarder = station.Start({server.Url()});
    for (int i = 0; i < 5; ++i)
        forwarder.Submit(Frame(i));
    WAIT_COMPARE(server.Requests().size(), 3);
    // Ends the program with frame 2 posted but unanswered.
    station.forwarder.reset();

    Forwarder& restarted = station.Start({server.Url()});
    WAIT_COMPARE(restarted.Stats().urls.value(0).delivered, 3);
    // Frame 2 is posted again but frames 0 and 1 are not; the restarted forwarder counts only its
    // own three deliveries.
    QCOMPARE(FramesPosted(server), (FrameHexes(0, 3) << FrameHexes(2, 5)));
}

void ForwarderTest::oneDeadUrlDoesNotHoldBackAnother() {
    HttpTestServer live;
    QVERIFY(live.Start());
    // Connections to this port are refused, so the second URL fails at once.
    const quint16 deadPort = RefusedPort();
    Station station;
    Forwarder& forwarder = station.Start({live.Url(), Url(deadPort)});
    for (int i = 0; i < 20; ++i)
        forwarder.Submit(Frame(i));

    WAIT_COMPARE(forwarder.Stats().urls.value(0).delivered, 20);
    QCOMPARE(FramesPosted(live), FrameHexes(0, 20));
    WAIT_VERIFY(forwarder.Stats().urls.value(1).failing);
    const SidsUrlStats dead = forwarder.Stats().urls.value(1);
    // All 20 frames stay queued for the dead URL while the live one has received every one.
    QCOMPARE(dead.queued, 20);
    QCOMPARE(dead.delivered, 0);
    QVERIFY(dead.lastError.contains(QStringLiteral("refused")));

    HttpTestServer revived;
    // A server brought up on that port receives the 20 frames in order, and the live server gets
    // none of them again.
    QVERIFY(revived.Start(deadPort));
    WAIT_COMPARE(forwarder.Stats().urls.value(1).delivered, 20);
    QCOMPARE(FramesPosted(revived), FrameHexes(0, 20));
    QCOMPARE(live.Requests().size(), 20);
}

void ForwarderTest::spoolCutShortByACrashDeliversItsWholeEntries() {
    // Nothing can be delivered, so all five frames are still in the spool when the forwarder goes.
    const quint16 port = RefusedPort();
    Station station;
    {
        Forwarder& forwarder = station.Start({Url(port)});
        for (int i = 0; i < 5; ++i)
            forwarder.Submit(Frame(i));
        station.forwarder.reset();
    }
    const QStringList segments = QDir(station.QueueFolder()).entryList({QStringLiteral("*.spool")});
    QCOMPARE(segments.size(), 1);
    const QString segment = station.QueueFolder() + QLatin1Char('/') + segments[0];
    QByteArray bytes = ReadFile(segment);
    // Cutting three bytes leaves the fifth entry incomplete: on restart it is dropped as one torn
    // tail and the first four are delivered.
    bytes.chop(3); // the last append never finished
    QVERIFY(WriteFile(segment, bytes));

    HttpTestServer server;
    QVERIFY(server.Start(port));
    Forwarder& restarted = station.Start({Url(port)});
    QCOMPARE(restarted.Stats().tornTails, 1);
    QCOMPARE(station.LinesWith(QStringLiteral("dropped 1 damaged tail(s)")), 1);
    WAIT_COMPARE(restarted.Stats().urls.value(0).delivered, 4);
    QCOMPARE(FramesPosted(server), FrameHexes(0, 4));
}

// A flipped byte in the first entry of a segment: that frame is lost and said to be damaged
// (not "cut short"), and every frame behind it is delivered.
void ForwarderTest::damagedFirstEntryCostsThatEntryOnly() {
    const quint16 port = RefusedPort();
    Station station;
    {
        Forwarder& forwarder = station.Start({Url(port)});
        // Eighty frames leave many entries behind the damaged one.
        for (int i = 0; i < 80; ++i)
            forwarder.Submit(Frame(i));
        station.forwarder.reset();
    }
    const QStringList segments = QDir(station.QueueFolder()).entryList({QStringLiteral("*.spool")});
    QCOMPARE(segments.size(), 1);
    const QString segment = station.QueueFolder() + QLatin1Char('/') + segments[0];
    QByteArray bytes = ReadFile(segment);
    // Flips the lowest bit of one byte inside the first entry, so that entry no longer passes its
    // check.
    bytes[SidsSpool::kHeaderBytes + 10] ^= 0x01;
    QVERIFY(WriteFile(segment, bytes));

    HttpTestServer server;
    QVERIFY(server.Start(port));
    Forwarder& restarted = station.Start({Url(port)});
    QCOMPARE(station.LinesWith(QStringLiteral("SiDS queue: skipped 1 damaged entry")), 1);
    QCOMPARE(station.LinesWith(QStringLiteral("cut short")), 0);
    // Frames 1 through 79 arrive; only frame 0 is lost.
    WAIT_COMPARE(restarted.Stats().urls.value(0).delivered, 79);
    QCOMPARE(FramesPosted(server), FrameHexes(1, 80));
}

void ForwarderTest::fullSpoolRefusesNewFramesAndSaysSo() {
    const quint16 port = RefusedPort();
    Station station;
    SidsReport report;
    report.callsign = station.settings.callsign;
    report.version = station.settings.version;
    report.ax25 = Frame(0).ax25;
    // The size of one entry for these frames; the expected count of six relies on each of frames 0
    // to 9 taking this many bytes under a limit of six entries.
    const int entryBytes = SidsSpool::kHeaderBytes + PackSidsReport(report).size();
    station.settings.spoolMaxBytes = 6 * entryBytes;
    Forwarder& forwarder = station.Start({Url(port)});
    int queued = 0;
    for (int i = 0; i < 10; ++i)
        queued += forwarder.Submit(Frame(i)) ? 1 : 0;
    QCOMPARE(queued, 6);
    // The four refused frames are counted, and the full state is reported in one line, not one per
    // refusal.
    QCOMPARE(forwarder.Stats().notQueued, 10 - queued);
    QVERIFY(forwarder.Stats().full);
    QCOMPARE(station.LinesWith(QStringLiteral("SiDS queue full")), 1);
    QVERIFY(forwarder.Stats().spoolBytes <= station.settings.spoolMaxBytes);

    HttpTestServer server;
    QVERIFY(server.Start(port));
    // Once the queue drains, a new frame is taken again and one line reports the four that were
    // not queued.
    WAIT_COMPARE(forwarder.Stats().urls.value(0).delivered, queued);
    QVERIFY(forwarder.Submit(Frame(10)));
    WAIT_COMPARE(forwarder.Stats().urls.value(0).delivered, queued + 1);
    QCOMPARE(FramesPosted(server), FrameHexes(0, queued) << FrameHex(10));
    QCOMPARE(station.lines.filter(QStringLiteral("queued again")),
             QStringList{QStringLiteral("SiDS queue: frames are queued again; %1 were not queued "
                                        "(the capture file holds them)")
                             .arg(10 - queued)});
    QVERIFY(!forwarder.Stats().full);
}

void ForwarderTest::staysOffWithoutWhatItNeeds_data() {
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QString>("callsign");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<QStringList>("said");
    const QStringList url{QStringLiteral("https://db.example.org/api/telemetry/")};
    QTest::newRow("no URL: off, nothing said")
        << QStringList() << "DL1ABC" << 48.0 << 11.0 << QStringList();
    // A blank call sign counts as none.
    QTest::newRow("no CALLSIGN") << url << "  " << 48.0 << 11.0
                                 << QStringList{"SiDS forwarding off: no CALLSIGN in conf.ini"};
    // Latitude and longitude both 0 count as no position, but latitude 0 alone is a position.
    QTest::newRow("position 0/0")
        << url << "DL1ABC" << 0.0 << 0.0
        << QStringList{"SiDS forwarding off: no station position (QTH_LAT and QTH_LONG are 0)"};
    QTest::newRow("on the equator is a position")
        << url << "DL1ABC" << 0.0 << 11.0 << QStringList();
    // A URL that is not http or https is dropped with its own line, and with none left forwarding
    // is off.
    QTest::newRow("not an http URL")
        << QStringList{"ftp://db.example.org/x"} << "DL1ABC" << 48.0 << 11.0
        << QStringList{"SiDS: ftp://db.example.org/x is no http or https URL; not used",
                       "SiDS forwarding off: no SIDS_URL"};
}

void ForwarderTest::staysOffWithoutWhatItNeeds() {
    QFETCH(QStringList, urls);
    QFETCH(QString, callsign);
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(QStringList, said);
    Station station;
    station.settings.urls = urls;
    station.settings.callsign = callsign;
    station.settings.latitude = latitude;
    station.settings.longitude = longitude;
    Forwarder forwarder(
        station.settings, [&](const QString& line) { station.lines << line; }, FastTiming());
    QCOMPARE(station.lines, said);
    // Forwarding is on only when nothing was reported and at least one URL was given.
    const bool on = said.isEmpty() && !urls.isEmpty();
    QCOMPARE(forwarder.Enabled(), on);
    QCOMPARE(forwarder.Submit(Frame(0)), on);
    if (!on) {
        QVERIFY(!forwarder.OffReason().isEmpty());
        // When off, the forwarder refuses frames and creates no queue folder.
        QVERIFY(!QFileInfo::exists(station.QueueFolder())); // nothing written
    }
}

void ForwarderTest::postsShareOneConnection() {
    HttpTestServer server;
    QVERIFY(server.Start());
    Station station;
    Forwarder& forwarder = station.Start({server.Url()});
    for (int i = 0; i < 50; ++i)
        forwarder.Submit(Frame(i));
    WAIT_COMPARE(forwarder.Stats().urls.value(0).delivered, 50);
    QCOMPARE(FramesPosted(server), FrameHexes(0, 50));
    // Fifty posts arrive over a single opened connection, so the connection is reused between
    // posts.
    QCOMPARE(server.ConnectionsOpened(), 1);
}

void ForwarderTest::queueLengthIsToldWhileFramesWait() {
    HttpTestServer server;
    QVERIFY(server.Start());
    server.Stop();
    Station station;
    ForwardingTiming timing = FastTiming();
    // Reports every 50 ms; the 120 ms wait spans two periods with an empty queue and must give no
    // line.
    timing.queueReportMs = 50;
    Forwarder& forwarder = station.Start({server.Url()}, timing);
    QTest::qWait(120);
    QCOMPARE(station.LinesWith(QStringLiteral("frames waiting")), 0);
    for (int i = 0; i < 3; ++i)
        forwarder.Submit(Frame(i));
    // Three frames for one URL: the total, then the count for each URL.
    const QString waiting = QStringLiteral("SiDS queue: 3 frames waiting (%1: 3)")
                                .arg(QString::fromLatin1(server.Url()));
    WAIT_VERIFY(station.lines.contains(waiting));
    QVERIFY(server.Start(server.Port()));
    WAIT_COMPARE(forwarder.Stats().urls.value(0).delivered, 3);
    // Once the queue is empty no more waiting lines come, checked over three periods.
    const int told = station.LinesWith(QStringLiteral("frames waiting"));
    QTest::qWait(150);
    QCOMPARE(station.LinesWith(QStringLiteral("frames waiting")), told);
}

void ForwarderTest::inactiveTakesNoNewFramesButDeliversQueuedOnes() {
    HttpTestServer server;
    QVERIFY(server.Start());
    // One 503 makes frame 0 wait for a retry, during which the forwarder is made inactive.
    server.Script(QList<int>{503});
    Station station;
    Forwarder& forwarder = station.Start({server.Url()});
    QVERIFY(forwarder.Submit(Frame(0)));
    forwarder.SetActive(false);
    // While inactive, new frames are refused, yet frame 0 is still retried and delivered, so it is
    // posted twice.
    QVERIFY(!forwarder.Submit(Frame(1)));
    QVERIFY(!forwarder.Stats().active);
    WAIT_COMPARE(forwarder.Stats().urls.value(0).delivered, 1);
    QCOMPARE(FramesPosted(server), (QStringList{FrameHex(0), FrameHex(0)}));
    forwarder.SetActive(true);
    QVERIFY(forwarder.Submit(Frame(2)));
    WAIT_COMPARE(forwarder.Stats().urls.value(0).delivered, 2);
}

void ForwarderTest::backoffDoublesUpToTheLongestWithJitter() {
    // Waits from half the base up to the base, by the random draw.
    QCOMPARE(SidsClient::JitteredDelay(1000, 0.0), 500);
    QCOMPARE(SidsClient::JitteredDelay(1000, 1.0), 1000);
    // Worked: a draw of 0.5 gives half the base plus half of the other half, 150000 + 75000.
    QCOMPARE(SidsClient::JitteredDelay(300000, 0.5), 225000);

    // The base doubles from the first wait to the longest; the waits follow it.
    const quint16 port = RefusedPort();
    Station station;
    ForwardingTiming timing = FastTiming();
    timing.firstRetryMs = 10;
    timing.longestRetryMs = 40;
    QList<int> waits;
    Forwarder& forwarder = station.Start({Url(port)}, timing);
    // The client is a child object of the forwarder, one for the single URL.
    const QList<SidsClient*> clients = forwarder.findChildren<SidsClient*>();
    QCOMPARE(clients.size(), 1);
    SidsClient* client = clients[0];
    // Each change while a retry is pending records its delay, so the list is the sequence of
    // waits.
    connect(client, &SidsClient::changed, this, [&] {
        if (client->RetryDelayMs() > 0) waits << client->RetryDelayMs();
    });
    forwarder.Submit(Frame(0));
    WAIT_VERIFY(waits.size() >= 5);
    waits = waits.mid(0, 5);
    // With the draw fixed at 1.0 the waits equal the bases: 10 doubles to 20, then to 40, and
    // stays at 40.
    QCOMPARE(waits, (QList<int>{10, 20, 40, 40, 40}));
}

// SiDS servers are reached over HTTPS: the TLS backend must be there at run time.
void ForwarderTest::httpsIsAvailable() {
    // On failure the message names the active TLS backend.
    QVERIFY2(QSslSocket::supportsSsl(), qPrintable(QSslSocket::activeBackend()));
}

// An entry whose check holds but which this program cannot read (written by a later
// version) goes to the rejected list and holds nothing back.
void ForwarderTest::entryOfAnUnknownFormatIsSetAside() {
    HttpTestServer server;
    QVERIFY(server.Start());
    Station station;
    {
        SidsSpool spool;
        // Writes one entry straight into the queue folder under a 1 MiB limit; the spool closes at
        // the end of the block, before the forwarder opens the same folder.
        QVERIFY(spool.Open(station.QueueFolder(), {QString::fromLatin1(server.Url())}, 1 << 20));
        QCOMPARE(spool.Append(QByteArray("\x09later format")), SidsSpool::AppendResult::Queued);
    }
    Forwarder& forwarder = station.Start({server.Url()});
    forwarder.Submit(Frame(0));
    WAIT_COMPARE(forwarder.Stats().urls.value(0).delivered, 1);
    // The unknown entry is never posted; frame 0 behind it is.
    QCOMPARE(FramesPosted(server), QStringList{FrameHex(0)});
    QCOMPARE(forwarder.Stats().urls.value(0).rejected, 1);
    const QByteArray rejected = ReadFile(station.dir.filePath(QStringLiteral("sids-rejected.txt")));
    // The rejected line ends with the entry's bytes in hex after a tab.
    QVERIFY2(rejected.endsWith("\t" + QByteArray("\x09later format").toHex() + "\n"),
             rejected.constData());
}

QTEST_GUILESS_MAIN(ForwarderTest)
#include "ForwarderTest.moc"

void ForwarderTest::hostileAnswersAreBoundedInSizeAndTime_data() {
    QTest::addColumn<HostileHttpServer::Mode>("mode");
    QTest::addColumn<int>("status");
    // Outcome names the counter that must move: delivered, rejected, or failing with the frame
    // still queued.
    QTest::addColumn<QString>("outcome"); // delivered, rejected or failing
    using Mode = HostileHttpServer::Mode;
    QTest::newRow("201, 1 GiB body") << Mode::Huge << 201 << "delivered";
    QTest::newRow("400, 1 GiB body") << Mode::Huge << 400 << "rejected";
    QTest::newRow("503, 1 GiB body") << Mode::Huge << 503 << "failing";
    QTest::newRow("201, endless chunks") << Mode::EndlessChunks << 201 << "delivered";
    QTest::newRow("400, endless chunks") << Mode::EndlessChunks << 400 << "rejected";
    QTest::newRow("201, body dripped") << Mode::Drip << 201 << "delivered";
    QTest::newRow("status line dripped") << Mode::DripHeaders << 201 << "failing";
}

// A server that answers with a body of 1 GiB, a body that never ends, or one byte every
// 100 ms: the answer is read up to its first 64 KiB, and a post that has not its status
// within the deadline fails and is tried again later; memory stays small, and the queue
// moves on.
void ForwarderTest::hostileAnswersAreBoundedInSizeAndTime() {
    QFETCH(HostileHttpServer::Mode, mode);
    QFETCH(int, status);
    QFETCH(QString, outcome);
    HostileHttpServer server(mode, status);
    QVERIFY(server.Listen());
    Station station;
    ForwardingTiming timing = FastTiming();
    // A one-second deadline for a whole answer and fixed 200 ms retries keep the failing rows
    // short.
    timing.postDeadlineMs = 1000;
    timing.firstRetryMs = 200;
    timing.longestRetryMs = 200;
    const QByteArray url = server.Url("/api/telemetry/").toLatin1();
    Forwarder& forwarder = station.Start({url}, timing);
    QElapsedTimer elapsed;
    elapsed.start();
    forwarder.Submit(Frame(0));

    // Settled once the frame is delivered or rejected, or its URL is marked failing.
    const auto settled = [&] {
        const SidsUrlStats stats = forwarder.Stats().urls.value(0);
        return stats.delivered + stats.rejected > 0 || stats.failing;
    };
    QVERIFY(WaitUntil(settled, 20000));
    const qint64 ms = elapsed.elapsed();
    // The peak resident size is only logged, never asserted.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    qInfo("%s: settled after %lld ms, server sent %lld bytes, peak RSS of the test %ld KiB",
          QTest::currentDataTag(), static_cast<long long>(ms),
          static_cast<long long>(server.BytesSent()), usage.ru_maxrss);
    // The client stopped taking the answer, which had no end.
    QVERIFY(WaitUntil([&] { return server.ClosedByClient() >= 1; }, 5000));

    const SidsUrlStats stats = forwarder.Stats().urls.value(0);
    if (outcome == QLatin1String("delivered")) {
        QCOMPARE(stats.delivered, 1);
        QCOMPARE(stats.queued, 0);
    } else if (outcome == QLatin1String("rejected")) {
        QCOMPARE(stats.rejected, 1);
        // A refusal too long to show is not read.
        QCOMPARE(stats.lastError, QStringLiteral("HTTP 400 Answer"));
    } else {
        QVERIFY(stats.failing);
        // The frame stays queued while its URL is failing.
        QCOMPARE(stats.queued, 1);
        if (mode == HostileHttpServer::Mode::DripHeaders)
            QCOMPARE(stats.lastError, QStringLiteral("no whole answer within 1 s"));
        // Tried again on the usual schedule.
        QVERIFY(WaitUntil([&] { return server.Requests() >= 2; }, 20000));
    }
}
