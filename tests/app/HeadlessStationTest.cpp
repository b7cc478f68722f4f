#include "support/CaptureFileReader.h"
#include "support/ModemScript.h"
#include "support/PeakMemory.h"
#include "support/StationRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using telmora::testing::KissUiFrame;
using telmora::testing::PeakRssKib;
using telmora::testing::ReadCaptureFile;
using telmora::testing::StationRun;

namespace {

constexpr int kTimeoutMs = 20000;

void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    file.write(content);
}

// Every byte recorded in the capture files under captures/, in order.
QByteArray RecordedBytes(const QString& captures) {
    QByteArray recorded;
    for (const QFileInfo& folder :
         QDir(captures).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        for (const QFileInfo& file : QDir(folder.filePath()).entryInfoList(QDir::Files)) {
            QFile capture(file.filePath());
            if (!capture.open(QIODevice::ReadOnly)) continue;
            for (const telmora::testing::Recording& recording :
                 ReadCaptureFile(capture.readAll()).recordings)
                recorded += recording.chunk;
        }
    return recorded;
}

// A headless station whose output goes into a pipe that the test reads, or not, as it
// pleases; a KISS server on 127.0.0.1 for it to connect to.
struct PipedStation {
    PipedStation() {
        if (!server.listen(QHostAddress::LocalHost, 0)) qFatal("cannot listen");
        QDir(dir.path()).mkdir(QStringLiteral("captures"));
        if (::pipe2(out, O_CLOEXEC) != 0) qFatal("no pipe");
    }
    ~PipedStation() {
        if (station.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(station.processId()), SIGKILL);
            station.waitForFinished(5000);
        }
        CloseReader();
        if (out[1] >= 0) ::close(out[1]);
    }
    void WriteConf(const QString& extra = {}) {
        WriteFile(dir.filePath(QStringLiteral("conf.ini")),
                  QStringLiteral("FILE_PATH=captures\nTCP_SERVER=127.0.0.1\nTCP_PORT=%1\n"
                                 "TLEFILE=%2\nRECONNECT_S=1\nTLE_URL=\n%3")
                      .arg(server.serverPort())
                      .arg(QStringLiteral(TELMORA_TEST_DATA_DIR "/four-satellites.tle"), extra)
                      .toLatin1());
    }
    bool Start(QStringList arguments = {}) {
        station.setProcessChannelMode(QProcess::ForwardedChannels);
        const int writeEnd = out[1];
        arguments << QStringLiteral("--headless") << QStringLiteral("--connect")
                  << QStringLiteral("--no-filter") << QStringLiteral("--config-dir") << dir.path();
        run.Start(QStringLiteral(TELMORA_PROGRAM), arguments,
                  [writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
        if (!station.waitForStarted(kTimeoutMs)) return false;
        ::close(out[1]);
        out[1] = -1;
        if (!server.waitForNewConnection(kTimeoutMs)) return false;
        peer = server.nextPendingConnection();
        return peer != nullptr;
    }
    // Sends frames of about frameBytes each until total bytes have gone; the bytes sent.
    QByteArray Send(qint64 total, int frameBytes = 250) {
        QByteArray sent;
        for (int i = 0; sent.size() < total; ++i) {
            const QByteArray text =
                QByteArray::number(i).rightJustified(8, '0') + QByteArray(frameBytes - 24, 'x');
            sent += KissUiFrame(text);
        }
        peer->write(sent);
        return sent;
    }
    // What the pipe holds now, without waiting.
    QByteArray ReadAvailable() {
        QByteArray got;
        const int flags = ::fcntl(out[0], F_GETFL);
        ::fcntl(out[0], F_SETFL, flags | O_NONBLOCK);
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, n);
        }
        return got;
    }
    void CloseReader() {
        if (out[0] >= 0) ::close(out[0]);
        out[0] = -1;
    }
    QString Captures() const { return dir.filePath(QStringLiteral("captures")); }
    // Waits until the station has recorded bytes; false when it had not within the bound.
    bool WaitRecorded(const QByteArray& bytes) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < kTimeoutMs) {
            if (peer->bytesToWrite() == 0 && RecordedBytes(Captures()).size() >= bytes.size())
                break;
            QTest::qWait(100);
        }
        return RecordedBytes(Captures()) == bytes;
    }
    // Sends sig and waits for the end; the milliseconds it took, or -1.
    qint64 EndBy(int sig) {
        QElapsedTimer elapsed;
        elapsed.start();
        ::kill(static_cast<pid_t>(station.processId()), sig);
        if (!station.waitForFinished(kTimeoutMs)) return -1;
        return elapsed.elapsed();
    }

    QTemporaryDir dir;
    QTcpServer server;
    QTcpSocket* peer = nullptr;
    StationRun run;
    QProcess& station = run.Process();
    int out[2] = {-1, -1};
};

} // namespace

// The headless station as a user runs it: the real program, no display, a KISS server on
// 127.0.0.1 that goes away and comes back, and SIGTERM at the end.
class HeadlessStationTest : public QObject {
    Q_OBJECT
private slots:
    void receivesReconnectsAndEndsCleanlyOnSigterm();
    void saysWhyItNeitherConnectsNorRecords();
    void optionsAndMissingConfig_data();
    void optionsAndMissingConfig();
    void stalledReaderCostsLinesNotRecordings();
    void readerThatGoesAwayEndsOnlyThePrinting();
    void hangUpRunsTheShutdownSteps();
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

    StationRun station(QStringLiteral(TELMORA_PROGRAM),
                       {QStringLiteral("--headless"), QStringLiteral("--connect"),
                        QStringLiteral("--no-filter"), QStringLiteral("--config-dir"), dir.path()});
    QVERIFY(station.Process().waitForStarted(kTimeoutMs));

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
    const auto read = [&] { return output = station.Out(); };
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
    // A frame whose calls are blanks, as some satellites send them, is a frame like any other.
    sent += KissUiFrame("blank calls", "", "", 0);
    second->write(KissUiFrame("blank calls", "", "", 0));
    second->flush();
    QTRY_VERIFY_WITH_TIMEOUT(read().contains("QQ1AAA-7>CQ:five (recorded)"), kTimeoutMs);
    QTRY_VERIFY2_WITH_TIMEOUT(read().contains(" >:blank calls (recorded)"), output.constData(),
                              kTimeoutMs);

    QVERIFY(station.Stop(SIGTERM));
    QCOMPARE(station.Process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(station.Process().exitCode(), 0);
    read();

    const QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'));
    QCOMPARE(lines.filter(QStringLiteral("(recorded)")).size(), 6);
    QVERIFY(!output.contains("malformed"));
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

void HeadlessStationTest::saysWhyItNeitherConnectsNorRecords() {
    // A geostationary satellite on the far side of the earth never rises at the station.
    QTemporaryDir dir;
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    WriteFile(dir.filePath(QStringLiteral("conf.ini")),
              QStringLiteral("TCP_SERVER=127.0.0.1\nTCP_PORT=%1\nTLEFILE=%2\nTLE_URL=\n"
                             "QTH_LAT=48.1\nQTH_LONG=11.5\n")
                  .arg(server.serverPort())
                  .arg(QStringLiteral(TELMORA_TEST_DATA_DIR "/passes.tle"))
                  .toLatin1());
    const QStringList common{QStringLiteral("--headless"), QStringLiteral("--satellite"),
                             QStringLiteral("HIMAWARI-8"), QStringLiteral("--config-dir"),
                             dir.path()};

    // Without --connect it says once that it does not connect, and how to.
    StationRun idle(QStringLiteral(TELMORA_PROGRAM), common);
    QTRY_VERIFY_WITH_TIMEOUT(idle.Out().contains("tracking "), kTimeoutMs);
    QVERIFY(idle.Stop(SIGTERM));
    const QByteArray& idleOutput = idle.Out();
    QCOMPARE(idleOutput.count("not connecting to 127.0.0.1:"), 1);
    QVERIFY(idleOutput.contains("start with --connect"));

    // Connected, with the visibility filter on: each frame says why it was not recorded.
    StationRun station(QStringLiteral(TELMORA_PROGRAM), common + QStringList{"--connect"});
    QVERIFY(server.waitForNewConnection(kTimeoutMs));
    QTcpSocket* peer = server.nextPendingConnection();
    peer->write(KissUiFrame("low"));
    peer->flush();
    QTRY_VERIFY_WITH_TIMEOUT(station.Out().contains("QQ1AAA-7>CQ:low (not recorded: "), kTimeoutMs);
    QVERIFY(station.Stop(SIGTERM));
    const QByteArray& output = station.Out();
    QVERIFY2(output.contains("QQ1AAA-7>CQ:low (not recorded: below the horizon)"),
             output.constData());
    QVERIFY(!output.contains("not connecting"));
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
    QTest::newRow("telemetry form unknown")
        << QStringList{"--headless", "--telemetry", "xml"} << 2 << ""
        << "--telemetry needs text, json or off";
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
    StationRun program(QStringLiteral(TELMORA_PROGRAM), arguments);
    QVERIFY(program.Process().waitForFinished(kTimeoutMs));
    QCOMPARE(program.Process().exitCode(), exitCode);
    QVERIFY(QString::fromUtf8(program.Out()).contains(stdoutHas));
    const QString err = QString::fromUtf8(program.Err());
    QVERIFY2(err.contains(stderrHas), qPrintable(err));
}

// Output into a pipe that nobody reads (a stalled journal, `| less` left alone): every byte
// is still recorded, SIGTERM still ends the station at once, and once the reader takes its
// lines again the station says how many it could not print.
void HeadlessStationTest::stalledReaderCostsLinesNotRecordings() {
    PipedStation piped;
    piped.WriteConf();
    QVERIFY(piped.Start());
    // About 1.5 MB of frames: their monitor lines are more than a pipe and the station's
    // output buffer hold together.
    QByteArray sent = piped.Send(1500 * 1000);
    const bool all = piped.WaitRecorded(sent);
    qInfo("stalled reader: %lld of %lld bytes recorded, peak RSS %ld KiB",
          static_cast<long long>(RecordedBytes(piped.Captures()).size()),
          static_cast<long long>(sent.size()), PeakRssKib(piped.station.processId()));
    QVERIFY(all);

    // The reader takes its lines again: what was dropped is counted, then lines go on.
    QByteArray output = piped.ReadAvailable();
    QVERIFY(output.startsWith("Telmora "));
    sent += piped.Send(1, 40);
    QTRY_VERIFY_WITH_TIMEOUT((output += piped.ReadAvailable()).contains("lines not printed"),
                             kTimeoutMs);
    // Every frame's line is printed or counted as not printed (the reader may fall behind more
    // than once); the lines after a count may still be on their way.
    const QRegularExpression count(QStringLiteral("\n(\\d+) lines not printed\n"));
    const auto accounted = [&] {
        output += piped.ReadAvailable();
        const QString text = QString::fromUtf8(output);
        int lines = text.count(QStringLiteral("(recorded)"));
        for (auto it = count.globalMatch(text); it.hasNext();)
            lines += it.next().captured(1).toInt();
        return lines;
    };
    QVERIFY(count.match(QString::fromUtf8(output)).hasMatch());
    const int frames = sent.count('\xC0') / 2;
    QTRY_COMPARE_WITH_TIMEOUT(accounted(), frames, kTimeoutMs);
    QVERIFY(piped.WaitRecorded(sent));

    // Stalled again, and SIGTERM served at once.
    piped.Send(1500 * 1000);
    QTest::qWait(500);
    const qint64 ms = piped.EndBy(SIGTERM);
    qInfo("SIGTERM with a stalled reader: ended after %lld ms", static_cast<long long>(ms));
    QVERIFY(ms >= 0 && ms < 5000);
    QCOMPARE(piped.station.exitStatus(), QProcess::NormalExit);
    QCOMPARE(piped.station.exitCode(), 0);
}

// A reader that exits (`| head`): the station keeps receiving and recording.
void HeadlessStationTest::readerThatGoesAwayEndsOnlyThePrinting() {
    PipedStation piped;
    piped.WriteConf();
    QVERIFY(piped.Start());
    QByteArray sent = piped.Send(2000);
    QByteArray output;
    QTRY_VERIFY2_WITH_TIMEOUT((output += piped.ReadAvailable()).contains("(recorded)"),
                              output.constData(), kTimeoutMs);
    piped.CloseReader();
    sent += piped.Send(300 * 1000);
    QVERIFY(piped.WaitRecorded(sent));
    QCOMPARE(piped.station.state(), QProcess::Running);
    QVERIFY(piped.EndBy(SIGTERM) >= 0);
    QCOMPARE(piped.station.exitStatus(), QProcess::NormalExit);
    QCOMPARE(piped.station.exitCode(), 0);
}

// SIGHUP (a closed terminal, a service manager) runs the same shutdown steps as SIGTERM:
// the modem program started for the satellite is ended too.
void HeadlessStationTest::hangUpRunsTheShutdownSteps() {
    PipedStation piped;
    const QString modem = telmora::testing::WriteModemScript(piped.dir.path(), "modem.sh");
    WriteFile(piped.dir.filePath(QStringLiteral("sat_app.ini")),
              QStringLiteral("ISS (ZARYA);127.0.0.1;%1;%2\r\n")
                  .arg(piped.server.serverPort())
                  .arg(modem)
                  .toUtf8());
    piped.WriteConf();
    QVERIFY(piped.Start(
        {QStringLiteral("--modem"), QStringLiteral("--satellite"), QStringLiteral("ISS (ZARYA)")}));
    QVERIFY(telmora::testing::WaitForScriptStart(modem) > 0);
    QVERIFY(piped.EndBy(SIGHUP) >= 0);
    QCOMPARE(piped.station.exitStatus(), QProcess::NormalExit);
    QCOMPARE(piped.station.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(telmora::testing::FileExists(modem + QStringLiteral(".terminated")),
                             kTimeoutMs);
    QVERIFY(piped.ReadAvailable().contains("stopped: capture file closed"));
}

QTEST_GUILESS_MAIN(HeadlessStationTest)
#include "HeadlessStationTest.moc"
