/*
 * Tests PosixProcessControl with real shell scripts made by WriteModemScript. The tests follow
 * each run through files next to the script: ".started", ".terminated" after a signal from End,
 * ".stop" to ask the script to end and ".stopped" once it has. Start takes the whole text as one
 * program path and returns its pid, or 0 when it refuses. IsRunningChild reports whether that pid
 * is still a live child. End must touch only processes this object started. Waits use QTRY polling
 * with 20-second limits, since the scripts run asynchronously.
 */
#include "common/PosixProcessControl.h"

#include "support/ModemScript.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace telmora;
using namespace telmora::testing;

class PosixProcessControlTest : public QObject {
    Q_OBJECT

private slots:
    void startsTheProgramByItsPath();
    void endTerminatesOurRunningChild();
    void refusesTextThatNamesNoProgram_data();
    void refusesTextThatNamesNoProgram();
    void pathWithBlanksIsOneProgram();
    void endedChildIsReapedAndNotSignalled();
    void endLeavesForeignProcessAlone();
    void childInheritsNoDescriptorOfOurs();
};

void PosixProcessControlTest::startsTheProgramByItsPath() {
    QTemporaryDir dir;
    const QString script = WriteModemScript(dir.path(), QStringLiteral("modem.sh"));
    PosixProcessControl processes;

    const std::int64_t pid = processes.Start(script);

    QVERIFY(pid > 0);
    // The pid the script reports for itself must equal the one Start returned, so the returned pid
    // is the script's own process.
    QCOMPARE(WaitForScriptStart(script), static_cast<long>(pid));
    QVERIFY(processes.IsRunningChild(pid));
    processes.End(pid);
    // The child may take time to exit after End, so the state is polled instead of checked once.
    QTRY_VERIFY_WITH_TIMEOUT(!processes.IsRunningChild(pid), 20000);
}

void PosixProcessControlTest::endTerminatesOurRunningChild() {
    QTemporaryDir dir;
    const QString script = WriteModemScript(dir.path(), QStringLiteral("modem.sh"));
    PosixProcessControl processes;
    const std::int64_t pid = processes.Start(script);
    QVERIFY(WaitForScriptStart(script) > 0);

    processes.End(pid);

    QTRY_VERIFY_WITH_TIMEOUT(FileExists(script + QStringLiteral(".terminated")), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!processes.IsRunningChild(pid), 20000);
    // No ".stopped" means the script ended by End's signal, not through its own stop path.
    QVERIFY(!FileExists(script + QStringLiteral(".stopped")));
}

void PosixProcessControlTest::refusesTextThatNamesNoProgram_data() {
    QTest::addColumn<QString>("suffix"); // appended to "<dir>/" ; "@" stands for the script
    QTest::newRow("empty text") << QString();
    QTest::newRow("missing file") << QStringLiteral("no-such-modem");
    // The whole text is one path, so a program followed by an argument names no existing file and
    // must be refused.
    QTest::newRow("program with an argument") << QStringLiteral("@ --kiss 8001");
    QTest::newRow("shell list") << QStringLiteral("@; touch pwned");
    QTest::newRow("shell and") << QStringLiteral("@ && touch pwned");
    // This and the backquote row would only run inside a shell. The "pwned" file must never
    // appear.
    QTest::newRow("command substitution") << QStringLiteral("$(touch pwned)");
    QTest::newRow("backquotes") << QStringLiteral("`touch pwned`");
    QTest::newRow("pipe") << QStringLiteral("@ | touch pwned");
    // A folder and a non-executable file exist but are not programs, so both must be refused.
    QTest::newRow("a folder") << QStringLiteral("folder");
    QTest::newRow("not executable") << QStringLiteral("plain.txt");
}

void PosixProcessControlTest::refusesTextThatNamesNoProgram() {
    QFETCH(QString, suffix);
    QTemporaryDir dir;
    const QString script = WriteModemScript(dir.path(), QStringLiteral("modem.sh"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    TouchFile(dir.filePath(QStringLiteral("plain.txt")));
    const QString pwned = dir.filePath(QStringLiteral("pwned"));
    suffix.replace(QLatin1Char('@'), script);
    suffix.replace(QStringLiteral("pwned"), pwned);
    // Relative suffixes are put under the temporary folder. An empty text stays empty, and texts
    // that begin with the script's absolute path stay as they are.
    const QString text =
        suffix.startsWith(QLatin1Char('/')) || suffix.isEmpty() ? suffix : dir.filePath(suffix);
    PosixProcessControl processes;

    QCOMPARE(processes.Start(text), std::int64_t{0});

    QTest::qWait(300); // anything a shell would have started has had time to act
    QVERIFY(!FileExists(pwned));
    // Not even the script may start, which rules out running just the first word of the text.
    QVERIFY(!FileExists(script + QStringLiteral(".started")));
}

void PosixProcessControlTest::pathWithBlanksIsOneProgram() {
    QTemporaryDir dir;
    // The blank must not split the path into "sound" and "modem.sh".
    const QString script = WriteModemScript(dir.path(), QStringLiteral("sound modem.sh"));
    PosixProcessControl processes;

    const std::int64_t pid = processes.Start(script);

    QVERIFY(pid > 0);
    QCOMPARE(WaitForScriptStart(script), static_cast<long>(pid));
    processes.End(pid);
    QTRY_VERIFY_WITH_TIMEOUT(FileExists(script + QStringLiteral(".terminated")), 20000);
}

void PosixProcessControlTest::endedChildIsReapedAndNotSignalled() {
    QTemporaryDir dir;
    const QString script = WriteModemScript(dir.path(), QStringLiteral("modem.sh"));
    PosixProcessControl processes;
    const std::int64_t pid = processes.Start(script);
    QVERIFY(WaitForScriptStart(script) > 0);

    // The script ends on its own here. End is then called on a child that has already exited and
    // must neither signal it nor fail.
    TouchFile(script + QStringLiteral(".stop"));
    QTRY_VERIFY_WITH_TIMEOUT(!processes.IsRunningChild(pid), 20000);
    processes.End(pid);

    // Reaped: no zombie keeps the id, and no signal reached the script before it ended.
    QCOMPARE(::kill(static_cast<pid_t>(pid), 0), -1);
    QCOMPARE(errno, ESRCH);
    QVERIFY(FileExists(script + QStringLiteral(".stopped")));
    QVERIFY(!FileExists(script + QStringLiteral(".terminated")));
}

void PosixProcessControlTest::endLeavesForeignProcessAlone() {
    QTemporaryDir dir;
    const QString script = WriteModemScript(dir.path(), QStringLiteral("other.sh"));
    // Started by QProcess, so this is not a child of the PosixProcessControl below, which must
    // leave it running.
    QProcess other;
    other.setProgram(script);
    other.start();
    QVERIFY(other.waitForStarted(20000));
    QVERIFY(WaitForScriptStart(script) > 0);
    PosixProcessControl processes;

    processes.End(other.processId());
    EndModemProcess(processes, other.processId());

    TouchFile(script + QStringLiteral(".stop"));
    QVERIFY(other.waitForFinished(20000));
    // A normal exit with code 0 after ".stop" shows that neither End call signalled the process.
    QCOMPARE(other.exitStatus(), QProcess::NormalExit);
    QCOMPARE(other.exitCode(), 0);
    QVERIFY(!FileExists(script + QStringLiteral(".terminated")));
}

void PosixProcessControlTest::childInheritsNoDescriptorOfOurs() {
    QTemporaryDir dir;
    const QString held = dir.filePath(QStringLiteral("held-by-parent"));
    // Opened without O_CLOEXEC on purpose: the spawn itself must keep it from the child.
    const int fd = ::open(QFile::encodeName(held).constData(), O_CREAT | O_WRONLY, 0600);
    QVERIFY(fd >= 0);
    const QString listing = dir.filePath(QStringLiteral("fds.txt"));
    const QString script = dir.filePath(QStringLiteral("list-fds.sh"));
    {
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The script lists its own descriptors under /proc, writes to a ".tmp" name and then
        // renames it. The listing therefore appears only when complete, and the test never reads
        // half of it.
        file.write("#!/bin/sh\nls -l /proc/$$/fd > '" + QFile::encodeName(listing) + ".tmp'; mv '" +
                   QFile::encodeName(listing) + ".tmp' '" + QFile::encodeName(listing) + "'\n");
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    PosixProcessControl processes;

    const std::int64_t pid = processes.Start(script);

    QVERIFY(pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(FileExists(listing), 20000);
    ::close(fd);
    const QString fds = ReadSmallFile(listing);
    QVERIFY2(!fds.contains(QStringLiteral("held-by-parent")), qPrintable(fds));
    // Standard input is expected to be /dev/null, so a listing without it means the child's
    // descriptors were not set up as required.
    QVERIFY2(fds.contains(QStringLiteral("/dev/null")), qPrintable(fds)); // standard input
    // Polling IsRunningChild until false also lets the exited script be reaped before the test
    // ends.
    QTRY_VERIFY_WITH_TIMEOUT(!processes.IsRunningChild(pid), 20000);
}

QTEST_GUILESS_MAIN(PosixProcessControlTest)
#include "PosixProcessControlTest.moc"
