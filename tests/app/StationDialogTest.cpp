/*
 * Drives the first-run path of the main window with a fake clock and idle process control: after
 * SetFirstRun, Start shows a StationDialog, and a zero-delay timer fills it in and presses OK
 * while it is open. Each data row gives either a valid call sign, position and height, which must
 * be written over the example's station lines in conf.ini and taken up by the controller, or an
 * invalid one, which must keep the dialog open with a problem text and leave the file exactly as
 * it was. Controller events are collected from before Start, so the first-run and station log
 * lines can be checked afterwards.
 */
#include "app/window/Form1.h"

#include "FakeClock.h"
#include "FakeProcessControl.h"
#include "TestElements.h"
#include "app/AppController.h"
#include "app/window/StationDialog.h"
#include "common/ProcessControl.h"
#include "reception/QtTcpSocket.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace telmora;
using namespace telmora::testing;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file fails the comparison
// rather than the test's setup.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The first run of the window: the example station was just copied, and the "Station" dialog
// asks for the user's own before anything is computed.
class StationDialogTest : public QObject {
    Q_OBJECT
private slots:
    void asksForTheStationAndWritesConfIni_data();
    void asksForTheStationAndWritesConfIni();
};

// Two accepted forms of position (a locator and degrees separated by a comma) and three refusals;
// an empty written column means the file must stay untouched.
void StationDialogTest::asksForTheStationAndWritesConfIni_data() {
    QTest::addColumn<QString>("callsign");
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QByteArray>("written"); // the station's lines; empty: refused, unchanged
    QTest::addColumn<QString>("problem");
    // Heights are typed in metres but stored in kilometres: 520 becomes 0.52 and 12 becomes 0.012,
    // and the call sign is stored upper-cased.
    QTest::newRow("locator") << "dl1abc" << "JN58td" << "520"
                             << QByteArray("CALLSIGN=DL1ABC\nQTH_LAT=48.145833\nQTH_LONG=11.625\n"
                                           "QTH_HEIGHT=0.52\n")
                             << "";
    QTest::newRow("degrees") << "VK2XYZ" << "-33.9, 151.25" << "12"
                             << QByteArray("CALLSIGN=VK2XYZ\nQTH_LAT=-33.9\nQTH_LONG=151.25\n"
                                           "QTH_HEIGHT=0.012\n")
                             << "";
    QTest::newRow("bad locator") << "DL1ABC" << "JN5" << "520" << QByteArray()
                                 << "\"JN5\" is neither";
    QTest::newRow("bad call sign") << "DL 1ABC" << "48 11" << "520" << QByteArray()
                                   << "is not a call sign";
    QTest::newRow("bad height") << "DL1ABC" << "48 11" << "high" << QByteArray()
                                << "the height is metres";
}

void StationDialogTest::asksForTheStationAndWritesConfIni() {
    QFETCH(QString, callsign);
    QFETCH(QString, position);
    QFETCH(QString, height);
    QFETCH(QByteArray, written);
    QFETCH(QString, problem);

    QTemporaryDir dir;
    const QString confPath = dir.filePath(QStringLiteral("conf.ini"));
    // These lines lie outside the station's lines and must come back unchanged after the dialog
    // writes the file.
    const QByteArray head = "# Example station\nTLEFILE=" +
                            QFile::encodeName(QString::fromStdString(PassesElementFile())) +
                            "\nSIDS_URL=http://127.0.0.1:9/telemetry\n";
    const QByteArray example = head + "CALLSIGN=qq0qq\nQTH_LAT=48.0\nQTH_LONG=11.0\nQTH_HEIGHT=0.5\n";
    {
        QFile conf(confPath);
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(example);
    }
    FakeClock clock;
    clock.SetUtc(2018, 1, 21, 0, 0, 0);
    QtTcpSocket socket;
    testing::IdleProcessControl processes;
    Form1 form(clock, socket, processes);
    form.SetApplicationDirectory(dir.path());
    form.SetMessageSink([](const QString&) {});
    // This text must reach the event log, as checked after Start.
    form.SetFirstRun(QStringLiteral("No conf.ini was found: the example station was copied"));

    bool seen = false;
    QString shownProblem;
    bool stayedOpen = false;
    // A zero-delay timer fires from the event loop that runs while Start shows the dialog; if no
    // dialog is found, seen stays false and the test fails after Start.
    QTimer::singleShot(0, this, [&] {
        auto* dialog = form.findChild<StationDialog*>();
        if (dialog == nullptr) return;
        seen = true;
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Station"));
        // It starts from the example's values.
        QCOMPARE(dialog->Callsign()->text(), QStringLiteral("QQ0QQ"));
        // QTH_LAT=48.0 and QTH_LONG=11.0 are shown as "48 11", and QTH_HEIGHT=0.5 is shown as 500
        // metres below.
        QCOMPARE(dialog->Position()->text(), QStringLiteral("48 11"));
        QCOMPARE(dialog->Height()->text(), QStringLiteral("500"));
        dialog->Callsign()->setText(callsign);
        dialog->Position()->setText(position);
        dialog->Height()->setText(height);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        buttons->button(QDialogButtonBox::Ok)->click();
        // A refused entry leaves the dialog visible with the reason in Problem; an accepted one
        // closes it.
        stayedOpen = dialog->isVisible();
        shownProblem = dialog->Problem()->text();
        // Refused: the user keeps the example instead.
        if (stayedOpen) buttons->button(QDialogButtonBox::Cancel)->click();
    });
    QStringList told;
    // Listens before Start so the start-up events are caught.
    form.Controller().Events().Listen([&](const EventLine& line) { told.append(line.text); });
    QVERIFY(form.Start());
    QVERIFY(seen);
    // The Log holds the first-run copy and what became of the station.
    QVERIFY(told.contains(QStringLiteral("No conf.ini was found: the example station was copied")));
    // Exactly one station line, whichever way the dialog ended; it is the kept-example message
    // only for refused rows.
    QCOMPARE(told.filter(QStringLiteral("station: ")).size(), 1);
    QCOMPARE(told.filter(QStringLiteral("station: ")).first().startsWith(
                 QStringLiteral("station: the example station is kept")),
             written.isEmpty());

    if (written.isEmpty()) {
        QVERIFY(stayedOpen);
        QVERIFY2(shownProblem.contains(problem), qPrintable(shownProblem));
        // Byte for byte the example, so a refused entry writes nothing.
        QCOMPARE(ReadAll(confPath), example);
        // Nothing goes out under the example's call sign.
        QVERIFY2(told.contains(QStringLiteral("forwarding: off while the call sign is the "
                                              "example's QQ0QQ; set CALLSIGN in conf.ini")),
                 qPrintable(told.join('\n')));
        QVERIFY(form.Controller().Forwarding() == nullptr);
        return;
    }
    QVERIFY(!stayedOpen);
    // Written in place, every other line and the LF line ends kept.
    QCOMPARE(ReadAll(confPath), "# Example station\nTLEFILE=" +
                                    QFile::encodeName(QString::fromStdString(PassesElementFile())) +
                                    "\nSIDS_URL=http://127.0.0.1:9/telemetry\n" + written);
    // The station starts with the user's place and call sign.
    const StationConfig& config = form.Controller().State().config;
    QCOMPARE(config.CALLSIGN, callsign.toUpper());
    // The main window's frame title follows the new call sign at once.
    QCOMPARE(form.findChild<QGroupBox*>("Frame3")->title(),
             QStringLiteral("Satellite at QTH of ") + callsign.toUpper());
    QVERIFY(form.Controller().Forwarding() != nullptr);
}

QTEST_MAIN(StationDialogTest)
#include "StationDialogTest.moc"
