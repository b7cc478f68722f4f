/*
 * Drives QtTcpSocket against a QTcpServer that init starts on a free loopback port and cleanup
 * deletes, so every test gets a fresh socket and listener. The tests connect, write bytes from the
 * server's end, and check the socket's integer State, its DataArrival callback, and
 * GetData/TryGetData. They show that a peer close or an error keeps its state until Close. They
 * also show that Connect rejects a bad host or port at once, and that DataArrival is never
 * re-entered while a handler runs.
 */
#include "reception/QtTcpSocket.h"

#include "support/FreePort.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

using namespace telmora;
using telmora::testing::RefusedPort;

namespace {
// These are the State values this test relies on: 0 closed, 7 connected, 8 the peer has closed its
// end, 9 error.
constexpr int kClosed = 0;
constexpr int kConnected = 7;
constexpr int kPeerClosing = 8;
constexpr int kError = 9;
// One generous timeout for every wait, so a slow machine only makes the tests slower.
constexpr int kTimeoutMs = 10000;

} // namespace

// The socket against a real server on 127.0.0.1.
class QtTcpSocketTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void connectsReceivesAndCloses();
    void getDataReturnsEveryUnreadByteInOrder();
    void bytesArrivingDuringTheHandlerComeAsTheNextChunk();
    void peerCloseLastsUntilClose();
    void refusedPortLastsUntilClose();
    void requestThatCannotStartFailsAtOnce_data();
    void requestThatCannotStartFailsAtOnce();
    void unresolvableHostFails();
    void closeOnClosedSocketDoesNothing();
    void connectWhileConnectedStartsANewConnection();

private:
    QTcpSocket* ConnectToServer();

    QTcpServer* server_ = nullptr;
    QtTcpSocket* socket_ = nullptr;
};

void QtTcpSocketTest::init() {
    server_ = new QTcpServer(this);
    // Port 0 lets the system choose a free port, which serverPort then reports.
    QVERIFY(server_->listen(QHostAddress::LocalHost, 0));
    socket_ = new QtTcpSocket;
    socket_->SetRemoteHost(QStringLiteral("127.0.0.1"));
    socket_->SetRemotePort(server_->serverPort());
}

void QtTcpSocketTest::cleanup() {
    delete socket_;
    socket_ = nullptr;
    delete server_;
    server_ = nullptr;
}

// Connects the socket under test and returns the server's end of the connection.
QTcpSocket* QtTcpSocketTest::ConnectToServer() {
    socket_->Connect();
    // Returns nullptr on a timeout, so each caller must QVERIFY the result.
    if (!server_->waitForNewConnection(kTimeoutMs)) return nullptr;
    QTcpSocket* peer = server_->nextPendingConnection();
    // The server can accept before the socket reports itself connected, so the helper waits for
    // both.
    if (!QTest::qWaitFor([&] { return socket_->State() == kConnected; }, kTimeoutMs))
        return nullptr;
    return peer;
}

void QtTcpSocketTest::connectsReceivesAndCloses() {
    QCOMPARE(socket_->State(), kClosed);
    QByteArray received;
    bool onUiThread = false;
    socket_->DataArrival = [&](qint64 pending) {
        // Records whether the callback ran on the application's main thread.
        onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        QVERIFY(pending > 0);
        received += socket_->GetData();
    };
    socket_->Connect();
    const int whileConnecting = socket_->State();
    // Connect leaves the closed state before it returns; any value from 4 up to connected is
    // accepted, because loopback can finish at once.
    QVERIFY2(whileConnecting >= 4 && whileConnecting <= kConnected,
             qPrintable(QString::number(whileConnecting)));
    QVERIFY(server_->waitForNewConnection(kTimeoutMs));
    QTcpSocket* peer = server_->nextPendingConnection();
    QTRY_COMPARE_WITH_TIMEOUT(socket_->State(), kConnected, kTimeoutMs);

    // The bytes include 0xC0 and 0xDB, and they must arrive exactly as written, with no
    // unescaping.
    const QByteArray frame("\xC0\x00\x82\xA0\xDB\xDC\xC0", 7);
    peer->write(frame);
    QTRY_COMPARE_WITH_TIMEOUT(received, frame, kTimeoutMs);
    QVERIFY(onUiThread);
    // GetData consumes what it returns, so a second call is empty.
    QCOMPARE(socket_->GetData(), QByteArray()); // already read

    socket_->Close();
    QCOMPARE(socket_->State(), kClosed);
    // Close also ends the connection at the server's end.
    QTRY_COMPARE_WITH_TIMEOUT(peer->state(), QAbstractSocket::UnconnectedState, kTimeoutMs);
}

void QtTcpSocketTest::getDataReturnsEveryUnreadByteInOrder() {
    int events = 0;
    // The handler reads nothing, so both writes stay buffered until GetData.
    socket_->DataArrival = [&](qint64) { ++events; }; // reads nothing
    QTcpSocket* peer = ConnectToServer();
    QVERIFY(peer);
    peer->write("first ");
    QTRY_COMPARE_WITH_TIMEOUT(events, 1, kTimeoutMs);
    peer->write(QByteArray("\x00\xFF second", 9));
    QTRY_COMPARE_WITH_TIMEOUT(events, 2, kTimeoutMs);
    QCOMPARE(socket_->GetData(), QByteArray("first \x00\xFF second", 15));
    // TryGetData returns true when nothing is left and clears the array it is given.
    QByteArray rest("x");
    QVERIFY(socket_->TryGetData(rest));
    QCOMPARE(rest, QByteArray());
}

// A handler that waits (as a message box does) sees no second event meanwhile; the bytes
// that came in are handed over as the next chunk without waiting for more.
void QtTcpSocketTest::bytesArrivingDuringTheHandlerComeAsTheNextChunk() {
    QList<QByteArray> chunks;
    QTcpSocket* peer = nullptr;
    bool nested = false;
    socket_->DataArrival = [&](qint64) {
        // Fails if DataArrival is entered again while the first call is still running.
        QVERIFY(!nested);
        chunks.append(socket_->GetData());
        // Only the first call writes and waits; later calls just collect.
        if (chunks.size() != 1) return;
        nested = true;
        peer->write("two");
        peer->flush();
        // qWait runs the event loop, where a nested DataArrival would show up.
        QTest::qWait(300);
        nested = false;
    };
    peer = ConnectToServer();
    QVERIFY(peer);
    peer->write("one");
    QTRY_COMPARE_WITH_TIMEOUT(chunks.size(), 2, kTimeoutMs);
    // "two" arrives as a chunk of its own once the first handler returns, and is not merged into
    // "one".
    QCOMPARE(chunks, (QList<QByteArray>{"one", "two"}));
}

void QtTcpSocketTest::peerCloseLastsUntilClose() {
    QByteArray received;
    socket_->DataArrival = [&](qint64) { received += socket_->GetData(); };
    QTcpSocket* peer = ConnectToServer();
    QVERIFY(peer);
    peer->write("last words");
    peer->disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(socket_->State(), kPeerClosing, kTimeoutMs);
    // Bytes written before the peer closed are still delivered.
    QTRY_COMPARE_WITH_TIMEOUT(received, QByteArray("last words"), kTimeoutMs);
    QTest::qWait(100);
    // The socket does not go back to closed on its own after a peer close.
    QCOMPARE(socket_->State(), kPeerClosing);
    socket_->Close();
    QCOMPARE(socket_->State(), kClosed);
}

void QtTcpSocketTest::refusedPortLastsUntilClose() {
    socket_->SetRemotePort(RefusedPort());
    socket_->Connect();
    QTRY_COMPARE_WITH_TIMEOUT(socket_->State(), kError, kTimeoutMs);
    QTest::qWait(100);
    // The error state persists too, until Close.
    QCOMPARE(socket_->State(), kError);
    socket_->Close();
    QCOMPARE(socket_->State(), kClosed);
}

void QtTcpSocketTest::requestThatCannotStartFailsAtOnce_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    // An empty or blank host, or a port outside 1..65535, fails inside Connect without any event
    // loop.
    QTest::newRow("empty host") << QString() << 8100;
    QTest::newRow("blank host") << QStringLiteral("  ") << 8100;
    QTest::newRow("port 0") << QStringLiteral("127.0.0.1") << 0;
    QTest::newRow("port beyond 65535") << QStringLiteral("127.0.0.1") << 70000;
}

void QtTcpSocketTest::requestThatCannotStartFailsAtOnce() {
    QFETCH(QString, host);
    QFETCH(int, port);
    socket_->SetRemoteHost(host);
    socket_->SetRemotePort(port);
    socket_->Connect();
    QCOMPARE(socket_->State(), kError);
    socket_->Close();
    QCOMPARE(socket_->State(), kClosed);
}

void QtTcpSocketTest::unresolvableHostFails() {
    socket_->SetRemoteHost(QStringLiteral("no-such-host.invalid"));
    socket_->Connect();
    // A failed name lookup can take long, hence the 60 s wait.
    QTRY_COMPARE_WITH_TIMEOUT(socket_->State(), kError, 60000);
    socket_->Close();
    QCOMPARE(socket_->State(), kClosed);
}

void QtTcpSocketTest::closeOnClosedSocketDoesNothing() {
    socket_->Close();
    QCOMPARE(socket_->State(), kClosed);
    // Close on a socket that never connected keeps it closed, and GetData is then empty.
    QCOMPARE(socket_->GetData(), QByteArray());
}

void QtTcpSocketTest::connectWhileConnectedStartsANewConnection() {
    QTcpSocket* first = ConnectToServer();
    QVERIFY(first);
    QTcpSocket* second = ConnectToServer();
    QVERIFY(second);
    // A second Connect drops the first connection, which the server sees close.
    QTRY_COMPARE_WITH_TIMEOUT(first->state(), QAbstractSocket::UnconnectedState, kTimeoutMs);
    QCOMPARE(socket_->State(), kConnected); // the old connection's end is not ours to show
}

QTEST_GUILESS_MAIN(QtTcpSocketTest)
#include "QtTcpSocketTest.moc"
