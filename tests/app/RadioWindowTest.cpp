// The window "Radio" of the real main window: File > Radio, with rigctld and rotctld (Hamlib's
// dummies) behind conf.ini's RIG and ROTATOR and a radio.ini line for the downlink. It shows
// the transmitter, the nominal and the corrected frequency, what the radio is set to, the
// antenna's target and read-back, and each daemon's state, and says when a daemon went away.
#include "app/window/RadioWindow.h"

#include "app/AppController.h"
#include "app/window/Form1.h"
#include "orbit/PassFinder.h"
#include "reception/QtTcpSocket.h"
#include "support/FakeClock.h"
#include "support/FakeProcessControl.h"
#include "support/HamlibDaemons.h"
#include "support/TestElements.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

using namespace telmora;
using namespace telmora::testing;

namespace {

// qFatal ends the whole test run when the file cannot be opened, so no test goes on without its
// conf.ini or radio.ini.
void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    file.write(content);
}

// The Unix time is split into UTC fields by UtcOfUnixTime, and the milliseconds are carried over
// too.
void SetClock(FakeClock& clock, double unixS) {
    const UtcDateTime t = UtcOfUnixTime(unixS);
    clock.SetUtc(t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
}

} // namespace

class RadioWindowTest : public QObject {
    Q_OBJECT
private slots:
    void frequencyText_data();
    void frequencyText();
    void showsTransmitterFrequenciesAntennaAndDaemons();
};

// Rows give MHz with six decimals, grouped three and three: 145999999.6 Hz rounds to 146000000 Hz
// and so shows "146.000 000"; zero shows "-".
void RadioWindowTest::frequencyText_data() {
    QTest::addColumn<double>("hz");
    QTest::addColumn<QString>("text");
    QTest::newRow("70 cm") << 437525000.0 << "437.525 000 MHz";
    QTest::newRow("Doppler") << 145827431.4 << "145.827 431 MHz";
    QTest::newRow("rounds to the hertz") << 145999999.6 << "146.000 000 MHz";
    QTest::newRow("HF") << 7040000.0 << "7.040 000 MHz";
    QTest::newRow("none") << 0.0 << "-";
}

void RadioWindowTest::frequencyText() {
    QFETCH(double, hz);
    QFETCH(QString, text);
    QCOMPARE(FrequencyText(hz), text);
}

void RadioWindowTest::showsTransmitterFrequenciesAntennaAndDaemons() {
    if (!HamlibDaemon::Installed(QStringLiteral("rigctld")) ||
        !HamlibDaemon::Installed(QStringLiteral("rotctld")))
        QSKIP("rigctld/rotctld are not installed (scripts/install-deps: libhamlib-utils)");
    HamlibDaemon rig(QStringLiteral("rigctld")), rotator(QStringLiteral("rotctld"));
    // Both daemons must be running first, because their Address() goes into conf.ini's RIG and
    // ROTATOR below.
    QVERIFY(rig.Start() && rotator.Start());

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("captures"));
    WriteFile(dir.filePath("conf.ini"),
              QStringLiteral("CALLSIGN=qq0qq\nFILE_PATH=captures\nTLEFILE=%1\nQTH_LAT=48.1\n"
                             "QTH_LONG=11.5\nORBIT_MODEL=sgp4\nRIG=%2\nROTATOR=%3\n")
                  .arg(QString::fromStdString(PassesElementFile()), rig.Address(),
                       rotator.Address())
                  .toUtf8());
    WriteFile(dir.filePath("radio.ini"), "# the station's own choice\nISS (ZARYA);145825000;FM;15000\n");

    // A minute into a pass of ISS over Munich.
    Observer munich;
    munich.latitudeDeg = 48.1;
    munich.longitudeDeg = 11.5;
    munich.model = OrbitModelKind::Sgp4;
    const std::vector<Pass> passes =
        FindPasses(PassElements("ISS (ZARYA)"), munich, 1516406400, 1516406400 + 86400);
    QVERIFY(!passes.empty());
    const Pass pass = passes.front();
    FakeClock clock;
    // Floored to a whole second, then 60 s after the first pass's AOS.
    SetClock(clock, std::floor(pass.aos) + 60);

    QtTcpSocket socket;
    IdleProcessControl processes;
    Form1 form(clock, socket, processes);
    form.SetApplicationDirectory(dir.path());
    QVERIFY(form.Start());
    form.Controller().Satellites().Choose(QStringLiteral("ISS (ZARYA)"));

    QAction* menu = form.findChild<QAction*>("MnuRadio");
    QVERIFY(menu);
    menu->trigger();
    RadioWindow* window = form.Radio();
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QString("Radio"));

    // The station's own once-a-second tick, until both daemons answered.
    auto text = [&](RadioWindow::Row row) { return window->Value(row)->text(); };
    // Up to 40 ticks with 50 ms waits between them gives the daemons about two seconds to answer;
    // Refresh runs after the loop so the labels show the latest status, and returning done() lets
    // QVERIFY fail on a timeout.
    auto tickUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 40 && !done(); ++i) {
            form.Controller().Timer1();
            QTest::qWait(50);
        }
        window->Refresh();
        return done();
    };
    RadioService& radio = form.Controller().Radio();
    // Waits for a sent frequency, a read-back and both clients idle, so no row is read while a
    // request is still under way.
    QVERIFY(tickUntil([&] {
        return radio.Status().sentHz > 0 && radio.Status().hasReadBack &&
               radio.Rig().Idle() && radio.Rotator().Idle();
    }));
    QCOMPARE(text(RadioWindow::SatelliteRow), QString("ISS (ZARYA) (25544)"));
    QVERIFY2(text(RadioWindow::TransmitterRow).contains("radio FM 15000 Hz, from radio.ini line 2"),
             qPrintable(text(RadioWindow::TransmitterRow)));
    QVERIFY2(text(RadioWindow::PassRow).startsWith("under way, LOS "),
             qPrintable(text(RadioWindow::PassRow)));
    QCOMPARE(text(RadioWindow::NominalRow), QString("145.825 000 MHz"));
    // A minute after AOS ISS still comes closer: heard kilohertz above the nominal.
    const RadioStatus& status = radio.Status();
    QVERIFY(status.correctedHz - 145825000 > 1000);
    QVERIFY2(text(RadioWindow::CorrectedRow).contains("(Doppler +"),
             qPrintable(text(RadioWindow::CorrectedRow)));
    // The radio row uses the same FrequencyText tested above, applied to the frequency actually
    // sent.
    QVERIFY2(text(RadioWindow::RadioRow).startsWith("set to " + FrequencyText(status.sentHz)),
             qPrintable(text(RadioWindow::RadioRow)));
    QVERIFY2(text(RadioWindow::TargetRow).startsWith("az "), qPrintable(text(RadioWindow::TargetRow)));
    QVERIFY2(text(RadioWindow::AntennaRow).contains("off target"),
             qPrintable(text(RadioWindow::AntennaRow)));
    QVERIFY2(text(RadioWindow::RigRow).startsWith(rig.Address() + ": ready; sent "),
             qPrintable(text(RadioWindow::RigRow)));
    QVERIFY2(text(RadioWindow::RotatorRow).startsWith(rotator.Address() + ": ready; sent "),
             qPrintable(text(RadioWindow::RotatorRow)));
    // Taken while both daemons are ready, to show below that the rig row keeps its colour.
    const QColor normal = window->Value(RadioWindow::RigRow)->palette().color(QPalette::WindowText);

    // The rotator goes away: its row says so, in red; the radio's stays as it was.
    rotator.Stop();
    // Ticks until the rotator client sees the daemon gone and leaves Ready.
    QVERIFY(tickUntil([&] { return radio.Status().rotator.state != HamlibState::Ready; }));
    QVERIFY2(text(RadioWindow::RotatorRow).contains("last error: "),
             qPrintable(text(RadioWindow::RotatorRow)));
    QCOMPARE(window->Value(RadioWindow::RotatorRow)->palette().color(QPalette::WindowText),
             QColor(0xC0, 0x00, 0x00));
    QVERIFY(text(RadioWindow::RigRow).contains(": ready"));
    QCOMPARE(window->Value(RadioWindow::RigRow)->palette().color(QPalette::WindowText), normal);

    // Under a real display, a picture of the window for the eye.
    const QByteArray shot = qgetenv("TELMORA_RADIO_SHOT");
    // Only when TELMORA_RADIO_SHOT names a file; adjustSize and the 200 ms wait let layout and
    // painting finish before grab.
    if (!shot.isEmpty()) {
        window->adjustSize();
        QTest::qWait(200);
        window->grab().save(QString::fromLocal8Bit(shot));
    }
}

QTEST_MAIN(RadioWindowTest)
#include "RadioWindowTest.moc"
