#include "app/PassTable.h"
#include "orbit/PassFinder.h"
#include "orbit/RadioLook.h"
#include "orbit/Sgp4.h"
#include "support/HamlibDaemons.h"
#include "support/MakeTle.h"
#include "support/TestElements.h"
#include "support/WebStation.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

using namespace telmora;
using namespace telmora::testing;

namespace {

constexpr double kLatDeg = 48.1, kLongDeg = 11.5;
constexpr double kDownlinkHz = 435.0e6;
constexpr double kDeg = M_PI / 180;

// Elements of a made-up satellite in a 51.6 degree circular orbit that passes overhead the
// station at zenithUnixS, so that the real program, on the real clock, has a pass under way.
std::pair<std::string, std::string> OverheadElements(double zenithUnixS) {
    const double incl = 51.6;
    const double u = std::asin(std::sin(kLatDeg * kDeg) / std::sin(incl * kDeg)); // arg. of lat.
    const double jd = zenithUnixS / 86400.0 + 2440587.5;
    const double gmst = GmstRadians(jd);
    const double rightAscension = gmst + kLongDeg * kDeg;
    double raan = rightAscension - std::atan2(std::cos(incl * kDeg) * std::sin(u), std::cos(u));
    raan = std::fmod(raan / kDeg + 720, 360);
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(zenithUnixS * 1000), Qt::UTC);
    const double dayOfYear = at.date().dayOfYear() +
                             (zenithUnixS - QDateTime(at.date(), QTime(0, 0), Qt::UTC).toSecsSinceEpoch()) /
                                 86400.0;
    const double epoch = (at.date().year() % 100) * 1000 + dayOfYear;
    return MakeTle(99001, epoch, 0, " 00000-0", incl, raan, 0.0001, 0, u / kDeg, 15.5);
}

// What rigctld says its frequency is.
double RigFrequency(quint16 port) {
    QTcpSocket line;
    line.connectToHost(QHostAddress::LocalHost, port);
    if (!line.waitForConnected(2000)) return 0;
    line.write("f\n");
    QByteArray answer;
    while (!answer.contains('\n') && line.waitForReadyRead(2000)) answer += line.readAll();
    return answer.trimmed().toDouble();
}

} // namespace

// The program as a user runs it: `telmora --headless --follow` with rigctld and rotctld, a
// satellite overhead now. It tells the pass, tunes the radio with Doppler, points the antenna,
// and survives the radio going away and coming back.
class RadioStationTest : public QObject {
    Q_OBJECT
private slots:
    void headlessStationTunesPointsAndSurvives();
};

void RadioStationTest::headlessStationTunesPointsAndSurvives() {
    if (!HamlibDaemon::Installed(QStringLiteral("rigctld")))
        QSKIP("rigctld/rotctld are not installed (scripts/install-deps: libhamlib-utils)");
    auto rig = std::make_unique<HamlibDaemon>(QStringLiteral("rigctld"));
    HamlibDaemon rotator(QStringLiteral("rotctld"));
    QVERIFY(rig->Start());
    QVERIFY(rotator.Start());

    const double zenith = QDateTime::currentMSecsSinceEpoch() / 1000.0 + 40;
    const auto [line1, line2] = OverheadElements(zenith);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("captures")));
    const quint16 webPort = FreeTcpPortForDirewolf();
    {
        QFile tle(dir.filePath(QStringLiteral("test.tle")));
        QVERIFY(tle.open(QIODevice::WriteOnly));
        tle.write(QByteArray("TESTSAT\n") + line1.c_str() + "\n" + line2.c_str() + "\n");
        QFile conf(dir.filePath(QStringLiteral("conf.ini")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(QStringLiteral("FILE_PATH=captures\nTLEFILE=test.tle\nTLE_URL=\n"
                                  "TRANSMITTERS_URL=\nWEB_LISTEN=127.0.0.1:%5\nQTH_LAT=%1\nQTH_LONG=%2\n"
                                  "ORBIT_MODEL=sgp4\nFOLLOW=TESTSAT\nRIG=%3\nROTATOR=%4\n"
                                  "ROTATOR_PARK=0 0\n")
                       .arg(kLatDeg)
                       .arg(kLongDeg)
                       .arg(rig->Address(), rotator.Address())
                       .arg(webPort)
                       .toUtf8());
        QFile radioIni(dir.filePath(QStringLiteral("radio.ini")));
        QVERIFY(radioIni.open(QIODevice::WriteOnly));
        radioIni.write("TESTSAT;435000000;FM;15000\n");
    }
    // The elements do give a pass now, high up.
    LoadedTable table = LoadTable(dir.filePath(QStringLiteral("test.tle")).toStdString());
    const SelectedElements elements = ElementsNamed(table, QStringLiteral("TESTSAT"));
    Observer observer;
    observer.latitudeDeg = kLatDeg;
    observer.longitudeDeg = kLongDeg;
    observer.model = OrbitModelKind::Sgp4;
    const std::vector<Pass> passes = FindPasses(elements, observer, zenith - 900, zenith + 900);
    QVERIFY(!passes.empty());
    QVERIFY2(std::abs(passes[0].tca - zenith) < 120 && passes[0].maxEl > 60,
             qPrintable(QStringLiteral("TCA %1 s from the aim, max el %2")
                            .arg(passes[0].tca - zenith)
                            .arg(passes[0].maxEl)));

    QProcess station;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    station.setProcessEnvironment(environment);
    const QString outPath = dir.filePath(QStringLiteral("station.out"));
    station.setStandardOutputFile(outPath);
    station.start(QStringLiteral(TELMORA_PROGRAM),
                  {QStringLiteral("--headless"), QStringLiteral("--follow"),
                   QStringLiteral("--config-dir"), dir.path()});
    QVERIFY(station.waitForStarted(10000));
    // Ended (by its pid) whatever the test finds.
    const std::unique_ptr<QProcess, void (*)(QProcess*)> ender(&station, [](QProcess* p) {
        if (p->state() == QProcess::NotRunning) return;
        p->terminate();
        if (!p->waitForFinished(10000)) p->kill();
        p->waitForFinished(5000);
    });
    const auto output = [&] {
        QFile out(outPath);
        return out.open(QIODevice::ReadOnly) ? QString::fromUtf8(out.readAll()) : QString();
    };
    const auto waitFor = [&](const QString& text, int ms) {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired() && !output().contains(text)) QTest::qWait(100);
        return output().contains(text);
    };
    // The pass is told with what the radio and the antenna do ("radio on ..." or, when the
    // program starts in the pass before rigctld answered, where the radio is to go).
    QVERIFY2(waitFor(QStringLiteral("radio: TESTSAT pass begins: radio "), 20000),
             qPrintable(output()));
    const auto heardNow = [&] {
        const RadioLook look = RadioLookAt(elements, ObserverOf([] {
                                               StationConfig c;
                                               c.QTH_LAT = kLatDeg;
                                               c.QTH_LONG = kLongDeg;
                                               c.ORBIT_MODEL = QStringLiteral("sgp4");
                                               return c;
                                           }(), 0),
                                           QDateTime::currentMSecsSinceEpoch() / 1000.0);
        return DopplerShiftedHz(kDownlinkHz, look.rangeRateKmS);
    };
    QTest::qWait(1500);
    // The radio is on the Doppler curve (it moves up to some 150 Hz a second overhead).
    double on = RigFrequency(rig->Port());
    QVERIFY2(std::abs(on - heardNow()) < 400 && std::abs(on - kDownlinkHz) > 100,
             qPrintable(QStringLiteral("radio on %1, curve at %2").arg(on).arg(heardNow())));
    QVERIFY(output().contains(QStringLiteral("antenna to az")));
    // The web page shows both daemons at work.
    {
        const QJsonObject status =
            QJsonDocument::fromJson(HttpGet(webPort, "/api/status").body).object();
        const QJsonObject radio = status[QStringLiteral("radio")].toObject();
        const QJsonObject pointing = status[QStringLiteral("rotator")].toObject();
        QCOMPARE(radio[QStringLiteral("state")].toString(), QStringLiteral("ready"));
        QVERIFY2(radio[QStringLiteral("nominal")].toString().startsWith(QStringLiteral("435.000000")),
                 qPrintable(QJsonDocument(radio).toJson()));
        QVERIFY(radio[QStringLiteral("frequencies")].toInt() > 0);
        QCOMPARE(pointing[QStringLiteral("state")].toString(), QStringLiteral("ready"));
        QVERIFY2(pointing.contains(QStringLiteral("target")),
                 qPrintable(QJsonDocument(pointing).toJson()));
    }

    // The radio goes away: said once; it comes back with its default 145 MHz and is set back
    // on the curve, without taking that for the user's tuning.
    const quint16 port = rig->Port();
    rig->Stop();
    QVERIFY2(waitFor(QStringLiteral("radio: rigctld at %1").arg(rig->Address()), 10000),
             qPrintable(output()));
    rig = std::make_unique<HamlibDaemon>(QStringLiteral("rigctld"), port);
    QVERIFY(rig->Start());
    QVERIFY2(waitFor(QStringLiteral("answers again"), 15000), qPrintable(output()));
    QTest::qWait(1500);
    on = RigFrequency(port);
    QVERIFY2(std::abs(on - heardNow()) < 400,
             qPrintable(QStringLiteral("radio on %1, curve at %2").arg(on).arg(heardNow())));
    QVERIFY(!output().contains(QStringLiteral("tuned by hand")));
    QCOMPARE(output().count(QStringLiteral("trying again")), 1); // once, not per try

    station.terminate();
    QVERIFY(station.waitForFinished(10000));
    qInfo("%s", qPrintable(output()));
}

QTEST_GUILESS_MAIN(RadioStationTest)
#include "RadioStationTest.moc"
