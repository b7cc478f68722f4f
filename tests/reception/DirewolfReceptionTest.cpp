#include "app/AppController.h"
#include "common/ProcessControl.h"
#include "common/UtcClock.h"
#include "reception/QtTcpSocket.h"
#include "support/CaptureFileReader.h"
#include "support/FakeProcessControl.h"
#include "support/FakeView.h"
#include "support/FreePort.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using namespace telmora;
using telmora::testing::FakeView;
using telmora::testing::ReadCaptureFile;

namespace {
constexpr int kTimeoutMs = 30000;

struct Message {
    QByteArray source, destination, info;
    QByteArray Monitor() const { return source + '>' + destination + ':' + info; }
};

// The samples of a 16-bit mono WAV file, without its header.
QByteArray WavSamples(const QByteArray& wav) {
    const qsizetype tag = wav.indexOf("data", 12);
    if (tag < 0 || tag + 8 > wav.size()) return {};
    const quint32 size = qFromLittleEndian<quint32>(wav.constData() + tag + 4);
    return wav.mid(tag + 8, size);
}

// Undoes KISS framing: splits at delimiters and restores escaped bytes.
QList<QByteArray> KissFrames(const QByteArray& stream) {
    QList<QByteArray> frames;
    QByteArray frame;
    bool escaped = false;
    for (char c : stream) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0xC0) {
            if (!frame.isEmpty()) frames.append(frame);
            frame.clear();
        } else if (escaped) {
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

QByteArray AddressCall(const QByteArray& frame, int first) {
    QByteArray call;
    for (int i = first; i < first + 6; ++i)
        call += static_cast<char>(static_cast<unsigned char>(frame[i]) >> 1);
    return call.trimmed();
}

QByteArray CallOf(const QByteArray& withSsid) {
    return withSsid.split('-').first();
}

// Ends the child by its own pid whatever way the test leaves.
struct ProcessGuard {
    QProcess& process;
    ~ProcessGuard() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};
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
    const QString direwolf = QStandardPaths::findExecutable(QStringLiteral("direwolf"));
    const QString genPackets = QStandardPaths::findExecutable(QStringLiteral("gen_packets"));
    if (direwolf.isEmpty() || genPackets.isEmpty()) QSKIP("direwolf is not installed");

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
        const QString wav = dir.filePath(QStringLiteral("frame%1.wav").arg(i));
        QProcess gen;
        gen.start(genPackets, {QStringLiteral("-o"), wav, QStringLiteral("-")});
        QVERIFY(gen.waitForStarted(kTimeoutMs));
        gen.write(messages[i].Monitor());
        gen.closeWriteChannel();
        QVERIFY(gen.waitForFinished(kTimeoutMs));
        QFile file(wav);
        QVERIFY(file.open(QIODevice::ReadOnly));
        audio.append(WavSamples(file.readAll()) + QByteArray(44100, '\0')); // and 0.5 s quiet
        QVERIFY(audio.last().size() > 44100);
    }

    const quint16 port = testing::FreeTcpPortForDirewolf();
    QVERIFY(port != 0);
    const QString conf = dir.filePath(QStringLiteral("direwolf.conf"));
    {
        QFile file(conf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("ADEVICE stdin null\nARATE 44100\nCHANNEL 0\nMODEM 1200\n"
                                  "KISSPORT %1\nAGWPORT 0\n")
                       .arg(port)
                       .toLatin1());
    }
    QProcess modem;
    ProcessGuard guard{modem};
    modem.setWorkingDirectory(dir.path());
    modem.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray log;
    connect(&modem, &QProcess::readyRead, this, [&] { log += modem.readAll(); });
    modem.start(direwolf, {QStringLiteral("-c"), conf, QStringLiteral("-t"), QStringLiteral("0"),
                           QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-n"),
                           QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),
                           QStringLiteral("-")});
    QVERIFY(modem.waitForStarted(kTimeoutMs));
    QTRY_VERIFY2_WITH_TIMEOUT(log.contains("Ready to accept KISS TCP client"), log.constData(),
                              kTimeoutMs);

    FakeView view;
    view.checked.remove(Control::Check1); // record everything
    SystemClock clock;
    QtTcpSocket socket;
    socket.SetRemoteHost(QStringLiteral("127.0.0.1"));
    socket.SetRemotePort(port);
    testing::FakeProcessControl processes;
    AppController controller(view, clock, socket, processes);
    AppState& state = controller.State();
    state.modem.shownServer = QStringLiteral("127.0.0.1");
    state.modem.shownPort = port;
    state.capture.CapturePath = dir.filePath(QStringLiteral("direwolf_test.kss"));
    QCOMPARE(state.capture.file.Open(state.capture.CapturePath), FailureKind::None);
    view.checked.insert(Control::Check5);
    controller.Check5Click();
    QTRY_COMPARE_WITH_TIMEOUT(socket.State(), 7, kTimeoutMs);
    controller.Timer1();
    QCOMPARE(view.labels.value(Control::Label2),
             QStringLiteral("127.0.0.1:%1 -> Connected").arg(port));
    QCOMPARE(view.lamp, colours::Green);

    QTcpSocket reference;
    QByteArray delivered;
    connect(&reference, &QTcpSocket::readyRead, this, [&] { delivered += reference.readAll(); });
    reference.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(reference.waitForConnected(kTimeoutMs));
    QTRY_VERIFY_WITH_TIMEOUT(log.count("Attached to KISS TCP client") >= 2, kTimeoutMs);

    for (int i = 0; i < messages.size(); ++i) {
        modem.write(audio[i]);
        QTRY_COMPARE_WITH_TIMEOUT(KissFrames(delivered).size(), i + 1, kTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(qsizetype(state.counters.bytes), delivered.size(), kTimeoutMs);
        QCOMPARE(state.counters.packets, i + 1);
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
        QCOMPARE(KissFrames(recording.chunk).size(), 1);
        recorded += recording.chunk;
    }
    QCOMPARE(recorded, delivered);

    // At the end of its audio direwolf ends, and the connection shows the peer's close.
    modem.closeWriteChannel();
    QVERIFY(modem.waitForFinished(kTimeoutMs));
    QTRY_COMPARE_WITH_TIMEOUT(socket.State(), 8, kTimeoutMs);
    controller.Timer1();
    QCOMPARE(view.labels.value(Control::Label2),
             QStringLiteral("127.0.0.1:%1 -> Peer is closing the connection").arg(port));
}

QTEST_GUILESS_MAIN(DirewolfReceptionTest)
#include "DirewolfReceptionTest.moc"
