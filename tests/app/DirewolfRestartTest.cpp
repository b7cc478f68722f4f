#include "app/AppController.h"
#include "common/PosixProcessControl.h"
#include "reception/QtTcpSocket.h"
#include "support/CaptureFileReader.h"
#include "support/FakeClock.h"
#include "support/FakeView.h"
#include "support/FileTree.h"
#include "support/FreePort.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

using namespace telmora;
using namespace telmora::testing;

namespace {

constexpr int kConnected = 7;
constexpr int kTimeoutMs = 30000;
const QString kDirewolf = QStringLiteral("/usr/bin/direwolf");
const QString kGenPackets = QStringLiteral("/usr/bin/gen_packets");

const char kElements[] =
    "ISS (ZARYA)\r\n"
    "1 25544U 98067A   20064.54791667  .00000769  00000-0  21895-4 0  9997\r\n"
    "2 25544  51.6443 143.4577 0005157 325.3364 171.4958 15.49217715216183\r\n"
    "AO-73\r\n"
    "1 39444U 13066AE  20064.51782528  .00000306  00000-0  41525-4 0  9993\r\n"
    "2 39444  97.5646  34.2958 0056757 159.8627 200.4914 14.82371634336542\r\n";

const QStringList kMessages = {QStringLiteral("telemetry one"), QStringLiteral("telemetry two"),
                               QStringLiteral("telemetry three")};

// The KISS data frame of a UI frame QQ1AAA>QQ2BBB carrying text, built from the AX.25
// address rules (characters shifted left by one; the last address ends with bit 0 set).
QByteArray KissFrame(const QByteArray& text) {
    QByteArray frame("\xC0\x00", 2);
    for (char c : QByteArray("QQ2BBB"))
        frame.append(static_cast<char>(c << 1));
    frame.append('\xE0');
    for (char c : QByteArray("QQ1AAA"))
        frame.append(static_cast<char>(c << 1));
    frame.append('\xE1');
    frame.append("\x03\xF0", 2);
    frame.append(text);
    frame.append('\xC0');
    return frame;
}

quint16 FreeUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// Whether something listens on the TCP port, read from the kernel's socket tables so
// that no probe connection disturbs the server.
bool Listening(quint16 port) {
    const QString local = QStringLiteral(":%1 ").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // fields: sl, local address, remote address, state (0A: listening), ...
            if (fields.size() > 3 && fields[3] == "0A" &&
                (QString::fromLatin1(fields[1]) + QLatin1Char(' ')).endsWith(local))
                return true;
        }
    }
    return false;
}

// The bytes waiting in the receive queue of the UDP socket bound to port, from the
// kernel's socket table; -1 when no socket is bound there.
qint64 UdpQueuedBytes(quint16 port) {
    const QString local = QStringLiteral(":%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : file.readAll().split('\n')) {
            // fields: sl, local address, remote address, state, tx_queue:rx_queue, ...
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 4 && QString::fromLatin1(fields[1]).endsWith(local))
                return fields[4].split(':').value(1).toLongLong(nullptr, 16);
        }
    }
    return -1;
}

} // namespace

// The modem restart with Debian's direwolf as the modem program: the restart starts it,
// the socket connects to its KISS server, and the frames it decodes from audio arrive as
// chunks, are shown and recorded; shutdown ends it.
class DirewolfRestartTest : public QObject {
    Q_OBJECT

private slots:
    void restartStartsDirewolfAndItsFramesAreRecorded();
};

void DirewolfRestartTest::restartStartsDirewolfAndItsFramesAreRecorded() {
    if (!QFileInfo(kDirewolf).isExecutable() || !QFileInfo(kGenPackets).isExecutable())
        QSKIP("direwolf and gen_packets are not installed");
    QTemporaryDir tmp;
    const QString captures = tmp.filePath(QStringLiteral("captures"));
    QVERIFY(QDir().mkpath(captures + QStringLiteral("/AO-73")));
    QVERIFY(QDir().mkpath(captures + QStringLiteral("/ISS(ZARYA)")));
    const quint16 kissPort = testing::FreeTcpPortForDirewolf();
    QVERIFY(kissPort != 0);
    const quint16 audioPort = FreeUdpPort();

    // The audio: three frames, made by direwolf's own generator.
    QStringList messageLines;
    for (const QString& message : kMessages)
        messageLines << QStringLiteral("QQ1AAA>QQ2BBB:") + message;
    QVERIFY(WriteFile(tmp.filePath(QStringLiteral("frames.txt")),
                      messageLines.join('\n').toUtf8() + '\n'));
    QProcess gen;
    gen.setWorkingDirectory(tmp.path());
    gen.start(kGenPackets, {QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-o"),
                            QStringLiteral("frames.wav"), QStringLiteral("frames.txt")});
    QVERIFY(gen.waitForFinished(kTimeoutMs));
    QFile wav(tmp.filePath(QStringLiteral("frames.wav")));
    QVERIFY(wav.open(QIODevice::ReadOnly));
    // 16-bit mono samples after the header, then half a second of silence so that the
    // last frame's closing flag is followed by something to decode.
    const QByteArray audio = wav.readAll().mid(44) + QByteArray(44100, '\0');

    // direwolf hears UDP audio and serves KISS; the modem program is a script that runs it
    // (bounded in time, so a failed test leaves nothing behind).
    const QString dwConf =
        QStringLiteral("ADEVICE UDP:%1 null\nARATE 44100\nACHANNELS 1\nCHANNEL 0\n"
                       "MYCALL QQ0QQ\nMODEM 1200\nAGWPORT 0\nKISSPORT %2\n")
            .arg(audioPort)
            .arg(kissPort);
    QVERIFY(WriteFile(tmp.filePath(QStringLiteral("direwolf.conf")), dwConf.toUtf8()));
    const QString modem = tmp.filePath(QStringLiteral("direwolf modem.sh"));
    QVERIFY(WriteFile(
        modem, QStringLiteral("#!/bin/sh\ncd '%1' || exit 1\nexec timeout 120 %2 -c direwolf.conf "
                              "-t 0 -a 0 > direwolf.log 2>&1\n")
                   .arg(tmp.path(), kDirewolf)
                   .toUtf8()));
    QVERIFY(QFile::setPermissions(modem, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    const QString conf =
        QStringLiteral("FILE_PATH=%1\r\nTLEFILE=%2\r\nTCP_SERVER=127.0.0.1\r\nTCP_PORT=%3\r\n")
            .arg(captures, tmp.filePath(QStringLiteral("test.tle")))
            .arg(kissPort);
    QVERIFY(WriteFile(tmp.filePath(QStringLiteral("conf.ini")), conf.toUtf8()));
    QVERIFY(WriteFile(tmp.filePath(QStringLiteral("test.tle")), kElements));
    QVERIFY(WriteFile(
        tmp.filePath(QStringLiteral("sat_app.ini")),
        QStringLiteral("ISS (ZARYA);127.0.0.1;%1;%2\r\n").arg(kissPort).arg(modem).toUtf8()));

    FakeView view;
    view.appDir = tmp.path();
    FakeClock clock;
    clock.SetUtc(2020, 3, 5, 14, 7, 0);
    QtTcpSocket socket;
    PosixProcessControl processes;
    AppController controller(view, clock, socket, processes);
    view.onCombo1Click = [&] { controller.Combo1Click(); };
    QVERIFY(controller.Load(view.appDir));
    // Whatever happens below, the modem program does not outlive the test.
    const auto endModem =
        qScopeGuard([&] { EndModemProcess(processes, controller.State().modem.ModemProcessId); });
    view.checked.remove(Control::Check1); // record whatever the satellite's elevation
    view.checked.insert(Control::Check2);
    // The last pause before connecting lasts until direwolf is listening, however slow
    // this machine is to start it.
    bool waited = false;
    view.onYield = [&] {
        if (waited || view.yields <= 2 * 10000 + 1) return;
        waited = true;
        QDeadlineTimer deadline(kTimeoutMs);
        while (!Listening(kissPort) && !deadline.hasExpired())
            QTest::qWait(50);
    };

    view.UserChooses(QStringLiteral("ISS (ZARYA)"));

    const AppState& state = controller.State();
    QTRY_VERIFY_WITH_TIMEOUT(state.modem.ModemProcessId > 0, kTimeoutMs);
    QVERIFY(processes.IsRunningChild(state.modem.ModemProcessId));
    QTRY_COMPARE_WITH_TIMEOUT(socket.State(), kConnected, kTimeoutMs);

    // Play the audio to direwolf in bursts of 8 datagrams (93 ms of sound), each once the
    // one before has been taken from the socket: direwolf may begin to read its audio a
    // little after it listens for KISS clients, and a full queue would drop datagrams.
    QUdpSocket sender;
    QDeadlineTimer playing(kTimeoutMs);
    for (qsizetype at = 0; at < audio.size(); at += 1024) {
        if ((at / 1024) % 8 == 0)
            while (UdpQueuedBytes(audioPort) != 0 && !playing.hasExpired())
                QTest::qWait(5);
        sender.writeDatagram(audio.mid(at, 1024), QHostAddress::LocalHost, audioPort);
    }
    QByteArray expected;
    for (const QString& message : kMessages)
        expected += KissFrame(message.toLatin1() + '\n');
    const auto recorded = [&] {
        QFile file(state.capture.CapturePath);
        QByteArray chunks;
        if (file.open(QIODevice::ReadOnly))
            for (const Recording& recording : ReadCaptureFile(file.readAll()).recordings)
                chunks += recording.chunk;
        return chunks;
    };
    QTRY_COMPARE_WITH_TIMEOUT(recorded(), expected, kTimeoutMs);
    QVERIFY(state.counters.packets >= 1);
    QCOMPARE(state.counters.bytes, static_cast<std::int32_t>(expected.size()));
    QCOMPARE(view.labels.value(Control::Label1), QStringLiteral("AX.25: fm: QQ1AAA -> QQ2BBB"));
    QVERIFY(view.PaneText().contains(QStringLiteral("telemetry three")));

    const std::int64_t direwolf = state.modem.ModemProcessId;
    controller.Unload();
    QTRY_VERIFY_WITH_TIMEOUT(!processes.IsRunningChild(direwolf), kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!Listening(kissPort), kTimeoutMs);
}

QTEST_GUILESS_MAIN(DirewolfRestartTest)
#include "DirewolfRestartTest.moc"
