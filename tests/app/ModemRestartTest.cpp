/*
 * Tests ModemRestartMachine, which looks up the chosen satellite's line in sat_app.ini
 * (name;server;port;program), closes the socket, ends the previous modem program, starts the
 * listed one and reconnects, with pauses between the steps. Station ties together a temporary
 * folder with two scripts, a RecordingTcpSocket that logs close and connect into a shared list, a
 * FakeView and a ModemState preset to show CONFHOST:8001. Restart starts the machine and spins the
 * event loop until it stops running. The scripts leave marker files (.started, .terminated) that
 * the tests poll, while the socket log, ModemProcessId, the shown server and Label5 show what each
 * case changed.
 */
#include "app/ModemRestartMachine.h"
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
        // The shown server is preset to differ from the socket's real remote host, so the tests
        // can tell the displayed server (taken from the sat_app.ini line) from the address
        // actually connected to.
        modem.shownServer = QStringLiteral("CONFHOST");
        modem.shownPort = 8001;
        socket.SetRemoteHost(QStringLiteral("127.0.0.1"));
        socket.SetRemotePort(8001);
        // The socket writes into the same list a RecordingProcessControl may use, so socket and
        // process steps appear interleaved in one record.
        socket.log = &log;
        view.appDir = dir.path();
        a = WriteModemScript(dir.path(), QStringLiteral("a.sh"));
        b = WriteModemScript(dir.path(), QStringLiteral("b.sh"));
    }
    // The destructor body runs before the members are destroyed, so dir still exists when the
    // .stop files are touched.
    ~Station() {
        // Leave no stand-in running, whatever the test did.
        TouchFile(a + QStringLiteral(".stop"));
        TouchFile(b + QStringLiteral(".stop"));
    }

    // "%a" and "%b" stand for the two programs.
    void WriteSatApp(QString content) {
        // The placeholders become the absolute script paths returned by WriteModemScript.
        content.replace(QStringLiteral("%a"), a).replace(QStringLiteral("%b"), b);
        QFile file(SatApp());
        // QVERIFY returns from this helper only; the calling test then goes on with no file
        // written.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content.toUtf8());
    }
    QString SatApp() const { return dir.filePath(QStringLiteral("sat_app.ini")); }

    // Uses the real PosixProcessControl member, so the scripts actually run.
    FailureKind Restart(const QString& satellite) { return Restart(satellite, processes); }

    // Runs a whole restart, letting events run until it has come to its end.
    FailureKind Restart(const QString& satellite, ProcessControl& control) {
        view.selected = satellite;
        ModemRestartMachine machine(modem, view, socket, control);
        // Applied before Start; zero by default, so most tests run without pauses.
        machine.SetPauseMs(minimumPauseMs);
        // The returned value is Start's immediate result; later effects of the run are checked
        // through modem, view, log and marker files.
        const FailureKind failure = machine.Start(SatApp(), satellite);
        // Waits at most 30 s; if the machine is still running then, it is destroyed at the end of
        // this scope anyway.
        QDeadlineTimer deadline(30000);
        while (machine.Running() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        return failure;
    }

    QTemporaryDir dir;
    QString a;
    QString b;
    ModemState modem;
    int minimumPauseMs = 0; // no pause, unless a test wants one
    FakeView view;
    QStringList log;
    RecordingTcpSocket socket;
    PosixProcessControl processes;
};

// Records the calls, for the test that follows the order of the steps.
class RecordingProcessControl : public ProcessControl {
public:
    explicit RecordingProcessControl(QStringList& log) : log_(log) {}
    // Runs nothing and always reports pid 4242, which the order test expects to find in
    // ModemProcessId afterwards.
    std::int64_t Start(const QString& path) override {
        log_.append(QStringLiteral("start ") + path);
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

    // WaitForScriptStart returns the pid the script recorded, which must be the pid the machine
    // stored.
    QVERIFY(station.modem.ModemProcessId > 0);
    QCOMPARE(WaitForScriptStart(station.a), static_cast<long>(station.modem.ModemProcessId));
    QVERIFY(!FileExists(station.b + QStringLiteral(".started")));
    QCOMPARE(station.view.labels.value(Control::Label5), station.a);
    // The displayed server and port come from the AO-73 line, not from conf.ini.
    QCOMPARE(station.modem.shownServer, QStringLiteral("remote.example"));
    QCOMPARE(station.modem.shownPort, 9000);
    // The connection goes to the conf.ini server, whatever the line shows.
    QCOMPARE(station.log, (QStringList{"close", "connect 127.0.0.1:8001"}));
}

void ModemRestartTest::nextRestartEndsThePreviousProgramAndStartsTheNewOne() {
    Station station;
    station.WriteSatApp(QStringLiteral("AO-73;localhost;8100;%a\r\nISS;localhost;8100;%b\r\n"));
    QCOMPARE(station.Restart(QStringLiteral("AO-73")), FailureKind::None);
    const std::int64_t first = station.modem.ModemProcessId;
    QVERIFY(WaitForScriptStart(station.a) > 0);

    QCOMPARE(station.Restart(QStringLiteral("ISS")), FailureKind::None);

    // Ending the previous program is asynchronous, so the test polls for its .terminated marker.
    QTRY_VERIFY_WITH_TIMEOUT(FileExists(station.a + QStringLiteral(".terminated")), 20000);
    QCOMPARE(WaitForScriptStart(station.b), static_cast<long>(station.modem.ModemProcessId));
    QVERIFY(station.modem.ModemProcessId != first);
    QCOMPARE(station.view.labels.value(Control::Label5), station.b);

    // Shutdown ends the one running now, and ending it again does nothing.
    EndModemProcess(station.processes, station.modem.ModemProcessId);
    QTRY_VERIFY_WITH_TIMEOUT(FileExists(station.b + QStringLiteral(".terminated")), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!station.processes.IsRunningChild(station.modem.ModemProcessId),
                             20000);
    // A second end of the same pid and an end of the long-gone first pid must both pass quietly.
    EndModemProcess(station.processes, station.modem.ModemProcessId);
    EndModemProcess(station.processes, first);
}

// With pid 77 preset, the log must show "end 77"; the program path need not exist, since
// RecordingProcessControl accepts any path.
void ModemRestartTest::stepsRunInOrderAroundThePauses() {
    Station station;
    station.WriteSatApp(QStringLiteral("AO-73;remote.example;9000;/opt/modem/run\r\n"));
    station.modem.ModemProcessId = 77;
    RecordingProcessControl processes(station.log);
    QString serverInSecondPause;
    QString serverInThirdPause;
    QString label5InThirdPause;
    // What each step leaves for the events that run during the pause after it.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Each sample overwrites the previous one, so the values kept are from the last sample
        // taken while that log entry was the newest.
        const QString& last = station.log.isEmpty() ? QString() : station.log.last();
        if (last.startsWith(QStringLiteral("end"))) serverInSecondPause = station.modem.shownServer;
        if (last.startsWith(QStringLiteral("start"))) {
            serverInThirdPause = station.modem.shownServer;
            label5InThirdPause = station.view.labels.value(Control::Label5);
        }
    });
    // A 5 ms tick against 100 ms pauses gives several samples in every pause.
    watch.start(5);
    station.minimumPauseMs = 100;

    QCOMPARE(station.Restart(QStringLiteral("AO-73"), processes), FailureKind::None);

    QCOMPARE(station.log,
             (QStringList{"close", "end 77", "start /opt/modem/run", "connect 127.0.0.1:8001"}));
    QCOMPARE(station.modem.ModemProcessId, std::int64_t{4242});
    // While the pause after ending the old program runs, the display still shows the old server;
    // by the pause after the start it shows the new server and program.
    QCOMPARE(serverInSecondPause, QStringLiteral("CONFHOST"));
    QCOMPARE(serverInThirdPause, QStringLiteral("remote.example"));
    QCOMPARE(label5InThirdPause, QStringLiteral("/opt/modem/run"));
}

// A satellite with no line still closes the socket and clears the displayed server, but the
// running program and Label5 stay as they were.
void ModemRestartTest::satelliteWithoutALineClosesAndClearsTheDisplayedServer() {
    Station station;
    station.WriteSatApp(QStringLiteral("ISS;localhost;8100;%a\r\n"));
    QCOMPARE(station.Restart(QStringLiteral("ISS")), FailureKind::None);
    const std::int64_t running = station.modem.ModemProcessId;
    QVERIFY(WaitForScriptStart(station.a) > 0);
    // Cleared so only the second restart's entries are compared.
    station.log.clear();

    QCOMPARE(station.Restart(QStringLiteral("AO-73")), FailureKind::None);

    QCOMPARE(station.log, QStringList{"close"});
    QCOMPARE(station.modem.shownServer, QString());
    QCOMPARE(station.modem.shownPort, 0);
    QCOMPARE(station.modem.ModemProcessId, running);
    QVERIFY(station.processes.IsRunningChild(running));
    QCOMPARE(station.view.labels.value(Control::Label5), station.a);
}

void ModemRestartTest::failedSearchLeavesEverythingAsItWas_data() {
    // Rows fail the search: no file, a blank line anywhere before the match, an empty file, a
    // fifo, or a file over 1 MiB even though its first line matches.
    QTest::addColumn<QString>("content"); // "<none>": no sat_app.ini at all
    QTest::newRow("no sat_app.ini") << QStringLiteral("<none>");
    QTest::newRow("empty line before the match")
        << QStringLiteral("ISS;h;1;%b\r\n\r\nAO-73;h;1;%a\r\n");
    QTest::newRow("empty line and no match after it")
        << QStringLiteral("ISS;h;1;%b\r\n\r\nSO-50;h;1;%a");
    QTest::newRow("empty first line") << QStringLiteral("\r\nAO-73;h;1;%a\r\n");
    QTest::newRow("empty file") << QString();
    // Refused without blocking or reading it, though it holds the match.
    QTest::newRow("sat_app.ini is a fifo") << QStringLiteral("<fifo>");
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
    // Preset so the test can see that the failed search leaves the pid and Label5 unchanged.
    station.modem.ModemProcessId = 1234;
    station.view.SetLabelText(Control::Label5, QStringLiteral("earlier program"));

    ::alarm(10); // a restart that blocks on the fifo ends the test program here
    QVERIFY(station.Restart(QStringLiteral("AO-73")) != FailureKind::None);
    ::alarm(0);

    // Not even a close: a failed search leaves the socket alone, unlike a satellite that has no
    // line.
    QCOMPARE(station.log, QStringList{});
    QCOMPARE(station.modem.shownServer, QStringLiteral("CONFHOST"));
    QCOMPARE(station.modem.shownPort, 8001);
    QCOMPARE(station.modem.ModemProcessId, std::int64_t{1234});
    QCOMPARE(station.view.labels.value(Control::Label5), QStringLiteral("earlier program"));
    QVERIFY(!FileExists(station.a + QStringLiteral(".started")));
}

void ModemRestartTest::matchWithoutAStartableProgramEndsThePreviousOneOnly_data() {
    // Every row is a matching line whose program field cannot be started as a single existing
    // file; the shell rows would create a .pwned file if the field ever reached a shell.
    QTest::addColumn<QString>("line"); // "%a" is the program a.sh
    QTest::newRow("fewer than four fields") << QStringLiteral("AO-73;remote;9000");
    QTest::newRow("only the name") << QStringLiteral("AO-73");
    QTest::newRow("missing program") << QStringLiteral("AO-73;remote;9000;%a-missing");
    QTest::newRow("program with arguments") << QStringLiteral("AO-73;remote;9000;%a --port 8100");
    QTest::newRow("shell list") << QStringLiteral("AO-73;remote;9000;%a && touch %a.pwned");
    QTest::newRow("shell pipe") << QStringLiteral("AO-73;remote;9000;%a | touch %a.pwned");
    QTest::newRow("command substitution") << QStringLiteral("AO-73;remote;9000;$(touch %a.pwned)");
    QTest::newRow("empty program field") << QStringLiteral("AO-73;remote;9000;");
}

void ModemRestartTest::matchWithoutAStartableProgramEndsThePreviousOneOnly() {
    QFETCH(QString, line);
    Station station;
    // The ISS line comes first and starts b, so the AO-73 restart has a previous program to end.
    station.WriteSatApp(QStringLiteral("ISS;localhost;8100;%b\r\n") + line +
                        QStringLiteral("\r\n"));
    QCOMPARE(station.Restart(QStringLiteral("ISS")), FailureKind::None);
    const std::int64_t previous = station.modem.ModemProcessId;
    QVERIFY(WaitForScriptStart(station.b) > 0);
    station.log.clear();

    // A program that cannot be started is not reported.
    QCOMPARE(station.Restart(QStringLiteral("AO-73")), FailureKind::None);

    // Only a close and no connect; b is still ended.
    QCOMPARE(station.log, QStringList{"close"});
    QTRY_VERIFY_WITH_TIMEOUT(FileExists(station.b + QStringLiteral(".terminated")), 20000);
    // ModemProcessId keeps b's pid, and the shown server stays at ISS's localhost:8100, neither
    // taken from the AO-73 line nor cleared.
    QCOMPARE(station.modem.ModemProcessId, previous);
    QCOMPARE(station.modem.shownServer, QStringLiteral("localhost"));
    QCOMPARE(station.modem.shownPort, 8100);
    QCOMPARE(station.view.labels.value(Control::Label5), station.b);
    QVERIFY(!FileExists(station.a + QStringLiteral(".started")));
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

    QCOMPARE(station.Restart(QStringLiteral("NAYIF 1")), FailureKind::None);

    // A non-matching name counts as no line at all: the pid stays 0 and the server display is
    // cleared.
    QCOMPARE(station.modem.ModemProcessId != 0, matches);
    QCOMPARE(station.modem.shownServer, matches ? QStringLiteral("remote") : QString());
    QCOMPARE(station.modem.shownPort, matches ? 9000 : 0);
}

void ModemRestartTest::firstMatchingLineWinsAndExtraFieldsAreIgnored() {
    Station station;
    // The first line wins, and fields after the fourth are ignored, so b in the fifth field is
    // never started.
    station.WriteSatApp(QStringLiteral("AO-73;first;1;%a;%b;whatever\r\nAO-73;second;2;%b\r\n"));

    QCOMPARE(station.Restart(QStringLiteral("AO-73")), FailureKind::None);

    QCOMPARE(WaitForScriptStart(station.a), static_cast<long>(station.modem.ModemProcessId));
    QCOMPARE(station.modem.shownServer, QStringLiteral("first"));
    QCOMPARE(station.modem.shownPort, 1);
    QVERIFY(!FileExists(station.b + QStringLiteral(".started")));
}

void ModemRestartTest::displayedPortIsRoundedHalfToEven_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("shown");
    // The port field is parsed as a number, ignoring blanks and trailing text, and rounded half to
    // even: 8100.5 gives 8100 and 8101.5 gives 8102, while text with no number gives 0.
    QTest::newRow("plain") << QStringLiteral("8100") << 8100;
    QTest::newRow("half down to even") << QStringLiteral("8100.5") << 8100;
    QTest::newRow("half up to even") << QStringLiteral("8101.5") << 8102;
    QTest::newRow("blanks ignored") << QStringLiteral(" 81 00 ") << 8100;
    QTest::newRow("trailing text") << QStringLiteral("8100/tcp") << 8100;
    QTest::newRow("no number") << QStringLiteral("kiss") << 0;
}

void ModemRestartTest::displayedPortIsRoundedHalfToEven() {
    QFETCH(QString, port);
    QFETCH(int, shown);
    Station station;
    station.WriteSatApp(QStringLiteral("AO-73;h;") + port + QStringLiteral(";%a\r\n"));

    QCOMPARE(station.Restart(QStringLiteral("AO-73")), FailureKind::None);

    // Only the displayed port is checked; the connection still goes to the conf.ini port.
    QCOMPARE(station.modem.shownPort, shown);
}

void ModemRestartTest::pausesLastTheirMinimumWhileEventsRun() {
    Station station;
    station.WriteSatApp(QStringLiteral("AO-73;h;1;%a\r\n"));
    station.minimumPauseMs = 200;
    QStringList ticks; // what the one-second tick would see, at a faster pace
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ticks.append(station.log.join('|')); });
    tick.start(20);
    QElapsedTimer elapsed;
    elapsed.start();

    QCOMPARE(station.Restart(QStringLiteral("AO-73")), FailureKind::None);

    // Three pauses of at least 200 ms each make the whole restart last 600 ms or more.
    QVERIFY(elapsed.elapsed() >= 3 * 200);
    // Ticks ran while the socket was closed, before the new connection.
    QVERIFY2(ticks.contains(QStringLiteral("close")), qPrintable(ticks.join(QLatin1Char(','))));
    QCOMPARE(station.log, (QStringList{"close", "connect 127.0.0.1:8001"}));
}

QTEST_GUILESS_MAIN(ModemRestartTest)
#include "ModemRestartTest.moc"
