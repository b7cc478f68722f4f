/*
 * Tests how the controller matches names a user types: the --satellite option given to Load, and
 * the FOLLOW list in conf.ini, against the satellites of PassesElementFile. Exact names,
 * lower-case parts and catalogue numbers select a satellite. An ambiguous or unknown name leaves
 * FUNCUBE-1 (AO-73) chosen and is reported in StartUpProblems or the event lines. Each Station
 * writes conf.ini, builds an AppController on fakes and gathers every event line in told.
 */
#include "app/AppController.h"

#include "support/FakeClock.h"
#include "support/FakeProcessControl.h"
#include "support/FakeView.h"
#include "support/RecordingTcpSocket.h"
#include "support/TestElements.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace telmora;
using namespace telmora::testing;

// --satellite and FOLLOW take the names a user types, through the real controller.
class SatelliteNameOptionsTest : public QObject {
    Q_OBJECT
private slots:
    void satelliteOption_data();
    void satelliteOption();
    void followNamesForgive();
};

namespace {

struct Station {
    QTemporaryDir dir;
    FakeView view;
    FakeClock clock;
    RecordingTcpSocket socket;
    FakeProcessControl processes;
    // Declared after the fakes it is given, so it is destroyed before them.
    std::unique_ptr<AppController> controller;
    QStringList told;

    explicit Station(const QByteArray& conf) {
        QFile file(dir.filePath(QStringLiteral("conf.ini")));
        if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write conf.ini");
        file.write("TLEFILE=" + QFile::encodeName(QString::fromStdString(PassesElementFile())) +
                   "\nQTH_LAT=48.1\nQTH_LONG=11.5\n" + conf);
        file.close();
        view.appDir = dir.path();
        clock.SetUtc(2018, 1, 20, 0, 0, 0);
        controller = std::make_unique<AppController>(view, clock, socket, processes);
        // The listener captures this; Station stays in place for the whole test, since it is
        // neither copied nor moved.
        controller->Events().Listen([this](const EventLine& line) { told.append(line.text); });
    }
};

} // namespace

void SatelliteNameOptionsTest::satelliteOption_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("problem");
    QTest::newRow("exact") << "HIMAWARI-8" << "HIMAWARI-8" << "";
    QTest::newRow("lower case part") << "iss" << "ISS (ZARYA)" << "";
    QTest::newRow("number") << "7530" << "OSCAR 7 (AO-7)" << "";
    // The problem names every match and the satellite chosen instead, here the same FUNCUBE-1
    // (AO-73) as for an unknown name.
    QTest::newRow("several") << "molniya" << "FUNCUBE-1 (AO-73)"
                             << "\"molniya\" fits several satellites: MOLNIYA 1-29; MOLNIYA 3-10 "
                                "in the element file; FUNCUBE-1 (AO-73) is chosen";
    QTest::newRow("none") << "meteosat 11" << "FUNCUBE-1 (AO-73)"
                          << "no satellite named \"meteosat 11\"; closest: METEOSAT-11 (MSG-4); ";
}

void SatelliteNameOptionsTest::satelliteOption() {
    QFETCH(QString, option);
    QFETCH(QString, chosen);
    QFETCH(QString, problem);
    Station station("");
    QVERIFY(station.controller->Load(station.dir.path(), option));
    QCOMPARE(station.controller->State().chosen.name, chosen);
    const QString problems = station.controller->StartUpProblems().join('\n');
    // An empty expected problem means StartUpProblems must be empty as a whole, not merely lack
    // some text.
    if (problem.isEmpty())
        QCOMPARE(problems, QString());
    else
        QVERIFY2(problems.contains(problem), qPrintable(problems));
}

void SatelliteNameOptionsTest::followNamesForgive() {
    // Three semicolon-separated names: one lower-case part that fits ISS, one ambiguous name and
    // one that fits nothing; only the first may be followed.
    Station station("FOLLOW=iss;molniya;25544x\n");
    QVERIFY(station.controller->Load(station.dir.path()));
    station.controller->SetFollow(true);
    // A pass of ISS is under way: "iss" is followed at once.
    QCOMPARE(station.controller->State().chosen.name, QStringLiteral("ISS (ZARYA)"));
    const QString told = station.told.join('\n');
    QVERIFY2(told.contains(QStringLiteral("follow: \"molniya\" fits several satellites: "
                                          "MOLNIYA 1-29; MOLNIYA 3-10")),
             qPrintable(told));
    QVERIFY2(told.contains(QStringLiteral("no satellite named \"25544x\"; closest: ")),
             qPrintable(told));
}

QTEST_GUILESS_MAIN(SatelliteNameOptionsTest)
#include "SatelliteNameOptionsTest.moc"
