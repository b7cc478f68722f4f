/*
 * Checks RestartModem, which looks up the selected satellite in sat_app.ini, ends the program
 * started for the previous satellite, starts the program named on the matching line and reconnects
 * the station's socket. Station gathers what a restart reads and changes: the config with its
 * displayed server and port, the recording socket, the view that counts yields and shows Label5,
 * the stored process id and real POSIX process control. The socket, and in one test
 * RecordingProcessControl, append to the same log, so the tests can check the order of close, end,
 * start and connect. A full restart runs three pauses of 10000 yields plus one single yield.
 */
#include "catalogue/ModemRestart.h"

#include "common/PosixProcessControl.h"
#include "config/StationConfig.h"
#include "support/FakeView.h"
#include "support/ModemScript.h"
#include "support/RecordingTcpSocket.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

using namespace telmora;
using namespace telmora::testing;

namespace {

// A station whose conf.ini server is 127.0.0.1:8001 (shown as CONFHOST:8001), with two
// stand-in modem programs a.sh and b.sh next to sat_app.ini.
struct Station {
    Station() {
        config.TCP_SERVER = QStringLiteral("CONFHOST");
        config.TCP_PORT = 8001;
        socket.SetRemoteHost(QStringLiteral("127.0.0.1"));
        socket.SetRemotePort(8001);
        // Socket actions go into the list the tests compare.
        socket.log = &log;
        // sat_app.ini and the two scripts live in the temporary directory.
        view.appDir = dir.path();
        a = WriteModemScript(dir.path(), QStringLiteral("a.sh"));
        b = WriteModemScript(dir.path(), QStringLiteral("b.sh"));
    }
    // The destructor body runs before the members are destroyed, so dir still exists while the
    // .stop files are touched.
    ~Station() {
        // Leave no stand-in running, whatever the test did.
        TouchFile(a + QStringLiteral(".stop"));
        TouchFile(b + QStringLiteral(".stop"));
    }

    // "%a" and "%b" stand for the two programs.
    void WriteSatApp(QString content) {
        // The placeholders become the scripts' full paths, so the lines name executable files that
        // exist.
        content.replace(QStringLiteral("%a"), a).replace(QStringLiteral("%b"), b);
        QFile file(SatApp());
        // Truncate, so a second call replaces the whole content.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content.toUtf8());
    }
    QString SatApp() const { return dir.filePath(QStringLiteral("sat_app.ini")); }

    // Sets the selection the view reports and passes the stored process id by reference, so a
    // restart can replace it.
    FailureKind Restart(const QString& satellite) {
        view.selected = satellite;
        return RestartModem(SatApp(), config, modemProcessId, view, socket, processes,
                            minimumPauseMs);
    }

    QTemporaryDir dir;
    QString a;
    QString b;
    StationConfig config;
    // 0 means nothing has been started, so the first restart has no program to end.
    std::int64_t modemProcessId = 0;
    int minimumPauseMs = 0; // pauses of their 10000 yields only, unless a test wants more
    FakeView view;
    QStringList log;
    RecordingTcpSocket socket;
    // Real process control, so the scripts run as child processes and their marker files can be
    // watched.
    PosixProcessControl processes;
};

// Records the calls, for the test that follows the order of the steps.
class RecordingProcessControl : public ProcessControl {
public:
    // Holds a reference to the caller's list, which must outlive this object.
    explicit RecordingProcessControl(QStringList& log) : log_(log) {}
    std::int64_t Start(const QString& path) override {
        log_.append(QStringLiteral("start ") + path);
        // A fixed id, so the test can check that RestartModem stored the returned value.
        return 4242;
    }
    void End(std::int64_t pid) override { log_.append(QStringLiteral("end %1").arg(pid)); }

private:
    QStringList& log_;
};

} // namespace

class ModemRestartTest : public QObject {
    Q_OBJECT

private slots:
    void firstRestartEndsNothingAndStartsTheAssignedProgram();
    void nextRestartEndsThePreviousProgramAndStartsTheNewOne();
    void stepsRunInOrderAroundThePauses();
    void satelliteWithoutALineClosesAndClearsTheDisplayedServer();
    void failedSearchLeavesEverythingAsItWas_data();
    void failedSearchLeavesEverythingAsItWas();
    void matchWithoutAStartableProgramEndsThePreviousOneOnly_data();
    void matchWithoutAStartableProgramEndsThePreviousOneOnly();
    void nameIsComparedExactlyAsListed_data();
    void nameIsComparedExactlyAsListed();
    void firstMatchingLineWinsAndExtraFieldsAreIgnored();
    void displayedPortIsRoundedHalfToEven_data();
    void displayedPortIsRoundedHalfToEven();
    void pausesLastTheirMinimumWhileEventsRun();
};

void ModemRestartTest::firstRestartEndsNothingAndStartsTheAssignedProgram() {
    Station station;
    station.WriteSatApp(
        QStringLiteral("ISS;otherhost;8100;%b\r\nAO-73;remote.example;9000;%a\r\n"));

    QCOMPARE(station.Restart(QStringLiteral("AO-73")), FailureKind::None);

    QVERIFY(station.modemProcessId > 0);
    // The started script reports the same process id that RestartModem stored.
    QCOMPARE(WaitForScriptStart(station.a), static_cast<long>(station.modemProcessId));
    QVERIFY(!FileExists(station.b + QStringLiteral(".started")));
    QCOMPARE(station.view.labels.value(Control::Label5), station.a);
    QCOMPARE(station.config.TCP_SERVER, QStringLiteral("remote.example"));
    QCOMPARE(station.config.TCP_PORT, 9000);
    // The connection goes to the conf.ini server, whatever the line shows.
    QCOMPARE(station.log, (QStringList{"close", "connect 127.0.0.1:8001"}));
    // Three pauses of 10000 yields each, plus the one yield right after the start.
    QCOMPARE(station.view.yields, 3 * 10000 + 1);
}

void ModemRestartTest::nextRestartEndsThePreviousProgramAndStartsTheNewOne() {
    Station station;
    station.WriteSatApp(QStringLiteral("AO-73;localhost;8100;%a\r\nISS;localhost;8100;%b\r\n"));
    QCOMPARE(station.Restart(QStringLiteral("AO-73")), FailureKind::None);
    const std::int64_t first = station.modemProcessId;
    QVERIFY(WaitForScriptStart(station.a) > 0);

    QCOMPARE(station.Restart(QStringLiteral("ISS")), FailureKind::None);

    QTRY_VERIFY_WITH_TIMEOUT(FileExists(station.a + QStringLiteral(".terminated")), 20000);
    QCOMPARE(WaitForScriptStart(station.b), static_cast<long>(station.modemProcessId));
    QVERIFY(station.modemProcessId != first);
    QCOMPARE(station.view.labels.value(Control::Label5), station.b);

    // Shutdown ends the one running now, and ending it again does nothing.
    EndModemProcess(station.processes, station.modemProcessId);
    QTRY_VERIFY_WITH_TIMEOUT(FileExists(station.b + QStringLiteral(".terminated")), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!station.processes.IsRunningChild(station.modemProcessId), 20000);
    EndModemProcess(station.processes, station.modemProcessId);
    EndModemProcess(station.processes, first);
}

void ModemRestartTest::stepsRunInOrderAroundThePauses() {
    Station station;
    station.WriteSatApp(QStringLiteral("AO-73;remote.example;9000;/opt/modem/run\r\n"));
    // A previous program id, so the end step has something to log.
    station.modemProcessId = 77;
    RecordingProcessControl processes(station.log);
    QString serverInSecondPause;
    QString serverInSingleYield;
    QString serverInThirdPause;
    QString label5InThirdPause;
    // Runs after each yield with the running count in yields; consecutive yields are merged into
    // one yield xN entry to keep the log short.
    station.view.onYield = [&] {
        const int n = station.view.yields;
        // mid(7) skips the text yield x; the log already holds close before the first yield.
        if (station.log.last().startsWith(QStringLiteral("yield")))
            station.log.last() =
                QStringLiteral("yield x%1").arg(station.log.last().mid(7).toInt() + 1);
        else
            station.log.append(QStringLiteral("yield x1"));
        // Yields 10001 to 20000 form the second pause; 20001 is the single yield after the start
        // and 20002 opens the third pause.
        if (n == 15000) serverInSecondPause = station.config.TCP_SERVER;
        if (n == 20001) serverInSingleYield = station.config.TCP_SERVER;
        // By the third pause the displayed server and Label5 already show the matching line.
        if (n == 20002) {
            serverInThirdPause = station.config.TCP_SERVER;
            label5InThirdPause = station.view.labels.value(Control::Label5);
        }
    };
    station.view.selected = QStringLiteral("AO-73");

    QCOMPARE(RestartModem(station.SatApp(), station.config, station.modemProcessId, station.view,
                          station.socket, processes, 0),
             FailureKind::None);

    // The single yield after the start and the third pause follow each other directly.
    QCOMPARE(station.log,
             (QStringList{"close", "yield x10000", "end 77", "yield x10000", "start /opt/modem/run",
                          "yield x10001", "connect 127.0.0.1:8001"}));
    QCOMPARE(station.modemProcessId, std::int64_t{4242});
    QCOMPARE(serverInSecondPause, QStringLiteral("CONFHOST"));
    QCOMPARE(serverInSingleYield, QStringLiteral("CONFHOST"));
    QCOMPARE(serverInThirdPause, QStringLiteral("remote.example"));
    QCOMPARE(label5InThirdPause, QStringLiteral("/opt/modem/run"));
}

void ModemRestartTest::satelliteWithoutALineClosesAndClearsTheDisplayedServer() {
    Station station;
    station.WriteSatApp(QStringLiteral("ISS;localhost;8100;%a\r\n"));
    QCOMPARE(station.Restart(QStringLiteral("ISS")), FailureKind::None);
    const std::int64_t running = station.modemProcessId;
    QVERIFY(WaitForScriptStart(station.a) > 0);
    station.log.clear();
    // Counters cleared, so the checks below see only the second restart.
    station.view.yields = 0;

    // AO-73 has no line here, which counts as success, not failure.
    QCOMPARE(station.Restart(QStringLiteral("AO-73")), FailureKind::None);

    // Only the socket closes: no pause, no end, no start and no connect.
    QCOMPARE(station.log, QStringList{"close"});
    // Server and port are cleared, while the earlier program keeps running and Label5 still shows
    // it.
    QCOMPARE(station.config.TCP_SERVER, QString());
    QCOMPARE(station.config.TCP_PORT, 0);
    QCOMPARE(station.modemProcessId, running);
    QVERIFY(station.processes.IsRunningChild(running));
    QCOMPARE(station.view.yields, 0);
    QCOMPARE(station.view.labels.value(Control::Label5), station.a);
}

void ModemRestartTest::failedSearchLeavesEverythingAsItWas_data() {
    QTest::addColumn<QString>("content"); // "<none>": no sat_app.ini at all
    QTest::newRow("no sat_app.ini") << QStringLiteral("<none>");
    // An empty line ends the search, so the match after it is never reached.
    QTest::newRow("empty line before the match")
        << QStringLiteral("ISS;h;1;%b\r\n\r\nAO-73;h;1;%a\r\n");
    QTest::newRow("empty line and no match after it")
        << QStringLiteral("ISS;h;1;%b\r\n\r\nSO-50;h;1;%a");
    QTest::newRow("empty first line") << QStringLiteral("\r\nAO-73;h;1;%a\r\n");
    QTest::newRow("empty file") << QString();
    // Refused without blocking or reading it, though it holds the match.
    QTest::newRow("sat_app.ini is a fifo") << QStringLiteral("<fifo>");
    // Refused by its size, although its first line matches.
    QTest::newRow("sat_app.ini over 1 MiB")
        << QStringLiteral("AO-73;h;1;%a\r\n") + QString(1024 * 1024, QLatin1Char('#'));
}

void ModemRestartTest::failedSearchLeavesEverythingAsItWas() {
    QFETCH(QString, content);
    Station station;
    if (content == QStringLiteral("<fifo>"))
        QCOMPARE(::mkfifo(QFile::encodeName(station.SatApp()).constData(), 0600), 0);
    else if (content != QStringLiteral("<none>"))
        station.WriteSatApp(content);
    station.modemProcessId = 1234;
    station.view.SetLabelText(Control::Label5, QStringLiteral("earlier program"));

    ::alarm(10); // a restart that blocks on the fifo ends the test program here
    // Only a kind other than None is required; which kind is not fixed.
    QVERIFY(station.Restart(QStringLiteral("AO-73")) != FailureKind::None);
    ::alarm(0);

    // Nothing is touched: no socket action, CONFHOST:8001 stays, and the id, Label5 and yield
    // count keep their earlier values.
    QCOMPARE(station.log, QStringList{});
    QCOMPARE(station.config.TCP_SERVER, QStringLiteral("CONFHOST"));
    QCOMPARE(station.config.TCP_PORT, 8001);
    QCOMPARE(station.modemProcessId, std::int64_t{1234});
    QCOMPARE(station.view.labels.value(Control::Label5), QStringLiteral("earlier program"));
    QCOMPARE(station.view.yields, 0);
    QVERIFY(!FileExists(station.a + QStringLiteral(".started")));
}

void ModemRestartTest::matchWithoutAStartableProgramEndsThePreviousOneOnly_data() {
    QTest::addColumn<QString>("line"); // "%a" is the program a.sh
    QTest::newRow("fewer than four fields") << QStringLiteral("AO-73;remote;9000");
    QTest::newRow("only the name") << QStringLiteral("AO-73");
    QTest::newRow("missing program") << QStringLiteral("AO-73;remote;9000;%a-missing");
    // The field is not split into a program and its arguments, so this row must fail to start
    // anything.
    QTest::newRow("program with arguments") << QStringLiteral("AO-73;remote;9000;%a --port 8100");
    // These rows put shell syntax in the program field; the .pwned check below shows none of it
    // ran.
    QTest::newRow("shell list") << QStringLiteral("AO-73;remote;9000;%a && touch %a.pwned");
    QTest::newRow("shell pipe") << QStringLiteral("AO-73;remote;9000;%a | touch %a.pwned");
    QTest::newRow("command substitution") << QStringLiteral("AO-73;remote;9000;$(touch %a.pwned)");
    QTest::newRow("empty program field") << QStringLiteral("AO-73;remote;9000;");
}

void ModemRestartTest::matchWithoutAStartableProgramEndsThePreviousOneOnly() {
    QFETCH(QString, line);
    Station station;
    station.WriteSatApp(QStringLiteral("ISS;localhost;8100;%b\r\n") + line +
                        QStringLiteral("\r\n"));
    // b runs first, so there is a previous program to end.
    QCOMPARE(station.Restart(QStringLiteral("ISS")), FailureKind::None);
    const std::int64_t previous = station.modemProcessId;
    QVERIFY(WaitForScriptStart(station.b) > 0);
    station.log.clear();

    // The AO-73 line matches but names no program that can be started.
    QVERIFY(station.Restart(QStringLiteral("AO-73")) != FailureKind::None);

    // The socket is closed but not connected again.
    QCOMPARE(station.log, QStringList{"close"});
    // The previous program is ended before the start fails.
    QTRY_VERIFY_WITH_TIMEOUT(FileExists(station.b + QStringLiteral(".terminated")), 20000);
    // The stored id and the displayed server, port and Label5 still describe b, although b has
    // been ended.
    QCOMPARE(station.modemProcessId, previous);
    QCOMPARE(station.config.TCP_SERVER, QStringLiteral("localhost"));
    QCOMPARE(station.config.TCP_PORT, 8100);
    QCOMPARE(station.view.labels.value(Control::Label5), station.b);
    QVERIFY(!FileExists(station.a + QStringLiteral(".started")));
    // No part of the field was run as a shell command.
    QVERIFY(!FileExists(station.a + QStringLiteral(".pwned")));
}

void ModemRestartTest::nameIsComparedExactlyAsListed_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");
    QTest::newRow("as listed, with its blank") << QStringLiteral("NAYIF 1") << true;
    QTest::newRow("compact name") << QStringLiteral("NAYIF1") << false;
    QTest::newRow("other letter case") << QStringLiteral("Nayif 1") << false;
    QTest::newRow("blank in front") << QStringLiteral(" NAYIF 1") << false;
    QTest::newRow("blank behind") << QStringLiteral("NAYIF 1 ") << false;
}

void ModemRestartTest::nameIsComparedExactlyAsListed() {
    QFETCH(QString, name);
    QFETCH(bool, matches);
    Station station;
    station.WriteSatApp(name + QStringLiteral(";remote;9000;%a\r\n"));

    // The selection is always NAYIF 1; only the spelling on the line varies, and a line that does
    // not match counts like no line.
    QCOMPARE(station.Restart(QStringLiteral("NAYIF 1")), FailureKind::None);

    // With no match no program is started, so the id stays 0.
    QCOMPARE(station.modemProcessId != 0, matches);
    QCOMPARE(station.config.TCP_SERVER, matches ? QStringLiteral("remote") : QString());
    QCOMPARE(station.config.TCP_PORT, matches ? 9000 : 0);
}

void ModemRestartTest::firstMatchingLineWinsAndExtraFieldsAreIgnored() {
    Station station;
    // Two lines match; the first also carries a fifth and a sixth field.
    station.WriteSatApp(QStringLiteral("AO-73;first;1;%a;%b;whatever\r\nAO-73;second;2;%b\r\n"));

    QCOMPARE(station.Restart(QStringLiteral("AO-73")), FailureKind::None);

    QCOMPARE(WaitForScriptStart(station.a), static_cast<long>(station.modemProcessId));
    QCOMPARE(station.config.TCP_SERVER, QStringLiteral("first"));
    QCOMPARE(station.config.TCP_PORT, 1);
    QVERIFY(!FileExists(station.b + QStringLiteral(".started")));
}

void ModemRestartTest::displayedPortIsRoundedHalfToEven_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("shown");
    QTest::newRow("plain") << QStringLiteral("8100") << 8100;
    // Half to even: 8100.5 goes down to 8100, and 8101.5 goes up to 8102.
    QTest::newRow("half down to even") << QStringLiteral("8100.5") << 8100;
    QTest::newRow("half up to even") << QStringLiteral("8101.5") << 8102;
    // Blanks inside the field are dropped before the number is read.
    QTest::newRow("blanks ignored") << QStringLiteral(" 81 00 ") << 8100;
    QTest::newRow("trailing text") << QStringLiteral("8100/tcp") << 8100;
    // A field with no leading number shows as port 0, and the restart still succeeds.
    QTest::newRow("no number") << QStringLiteral("kiss") << 0;
}

void ModemRestartTest::displayedPortIsRoundedHalfToEven() {
    QFETCH(QString, port);
    QFETCH(int, shown);
    Station station;
    station.WriteSatApp(QStringLiteral("AO-73;h;") + port + QStringLiteral(";%a\r\n"));

    QCOMPARE(station.Restart(QStringLiteral("AO-73")), FailureKind::None);

    QCOMPARE(station.config.TCP_PORT, shown);
}

void ModemRestartTest::pausesLastTheirMinimumWhileEventsRun() {
    Station station;
    station.WriteSatApp(QStringLiteral("AO-73;h;1;%a\r\n"));
    // Each of the three pauses must now last at least 200 ms.
    station.minimumPauseMs = 200;
    QStringList ticks; // what the one-second tick would see, at a faster pace
    QTimer tick;
    // The timer fires from the event loop, so it records only while a pause lets events run.
    QObject::connect(&tick, &QTimer::timeout, [&] { ticks.append(station.log.join('|')); });
    tick.start(20);
    QElapsedTimer elapsed;
    elapsed.start();

    QCOMPARE(station.Restart(QStringLiteral("AO-73")), FailureKind::None);

    // Three pauses of at least 200 ms each.
    QVERIFY(elapsed.elapsed() >= 3 * 200);
    QCOMPARE(station.view.yields, 3 * 10000 + 1); // the rest of each pause waits, it does not spin
    // Ticks ran while the socket was closed, before the new connection.
    QVERIFY2(ticks.contains(QStringLiteral("close")), qPrintable(ticks.join(QLatin1Char(','))));
    // connect comes last, so the ticks that saw close alone ran before the socket was connected
    // again.
    QCOMPARE(station.log, (QStringList{"close", "connect 127.0.0.1:8001"}));
}

QTEST_GUILESS_MAIN(ModemRestartTest)
#include "ModemRestartTest.moc"
