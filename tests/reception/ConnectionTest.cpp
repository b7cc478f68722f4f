/*
 * Exercises SocketStateText, ShowConnectionStatus, CloseConnection and Check5Click against a
 * FakeView, using either a scripted socket or a real QtTcpSocket aimed at a QTcpServer on the
 * loopback. Table tests fix the text and lamp colour for each numeric socket state and the
 * "server:port -> state" line. The other tests tick and untick Check5 and watch the label, the
 * lamp, the yield count and the server side. init builds a fresh view, server and socket for every
 * test function and cleanup deletes them, so no connection outlives a test.
 */
#include "reception/Connection.h"

#include "reception/QtTcpSocket.h"
#include "support/FakeView.h"
#include "support/FreePort.h"
#include "support/StubTcpSocket.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace telmora;
using telmora::testing::FakeView;
using telmora::testing::RefusedPort;

namespace {
// Upper bound in milliseconds for every QTRY wait and server wait in this file.
constexpr int kTimeoutMs = 10000;

// A socket whose state the test sets, counting the calls made to it.
using ScriptedSocket = testing::StubTcpSocket;

} // namespace

class ConnectionTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void stateTextAndLamp_data();
    void stateTextAndLamp();
    void statusLine_data();
    void statusLine();
    void closeConnectionOnlyClosesAnOpenSocket();
    void untickWhileClosedMakesNoCloseCall();
    void tickYieldsOnceThenConnects();
    void untickWhileConnectedClosesAtOnce();
    void tickWhileConnectedReconnects();
    void refusedServerShowsErrorAndDoesNotRetry();
    void emptyHostFailsAtOnceAndIsClosed();
    void unresolvableHostShowsError();
    void peerCloseStaysOnDisplay();

private:
    void Tick(bool ticked);
    QString Status();

    // Label, lamp, checked boxes and yield count are all read back from this fake after each call.
    FakeView view_;
    QTcpServer* server_ = nullptr;
    QtTcpSocket* socket_ = nullptr;
};

void ConnectionTest::init() {
    view_ = FakeView();
    server_ = new QTcpServer(this);
    // Port 0 lets the system choose a free port, and the socket is then pointed at whatever
    // serverPort() reports.
    QVERIFY(server_->listen(QHostAddress::LocalHost, 0));
    socket_ = new QtTcpSocket;
    socket_->SetRemoteHost(QStringLiteral("127.0.0.1"));
    socket_->SetRemotePort(server_->serverPort());
}

void ConnectionTest::cleanup() {
    delete socket_;
    delete server_;
}

// Sets or clears Check5 in the fake view before calling Check5Click, so the handler finds the box
// in the state a user click would leave it.
void ConnectionTest::Tick(bool ticked) {
    if (ticked)
        view_.checked.insert(Control::Check5);
    else
        view_.checked.remove(Control::Check5);
    Check5Click(view_, *socket_);
}

// What the tracking tick shows.
QString ConnectionTest::Status() {
    // The shown server and port are fixed at LOCALHOST:8100 whatever port the socket really uses,
    // so only the state part of each expected line comes from socket_.
    ShowConnectionStatus(view_, QStringLiteral("LOCALHOST"), 8100, *socket_);
    return view_.labels.value(Control::Label2);
}

// States 0 to 9 each give a text and a lamp colour, while out-of-range numbers such as 10 and -1
// give an empty text and leave the lamp as it was.
void ConnectionTest::stateTextAndLamp_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("lamp");
    const uint unchanged = colours::Blue;
    QTest::newRow("0") << 0 << "Closed" << uint(0xC0C0C0);
    QTest::newRow("1") << 1 << "Open" << uint(0x00FFFF);
    QTest::newRow("2") << 2 << "Listening" << uint(0x00FFFF);
    QTest::newRow("3") << 3 << "Connection pending" << uint(0x00FFFF);
    QTest::newRow("4") << 4 << "Resolving host" << uint(0x00FFFF);
    QTest::newRow("5") << 5 << "Host resolved" << uint(0x00FFFF);
    QTest::newRow("6") << 6 << "Connecting" << uint(0x00FFFF);
    QTest::newRow("7") << 7 << "Connected" << uint(0x00FF00);
    QTest::newRow("8") << 8 << "Peer is closing the connection" << uint(0x00FFFF);
    QTest::newRow("9") << 9 << "Error" << uint(0x0000FF);
    QTest::newRow("10 leaves the lamp") << 10 << "" << unchanged;
    QTest::newRow("-1 leaves the lamp") << -1 << "" << unchanged;
}

void ConnectionTest::stateTextAndLamp() {
    QFETCH(int, state);
    QFETCH(QString, text);
    QFETCH(uint, lamp);
    ScriptedSocket socket;
    socket.state = state;
    // Preset to Blue so that a state which must not touch the lamp can be told apart from one that
    // sets it.
    view_.lamp = colours::Blue;
    QCOMPARE(SocketStateText(socket, view_), text);
    QCOMPARE(view_.lamp, Bgr(lamp));
}

// An empty server, port 0 or a negative port are printed as given, and an unknown state such as 12
// leaves nothing after the arrow.
void ConnectionTest::statusLine_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("line");
    QTest::newRow("connected") << "LOCALHOST" << 8100 << 7 << "LOCALHOST:8100 -> Connected";
    QTest::newRow("cleared server") << "" << 0 << 0 << ":0 -> Closed";
    QTest::newRow("negative port") << "HOST" << -5 << 9 << "HOST:-5 -> Error";
    QTest::newRow("unknown state") << "HOST" << 1 << 12 << "HOST:1 -> ";
}

void ConnectionTest::statusLine() {
    QFETCH(QString, server);
    QFETCH(int, port);
    QFETCH(int, state);
    QFETCH(QString, line);
    ScriptedSocket socket;
    socket.state = state;
    ShowConnectionStatus(view_, server, port, socket);
    QCOMPARE(view_.labels.value(Control::Label2), line);
}

// A closed socket (state 0) gets no close call, while one in state 8 still gets exactly one.
void ConnectionTest::closeConnectionOnlyClosesAnOpenSocket() {
    ScriptedSocket socket;
    CloseConnection(socket);
    QCOMPARE(socket.closes, 0);
    socket.state = 8;
    CloseConnection(socket);
    QCOMPARE(socket.closes, 1);
}

// With the box clear and the socket closed, the click neither closes nor connects, yet still
// refreshes the label and the lamp.
void ConnectionTest::untickWhileClosedMakesNoCloseCall() {
    ScriptedSocket socket;
    Check5Click(view_, socket);
    QCOMPARE(socket.closes, 0);
    QCOMPARE(socket.connects, 0);
    QCOMPARE(view_.labels.value(Control::Label2), QStringLiteral("Closed"));
    QCOMPARE(view_.lamp, colours::LightGrey);
}

void ConnectionTest::tickYieldsOnceThenConnects() {
    int stateAtYield = -1;
    // Captures socket_->State() inside the single yield the click makes.
    view_.onYield = [&] { stateAtYield = socket_->State(); };
    Tick(true);
    QCOMPARE(view_.yields, 1);
    QCOMPARE(stateAtYield, 0); // the yield comes before the attempt
    // Right after the click the connect may be at any stage from resolving to connected, so any of
    // those texts is accepted and the lamp may be yellow or green.
    const QString shown = view_.labels.value(Control::Label2);
    QVERIFY2(
        QStringList({"Resolving host", "Host resolved", "Connecting", "Connected"}).contains(shown),
        qPrintable(shown));
    QVERIFY(view_.lamp == colours::Yellow || view_.lamp == colours::Green);
    QVERIFY(server_->waitForNewConnection(kTimeoutMs));
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("LOCALHOST:8100 -> Connected"), kTimeoutMs);
    QCOMPARE(view_.lamp, colours::Green);
}

void ConnectionTest::untickWhileConnectedClosesAtOnce() {
    Tick(true);
    QVERIFY(server_->waitForNewConnection(kTimeoutMs));
    QTcpSocket* peer = server_->nextPendingConnection();
    QTRY_COMPARE_WITH_TIMEOUT(socket_->State(), 7, kTimeoutMs);
    Tick(false);
    // Unticking closes synchronously: the state is 0 right after the call without running the
    // event loop, while the server side only notices later.
    QCOMPARE(socket_->State(), 0);
    QCOMPARE(view_.labels.value(Control::Label2), QStringLiteral("Closed"));
    QCOMPARE(view_.lamp, colours::LightGrey);
    QTRY_COMPARE_WITH_TIMEOUT(peer->state(), QAbstractSocket::UnconnectedState, kTimeoutMs);
}

void ConnectionTest::tickWhileConnectedReconnects() {
    Tick(true);
    QVERIFY(server_->waitForNewConnection(kTimeoutMs));
    QTcpSocket* first = server_->nextPendingConnection();
    QTRY_COMPARE_WITH_TIMEOUT(socket_->State(), 7, kTimeoutMs);
    // A second tick while connected drops the first connection and opens a new one, so the server
    // gets another connection and the first peer goes unconnected.
    Tick(true);
    QVERIFY(server_->waitForNewConnection(kTimeoutMs));
    QTRY_COMPARE_WITH_TIMEOUT(first->state(), QAbstractSocket::UnconnectedState, kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("LOCALHOST:8100 -> Connected"), kTimeoutMs);
}

void ConnectionTest::refusedServerShowsErrorAndDoesNotRetry() {
    socket_->SetRemotePort(RefusedPort());
    Tick(true);
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("LOCALHOST:8100 -> Error"), kTimeoutMs);
    QCOMPARE(view_.lamp, colours::Red);
    // Finding Error again after 200 ms, with Check5 still ticked, shows that a failed connect is
    // not retried on its own.
    QTest::qWait(200);
    QCOMPARE(Status(), QStringLiteral("LOCALHOST:8100 -> Error"));
    QVERIFY(view_.IsChecked(Control::Check5));
}

void ConnectionTest::emptyHostFailsAtOnceAndIsClosed() {
    socket_->SetRemoteHost(QString());
    Tick(true);
    // With no host the failure is immediate, yet the socket is already back at state 0, so the
    // next refresh reports Closed with a light grey lamp.
    QCOMPARE(view_.labels.value(Control::Label2), QStringLiteral("Error"));
    QCOMPARE(view_.lamp, colours::Red);
    QCOMPARE(socket_->State(), 0);
    QCOMPARE(Status(), QStringLiteral("LOCALHOST:8100 -> Closed"));
    QCOMPARE(view_.lamp, colours::LightGrey);
}

void ConnectionTest::unresolvableHostShowsError() {
    socket_->SetRemoteHost(QStringLiteral("no-such-host.invalid"));
    Tick(true);
    // Name resolution can be slow, so this wait allows 60 s rather than kTimeoutMs.
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("LOCALHOST:8100 -> Error"), 60000);
    QCOMPARE(view_.lamp, colours::Red);
}

void ConnectionTest::peerCloseStaysOnDisplay() {
    Tick(true);
    QVERIFY(server_->waitForNewConnection(kTimeoutMs));
    QTcpSocket* peer = server_->nextPendingConnection();
    QTRY_COMPARE_WITH_TIMEOUT(socket_->State(), 7, kTimeoutMs);
    peer->disconnectFromHost();
    const QString closing = QStringLiteral("LOCALHOST:8100 -> Peer is closing the connection");
    QTRY_COMPARE_WITH_TIMEOUT(Status(), closing, kTimeoutMs);
    QCOMPARE(view_.lamp, colours::Yellow);
    // The line has not moved on after 200 ms, so the program does not close its side by itself;
    // only unticking Check5 does.
    QTest::qWait(200);
    QCOMPARE(Status(), closing);
    Tick(false);
    QCOMPARE(view_.labels.value(Control::Label2), QStringLiteral("Closed"));
}

QTEST_GUILESS_MAIN(ConnectionTest)
#include "ConnectionTest.moc"
