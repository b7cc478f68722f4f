/*
 * Exercises the first-run setup, which copies a shipped example station into a user's config
 * folder, and the way its copy reads back. It also covers the cases where the setup must refuse:
 * an existing conf.ini, a dangling link, a missing example. init gives every test a fresh
 * temporary tree, and config_ and captures_ point to home-like paths inside it, so
 * InstallExampleStation never touches the real home. The data-driven tests cover how
 * UserCapturesDir follows XDG_DATA_HOME, and how LocateConfig and SetUpFirstRun together decide
 * whether a first start installs anything. Both put the environment back before any comparison can
 * return early.
 */
#include "config/FirstRun.h"

#include "config/StationConfigReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace telmora;

namespace {
// A file that cannot be opened reads as empty, so a missing file compares equal to an empty one;
// tests that must tell them apart use QFile::exists.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Parent folders are made first. QVERIFY in a void helper only returns from the helper, so a
// failure is recorded but the calling test carries on.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Adjacent string literals join at compile time, so the tests read the examples from the source
// tree and not from an installed copy.
const QString kExamples = QStringLiteral(TELMORA_SOURCE_DIR "/examples");
} // namespace

class FirstRunTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void copiesTheShippedExample();
    void stationReadsTheCopy();
    void neverReplacesAConfIni();
    void keepsTheUsersOtherFiles();
    void aLinkToNothingIsNotFollowed();
    void elementFileInAFolderIsCopiedBeside();
    void exampleWithoutConfIniFails();
    void packagedExampleBesideTheProgram();
    void capturesFolderFollowsXdgDataHome_data();
    void capturesFolderFollowsXdgDataHome();
    void firstRunOfAnInstalledProgram_data();
    void firstRunOfAnInstalledProgram();

private:
    // Resetting the pointer deletes the previous QTemporaryDir, which removes that test's whole
    // tree.
    QScopedPointer<QTemporaryDir> dir_;
    // After init neither config_ nor captures_ exists, so the code under test must create both.
    QString config_;
    QString captures_;
};

void FirstRunTest::init() {
    // QtTest runs init before every test function, so no test sees files left by another.
    dir_.reset(new QTemporaryDir);
    QVERIFY(dir_->isValid());
    config_ = dir_->filePath(QStringLiteral("home/.config/telmora"));
    captures_ = dir_->filePath(QStringLiteral("home/.local/share/telmora/captures"));
}

void FirstRunTest::copiesTheShippedExample() {
    QString message;
    // QVERIFY2 prints the installer's message on failure, so the reason it refused shows in the
    // test log.
    QVERIFY2(InstallExampleStation(kExamples, config_, captures_, message), qPrintable(message));
    // One line: which station was set up, and where to make it one's own.
    QCOMPARE(message, QStringLiteral("No conf.ini was found: the example station (QQ0QQ at 48.0 "
                                     "11.0) was copied to %1; captures go to %2. Set your own "
                                     "call sign and position with CALLSIGN, QTH_LAT, QTH_LONG "
                                     "and QTH_HEIGHT in %1/conf.ini.")
                          .arg(config_, captures_));
    // The captures folder must be created at install time even though nothing is written into it
    // yet.
    QVERIFY(QFileInfo(captures_).isDir());
    // The element file and sat_app.ini unchanged; conf.ini with FILE_PATH replaced, every
    // other line kept, with the shipped file's line ends (LF).
    QCOMPARE(ReadAll(config_ + "/amateur.tle"), ReadAll(kExamples + "/amateur.tle"));
    QCOMPARE(ReadAll(config_ + "/sat_app.ini"), ReadAll(kExamples + "/sat_app.ini"));
    // Rebuilds the expected conf.ini from the shipped one: each line trimmed, FILE_PATH's value
    // replaced by captures_, each line ended by LF. For example, a line "FILE_PATH=./x" becomes
    // "FILE_PATH=" followed by captures_.
    QByteArray expected;
    QList<QByteArray> lines = ReadAll(kExamples + "/conf.ini").split('\n');
    // Splitting "a\nb\n" at '\n' gives "a", "b" and ""; dropping the last empty piece keeps the
    // expectation from gaining an extra line end.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast(); // behind the last line end
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (line.startsWith("FILE_PATH=")) line = "FILE_PATH=" + captures_.toUtf8();
        expected += line + "\n";
    }
    // The rebuilt expectation uses LF only, so it holds only while the shipped example has no CR;
    // this check fails loudly if that changes.
    QVERIFY(!ReadAll(kExamples + "/conf.ini").contains('\r'));
    QCOMPARE(ReadAll(config_ + "/conf.ini"), expected);
}

void FirstRunTest::stationReadsTheCopy() {
    QString message;
    QVERIFY(InstallExampleStation(kExamples, config_, captures_, message));
    // The config folder is passed as the base, so relative paths in the copy resolve beside it.
    const StationConfigRead read = ReadStationConfigFile(config_ + "/conf.ini", config_);
    QCOMPARE(read.failure, FailureKind::None);
    QCOMPARE(read.problems, QStringList());
    QCOMPARE(read.config.FILE_PATH, captures_);
    // Canonical paths are compared so that a relative TLEFILE, or a temporary folder reached
    // through a link, still matches.
    QCOMPARE(QFileInfo(read.config.TLEFILE).canonicalFilePath(),
             QFileInfo(config_ + "/amateur.tle").canonicalFilePath());
}

void FirstRunTest::neverReplacesAConfIni() {
    // An existing conf.ini with CR LF must stay byte for byte. Nothing else may be created, not
    // even the captures folder, so the check for conf.ini comes before any other step.
    WriteAll(config_ + "/conf.ini", "FILE_PATH=/mine\r\n");
    QString message;
    QVERIFY(!InstallExampleStation(kExamples, config_, captures_, message));
    QCOMPARE(message,
             QStringLiteral("%1/conf.ini exists already; the example station was not copied")
                 .arg(config_));
    QCOMPARE(ReadAll(config_ + "/conf.ini"), QByteArray("FILE_PATH=/mine\r\n"));
    QVERIFY(!QFile::exists(config_ + "/amateur.tle"));
    QVERIFY(!QFile::exists(captures_));
}

void FirstRunTest::keepsTheUsersOtherFiles() {
    // An existing sat_app.ini is kept while conf.ini is still installed; only conf.ini blocks the
    // install.
    WriteAll(config_ + "/sat_app.ini", "MINE;localhost;8001;/usr/bin/direwolf\r\n");
    QString message;
    QVERIFY(InstallExampleStation(kExamples, config_, captures_, message));
    QCOMPARE(ReadAll(config_ + "/sat_app.ini"),
             QByteArray("MINE;localhost;8001;/usr/bin/direwolf\r\n"));
    QVERIFY(QFile::exists(config_ + "/conf.ini"));
}

// A conf.ini that is a link to nothing: the copy would create a file wherever the link
// points; it is refused, and nothing is created there.
void FirstRunTest::aLinkToNothingIsNotFollowed() {
    QVERIFY(QDir().mkpath(config_));
    const QString elsewhere = dir_->filePath(QStringLiteral("elsewhere.ini"));
    // QFile::link creates conf.ini as a link to a file that does not exist. A plain exists test
    // follows the link and reports false, so only a look at the link itself can catch this case.
    QVERIFY(QFile::link(elsewhere, config_ + "/conf.ini"));
    QString message;
    QVERIFY(!InstallExampleStation(kExamples, config_, captures_, message));
    QCOMPARE(message, QStringLiteral("cannot write %1/conf.ini: a symbolic link to a missing file "
                                     "(never followed to create it)")
                          .arg(config_));
    // The link's target must still be absent, and the link must be left in place.
    QVERIFY(!QFileInfo::exists(elsewhere));
    QVERIFY(QFileInfo(config_ + "/conf.ini").isSymLink());
}

void FirstRunTest::elementFileInAFolderIsCopiedBeside() {
    const QString example = dir_->filePath(QStringLiteral("example"));
    // The example names its element file in a sub-folder, with blanks around '='. The copy must
    // rewrite the line to "TLEFILE=sats.tle" and put the file flat beside conf.ini. Because the
    // example has no FILE_PATH line, one is appended at the end.
    WriteAll(example + "/conf.ini", "# station\nTLEFILE = data/sats.tle\nQTH_LAT=1\n");
    WriteAll(example + "/data/sats.tle", "SAT\r\n1 ...\r\n2 ...\r\n");
    WriteAll(example + "/sat_app.ini", "");
    QString message;
    QVERIFY2(InstallExampleStation(example, config_, captures_, message), qPrintable(message));
    QCOMPARE(ReadAll(config_ + "/conf.ini"),
             "# station\nTLEFILE=sats.tle\nQTH_LAT=1\nFILE_PATH=" + captures_.toUtf8() + "\n");
    // An example written with CR LF keeps them.
    QVERIFY(QFile::remove(config_ + "/conf.ini"));
    // conf.ini was removed just before, so the second install is not refused. sat_app.ini and
    // sats.tle from the first run are kept.
    WriteAll(example + "/conf.ini", "# station\r\nTLEFILE=data/sats.tle\r\n");
    QVERIFY2(InstallExampleStation(example, config_, captures_, message), qPrintable(message));
    // The appended FILE_PATH line takes the example's CR LF too, not only the copied lines.
    QCOMPARE(ReadAll(config_ + "/conf.ini"),
             "# station\r\nTLEFILE=sats.tle\r\nFILE_PATH=" + captures_.toUtf8() + "\r\n");
    // The element file is copied unchanged, CR LF included.
    QCOMPARE(ReadAll(config_ + "/sats.tle"), QByteArray("SAT\r\n1 ...\r\n2 ...\r\n"));
}

void FirstRunTest::exampleWithoutConfIniFails() {
    QString message;
    const QString empty = dir_->filePath(QStringLiteral("nothing"));
    // The example folder does not exist. Only the message's start is compared, because any further
    // wording may vary.
    QVERIFY(!InstallExampleStation(empty, config_, captures_, message));
    QVERIFY2(message.startsWith(QStringLiteral("cannot read the example %1/conf.ini").arg(empty)),
             qPrintable(message));
    // The example is read before any folder is made, so a failed read leaves no config folder
    // behind.
    QVERIFY(!QFile::exists(config_));
}

void FirstRunTest::packagedExampleBesideTheProgram() {
    const QString prefix = dir_->filePath(QStringLiteral("usr"));
    QVERIFY(QDir().mkpath(prefix + "/bin"));
    // With no <prefix>/share/telmora/examples/conf.ini next to <prefix>/bin, the result is an
    // empty string.
    QCOMPARE(PackagedExampleDir(prefix + "/bin"), QString());
    // Even an empty conf.ini is enough for the folder to count as a packaged example.
    WriteAll(prefix + "/share/telmora/examples/conf.ini", "");
    QCOMPARE(PackagedExampleDir(prefix + "/bin"), prefix + "/share/telmora/examples");
}

void FirstRunTest::capturesFolderFollowsXdgDataHome_data() {
    QTest::addColumn<QByteArray>("xdgDataHome");
    QTest::addColumn<QString>("captures");
    QTest::newRow("set") << QByteArray("/srv/data") << "/srv/data/telmora/captures";
    // An empty QByteArray in this column means the test unsets the variable instead of setting it
    // to empty.
    QTest::newRow("unset") << QByteArray() << QDir::homePath() + "/.local/share/telmora/captures";
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules require, so "data"
    // falls back to ~/.local/share.
    QTest::newRow("relative is ignored")
        << QByteArray("data") << QDir::homePath() + "/.local/share/telmora/captures";
}

void FirstRunTest::capturesFolderFollowsXdgDataHome() {
    QFETCH(QByteArray, xdgDataHome);
    QFETCH(QString, captures);
    // Both the value and whether the variable was set are saved, so an unset variable goes back to
    // unset and not to empty.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    const bool wasSet = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    if (xdgDataHome.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", xdgDataHome);
    // The result is taken and the environment restored before QCOMPARE, because a failed
    // comparison returns at once.
    const QString actual = UserCapturesDir();
    if (wasSet)
        qputenv("XDG_DATA_HOME", saved);
    else
        qunsetenv("XDG_DATA_HOME");
    QCOMPARE(actual, captures);
}

void FirstRunTest::firstRunOfAnInstalledProgram_data() {
    // installed puts a copy of the example under <prefix>/share. explicitDir passes a chosen
    // folder, as the --config-dir row name says. confInProgramDir puts a conf.ini beside the
    // program. userDirBlocked makes ~/.config a plain file. setUp is the expected result, true
    // only in the first row.
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("explicitDir");
    QTest::addColumn<bool>("confInProgramDir");
    QTest::addColumn<bool>("userDirBlocked");
    QTest::addColumn<bool>("setUp");
    QTest::newRow("installed, no conf.ini anywhere") << true << false << false << false << true;
    QTest::newRow("run from a folder without the example")
        << false << false << false << false << false;
    QTest::newRow("--config-dir without conf.ini") << true << true << false << false << false;
    QTest::newRow("conf.ini beside the program") << true << false << true << false << false;
    QTest::newRow("config folder cannot be made") << true << false << false << true << false;
}

void FirstRunTest::firstRunOfAnInstalledProgram() {
    QFETCH(bool, installed);
    QFETCH(bool, explicitDir);
    QFETCH(bool, confInProgramDir);
    QFETCH(bool, userDirBlocked);
    QFETCH(bool, setUp);
    // An installed tree: <prefix>/bin and <prefix>/share/telmora/examples.
    const QString prefix = dir_->filePath(QStringLiteral("usr"));
    QVERIFY(QDir().mkpath(prefix + "/bin"));
    if (installed) {
        QVERIFY(QDir().mkpath(prefix + "/share/telmora/examples"));
        // Only these three files are copied into the installed example.
        for (const char* name : {"conf.ini", "amateur.tle", "sat_app.ini"})
            QVERIFY(
                QFile::copy(kExamples + '/' + name, prefix + "/share/telmora/examples/" + name));
    }
    if (confInProgramDir)
        WriteAll(prefix + "/bin/conf.ini",
                 "FILE_PATH=" + QFile::encodeName(dir_->filePath(QStringLiteral("x"))) + "\r\n");
    const QString home = dir_->filePath(QStringLiteral("home"));
    // A plain file at ~/.config stops any folder from being made beneath it, so creating the
    // user's config folder fails.
    if (userDirBlocked) WriteAll(home + "/.config", "a file where the folder should be");

    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    // Both XDG variables point into the temporary home, so the default config and captures folders
    // land inside the test tree.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/.config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + "/.local/share"));
    ConfigLocation location = LocateConfig(
        explicitDir ? dir_->filePath(QStringLiteral("chosen")) : QString(), prefix + "/bin");
    // The located folder is kept, so the test can show SetUpFirstRun leaves it unchanged when it
    // declines.
    const ConfigLocation before = location;
    QString message;
    const bool done = SetUpFirstRun(location, prefix + "/bin", message);
    qputenv("XDG_CONFIG_HOME", savedConfig);
    qputenv("XDG_DATA_HOME", savedData);

    QCOMPARE(done, setUp);
    if (setUp) {
        // On success, location is moved to the user's config folder, and the captures folder
        // exists under the data folder.
        QCOMPARE(location.dir, home + "/.config/telmora");
        QVERIFY(QFile::exists(location.dir + "/conf.ini"));
        QVERIFY(QFileInfo(home + "/.local/share/telmora/captures").isDir());
        QVERIFY2(message.startsWith(QStringLiteral("No conf.ini was found")), qPrintable(message));
    } else {
        QCOMPARE(location.dir, before.dir);
        QVERIFY(!QFile::exists(home + "/.config/telmora/conf.ini"));
        // A declined setup stays silent, except when the config folder could not be made; then the
        // message reports it.
        QCOMPARE(message.isEmpty(), !userDirBlocked);
    }
}

QTEST_GUILESS_MAIN(FirstRunTest)
#include "FirstRunTest.moc"
