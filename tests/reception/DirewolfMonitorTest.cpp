#include "reception/Ax25.h"
#include "reception/KissDeframer.h"
#include "support/DirewolfKissServer.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace telmora;

namespace {
constexpr int kTimeoutMs = 30000;

} // namespace

// direwolf as the oracle: it modulates frames given in monitor form (gen_packets), decodes
// the audio, prints each frame's monitor line and serves the frame over KISS TCP. The KISS
// stream, cut by the deframer in chunks of any size, must give direwolf's own lines.
class DirewolfMonitorTest : public QObject {
    Q_OBJECT
private slots:
    void monitorTextMatchesDirewolf();
};

void DirewolfMonitorTest::monitorTextMatchesDirewolf() {
    if (!testing::DirewolfKissServer::Available()) QSKIP("direwolf is not installed");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // gen_packets reads <0xNN> as one byte; every line end becomes part of the information.
    // (direwolf shows a blank right before a NUL byte as <0x20>, as if it ended the text; a
    // blank is shown as itself here, so none stands there.)
    const QByteArray messages = "WB2OSZ-5>APDW15,WIDE1-1*,WIDE2-2:hello\n"
                                "N0CALL>CQ-15:binary=<0x00><0x0d><0x7f><0xff> end\n"
                                "DL1ABC-12>TELEM,RELAY*,WIDE2-1:escapes <0xc0> and <0xdb>\n"
                                "K2XYZ>BEACON:~ tilde and space\n";
    const QByteArray samples = testing::DirewolfKissServer::Audio(dir.path(), messages);
    QVERIFY(!samples.isEmpty());
    const QByteArray audio = samples + QByteArray(88200, '\0'); // and a second of quiet

    testing::DirewolfKissServer modem(dir.path());
    QVERIFY2(modem.Start(kTimeoutMs), modem.Log().constData());
    const quint16 port = modem.Port();
    const QByteArray& log = modem.Log();

    // The stream is cut as it arrives, in whatever chunks the socket gives.
    QTcpSocket client;
    KissDeframer live;
    QStringList liveTexts;
    QByteArray stream;
    connect(&client, &QTcpSocket::readyRead, this, [&] {
        const QByteArray chunk = client.readAll();
        stream += chunk;
        live.Feed(chunk, [&](KissFrame&& frame) {
            QCOMPARE(frame.command, 0);
            liveTexts.append(MonitorText(QByteArrayView(frame.data)));
        });
    });
    client.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(client.waitForConnected(kTimeoutMs));
    QTRY_VERIFY_WITH_TIMEOUT(modem.ClientsAttached() >= 1, kTimeoutMs);
    modem.Play(audio);
    QTRY_COMPARE_WITH_TIMEOUT(liveTexts.size(), 4, kTimeoutMs);

    // direwolf's own monitor lines: "[0.3] SRC>DST...:info". direwolf passes bytes 0x80 to
    // 0xFD through as they are (for UTF-8 text); here every byte above 0x7E is written <0xNN>.
    QStringList direwolfTexts;
    static const QRegularExpression decoded(QStringLiteral("^\\[\\d+\\.\\d+\\] (.*)$"),
                                            QRegularExpression::MultilineOption);
    for (auto it = decoded.globalMatch(QString::fromLatin1(log).remove(QLatin1Char('\r')));
         it.hasNext();) {
        QString line;
        for (const QChar c : it.next().captured(1))
            line += c.unicode() > 0x7E
                        ? QStringLiteral("<0x%1>").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                        : QString(c);
        direwolfTexts.append(line);
    }
    QCOMPARE(liveTexts, direwolfTexts);
    QVERIFY2(
        liveTexts[1].startsWith(QStringLiteral("N0CALL>CQ-15:binary=<0x00><0x0d><0x7f><0xff> end")),
        qPrintable(liveTexts[1]));

    // The same stream fed one byte at a time gives the same frames.
    KissDeframer byByte;
    QStringList byteTexts;
    for (const char byte : stream)
        byByte.Feed(&byte, 1, [&](KissFrame&& frame) {
            byteTexts.append(MonitorText(QByteArrayView(frame.data)));
        });
    QCOMPARE(byteTexts, liveTexts);
}

QTEST_GUILESS_MAIN(DirewolfMonitorTest)
#include "DirewolfMonitorTest.moc"
