#include "app/AppController.h"
#include "common/PosixProcessControl.h"
#include "reception/QtTcpSocket.h"
#include "support/FakeClock.h"
#include "support/FakeView.h"
#include "support/FileTree.h"
#include "support/ModemScript.h"
#include "support/HostileFiles.h"
#include "support/StationFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace telmora;
using namespace telmora::testing;

namespace {

constexpr int kConnected = 7;
constexpr int kTimeoutMs = 20000;

const char kElements[] =
    "ISS (ZARYA)\r\n"
    "1 25544U 98067A   20064.54791667  .00000769  00000-0  21895-4 0  9997\r\n"
    "2 25544  51.6443 143.4577 0005157 325.3364 171.4958 15.49217715216183\r\n"
    "AO-73\r\n"
    "1 39444U 13066AE  20064.51782528  .00000306  00000-0  41525-4 0  9993\r\n"
    "2 39444  97.5646  34.2958 0056757 159.8627 200.4914 14.82371634336542\r\n";

} // namespace

// The program's handlers with real modem programs (stand-in scripts), a real socket and a
// KISS server on 127.0.0.1: choosing satellites with "start soundmodem automatically".
class ModemSwitchingTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void choosingSatellitesSwitchesProgramsAndReconnects();
    void choiceDuringAPauseRunsAfterTheChangeUnderWay();
    void closingTheWindowDuringARestartLeavesNoProgramBehind();
    void refusedSatAppIsTold();

private:
    QString Captures() const { return tmp_->Captures(); }
    // Waits for the socket to connect and for the server to see it; returns the server side.
    QTcpSocket* AcceptConnection();
    void WaitForRestart();

    std::unique_ptr<testing::StationFolder> tmp_;
    std::unique_ptr<QTcpServer> server_;
    std::unique_ptr<FakeView> view_;
    FakeClock clock_;
    std::unique_ptr<QtTcpSocket> socket_;
    std::unique_ptr<PosixProcessControl> processes_;
    std::unique_ptr<AppController> controller_;
    QString a_; // modem program of AO-73
    QString b_; // modem program of ISS (ZARYA)
};

void ModemSwitchingTest::init() {
    tmp_ = std::make_unique<testing::StationFolder>();
    server_ = std::make_unique<QTcpServer>();
    QVERIFY(server_->listen(QHostAddress::LocalHost, 0));
    a_ = WriteModemScript(tmp_->Path(), QStringLiteral("modem-a.sh"));
    b_ = WriteModemScript(tmp_->Path(), QStringLiteral("modem-b.sh"));
    tmp_->Set(QStringLiteral("TCP_SERVER"), QStringLiteral("127.0.0.1"))
        .Set(QStringLiteral("TCP_PORT"), QString::number(server_->serverPort()))
        .Elements(kElements)
        .SatApp(QStringLiteral("AO-73;modem-a.example;8100;%1\r\nISS (ZARYA);modem-b.example;8200;%2\r\n")
                    .arg(a_, b_)
                    .toUtf8());
    // Both satellites' folders exist: a first change to a new folder skips the restart.
    QVERIFY(tmp_->Write({QStringLiteral("AO-73"), QStringLiteral("ISS(ZARYA)")}));

    view_ = std::make_unique<FakeView>();
    view_->appDir = tmp_->Path();
    clock_.SetUtc(2020, 3, 5, 14, 7, 0);
    socket_ = std::make_unique<QtTcpSocket>();
    processes_ = std::make_unique<PosixProcessControl>();
    controller_ = std::make_unique<AppController>(*view_, clock_, *socket_, *processes_);
    view_->onCombo1Click = [this] { controller_->Combo1Click(); };
    controller_->ModemRestart().SetPauseMs(100);
    QVERIFY(controller_->Load(view_->appDir)); // Check2 unticked: no program is started at start-up
    QCOMPARE(controller_->State().modem.ModemProcessId, std::int64_t{0});
    view_->checked.insert(Control::Check2);
}

void ModemSwitchingTest::cleanup() {
    controller_->Unload();
    controller_.reset();
    processes_.reset();
    socket_.reset();
    view_.reset();
    server_.reset();
    tmp_.reset(); // the stand-ins end when their folder goes
}

void ModemSwitchingTest::WaitForRestart() {
    QTRY_VERIFY_WITH_TIMEOUT(!controller_->ModemRestart().Running(), kTimeoutMs);
}

QTcpSocket* ModemSwitchingTest::AcceptConnection() {
    QDeadlineTimer deadline(kTimeoutMs);
    while (socket_->State() != kConnected && !deadline.hasExpired())
        QTest::qWait(10);
    if (socket_->State() != kConnected) return nullptr;
    if (!server_->hasPendingConnections()) server_->waitForNewConnection(kTimeoutMs);
    return server_->nextPendingConnection();
}

void ModemSwitchingTest::choosingSatellitesSwitchesProgramsAndReconnects() {
    const AppState& state = controller_->State();

    view_->UserChooses(QStringLiteral("ISS (ZARYA)"));
    WaitForRestart();

    QCOMPARE(WaitForScriptStart(b_), static_cast<long>(state.modem.ModemProcessId));
    QTcpSocket* first = AcceptConnection();
    QVERIFY(first != nullptr);
    controller_->Timer1();
    QCOMPARE(view_->labels.value(Control::Label2),
             QStringLiteral("modem-b.example:8200 -> Connected"));
    QCOMPARE(view_->labels.value(Control::Label5), b_);

    view_->UserChooses(QStringLiteral("AO-73"));
    WaitForRestart();

    QTRY_VERIFY_WITH_TIMEOUT(FileExists(b_ + QStringLiteral(".terminated")), kTimeoutMs);
    QCOMPARE(WaitForScriptStart(a_), static_cast<long>(state.modem.ModemProcessId));
    QTRY_COMPARE_WITH_TIMEOUT(first->state(), QAbstractSocket::UnconnectedState, kTimeoutMs);
    QVERIFY(AcceptConnection() != nullptr); // a new connection to the conf.ini server
    controller_->Timer1();
    QCOMPARE(view_->labels.value(Control::Label2),
             QStringLiteral("modem-a.example:8100 -> Connected"));

    controller_->Unload(); // shutdown ends the program started last
    QTRY_VERIFY_WITH_TIMEOUT(FileExists(a_ + QStringLiteral(".terminated")), kTimeoutMs);
    QCOMPARE(socket_->State(), 0);
}

void ModemSwitchingTest::choiceDuringAPauseRunsAfterTheChangeUnderWay() {
    const AppState& state = controller_->State();
    view_->UserChooses(QStringLiteral("ISS (ZARYA)"));
    QVERIFY(controller_->ModemRestart().Running());

    // The user picks AO-73, then ISS again, then AO-73 while the change to ISS is in its
    // first pause: nothing happens yet ...
    view_->UserChooses(QStringLiteral("AO-73"));
    view_->UserChooses(QStringLiteral("ISS (ZARYA)"));
    view_->UserChooses(QStringLiteral("AO-73"));
    QCOMPARE(state.capture.CompactName, QStringLiteral("ISS(ZARYA)"));

    // ... and the last choice runs as a change of its own once the restart is over: ISS's
    // program was started and then ended by the AO-73 change, whose program runs now.
    QTRY_COMPARE_WITH_TIMEOUT(state.capture.CompactName, QStringLiteral("AO-73"), kTimeoutMs);
    WaitForRestart();
    QVERIFY(WaitForScriptStart(b_) > 0);
    QTRY_VERIFY_WITH_TIMEOUT(FileExists(b_ + QStringLiteral(".terminated")), kTimeoutMs);
    QCOMPARE(WaitForScriptStart(a_), static_cast<long>(state.modem.ModemProcessId));
    QVERIFY(processes_->IsRunningChild(state.modem.ModemProcessId));
    QCOMPARE(view_->labels.value(Control::Label5), a_);
    QVERIFY(AcceptConnection() != nullptr);
}

// The user closes the window while the change waits for the old program to end: the
// restart stops where it is, and no program of ours is left running.
void ModemSwitchingTest::closingTheWindowDuringARestartLeavesNoProgramBehind() {
    const AppState& state = controller_->State();
    view_->UserChooses(QStringLiteral("ISS (ZARYA)"));
    WaitForRestart();
    const std::int64_t first = state.modem.ModemProcessId;
    QVERIFY(WaitForScriptStart(b_) > 0);

    view_->UserChooses(QStringLiteral("AO-73"));
    QTRY_COMPARE_WITH_TIMEOUT(controller_->ModemRestart().CurrentStep(),
                              ModemRestartMachine::Step::Ending, kTimeoutMs);
    controller_->Unload();
    controller_->Terminate();

    QVERIFY(!controller_->ModemRestart().Running());
    QTRY_VERIFY_WITH_TIMEOUT(FileExists(b_ + QStringLiteral(".terminated")), kTimeoutMs);
    QTest::qWait(300); // longer than a pause: nothing more is started
    QVERIFY(!FileExists(a_ + QStringLiteral(".started")));
    QVERIFY(!processes_->IsRunningChild(first));
}

// A sat_app.ini that is no regular file (a fifo here) is refused without waiting on it, and
// the refusal is told on the console and in the window's notice, not silently skipped.
void ModemSwitchingTest::refusedSatAppIsTold() {
    const QString satApp = tmp_->FilePath(QStringLiteral("sat_app.ini"));
    QVERIFY(QFile::remove(satApp));
    QVERIFY(MakeSpecialNode(QStringLiteral("fifo"), satApp));
    QStringList events, notices;
    controller_->Events().Listen([&events](const EventLine& line) { events << line.text; });
    controller_->Satellites().problem = [&notices](const QString& text) { notices << text; };

    view_->UserChooses(QStringLiteral("ISS (ZARYA)"));
    WaitForRestart();
    const QString told = QStringLiteral("sat_app.ini %1 is a fifo, not a regular file; no modem "
                                        "program started")
                             .arg(satApp);
    QVERIFY2(events.contains(told), qPrintable(events.join('\n')));
    QCOMPARE(notices, QStringList{told});
    QCOMPARE(controller_->State().modem.ModemProcessId, std::int64_t{0});
}

QTEST_GUILESS_MAIN(ModemSwitchingTest)
#include "ModemSwitchingTest.moc"
