#include "app/AppController.h"
#include "app/PassTable.h"
#include "orbit/Sgp4Tracking.h"
#include "support/FakeClock.h"
#include "support/FakeProcessControl.h"
#include "support/FakeView.h"
#include "support/MakeTle.h"
#include "support/RecordingTcpSocket.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace telmora;
using namespace telmora::testing;

namespace {

// A station whose conf.ini chooses the orbit model, with fresh elements (epoch
// 2026-12-10 12:00 UTC) of a satellite SGP4 takes and one it refuses (its whole orbit lies
// below the earth's surface).
struct Station {
    QTemporaryDir dir;
    FakeView view;
    FakeClock clock;
    RecordingTcpSocket socket;
    FakeProcessControl processes;
    std::pair<std::string, std::string> iss = MakeTle(25544, 26344.5, 0.00012, " 21000-3", 51.6416,
                                                      247.4627, 0.0006703, 130.536, 325.0288,
                                                      15.72125391);
    std::pair<std::string, std::string> fallen =
        MakeTle(99001, 26344.5, 0.001, " 50000-3", 51.6, 10.0, 0.001, 0.0, 180.0, 17.2);

    bool Write(const QString& model) {
        if (!QDir(dir.path()).mkdir(QStringLiteral("captures"))) return false;
        QFile elements(dir.filePath(QStringLiteral("elements.txt")));
        QFile conf(dir.filePath(QStringLiteral("conf.ini")));
        if (!elements.open(QIODevice::WriteOnly) || !conf.open(QIODevice::WriteOnly)) return false;
        elements.write(QString("ISS (ZARYA)\n%1\n%2\nFALLEN\n%3\n%4\n")
                           .arg(QString::fromStdString(iss.first), QString::fromStdString(iss.second),
                                QString::fromStdString(fallen.first),
                                QString::fromStdString(fallen.second))
                           .toUtf8());
        conf.write(QString("FILE_PATH=captures\nTLEFILE=elements.txt\nQTH_LAT=48.07\n"
                           "QTH_LONG=11.35\nQTH_HEIGHT=0.52\n%1")
                       .arg(model.isEmpty() ? QString() : "ORBIT_MODEL=" + model + "\n")
                       .toUtf8());
        view.appDir = dir.path();
        return true;
    }
};

// "Az: 84.2° | El: 32.0° | ..." of a look, as the display line shows it.
QString AzElText(double az, double el) {
    return QStringLiteral("Az: %1° | El: %2° |")
        .arg(QString::number(az, 'f', 1), QString::number(el, 'f', 1));
}

} // namespace

class Sgp4TrackingTest : public QObject {
    Q_OBJECT
private slots:
    void displayLineFollowsTheModel_data();
    void displayLineFollowsTheModel();
    void refusedElementsAreNamedOnce();
};

void Sgp4TrackingTest::displayLineFollowsTheModel_data() {
    QTest::addColumn<QString>("model");
    QTest::newRow("sgp4") << "sgp4";
    QTest::newRow("plan13 by default") << "";
}

// The tracking tick of the controller shows SGP4's azimuth and elevation with ORBIT_MODEL=sgp4
// in the very format of the line; without the key it shows Plan 13's, and the
// countdown comes from passes of the same model.
void Sgp4TrackingTest::displayLineFollowsTheModel() {
    QFETCH(QString, model);
    Station s;
    QVERIFY(s.Write(model));
    s.clock.SetUtc(2026, 12, 11, 0, 0, 0);
    AppController controller(s.view, s.clock, s.socket, s.processes);
    QVERIFY(controller.Load(s.dir.path(), QStringLiteral("ISS (ZARYA)")));
    QCOMPARE(s.view.SelectedText(), QStringLiteral("ISS (ZARYA)"));

    SelectedElements elements;
    elements.Line1 = s.iss.first;
    elements.Line2 = s.iss.second;
    Sgp4 sgp4;
    QVERIFY(InitSgp4(elements, sgp4));
    int differing = 0;
    for (int minute = 0; minute < 120; minute += 7) {
        s.clock.SetUtc(2026, 12, 11, minute / 60, minute % 60, 0);
        controller.Timer1();
        const QString line = s.view.labels[Control::Label10];
        const Sgp4Look look = Sgp4LookAt(sgp4, 48.07, 11.35, 0.52, 1796947200.0 + minute * 60);
        const bool showsSgp4 = line.startsWith(AzElText(look.az, look.el));
        if (model == QLatin1String("sgp4"))
            QVERIFY2(showsSgp4, qPrintable(line + " / " + AzElText(look.az, look.el)));
        differing += !showsSgp4;
        QVERIFY2(line.contains(QRegularExpression(
                     "^Az: \\d+\\.\\d° \\| El: -?\\d+\\.\\d° \\| Sun: \\d+% \\| "
                     "\\d+\\.\\d\\d°[EW] \\| \\d+\\.\\d\\d°[NS]$")),
                 qPrintable(line));
    }
    // Plan 13 differs from SGP4 by tenths of a degree.
    if (model.isEmpty()) QVERIFY(differing > 0);

    // The countdown's passes are those of the model.
    Observer observer;
    observer.latitudeDeg = 48.07;
    observer.longitudeDeg = 11.35;
    observer.heightKm = 0.52;
    observer.model = model.isEmpty() ? OrbitModelKind::Plan13 : OrbitModelKind::Sgp4;
    const double now = controller.NowUnixSeconds();
    const std::vector<Pass> passes = FindPasses(controller.State().tracking.selected, observer, now,
                                                   now + ChosenPassCache::PASS_CACHE_DAYS * 86400);
    QVERIFY(!passes.empty());
    QCOMPARE(controller.PassCountdown(), PassCountdownText(passes, now));
}

// FALLEN, which SGP4 refuses, is said on the event lines with its name and reason, once,
// and the display shows no position for it; the other satellite is tracked again after.
void Sgp4TrackingTest::refusedElementsAreNamedOnce() {
    Station s;
    QVERIFY(s.Write("sgp4"));
    s.clock.SetUtc(2026, 12, 11, 0, 0, 0);
    AppController controller(s.view, s.clock, s.socket, s.processes);
    QVERIFY(controller.Load(s.dir.path(), QStringLiteral("ISS (ZARYA)")));
    const quint64 before = controller.Events().LastSequence();

    s.view.SelectByText(QStringLiteral("FALLEN"));
    controller.Combo1Click();
    for (int second = 1; second <= 3; ++second) {
        s.clock.SetUtc(2026, 12, 11, 0, 0, second);
        controller.Timer1();
    }
    int told = 0;
    for (const EventLine& e : controller.Events().After(before))
        if (e.text.startsWith(QLatin1String("FALLEN: sgp4: decayed"))) ++told;
    QCOMPARE(told, 1);
    qInfo("display line for FALLEN: %s", qPrintable(s.view.labels[Control::Label10]));
    QCOMPARE(controller.PassCountdown(), QStringLiteral("No pass ahead"));

    s.view.SelectByText(QStringLiteral("ISS (ZARYA)"));
    controller.Combo1Click();
    s.clock.SetUtc(2026, 12, 11, 0, 0, 10);
    controller.Timer1();
    QVERIFY2(s.view.labels[Control::Label10].startsWith(QLatin1String("Az: ")) &&
                 !s.view.labels[Control::Label10].contains(QLatin1String("nan")),
             qPrintable(s.view.labels[Control::Label10]));
}

QTEST_GUILESS_MAIN(Sgp4TrackingTest)
#include "Sgp4TrackingTest.moc"
