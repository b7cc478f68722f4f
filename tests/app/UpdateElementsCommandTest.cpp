#include "app/UpdateElementsCommand.h"

#include "ElementHttpServer.h"
#include "FakeClock.h"
#include "FileTree.h"
#include "catalogue/ElementUpdate.h"
#include "config/StationConfig.h"

#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

using namespace telmora;
using namespace telmora::testing;

namespace {

const QByteArray kIss = "ISS (ZARYA)\n"
                        "1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992\n"
                        "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614\n";
const QByteArray kNewer = "ISS\n"
                          "1 25544U 98067A   18021.89808844  .00002078  00000-0  38550-4 0  9993\n"
                          "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614\n";

struct Printed {
    QString out, err;
};

} // namespace

class UpdateElementsCommandTest : public QObject {
    Q_OBJECT
private slots:
    void exitStatusAndSummary();
    void stationSettings();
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
    const auto run = [&](const QStringList& urls, Printed& printed) {
        QTextStream out(&printed.out), err(&printed.err);
        return RunUpdateElementsCommand(ElementUpdateSettingsFor(tle, dir.path(), urls, 24), clock,
                                        out, err);
    };

    Printed first;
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
    QCOMPARE(run({server.Url("/gp"), server.Url("/gone")}, second), 1);
    QVERIFY(second.out.contains(QStringLiteral("skipped, downloaded less than 2 hours ago; may be "
                                               "asked again from 2026-06-01 14:00 UTC")));
    QCOMPARE(second.err, QStringLiteral("Element update: ") + server.Url("/gone") +
                             QStringLiteral(" did not deliver: 404 Not Found: No such page\n"));
    QCOMPARE(server.RequestCount("/gp"), 1);
}

void UpdateElementsCommandTest::stationSettings() {
    QTemporaryDir dir;
    StationConfig config;
    config.TLEFILE = dir.filePath(QStringLiteral("amateur.tle"));
    QVERIFY(WriteFile(config.TLEFILE, kIss));
    ElementHttpServer server;
    QVERIFY(server.Listen());
    server.AnswerOk("/gp", kNewer);
    config.TLE_URL = QStringList{server.Url("/gp")};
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

QTEST_GUILESS_MAIN(UpdateElementsCommandTest)
#include "UpdateElementsCommandTest.moc"
