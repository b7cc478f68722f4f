#include "support/CaptureFileReader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

using telmora::testing::ReadCaptureFile;

namespace {

constexpr int kTimeoutMs = 20000;

// An AX.25 UI frame in KISS framing: QQ1AAA-7 to CQ with text as its info field.
QByteArray KissUiFrame(const QByteArray& text) {
    QByteArray ax25;
    const auto address = [&ax25](const QByteArray& call, int ssid, bool last) {
        const QByteArray padded = call.leftJustified(6, ' ');
        for (char c : padded)
            ax25 += static_cast<char>(c << 1);
        ax25 += static_cast<char>(0x60 | (ssid << 1) | (last ? 1 : 0));
    };
    address("CQ", 0, false);
    address("QQ1AAA", 7, true);
    ax25 += '\x03';
    ax25 += '\xF0';
    ax25 += text;
    return QByteArray("\xC0\x00", 2) + ax25 + '\xC0';
}

void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    file.write(content);
}

} // namespace

// The headless station as a user runs it: the real program, no display, a KISS server on
// 127.0.0.1 that goes away and comes back, and SIGTERM at the end.
class HeadlessStationTest : public QObject {
    Q_OBJECT
private slots:
    void receivesReconnectsAndEndsCleanlyOnSigterm();
    void optionsAndMissingConfig_data();
    void optionsAndMissingConfig();
};

void HeadlessStationTest::receivesReconnectsAndEndsCleanlyOnSigterm() {
    QTemporaryDir dir;
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("captures")));
    WriteFile(dir.filePath(QStringLiteral("conf.ini")),
              QStringLiteral("FILE_PATH=captures\nTCP_SERVER=127.0.0.1\nTCP_PORT=%1\n"
                             "TLEFILE=%2\nRECONNECT_S=1\nTLE_URL=\nWEB_LISTEN=\n")
                  .arg(server.serverPort())
                  .arg(QStringLiteral(TELMORA_TEST_DATA_DIR "/four-satellites.tle"))
                  .toLatin1());

    QProcess station;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    station.setProcessEnvironment(environment);
    station.start(QStringLiteral(TELMORA_PROGRAM),
                  {QStringLiteral("--headless"), QStringLiteral("--connect"),
                   QStringLiteral("--no-filter"), QStringLiteral("--config-dir"), dir.path()});
    QVERIFY(station.waitForStarted(kTimeoutMs));

    // First connection: three frames, then the server closes.
    QVERIFY(server.waitForNewConnection(kTimeoutMs));
    QTcpSocket* first = server.nextPendingConnection();
    QByteArray sent;
    for (const char* text : {"one", "two", "three"}) {
        sent += KissUiFrame(text);
        first->write(KissUiFrame(text));
        first->flush();
        QTest::qWait(50);
    }
    QByteArray output;
    const auto read = [&] {
        output += station.readAllStandardOutput();
        return output;
    };
    QTRY_VERIFY_WITH_TIMEOUT(read().contains("QQ1AAA-7>CQ:three (recorded)"), kTimeoutMs);
    first->disconnectFromHost();

    // The station connects again by itself; two more frames arrive.
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections() || server.waitForNewConnection(100),
                             kTimeoutMs);
    QTcpSocket* second = server.nextPendingConnection();
    QVERIFY(second != nullptr);
    for (const char* text : {"four", "five"}) {
        sent += KissUiFrame(text);
        second->write(KissUiFrame(text));
    }
    second->flush();
    QTRY_VERIFY_WITH_TIMEOUT(read().contains("QQ1AAA-7>CQ:five (recorded)"), kTimeoutMs);

    ::kill(static_cast<pid_t>(station.processId()), SIGTERM);
    QVERIFY(station.waitForFinished(kTimeoutMs));
    QCOMPARE(station.exitStatus(), QProcess::NormalExit);
    QCOMPARE(station.exitCode(), 0);
    read();

    const QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'));
    QCOMPARE(lines.filter(QStringLiteral("(recorded)")).size(), 5);
    QVERIFY(output.contains("reconnecting to 127.0.0.1"));
    QVERIFY(output.contains("-> Peer is closing the connection"));
    QVERIFY(output.contains("stopped: capture file closed"));
    // A monitor line: time, packet number, monitor text, recorded.
    QVERIFY(QRegularExpression(
                QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} UTC #1 "
                               "QQ1AAA-7>CQ:one \\(recorded\\)$"))
                .match(lines.filter(QStringLiteral(":one ")).value(0))
                .hasMatch());

    // Every byte recorded once, in order, in the satellite's capture file.
    QStringList files;
    for (const QFileInfo& folder : QDir(dir.filePath(QStringLiteral("captures")))
                                       .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QFileInfo& file : QDir(folder.filePath()).entryInfoList(QDir::Files))
            files.append(file.filePath());
    QCOMPARE(files.size(), 1);
    QFile capture(files.first());
    QVERIFY(capture.open(QIODevice::ReadOnly));
    QByteArray recorded;
    for (const telmora::testing::Recording& recording :
         ReadCaptureFile(capture.readAll()).recordings)
        recorded += recording.chunk;
    QCOMPARE(recorded, sent);
}

void HeadlessStationTest::optionsAndMissingConfig_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stdoutHas");
    QTest::addColumn<QString>("stderrHas");
    QTest::newRow("version") << QStringList{"--version"} << 0 << "Telmora "
                             << "";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "--headless"
                          << "";
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2 << ""
                                    << "unknown option: --frobnicate";
    QTest::newRow("no conf.ini headless")
        << QStringList{"--headless", "--config-dir", "/nonexistent/station"} << 1 << ""
        << "conf.ini not found (looked for /nonexistent/station/conf.ini)";
    QTest::newRow("no conf.ini for passes")
        << QStringList{"--passes", "--config-dir", "/nonexistent/station"} << 1 << ""
        << "conf.ini not found";
}

void HeadlessStationTest::optionsAndMissingConfig() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, stdoutHas);
    QFETCH(QString, stderrHas);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TELMORA_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(kTimeoutMs));
    QCOMPARE(program.exitCode(), exitCode);
    QVERIFY(QString::fromUtf8(program.readAllStandardOutput()).contains(stdoutHas));
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(err.contains(stderrHas), qPrintable(err));
}

QTEST_GUILESS_MAIN(HeadlessStationTest)
#include "HeadlessStationTest.moc"
