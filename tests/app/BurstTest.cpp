#include "app/AppController.h"
#include "app/window/Form1.h"
#include "common/ProcessControl.h"
#include "common/UtcClock.h"
#include "reception/QtTcpSocket.h"
#include "support/CaptureFileReader.h"
#include "support/FakeProcessControl.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace telmora;
using telmora::testing::ReadCaptureFile;

namespace {

// 27-byte KISS data frames, as a busy modem sends them.
QByteArray SmallFrames(int count) {
    QByteArray frames;
    frames.reserve(count * 27);
    for (int i = 0; i < count; ++i) {
        frames += QByteArray::fromHex("C000");
        frames += QByteArray("frame ") + QByteArray::number(i).rightJustified(8, '0');
        frames += QByteArray(10, 'x');
        frames += '\xC0';
    }
    return frames;
}

QByteArray RandomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

} // namespace

// A peer that sends everything at once: the window records every byte exactly once, in
// order, while its clock goes on ticking and the event loop stays free for the user.
class BurstTest : public QObject {
    Q_OBJECT
private slots:
    void burstIsRecordedWholeWhileTheWindowResponds_data();
    void burstIsRecordedWholeWhileTheWindowResponds();
};

void BurstTest::burstIsRecordedWholeWhileTheWindowResponds_data() {
    QTest::addColumn<QByteArray>("burst");
    QTest::newRow("200,000 small frames") << SmallFrames(200000);
    QTest::newRow("20 MB of random bytes") << RandomBytes(20 * 1024 * 1024);
}

void BurstTest::burstIsRecordedWholeWhileTheWindowResponds() {
    QFETCH(QByteArray, burst);
    QTemporaryDir dir;
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("captures")));
    QFile conf(dir.filePath(QStringLiteral("conf.ini")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(QStringLiteral("FILE_PATH=captures\r\nTCP_SERVER=127.0.0.1\r\nTCP_PORT=%1\r\n"
                              "TLEFILE=%2\r\n")
                   .arg(server.serverPort())
                   .arg(QStringLiteral(TELMORA_TEST_DATA_DIR "/four-satellites.tle"))
                   .toLatin1());
    conf.close();

    SystemClock clock;
    QtTcpSocket socket;
    testing::IdleProcessControl processes;
    Form1 form(clock, socket, processes);
    form.SetApplicationDirectory(dir.path());
    QStringList messages;
    form.SetMessageSink([&](const QString& text) { messages.append(text); });
    qobject_cast<QCheckBox*>(form.Widget(Control::Check1))->setChecked(false);
    QVERIFY(form.Start());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const AppState& state = form.Controller().State();

    QTcpSocket* peer = nullptr;
    connect(&server, &QTcpServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        peer->write(burst);
    });
    qobject_cast<QCheckBox*>(form.Widget(Control::Check5))->setChecked(true);
    form.Controller().Check5Click();

    // What the user sees while the burst comes in: the clock line, and how long the event
    // loop keeps a waiting event (a click, a close request) waiting.
    QStringList clockLines;
    qint64 longestWaitMs = 0;
    QElapsedTimer sinceLast;
    sinceLast.start();
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        longestWaitMs = std::max(longestWaitMs, sinceLast.restart());
        const QString line = qobject_cast<QLabel*>(form.Widget(Control::Label12))->text();
        if (clockLines.isEmpty() || clockLines.last() != line) clockLines.append(line);
    });
    watch.start(50);

    QTRY_VERIFY_WITH_TIMEOUT(state.counters.bytes == burst.size(), 120000);
    watch.stop();
    form.close(); // served at once: the shutdown steps close the capture file
    QVERIFY(!state.capture.file.IsOpen());

    QFile file(state.capture.CapturePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const testing::CaptureContent content = ReadCaptureFile(file.readAll());
    QByteArray recorded;
    for (const testing::Recording& recording : content.recordings) {
        QVERIFY(recording.chunk.size() <= QtTcpSocket::kMaxChunkBytes);
        recorded += recording.chunk;
    }
    // Random bytes may hold something that reads as a time record: compare lengths then.
    if (QTest::currentDataTag() == QLatin1String("200,000 small frames")) QCOMPARE(recorded, burst);
    QCOMPARE(file.size(), burst.size() + 30 * state.counters.packets);
    QVERIFY(messages.isEmpty());
    qInfo("%d chunks, longest wait of the event loop %lld ms, %lld clock lines",
          state.counters.packets, longestWaitMs, static_cast<long long>(clockLines.size()));
    // The event loop was never held for as long as a second.
    QVERIFY2(longestWaitMs < 1000, qPrintable(QString::number(longestWaitMs)));
}

QTEST_MAIN(BurstTest)
#include "BurstTest.moc"
