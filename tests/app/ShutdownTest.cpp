/*
 * Checks what the controller releases when it shuts down, by Unload, MenuFileExit and Terminate:
 * the open capture file, empty capture files, the TCP connection and the modem process it started.
 * Each test gets a fresh temporary directory, fake view, fake clock, recording socket and fake
 * process table from init, and StartStation writes conf.ini and the element file before Load.
 * Tests that need a real process or connection build their own controller on a PosixProcessControl
 * or QtTcpSocket, declared after the adapter so that it is destroyed first. cleanup tears down in
 * reverse order of use.
 */
#include "FakeClock.h"
#include "FakeProcessControl.h"
#include "FakeView.h"
#include "FileTree.h"
#include "ModemScript.h"
#include "app/AppController.h"
#include "common/PosixProcessControl.h"
#include "reception/QtTcpSocket.h"
#include "reception/TcpSocket.h"
#include "support/RecordingTcpSocket.h"

#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace telmora;
using telmora::testing::FakeClock;
using telmora::testing::FakeProcessControl;
using telmora::testing::FakeView;
using telmora::testing::FileExists;
using telmora::testing::FileTree;
using telmora::testing::TouchFile;
using telmora::testing::WaitForScriptStart;
using telmora::testing::WriteFile;
using telmora::testing::WriteModemScript;

namespace {

// The socket adapter with a state the test sets; counts the closes.
using RecordingSocket = testing::RecordingTcpSocket;

// Two satellites with CRLF line ends, which is how StartStation writes conf.ini too; Load selects
// AO-73 even though it is listed second.
const char kElements[] =
    "ISS (ZARYA)\r\n"
    "1 25544U 98067A   20064.54791667  .00000769  00000-0  21895-4 0  9997\r\n"
    "2 25544  51.6443 143.4577 0005157 325.3364 171.4958 15.49217715216183\r\n"
    "AO-73\r\n"
    "1 39444U 13066AE  20064.51782528  .00000306  00000-0  41525-4 0  9993\r\n"
    "2 39444  97.5646  34.2958 0056757 159.8627 200.4914 14.82371634336542\r\n";

} // namespace

class ShutdownTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startUpOpensTheFirstSatellitesFile();
    void closingTheWindowReleasesEverything();
    void secondRunChangesNothing();
    void noModemStartedEndsNothing();
    void exitKeepsTheProgramUsable();
    void noSatelliteChosenDeletesNothing();
    void endsTheModemProgramStartedHere();
    void leavesAProcessItDidNotStart();
    void modemProgramThatEndedByItselfIsSilent();
    void exitClosesARealConnection();

private:
    // Pass false to leave test.tle unwritten, so that no satellite is chosen and no capture file
    // is opened.
    void StartStation(bool withElements = true);
    QString Captures() const { return tmp_->filePath("captures"); }

    // Held by pointer so that init can make a fresh directory, view and controller for each test.
    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<FakeView> view_;
    FakeClock clock_;
    RecordingSocket socket_;
    FakeProcessControl processes_;
    std::unique_ptr<AppController> controller_;
};

void ShutdownTest::init() {
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
    QVERIFY(QDir().mkpath(Captures()));
    view_ = std::make_unique<FakeView>();
    view_->appDir = tmp_->path();
    clock_.SetUtc(2020, 3, 5, 14, 7, 0);
    socket_ = RecordingSocket();
    processes_ = FakeProcessControl();
    // The controller keeps references to the view, clock, socket and process adapter, so all of
    // them must outlive it.
    controller_ = std::make_unique<AppController>(*view_, clock_, socket_, processes_);
    // Lets UserChooses in the fake view reach the controller, as a real combo box click would.
    view_->onCombo1Click = [this] { controller_->Combo1Click(); };
}

void ShutdownTest::cleanup() {
    // The controller goes first because it refers to the view, and the view names a path inside
    // tmp_.
    controller_.reset();
    view_.reset();
    tmp_.reset();
}

void ShutdownTest::StartStation(bool withElements) {
    const QString conf = "FILE_PATH=" + Captures() + "\r\nTLEFILE=" + tmp_->filePath("test.tle") +
                         "\r\nTCP_SERVER=localhost\r\nTCP_PORT=8100\r\n";
    QVERIFY(WriteFile(tmp_->filePath("conf.ini"), conf.toUtf8()));
    if (withElements) QVERIFY(WriteFile(tmp_->filePath("test.tle"), kElements));
    QVERIFY(controller_->Load(view_->appDir));
}

void ShutdownTest::startUpOpensTheFirstSatellitesFile() {
    StartStation();

    const AppState& state = controller_->State();
    QCOMPARE(view_->SelectedText(), QString("AO-73"));
    // The name is the lowercased satellite name plus the clock's time as ddMMyyyy_hhmm, so 14:07
    // on the fifth of March gives 05032020_1407.
    QCOMPARE(state.capture.CapturePath, Captures() + "/AO-73/ao-73_05032020_1407.kss");
    QVERIFY(state.capture.file.IsOpen());
    // FileTree lists directories with a trailing slash and files with their size; the new capture
    // file is still empty.
    QCOMPARE(FileTree(Captures()), QStringList({"AO-73/", "AO-73/ao-73_05032020_1407.kss 0"}));
    QVERIFY(view_->messages.isEmpty());
}

void ShutdownTest::closingTheWindowReleasesEverything() {
    StartStation();
    AppState& state = controller_->State();
    QVERIFY(WriteFile(Captures() + "/AO-73/ao-73_04032020_0900.kss", "recorded"));
    QVERIFY(WriteFile(Captures() + "/AO-73/stray-empty.txt", ""));
    QVERIFY(QDir().mkpath(Captures() + "/AO-73/empty-sub"));
    QVERIFY(QDir().mkpath(Captures() + "/ISS(ZARYA)"));
    QVERIFY(WriteFile(Captures() + "/ISS(ZARYA)/iss(zarya)_04032020_0900.kss", ""));
    // The socket is set to state 7, which Unload treats as open, and the process id is set as if
    // the controller had started a modem program.
    socket_.state = 7;
    state.modem.ModemProcessId = 4242;

    controller_->Unload();

    QVERIFY(!state.capture.file.IsOpen());
    // Empty files in the chosen satellite's folder go, including the unwritten capture and
    // stray-empty.txt. Non-empty files, empty subdirectories and everything under another
    // satellite's folder stay.
    QCOMPARE(FileTree(Captures()),
             QStringList({"AO-73/", "AO-73/ao-73_04032020_0900.kss 8", "AO-73/empty-sub/",
                          "ISS(ZARYA)/", "ISS(ZARYA)/iss(zarya)_04032020_0900.kss 0"}));
    QCOMPARE(socket_.closes, 1);
    QCOMPARE(socket_.state, 0);
    QCOMPARE(processes_.ended, std::vector<std::int64_t>{4242});
    // Unload ends the process but keeps its id in the state.
    QCOMPARE(state.modem.ModemProcessId, std::int64_t(4242));
    QVERIFY(view_->messages.isEmpty());
}

void ShutdownTest::secondRunChangesNothing() {
    StartStation();
    controller_->State().modem.ModemProcessId = 4242;
    socket_.state = 7;
    controller_->Unload();
    const QStringList tree = FileTree(tmp_->path());

    // Terminate after Unload has to find everything already released and do nothing a second time.
    controller_->Terminate();

    QCOMPARE(FileTree(tmp_->path()), tree);
    QCOMPARE(socket_.closes, 1); // already closed: not closed again
    QVERIFY(!controller_->State().capture.file.IsOpen());
    QVERIFY(view_->messages.isEmpty());
}

void ShutdownTest::noModemStartedEndsNothing() {
    StartStation();
    controller_->Unload();
    QVERIFY(processes_.ended.empty());
    // With the socket left in its default state there is nothing to close.
    QCOMPARE(socket_.closes, 0);
}

void ShutdownTest::exitKeepsTheProgramUsable() {
    StartStation();
    socket_.state = 7;

    controller_->MenuFileExit();

    QVERIFY(!controller_->State().capture.file.IsOpen());
    QCOMPARE(socket_.state, 0);
    // The empty capture file is removed but its satellite folder is kept.
    QCOMPARE(FileTree(Captures()), QStringList({"AO-73/"}));

    clock_.SetUtc(2020, 3, 5, 14, 8, 0);
    view_->UserChooses("ISS (ZARYA)");
    const AppState& state = controller_->State();
    QVERIFY(state.capture.file.IsOpen());
    // Choosing a satellite after Exit opens a new capture file: the folder and file names drop the
    // space from the name, and the time is the new clock minute.
    QCOMPARE(state.capture.CapturePath, Captures() + "/ISS(ZARYA)/iss(zarya)_05032020_1408.kss");

    controller_->Unload();
    QCOMPARE(FileTree(Captures()), QStringList({"AO-73/", "ISS(ZARYA)/"}));
    QVERIFY(view_->messages.isEmpty());
}

void ShutdownTest::noSatelliteChosenDeletesNothing() {
    StartStation(false);
    QVERIFY(QDir().mkpath(Captures() + "/AO-73"));
    QVERIFY(WriteFile(Captures() + "/empty.kss", ""));
    QVERIFY(WriteFile(Captures() + "/AO-73/empty.kss", ""));
    const QStringList before = FileTree(tmp_->path());

    controller_->Unload();

    QCOMPARE(FileTree(tmp_->path()), before);
    // Without elements no satellite is chosen, so Unload has no folder to clean, and even empty
    // .kss files stay.
    QVERIFY(controller_->State().capture.CompactName.isEmpty());
    QVERIFY(view_->messages.isEmpty());
}

// The real process adapter; the controller is made here, after the adapter it refers to.
void ShutdownTest::endsTheModemProgramStartedHere() {
    PosixProcessControl processes;
    AppController controller(*view_, clock_, socket_, processes);
    const QString script = WriteModemScript(tmp_->path(), "modem.sh");
    const std::int64_t pid = processes.Start(script);
    QVERIFY(pid > 0);
    // WaitForScriptStart returns the pid the script recorded, which shows the script is running
    // before Unload is asked to end it.
    QCOMPARE(WaitForScriptStart(script), long(pid));
    controller.State().modem.ModemProcessId = pid;

    controller.Unload();

    // The script leaves a .terminated file when it is sent SIGTERM. Both waits are generous
    // because a real process has to handle the signal and exit.
    QTRY_VERIFY_WITH_TIMEOUT(FileExists(script + ".terminated"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!processes.IsRunningChild(pid), 20000);
    controller.Terminate();
    QCOMPARE(controller.State().modem.ModemProcessId, pid);
    QVERIFY(view_->messages.isEmpty());
}

void ShutdownTest::leavesAProcessItDidNotStart() {
    PosixProcessControl processes;
    AppController controller(*view_, clock_, socket_, processes);
    const QString script = WriteModemScript(tmp_->path(), "stranger.sh");
    // Started through QProcess rather than through the adapter, so this pid is not one of the
    // adapter's own children.
    QProcess stranger;
    stranger.start(script, {});
    QVERIFY(stranger.waitForStarted(20000));
    QVERIFY(WaitForScriptStart(script) > 0);
    controller.State().modem.ModemProcessId = stranger.processId();

    controller.Unload();
    controller.Terminate();

    // Had it been sent SIGTERM it would have left .terminated and never .stopped.
    TouchFile(script + ".stop");
    QVERIFY(stranger.waitForFinished(20000));
    QVERIFY(FileExists(script + ".stopped"));
    QVERIFY(!FileExists(script + ".terminated"));
}

void ShutdownTest::modemProgramThatEndedByItselfIsSilent() {
    PosixProcessControl processes;
    AppController controller(*view_, clock_, socket_, processes);
    const QString script = WriteModemScript(tmp_->path(), "brief.sh");
    const std::int64_t pid = processes.Start(script);
    QVERIFY(WaitForScriptStart(script) > 0);
    // The .stop file makes the script exit by itself before its pid is handed to the controller.
    TouchFile(script + ".stop");
    QTRY_VERIFY_WITH_TIMEOUT(FileExists(script + ".stopped"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!processes.IsRunningChild(pid), 20000);
    controller.State().modem.ModemProcessId = pid;

    controller.Unload();
    controller.Terminate();

    // Ending a child that has already exited sends no signal and shows no message.
    QVERIFY(!FileExists(script + ".terminated"));
    QVERIFY(view_->messages.isEmpty());
}

void ShutdownTest::exitClosesARealConnection() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QtTcpSocket socket;
    socket.SetRemoteHost("127.0.0.1");
    socket.SetRemotePort(server.serverPort());
    AppController controller(*view_, clock_, socket, processes_);
    socket.Connect();
    // The controller reads 7 from a connected QtTcpSocket, which is the value the recording socket
    // is given in the other tests.
    QTRY_COMPARE_WITH_TIMEOUT(socket.State(), 7, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 20000);
    QTcpSocket* peer = server.nextPendingConnection();

    controller.MenuFileExit();

    QCOMPARE(socket.State(), 0);
    // The peer only sees the close once the event loop has run, so this waits for it.
    QTRY_COMPARE_WITH_TIMEOUT(peer->state(), QAbstractSocket::UnconnectedState, 20000);
    controller.Terminate();
    QCOMPARE(socket.State(), 0);
    QVERIFY(view_->messages.isEmpty());
}

QTEST_GUILESS_MAIN(ShutdownTest)
#include "ShutdownTest.moc"
