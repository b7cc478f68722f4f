/*
 * Installs the build once into a temporary prefix and then checks the installed tree the way a
 * user's system would meet it. initTestCase must succeed first, because every other slot reads
 * files under prefix_ and QtTest skips the rest when initTestCase fails. Checks are by file
 * presence, size and execute bit, by outside tools (desktop-file-validate, man) and by running the
 * installed programs with every display variable removed. The Run helper is shared by all of them:
 * it returns exit code and both output streams, and a timeout or crash always shows as exit code
 * -1.
 */
#include "config/FirstRun.h"
#include "reception/CaptureFileFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace telmora;

namespace {
// exitCode keeps -1 with empty output when the process timed out or did not exit normally, so a
// check for 0 cannot pass by accident.
struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

// An empty env means the child inherits this process's environment; pass a filled one to replace
// it.
Result Run(const QString& program, const QStringList& args, const QProcessEnvironment& env = {}) {
    QProcess process;
    if (!env.isEmpty()) process.setProcessEnvironment(env);
    process.start(program, args);
    Result result;
    // On the 60 s limit the child is killed and waited for, so QProcess is not destroyed while the
    // child still runs.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // A crash counts as -1 rather than whatever exitCode() holds for a crashed process.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// The environment of a session with no display at all.
QProcessEnvironment NoDisplay() {
    // Starts from the full system environment so PATH and the rest stay. QT_QPA_PLATFORM is
    // removed too, so no platform setting hides a program that needs a display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}
} // namespace

// `cmake --install` into a fresh prefix, then the installed tree looked at as a user's
// system would see it.
class InstallTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void installsEveryPiece_data();
    void installsEveryPiece();
    void desktopEntryIsValid();
    void manPagesAreCompressed();
    void manPagesRenderWithoutWarnings_data();
    void manPagesRenderWithoutWarnings();
    void programsRunWithoutDisplay_data();
    void programsRunWithoutDisplay();
    void installedProgramFindsItsExample();
    void installedToolFindsTheDecoders();

private:
    // Removed with the test object; every slot builds its paths from it.
    QTemporaryDir prefix_;
};

void InstallTest::initTestCase() {
    QVERIFY(prefix_.isValid());
    const Result r = Run(QStringLiteral(TELMORA_CMAKE_COMMAND),
                         {QStringLiteral("--install"), QStringLiteral(TELMORA_BUILD_DIR),
                          QStringLiteral("--prefix"), prefix_.path()});
    // The install tool's combined output becomes the failure message.
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
}

void InstallTest::installsEveryPiece_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");
    // The flag is compared both ways: a program without execute permission fails, and so does a
    // data file that has it.
    const QList<QPair<const char*, bool>> files = {
        {"bin/telmora", true},
        {"bin/telmora-kss", true},
        {"share/applications/telmora.desktop", false},
        {"share/icons/hicolor/scalable/apps/telmora.svg", false},
        {"share/icons/hicolor/256x256/apps/telmora.png", false},
        {"share/telmora/examples/conf.ini", false},
        {"share/telmora/examples/amateur.tle", false},
        {"share/telmora/examples/sat_app.ini", false},
        {"share/telmora/examples/telmora.service", false},
        {"lib/systemd/user/telmora.service", false},
        {"share/man/man1/telmora.1.gz", false},
        {"share/man/man1/telmora-kss.1.gz", false},
        {"share/telmora/decoders/FUNcube-1.json", false},
        {"share/telmora/decoders/Quetzal-1.json", false},
        {"share/telmora/decoders/MIR-SAT1.json", false},
        {"share/telmora/decoders/AmicalSat.json", false},
    };
    // Each row is named after its path, so a failure names the missing file.
    for (const auto& [path, executable] : files)
        QTest::newRow(path) << QString::fromLatin1(path) << executable;
}

void InstallTest::installsEveryPiece() {
    QFETCH(QString, path);
    QFETCH(bool, executable);
    const QFileInfo info(prefix_.filePath(path));
    QVERIFY2(info.isFile(), qPrintable(info.filePath()));
    // Catches a file that was installed but left empty.
    QVERIFY(info.size() > 0);
    QCOMPARE(info.isExecutable(), executable);
}

void InstallTest::desktopEntryIsValid() {
    const QString validator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is not installed (scripts/install-deps installs it)");
    const Result r =
        Run(validator, {prefix_.filePath(QStringLiteral("share/applications/telmora.desktop"))});
    // Any output fails, even a warning or hint printed alongside exit code 0.
    QCOMPARE(r.out + r.err, QString());
    QCOMPARE(r.exitCode, 0);
}

void InstallTest::manPagesAreCompressed() {
    for (const char* page : {"telmora.1.gz", "telmora-kss.1.gz"}) {
        QFile file(prefix_.filePath(QStringLiteral("share/man/man1/") + QLatin1String(page)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Every gzip stream begins with the two bytes 1F 8B.
        QCOMPARE(file.read(2), QByteArray("\x1F\x8B"));
    }
}

void InstallTest::manPagesRenderWithoutWarnings_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("heading");
    QTest::newRow("telmora") << QStringLiteral("telmora.1.gz") << QStringLiteral("TELMORA(1)");
    QTest::newRow("telmora-kss") << QStringLiteral("telmora-kss.1.gz")
                                 << QStringLiteral("TELMORA-KSS(1)");
}

// What `man telmora` shows: the installed page set by groff without a markup warning, its
// version filled in.
void InstallTest::manPagesRenderWithoutWarnings() {
    QFETCH(QString, page);
    QFETCH(QString, heading);
    const QString man = QStandardPaths::findExecutable(QStringLiteral("man"));
    if (man.isEmpty()) QSKIP("man is not installed");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // cat as pager keeps man from waiting on a terminal, a fixed width makes the layout
    // repeatable, and the C locale keeps headings and messages unlocalised.
    env.insert(QStringLiteral("MANPAGER"), QStringLiteral("cat"));
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // --warnings makes groff report markup problems on stderr; -l renders this file instead of a
    // page found on the system's man path.
    const Result r = Run(man,
                         {QStringLiteral("--warnings"), QStringLiteral("-l"),
                          prefix_.filePath(QStringLiteral("share/man/man1/") + page)},
                         env);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.startsWith(heading), qPrintable(r.out.left(200)));
    // The placeholder would remain if version substitution had not run on the page.
    QVERIFY(!r.out.contains(QStringLiteral("@PROJECT_VERSION@")));
}

void InstallTest::programsRunWithoutDisplay_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("name");
    QTest::newRow("telmora") << QStringLiteral("bin/telmora") << QStringLiteral("Telmora");
    QTest::newRow("telmora-kss") << QStringLiteral("bin/telmora-kss")
                                 << QStringLiteral("telmora-kss");
}

void InstallTest::programsRunWithoutDisplay() {
    QFETCH(QString, program);
    QFETCH(QString, name);
    // --version must succeed with no display variable set; the expected first word differs between
    // the two programs.
    const Result r = Run(prefix_.filePath(program), {QStringLiteral("--version")}, NoDisplay());
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.startsWith(name), qPrintable(r.out + r.err));
}

void InstallTest::installedProgramFindsItsExample() {
    // Handed only the installed bin directory, the lookup has to find the examples through the
    // prefix layout.
    QCOMPARE(PackagedExampleDir(prefix_.filePath(QStringLiteral("bin"))),
             prefix_.filePath(QStringLiteral("share/telmora/examples")));
}

void InstallTest::installedToolFindsTheDecoders() {
    QTemporaryDir dir;
    QFile capture(dir.filePath(QStringLiteral("pass.kss")));
    QVERIFY(capture.open(QIODevice::WriteOnly));
    // 256 bytes of 0x11, so the voltage field reads 0x1111 = 4369.
    QByteArray frame(256, '\x11');
    frame[0] = char(0x80); // FUNcube-1 real-time block, battery voltage 0x1111
    // One capture record: a text time record, then the frame between 0xC0 bytes, with a 0x00 byte
    // after the opening one.
    capture.write(telmora::TextTimeRecord(1765620000000) + QByteArray("\xC0\x00", 2) + frame + '\xC0');
    capture.close();
    // The installed tool must locate its decoder files from its own install location to name the
    // satellite.
    const Result r = Run(prefix_.filePath(QStringLiteral("bin/telmora-kss")),
                         {QStringLiteral("decode"), QStringLiteral("--satellite"),
                          QStringLiteral("FUNcube-1"), capture.fileName()},
                         NoDisplay());
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(QStringLiteral("realtime.eps.batteryvoltage=4369 mV")), qPrintable(r.out + r.err));
}

QTEST_GUILESS_MAIN(InstallTest)
#include "InstallTest.moc"
