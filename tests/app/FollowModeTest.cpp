#include "app/AppController.h"
#include "app/FollowPlan.h"
#include "app/PassTable.h"
#include "orbit/PassFinder.h"
#include "support/FakeClock.h"
#include "support/FakeProcessControl.h"
#include "support/FakeView.h"
#include "support/RecordingTcpSocket.h"
#include "support/TestElements.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace telmora;
using namespace telmora::testing;

namespace {

struct Switch {
    double atUnixS;
    QString satellite;
};

// Whether name is due at t: from its AOS minus the lead to its LOS.
bool Due(const std::vector<FollowSatellite>& list, const QString& name, double t, double lead) {
    for (const FollowSatellite& satellite : list)
        if (satellite.name == name)
            for (const Pass& pass : satellite.passes)
                if (t >= pass.aos - lead && t <= pass.los) return true;
    return false;
}

} // namespace

// An unattended station in follow mode, its clock stepped through half a day: it switches
// on time to the satellites of FOLLOW, the higher one wins an overlap, and it stays put
// between passes.
class FollowModeTest : public QObject {
    Q_OBJECT
private slots:
    void switchesOnTimeByPriorityAndStaysBetweenPasses();
};

void FollowModeTest::switchesOnTimeByPriorityAndStaysBetweenPasses() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("captures")));
    QFile conf(dir.filePath(QStringLiteral("conf.ini")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(QStringLiteral("FILE_PATH=captures\nTLEFILE=%1\nQTH_LAT=48.1\nQTH_LONG=11.5\n"
                              "FOLLOW=ISS (ZARYA);FUNCUBE-1 (AO-73)\nPRE_AOS_S=60\n")
                   .arg(QString::fromStdString(PassesElementFile()))
                   .toUtf8());
    conf.close();

    FakeView view;
    view.appDir = dir.path();
    FakeClock clock;
    clock.SetUtc(2018, 1, 20, 0, 0, 0);
    RecordingTcpSocket socket;
    FakeProcessControl processes;
    AppController controller(view, clock, socket, processes);
    QVERIFY(controller.Load(dir.path()));
    const QString first = view.SelectedText();

    // The passes the station should follow, from the same finder and station.
    const AppState& state = controller.State();
    const double start = controller.NowUnixSeconds();
    const std::vector<FollowSatellite> list =
        FollowPasses(state.config.FOLLOW, state.satellites, state.satelliteCount,
                     ObserverOf(state.config, 0), start - 86400, start + 86400);
    QCOMPARE(list.size(), std::size_t{2});

    // A pass of ISS is under way at the start: following begins with it.
    controller.SetFollow(true);
    QCOMPARE(view.SelectedText(), QStringLiteral("ISS (ZARYA)"));
    constexpr int kStepS = 10;
    std::vector<Switch> switches;
    QString current = view.SelectedText();
    for (int s = 0; s <= 24 * 3600; s += kStepS) {
        const UtcDateTime t = UtcOfUnixTime(start + s);
        clock.SetUtc(t.year, t.month, t.day, t.hour, t.minute, t.second);
        controller.Timer1();
        if (view.SelectedText() != current) {
            current = view.SelectedText();
            switches.push_back({start + s, current});
            // The change ran as a user's choice does: its capture file is open.
            QCOMPARE(state.capture.CompactName, QString(current).remove(QLatin1Char(' ')));
            QVERIFY(state.capture.file.IsOpen());
        }
    }
    for (const Switch& s : switches)
        qInfo("switch %s %s", qPrintable(IsoUtcText(s.atUnixS)), qPrintable(s.satellite));
    QVERIFY2(switches.size() >= 4, qPrintable(QString::number(switches.size())));
    (void)first;

    bool tookOver = false;
    for (const Switch& s : switches) {
        if (s.satellite == QLatin1String("ISS (ZARYA)") &&
            Due(list, QStringLiteral("FUNCUBE-1 (AO-73)"), s.atUnixS, 60))
            tookOver = true;
        // Every switch is to a satellite that is due then ...
        QVERIFY2(Due(list, s.satellite, s.atUnixS, 60), qPrintable(s.satellite));
        // ... on time: within one step of its AOS minus the lead (or of the end of a pass of
        // the higher one) ...
        QVERIFY(!Due(list, s.satellite, s.atUnixS - kStepS, 60) ||
                Due(list, QStringLiteral("ISS (ZARYA)"), s.atUnixS - kStepS, 60));
        // ... and never to the lower one while the higher one is due.
        if (s.satellite == QLatin1String("FUNCUBE-1 (AO-73)"))
            QVERIFY(!Due(list, QStringLiteral("ISS (ZARYA)"), s.atUnixS, 60));
    }
    QVERIFY(tookOver); // an overlapping pass of the higher satellite took over
    // Between passes the station stays: no switch comes while neither satellite is due,
    // which the checks above already imply for every switch made.
    QVERIFY(processes.started.isEmpty()); // "start soundmodem automatically" is not ticked
}

QTEST_GUILESS_MAIN(FollowModeTest)
#include "FollowModeTest.moc"
