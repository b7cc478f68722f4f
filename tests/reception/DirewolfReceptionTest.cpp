/*
 * Runs the whole reception path against direwolf. Known frames become audio, direwolf decodes them
 * and serves KISS over TCP, and AppController, holding a real QtTcpSocket, connects, counts the
 * frames and records them into a capture file. A plain QTcpSocket on the same server collects the
 * delivered bytes as the reference. The helpers in the anonymous namespace undo KISS framing and
 * read AX.25 callsigns on their own, so the checks do not rely on the program's decoder.
 */
#include "app/AppController.h"
#include "common/ProcessControl.h"
#include "common/UtcClock.h"
#include "reception/QtTcpSocket.h"
#include "support/CaptureFileReader.h"
#include "support/FakeProcessControl.h"
#include "support/FakeView.h"
#include "support/DirewolfKissServer.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace telmora;
using telmora::testing::FakeView;
using telmora::testing::ReadCaptureFile;

namespace {
constexpr int kTimeoutMs = 30000;

// One test frame; Monitor() renders it as SOURCE>DEST:info, the text from which Audio() builds the
// signal.
struct Message {
    QByteArray source, destination, info;
    QByteArray Monitor() const { return source + '>' + destination + ':' + info; }
};

// Undoes KISS framing: splits at delimiters and restores escaped bytes.
QList<QByteArray> KissFrames(const QByteArray& stream) {
    QList<QByteArray> frames;
    QByteArray frame;
    bool escaped = false;
    for (char c : stream) {
        const auto b = static_cast<unsigned char>(c);
        // 0xC0 ends the current frame; empty frames from back-to-back 0xC0 are skipped, and bytes
        // after the last 0xC0 are never returned.
        if (b == 0xC0) {
            if (!frame.isEmpty()) frames.append(frame);
            frame.clear();
        } else if (escaped) {
            // After 0xDB, 0xDC becomes 0xC0, 0xDD becomes 0xDB and any other byte is kept as it
            // is, so C0 00 61 DB DC C0 gives the frame 00 61 C0.
            frame += static_cast<char>(b == 0xDC ? 0xC0 : b == 0xDD ? 0xDB : b);
            escaped = false;
        } else if (b == 0xDB) {
            escaped = true;
        } else {
            frame += c;
        }
    }
    return frames;
}

// AX.25 stores each callsign character shifted left one bit in six blank-padded bytes; this reads
// the six bytes from first, shifts them back and trims, ignoring the SSID byte that follows.
QByteArray AddressCall(const QByteArray& frame, int first) {
    QByteArray call;
    for (int i = first; i < first + 6; ++i)
        call += static_cast<char>(static_cast<unsigned char>(frame[i]) >> 1);
    return call.trimmed();
}

// Drops any -SSID suffix, so "K2XYZ-5" gives "K2XYZ", the part AddressCall returns.
QByteArray CallOf(const QByteArray& withSsid) {
    return withSsid.split('-').first();
}

} // namespace

// direwolf decodes the audio of known frames and serves them as a KISS TCP server; the
// program records what it delivers. A second plain client of the same server sees the
// same bytes and is the reference for the capture file.
class DirewolfReceptionTest : public QObject {
    Q_OBJECT
private slots:
    void recordsEveryFrameDirewolfDelivers();
};

void DirewolfReceptionTest::recordsEveryFrameDirewolfDelivers() {
    if (!testing::DirewolfKissServer::Available()) QSKIP("direwolf is not installed");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QList<Message> messages{
        {"WB2OSZ", "APDW15", "hello from direwolf"},
        {"K2XYZ-5", "CQ", "second frame"},
        {"N0CALL", "BEACON", QByteArray("escapes \xC0 and \xDB inside", 22)},
        {"DL1ABC-12", "TELEM", "the last one"},
    };

    // Audio of each frame on its own, so each arrives as one chunk.
    QList<QByteArray> audio;
    for (int i = 0; i < messages.size(); ++i) {
        const QByteArray samples =
            testing::DirewolfKissServer::Audio(dir.path(), messages[i].Monitor());
        QVERIFY(!samples.isEmpty());
        audio.append(samples + QByteArray(44100, '\0')); // and 0.5 s quiet
    }

    testing::DirewolfKissServer modem(dir.path());
    QVERIFY2(modem.Start(kTimeoutMs), modem.Log().constData());
    const quint16 port = modem.Port();

    FakeView view;
    view.checked.remove(Control::Check1); // record everything
    SystemClock clock;
    QtTcpSocket socket;
    socket.SetRemoteHost(QStringLiteral("127.0.0.1"));
    socket.SetRemotePort(port);
    testing::FakeProcessControl processes;
    AppController controller(view, clock, socket, processes);
    AppState& state = controller.State();
    // The shown server and port feed the status line checked below.
    state.modem.shownServer = QStringLiteral("127.0.0.1");
    state.modem.shownPort = port;
    state.capture.CapturePath = dir.filePath(QStringLiteral("direwolf_test.kss"));
    // The capture file is opened before connecting, so the first chunk is already recorded.
    QCOMPARE(state.capture.file.Open(state.capture.CapturePath), FailureKind::None);
    view.checked.insert(Control::Check5);
    controller.Check5Click();
    QTRY_COMPARE_WITH_TIMEOUT(socket.State(), 7, kTimeoutMs);
    // Timer1 is called by hand here; after it Label2 carries the connection line.
    controller.Timer1();
    QCOMPARE(view.labels.value(Control::Label2),
             QStringLiteral("127.0.0.1:%1 -> Connected").arg(port));
    QCOMPARE(view.lamp, colours::Green);

    QTcpSocket reference;
    QByteArray delivered;
    connect(&reference, &QTcpSocket::readyRead, this, [&] { delivered += reference.readAll(); });
    reference.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(reference.waitForConnected(kTimeoutMs));
    // Both clients must be attached before any audio plays, or the reference could miss frames
    // that the controller gets.
    QTRY_VERIFY_WITH_TIMEOUT(modem.ClientsAttached() >= 2, kTimeoutMs);

    for (int i = 0; i < messages.size(); ++i) {
        modem.Play(audio[i]);
        // Each frame is awaited in full before the next plays, so each reaches the program as its
        // own chunk, and the byte counter must then equal the reference's total.
        QTRY_COMPARE_WITH_TIMEOUT(KissFrames(delivered).size(), i + 1, kTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(qsizetype(state.counters.bytes), delivered.size(), kTimeoutMs);
        QCOMPARE(state.counters.packets, i + 1);
        // Label1 shows the source call without its SSID and the destination, each padded to six
        // characters.
        QCOMPARE(view.labels.value(Control::Label1),
                 QStringLiteral("AX.25: fm: %1 -> %2")
                     .arg(QString::fromLatin1(CallOf(messages[i].source)).leftJustified(6),
                          QString::fromLatin1(messages[i].destination).leftJustified(6)));
    }

    // The frames direwolf delivered are the ones its audio carried.
    const QList<QByteArray> frames = KissFrames(delivered);
    QCOMPARE(frames.size(), messages.size());
    for (int i = 0; i < frames.size(); ++i) {
        const QByteArray& frame = frames[i];
        // Byte 0 is the KISS type, 1 to 7 the destination address, 8 to 14 the source, 15 and 16
        // two fixed bytes, and the information runs from 17, as no digipeater addresses are
        // present.
        QCOMPARE(frame.at(0), '\0'); // KISS data, port 0
        QCOMPARE(AddressCall(frame, 1), messages[i].destination);
        QCOMPARE(AddressCall(frame, 8), CallOf(messages[i].source));
        QCOMPARE(frame.mid(15, 2), QByteArray("\x03\xF0"));
        QCOMPARE(frame.mid(17), messages[i].info);
    }

    // The capture file holds every delivered byte, chunk by chunk, behind its records.
    QFile capture(state.capture.CapturePath);
    QVERIFY(capture.open(QIODevice::ReadOnly));
    const auto content = ReadCaptureFile(capture.readAll());
    QCOMPARE(content.leading, QByteArray());
    QCOMPARE(content.recordings.size(), messages.size());
    QByteArray recorded;
    for (const auto& recording : content.recordings) {
        // There is one recording per played message, each holding exactly one KISS frame, and
        // their chunks joined must equal the reference stream byte for byte.
        QCOMPARE(KissFrames(recording.chunk).size(), 1);
        recorded += recording.chunk;
    }
    QCOMPARE(recorded, delivered);

    // At the end of its audio direwolf ends, and the connection shows the peer's close.
    QVERIFY(modem.EndAudio(kTimeoutMs));
    // State 8 is the one shown as the peer closing the connection.
    QTRY_COMPARE_WITH_TIMEOUT(socket.State(), 8, kTimeoutMs);
    controller.Timer1();
    QCOMPARE(view.labels.value(Control::Label2),
             QStringLiteral("127.0.0.1:%1 -> Peer is closing the connection").arg(port));
}

QTEST_GUILESS_MAIN(DirewolfReceptionTest)
#include "DirewolfReceptionTest.moc"
