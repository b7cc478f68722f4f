#include "support/CaptureFileReader.h"
#include "support/ElementHttpServer.h"
#include "support/FileTree.h"
#include "support/HostileFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>

using namespace telmora::testing;

namespace {

constexpr int kTimeoutMs = 20000;

// The program under test; TELMORA_UNDER_TEST runs another build of it (to measure a fault
// before and after its mend).
QString Program() {
    return qEnvironmentVariable("TELMORA_UNDER_TEST", QStringLiteral(TELMORA_PROGRAM));
}

const QByteArray kAo7 = "OSCAR 7 (AO-7)\n"
                        "1 07530U 74089B   18020.92882759 -.00000031  00000-0  83259-4 0  9990\n"
                        "2 07530 101.6660 350.5859 0011799 260.7489 115.8236 12.53630761975916\n";
const QByteArray kIssLines =
    "1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992\n"
    "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614\n";
const QByteArray kIssNewer =
    "ISS\n"
    "1 25544U 98067A   18021.89808844  .00002078  00000-0  38550-4 0  9993\n"
    "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614\n";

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

// The program run with no display, its output collected.
class Run {
public:
    explicit Run(const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process_.setProcessEnvironment(environment);
        process_.start(Program(), arguments);
    }
    ~Run() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kTimeoutMs);
        }
    }
    QProcess& Process() { return process_; }
    const QByteArray& Out() {
        out_ += process_.readAllStandardOutput();
        return out_;
    }
    const QByteArray& Err() {
        err_ += process_.readAllStandardError();
        return err_;
    }
    bool Finished() { return process_.state() == QProcess::NotRunning; }
    // Ends a station as SIGTERM does; true when it ended by itself.
    bool Stop() {
        ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
        const bool ended = process_.waitForFinished(kTimeoutMs);
        Out();
        Err();
        return ended;
    }

private:
    QProcess process_;
    QByteArray out_, err_;
};

QStringList CaptureFiles(const QString& root) {
    QStringList files;
    for (const QFileInfo& folder :
         QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        for (const QFileInfo& file : QDir(folder.filePath()).entryInfoList(QDir::Files))
            files.append(file.filePath());
    return files;
}

int FramesIn(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    int frames = 0;
    for (const Recording& recording : ReadCaptureFile(file.readAll()).recordings)
        frames += static_cast<int>(recording.chunk.count('\xC0') / 2);
    return frames;
}

} // namespace

// What the station writes and reads, as a user meets it: the real program with hostile
// files in its folders, and a second station on the same capture folder.
class StationFilesTest : public QObject {
    Q_OBJECT
private slots:
    void updateElementsLeavesNodesAlone_data();
    void updateElementsLeavesNodesAlone();
    void secondStationSparesTheFirstOnesCaptureFile();
    void captureFileThatCannotBeMadeSaysWhy();
    void longAndControlCharacterNamesAreTamed();
};

void StationFilesTest::updateElementsLeavesNodesAlone_data() {
    QTest::addColumn<QString>("file"); // which file is a link to the node
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    for (const char* kind : {"fifo", "device"}) {
        QTest::addRow(".elements-state -> %s", kind)
            << QStringLiteral(".elements-state") << QString::fromLatin1(kind)
            << QStringLiteral("download times not kept in %1/.elements-state: not a regular "
                              "file");
        QTest::addRow("element file -> %s", kind)
            << QStringLiteral("sats.tle") << QString::fromLatin1(kind)
            << QStringLiteral("%1/sats.tle cannot be read");
    }
}

// With a state file or the element file a link to a fifo or a device, the update runs to its
// end at once, says why it kept its hands off, and the node is as it was.
void StationFilesTest::updateElementsLeavesNodesAlone() {
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString node = dir.filePath(QStringLiteral("node"));
    if (!MakeSpecialNode(kind, node)) QSKIP("this node cannot be made here (a device needs root)");
    QVERIFY(QFile::link(QStringLiteral("node"), dir.filePath(file)));
    if (file != QLatin1String("sats.tle"))
        QVERIFY(WriteFile(dir.filePath(QStringLiteral("sats.tle")), "ISS\n" + kIssLines));
    ElementHttpServer server;
    QVERIFY(server.Listen());
    server.AnswerOk("/gp", kIssNewer);
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("conf.ini")),
                      "TLEFILE=sats.tle\nTRANSMITTERS_URL=\nTLE_URL=" +
                          server.Url("/gp").toLatin1() + "\n"));

    QElapsedTimer timer;
    timer.start();
    Run update({QStringLiteral("--update-elements"), QStringLiteral("--config-dir"), dir.path()});
    QTRY_VERIFY_WITH_TIMEOUT(update.Finished(), 10000); // a fifo once held it for ever
    const QString output = QString::fromUtf8(update.Out() + update.Err());
    qInfo("--update-elements with %s -> %s: %lld ms", qPrintable(file), qPrintable(kind),
          static_cast<long long>(timer.elapsed()));
    QVERIFY2(output.contains(said.arg(dir.path())), qPrintable(output));
    QCOMPARE(NodeKind(node), SurvivingKind(kind));
    if (file == QLatin1String("sats.tle")) QCOMPARE(update.Process().exitCode(), 1);
    // The link is still a link, and no temporary file is left behind.
    QVERIFY(QFileInfo(dir.filePath(file)).isSymLink());
    QStringList names = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                   QDir::NoDotAndDotDot, QDir::Name);
    QCOMPARE(names, (QStringList{".elements-state", "conf.ini", "node", "sats.tle"}));
}

// Two stations on one capture folder: the second one is told at start, and its cleanup at
// the satellite change leaves the first one's open (still empty) capture file, so every
// frame the first one records is in its file.
void StationFilesTest::secondStationSparesTheFirstOnesCaptureFile() {
    QTemporaryDir dir;
    QTcpServer kiss;
    QVERIFY(kiss.listen(QHostAddress::LocalHost, 0));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("captures")));
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("sats.tle")), kAo7));
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("conf.ini")),
                      QStringLiteral("FILE_PATH=captures\nTCP_SERVER=127.0.0.1\nTCP_PORT=%1\n"
                                     "TLEFILE=sats.tle\nRECONNECT_S=1\nTLE_URL=\n")
                          .arg(kiss.serverPort())
                          .toLatin1()));
    const QStringList station{QStringLiteral("--headless"), QStringLiteral("--no-filter"),
                              QStringLiteral("--config-dir"), dir.path()};

    Run first(QStringList{QStringLiteral("--connect")} + station);
    QTRY_VERIFY_WITH_TIMEOUT(first.Out().contains("capturing to"), kTimeoutMs);
    QVERIFY(kiss.hasPendingConnections() || kiss.waitForNewConnection(kTimeoutMs));
    QTcpSocket* peer = kiss.nextPendingConnection();

    Run second(station);
    QTRY_VERIFY_WITH_TIMEOUT(second.Out().contains("capturing to"), kTimeoutMs);
    const bool told =
        second.Out().contains("problem: another station records into the capture folder");
    QVERIFY(second.Stop());

    constexpr int kFrames = 20;
    for (int i = 0; i < kFrames; ++i)
        peer->write(KissUiFrame("frame " + QByteArray::number(i)));
    peer->flush();
    QTRY_COMPARE_WITH_TIMEOUT(first.Out().count("(recorded)"), kFrames, kTimeoutMs);
    QVERIFY(first.Stop());

    const QStringList files = CaptureFiles(dir.filePath(QStringLiteral("captures")));
    int recorded = 0;
    for (const QString& file : files)
        recorded += FramesIn(file);
    qInfo("two stations on one capture folder: %d of %d frames in a capture file", recorded,
          kFrames);
    QCOMPARE(recorded, kFrames);
    QVERIFY2(told, second.Out().constData());
    QVERIFY(!first.Out().contains("another station"));
}

// A satellite whose capture file cannot be made (here a file stands where its folder goes)
// says why on the console, and every frame says why it was not recorded.
void StationFilesTest::captureFileThatCannotBeMadeSaysWhy() {
    QTemporaryDir dir;
    QTcpServer kiss;
    QVERIFY(kiss.listen(QHostAddress::LocalHost, 0));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("captures")));
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("captures/OSCAR7(AO-7)")), "in the way"));
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("sats.tle")), kAo7));
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("conf.ini")),
                      QStringLiteral("FILE_PATH=captures\nTCP_SERVER=127.0.0.1\nTCP_PORT=%1\n"
                                     "TLEFILE=sats.tle\nTLE_URL=\n")
                          .arg(kiss.serverPort())
                          .toLatin1()));
    Run station({QStringLiteral("--headless"), QStringLiteral("--connect"),
                 QStringLiteral("--no-filter"), QStringLiteral("--config-dir"), dir.path()});
    QVERIFY(kiss.waitForNewConnection(kTimeoutMs));
    QTcpSocket* peer = kiss.nextPendingConnection();
    peer->write(KissUiFrame("lost"));
    peer->flush();
    QTRY_VERIFY_WITH_TIMEOUT(station.Out().contains(":lost (not recorded"), kTimeoutMs);
    QVERIFY(station.Stop());
    const QString out = QString::fromUtf8(station.Out());
    QVERIFY2(out.contains(QRegularExpression(
                 QStringLiteral("satellite OSCAR 7 \\(AO-7\\), capturing to nothing \\(no capture "
                                "file: \\S+/captures/OSCAR7\\(AO-7\\)/\\S+\\.kss cannot be made: "
                                "Not a directory\\)"))),
             qPrintable(out));
    QVERIFY2(out.contains(QRegularExpression(
                 QStringLiteral("QQ1AAA-7>CQ:lost \\(not recorded: no capture file, \\S+ cannot "
                                "be made: Not a directory\\)"))),
             qPrintable(out));
}

// Names of 65 and 50,000 characters in the element file are refused by catalogue number at
// start; a name with ESC and BEL is listed with them replaced, and no control character
// reaches the terminal.
void StationFilesTest::longAndControlCharacterNamesAreTamed() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("captures")));
    QByteArray elements = QByteArray(65, 'S') + "\n" + kIssLines;
    elements += QByteArray(50000, 'L') + "\n" + kAo7.mid(kAo7.indexOf('\n') + 1);
    elements += "BELL\x07" "ESC\x1B[2J\n" + kIssLines;
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("sats.tle")), elements));
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("conf.ini")),
                      "FILE_PATH=captures\nTLEFILE=sats.tle\nTLE_URL=\n"));
    QElapsedTimer timer;
    timer.start();
    Run station({QStringLiteral("--headless"), QStringLiteral("--config-dir"), dir.path()});
    QTRY_VERIFY_WITH_TIMEOUT(station.Out().contains("capturing to"), kTimeoutMs);
    qInfo("start-up with a 50,000-character name: %lld ms to the first satellite",
          static_cast<long long>(timer.elapsed()));
    QVERIFY(station.Stop());
    const QByteArray out = station.Out() + station.Err();
    QVERIFY2(out.contains("problem: satellite 25544 refused: its name has 65 characters"),
             out.left(2000).constData());
    QVERIFY(out.contains("problem: satellite 7530 refused: its name has 50000 characters"));
    QVERIFY(out.contains("satellite BELL?ESC?[2J, capturing to"));
    QVERIFY(!out.contains('\x1B'));
    QVERIFY(!out.contains('\x07'));
    QVERIFY(out.size() < 10000);
    QCOMPARE(QDir(dir.filePath(QStringLiteral("captures"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{"BELL?ESC?[2J"});
}

QTEST_GUILESS_MAIN(StationFilesTest)
#include "StationFilesTest.moc"
