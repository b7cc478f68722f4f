/*
 * Checks that a transmitter list download added to an element update obeys the same timing as the
 * element URLs. A local HTTP server answers the element, list and refusing paths, a fake clock
 * moves time between runs, and each run starts the update and waits for its Finished summary.
 * Request counts on the server show when a skip really sent nothing.
 */
#include "catalogue/ElementUpdate.h"

#include "ElementHttpServer.h"
#include "FakeClock.h"
#include "FileTree.h"
#include "catalogue/Transmitters.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace telmora;
using namespace telmora::testing;

namespace {

// One element set, used both as the local element file and as the server's element answer.
const QByteArray kIss = "ISS (ZARYA)\n"
                        "1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992\n"
                        "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614\n";

// A one-entry list, compared byte for byte with the file the download writes.
const QByteArray kList = R"([{"uuid": "a", "alive": true, "status": "active", "downlink_low": 145825000,
  "mode": "AFSK", "baud": 1200, "norad_cat_id": 25544}])";

} // namespace

// The transmitter list rides on the element update's clock: the two-hour rule, and a refusal
// that holds the URL back until the next scheduled update, as for the element URLs.
class TransmitterDownloadTest : public QObject {
    Q_OBJECT
private slots:
    void keepsTheElementUpdatesManners();

private:
    // Returns a default summary if Finished does not come within ten seconds, so the comparisons
    // after it fail instead of the test hanging.
    ElementUpdateSummary Run(ElementUpdate& update) {
        QSignalSpy finished(&update, &ElementUpdate::Finished);
        update.Start();
        if (!finished.wait(10000)) return {};
        // The summary is the first argument of the first Finished emission.
        return finished.first().first().value<ElementUpdateSummary>();
    }
};

void TransmitterDownloadTest::keepsTheElementUpdatesManners() {
    QTemporaryDir dir;
    const QString tle = dir.filePath(QStringLiteral("amateur.tle"));
    QVERIFY(WriteFile(tle, kIss));
    ElementHttpServer server;
    QVERIFY(server.Listen());
    server.AnswerOk("/gp", kIss);
    server.AnswerOk("/tx", kList);
    // A 429 answer with a body; the summary line later quotes both the reason and the body.
    server.Answer("/refusing", {429, "Too Many Requests", "slow down", {}, false});
    FakeClock clock;
    clock.SetUtc(2026, 6, 1, 12, 0, 0);
    ElementUpdateSettings settings =
        ElementUpdateSettingsFor(tle, dir.path(), {server.Url("/gp")}, 6);
    AddTransmitterDownload(settings, server.Url("/tx"));
    // Adding the download also puts transmitters.json beside the element file in dir.
    QCOMPARE(settings.transmittersFile, dir.filePath(QStringLiteral("transmitters.json")));
    ElementUpdate update(settings, clock);

    ElementUpdateSummary s = Run(update);
    QCOMPARE(s.transmitters.kind, UrlOutcome::Kind::Downloaded);
    QVERIFY(s.transmittersWritten);
    QVERIFY(s.Succeeded());
    QCOMPARE(ReadFile(settings.transmittersFile), kList);

    // One minute short of two hours after the first download: skipped, and the server count stays
    // at one.
    clock.SetUtc(2026, 6, 1, 13, 59, 0);
    s = Run(update);
    QCOMPARE(s.transmitters.kind, UrlOutcome::Kind::SkippedRecent);
    QVERIFY(s.Succeeded());
    QCOMPARE(server.RequestCount("/tx"), 1);

    // One second past two hours, so the list is fetched again.
    clock.SetUtc(2026, 6, 1, 14, 0, 1);
    s = Run(update);
    QCOMPARE(s.transmitters.kind, UrlOutcome::Kind::Downloaded);
    QCOMPARE(server.RequestCount("/tx"), 2);

    // A refusing server is not asked again before the next scheduled update (6 hours).
    ElementUpdateSettings refusing = settings;
    AddTransmitterDownload(refusing, server.Url("/refusing"));
    ElementUpdate second(refusing, clock);
    s = Run(second);
    QCOMPARE(s.transmitters.kind, UrlOutcome::Kind::Failed);
    QVERIFY(!s.Succeeded());
    // The run happens at 14:00:01, so six hours on gives the 20:00 shown, to the minute.
    QVERIFY(SummaryLines(s).contains(
        QStringLiteral("Transmitters: %1: FAILED: 429 Too Many Requests: slow down; not asked "
                       "again before 2026-06-01 20:00 UTC")
            .arg(server.Url("/refusing"))));
    // One minute before that time the URL is skipped, and the request count of one shows nothing
    // was sent.
    clock.SetUtc(2026, 6, 1, 19, 59, 0);
    s = Run(second);
    QCOMPARE(s.transmitters.kind, UrlOutcome::Kind::SkippedAfterFailure);
    QCOMPARE(server.RequestCount("/refusing"), 1);
    // The copy before stays all along.
    QCOMPARE(ReadFile(settings.transmittersFile), kList);
}

QTEST_GUILESS_MAIN(TransmitterDownloadTest)
#include "TransmitterDownloadTest.moc"
