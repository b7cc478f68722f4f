/*
 * Tests RunUpdateElementsCommand against local HTTP servers, called three ways: with settings
 * built from an element file and a URL list plus a fake clock, with a StationConfig, and with a
 * config read from conf.ini and aimed at a misbehaving server. Each test writes the older ISS set
 * kIss to a temporary directory, lets the command fetch, then checks the exit code, the summary on
 * the out stream, the messages on the err stream and the element file. kIss and kNewer differ in
 * epoch, 18020 against 18021, so finding "18021.89808844" in the file proves the download was
 * written.
 */
#include "app/UpdateElementsCommand.h"

#include "ElementHttpServer.h"
#include "FakeClock.h"
#include "FileTree.h"
#include "HostileHttpServer.h"
#include "catalogue/ElementUpdate.h"
#include "config/StationConfig.h"
#include "config/StationConfigReader.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>
#include <sys/resource.h>

using namespace telmora;
using namespace telmora::testing;

namespace {

const QByteArray kIss = "ISS (ZARYA)\n"
                        "1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992\n"
                        "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614\n";
const QByteArray kNewer = "ISS\n"
                          "1 25544U 98067A   18021.89808844  .00002078  00000-0  38550-4 0  9993\n"
                          "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614\n";

// Catches what the command writes to its two QTextStreams, so the summary and the error lines can
// be checked apart.
struct Printed {
    QString out, err;
};

} // namespace

class UpdateElementsCommandTest : public QObject {
    Q_OBJECT
private slots:
    void exitStatusAndSummary();
    void stationSettings();
    void hostileSourceIsBounded_data();
    void hostileSourceIsBounded();
};

void UpdateElementsCommandTest::exitStatusAndSummary() {
    QTemporaryDir dir;
    const QString tle = dir.filePath(QStringLiteral("amateur.tle"));
    QVERIFY(WriteFile(tle, kIss));
    ElementHttpServer server;
    QVERIFY(server.Listen());
    server.AnswerOk("/gp", kNewer);
    FakeClock clock;
    clock.SetUtc(2026, 6, 1, 12, 0, 0);
    // The clock is fixed at 2026-06-01 12:00 UTC, so the retry time in the second run is 12:00
    // plus 2 hours, 14:00 UTC. The streams are destroyed when the lambda returns, which flushes
    // them into printed.
    const auto run = [&](const QStringList& urls, Printed& printed) {
        QTextStream out(&printed.out), err(&printed.err);
        return RunUpdateElementsCommand(ElementUpdateSettingsFor(tle, dir.path(), urls, 24), clock,
                                        out, err);
    };

    Printed first;
    // One URL that answers a newer set of the same satellite, so the summary counts it as 1
    // updated and nothing else.
    QCOMPARE(run({server.Url("/gp")}, first), 0);
    QVERIFY2(first.out.startsWith(QStringLiteral("Elements: 1 updated, 0 added, 0 kept (missing "
                                                 "from the downloads), 0 unchanged, 0 rejected\n")),
             qPrintable(first.out));
    QVERIFY(first.out.contains(server.Url("/gp") + QStringLiteral(": downloaded, 1 sets")));
    QVERIFY(first.out.contains(QStringLiteral("Element file written, 1 satellites")));
    QCOMPARE(first.err, QString());
    QVERIFY(ReadFile(tle).contains("18021.89808844"));

    // Within 2 hours: skipped, still a success; a failing second URL makes it exit 1.
    Printed second;
    // The server has no answer for /gone and replies 404, so the run exits 1 although /gp was only
    // skipped. The exact err text shows that only the failing URL is written there. The request
    // count for /gp staying at 1 proves the skip asked nothing.
    QCOMPARE(run({server.Url("/gp"), server.Url("/gone")}, second), 1);
    QVERIFY(second.out.contains(QStringLiteral("skipped, downloaded less than 2 hours ago; may be "
                                               "asked again from 2026-06-01 14:00 UTC")));
    QCOMPARE(second.err, QStringLiteral("Element update: ") + server.Url("/gone") +
                             QStringLiteral(" did not deliver: 404 Not Found: No such page\n"));
    QCOMPARE(server.RequestCount("/gp"), 1);
}

// The overload that takes a StationConfig and a directory. With TRANSMITTERS_URL cleared no list
// is fetched. The FileTree check shows that only the element file and .elements-state remain. The
// state file's size is read back from disk, so only its presence is compared.
void UpdateElementsCommandTest::stationSettings() {
    QTemporaryDir dir;
    StationConfig config;
    config.TLEFILE = dir.filePath(QStringLiteral("amateur.tle"));
    QVERIFY(WriteFile(config.TLEFILE, kIss));
    ElementHttpServer server;
    QVERIFY(server.Listen());
    server.AnswerOk("/gp", kNewer);
    config.TLE_URL = QStringList{server.Url("/gp")};
    config.TRANSMITTERS_URL.clear();
    config.TLE_UPDATE_H = 6;
    Printed printed;
    QTextStream out(&printed.out), err(&printed.err);
    QCOMPARE(RunUpdateElementsCommand(config, dir.path(), out, err), 0);
    QVERIFY(ReadFile(config.TLEFILE).contains("18021.89808844"));
    QCOMPARE(FileTree(dir.path()),
             (QStringList{".elements-state " +
                              QString::number(QFileInfo(dir.filePath(".elements-state")).size()),
                          "amateur.tle " + QString::number(kIss.size())}));
}

// The drip modes fail on the 1 s time-out. The huge and endless modes fail at the size cap of
// 67108864 bytes, which is 64 × 1024 × 1024.
void UpdateElementsCommandTest::hostileSourceIsBounded_data() {
    QTest::addColumn<HostileHttpServer::Mode>("mode");
    QTest::addColumn<QString>("detail");
    using Mode = HostileHttpServer::Mode;
    QTest::newRow("body dripped") << Mode::Drip << "no whole answer within 1 s";
    QTest::newRow("status line dripped") << Mode::DripHeaders << "no whole answer within 1 s";
    QTest::newRow("1 GiB body") << Mode::Huge << "an answer larger than 67108864 bytes";
    QTest::newRow("endless chunks")
        << Mode::EndlessChunks << "an answer larger than 67108864 bytes";
}

// A source that drips its answer, sends 1 GiB or chunks for ever, with DOWNLOAD_TIMEOUT_S=1
// in conf.ini: the URL fails within the time-out or at the size cap, is told so, and is
// asked again at the next update.
void UpdateElementsCommandTest::hostileSourceIsBounded() {
    QFETCH(HostileHttpServer::Mode, mode);
    QFETCH(QString, detail);
    HostileHttpServer server(mode);
    QVERIFY(server.Listen());
    QTemporaryDir dir;
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("amateur.tle")), kIss));
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("conf.ini")),
                      "TLEFILE=amateur.tle\nTLE_URL=" + server.Url("/gp").toLatin1() +
                          "\nDOWNLOAD_TIMEOUT_S=1\nTRANSMITTERS_URL=\n"));
    // conf.ini goes through the real reader, so the time-out of 1 and the empty TRANSMITTERS_URL
    // come from parsing. An empty problem list shows that each line was accepted.
    const StationConfigRead read =
        ReadStationConfigFile(dir.filePath(QStringLiteral("conf.ini")), dir.path());
    QCOMPARE(read.problems, QStringList());
    QCOMPARE(read.config.DOWNLOAD_TIMEOUT_S, 1.0);
    // Should the update never end, the test ends.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    watchdog.callOnTimeout([] { qFatal("the element update did not end within 30 s"); });
    watchdog.start(30000);

    // Two runs: the request count reaching 1 and then 2 proves that a failed URL is not recorded
    // as downloaded, so the 2-hour skip does not apply to it.
    for (int run = 1; run <= 2; ++run) {
        Printed printed;
        QTextStream out(&printed.out), err(&printed.err);
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(RunUpdateElementsCommand(read.config, dir.path(), out, err), 1);
        // Peak RSS is only logged for a reader; the test asserts the failure text, not the memory
        // use.
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        qInfo("%s: failed after %lld ms, server sent %lld bytes, peak RSS of the test %ld KiB",
              QTest::currentDataTag(), static_cast<long long>(elapsed.elapsed()),
              static_cast<long long>(server.BytesSent()), usage.ru_maxrss);
        // QTextStream buffers, so the strings are complete only after the flush. These streams
        // live on past the comparisons, unlike the lambda's.
        out.flush();
        err.flush();
        QCOMPARE(printed.err, QStringLiteral("Element update: ") + server.Url("/gp") +
                                  QStringLiteral(" did not deliver: ") + detail +
                                  QLatin1Char('\n'));
        QVERIFY(printed.out.contains(QStringLiteral("FAILED: ") + detail + QLatin1Char('\n')));
        // Asked again at the next update: such a failure blocks nothing.
        QCOMPARE(server.Requests(), run);
    }
    // Both failed runs leave the element file byte for byte as it was.
    QVERIFY(ReadFile(dir.filePath(QStringLiteral("amateur.tle"))) == kIss);
}

QTEST_GUILESS_MAIN(UpdateElementsCommandTest)
#include "UpdateElementsCommandTest.moc"
