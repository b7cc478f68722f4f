/*
 * Builds the Debian package with cpack into a temporary directory, expects exactly one telmora
 * .deb there, and runs lintian on it, failing on any error or warning. The E: and W: lines are
 * gathered first so a failure prints them; lintian's exit code is checked afterwards. The slot
 * skips unless TELMORA_PACKAGE_LINT is defined or when lintian is missing.
 */
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The Debian package as scripts/package builds it, checked by Debian's own lintian: no error
// and no warning (copyright file, changelog, description lines).
class PackageLintTest : public QObject {
    Q_OBJECT
private slots:
    void packageIsLintianClean();
};

void PackageLintTest::packageIsLintianClean() {
#ifndef TELMORA_PACKAGE_LINT
    QSKIP("only the default build is packaged");
#endif
    const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
    if (lintian.isEmpty()) QSKIP("lintian is not installed (scripts/install-deps installs it)");
    // cpack is taken from the directory holding the cmake binary, so both come from one CMake
    // installation.
    const QString cpack =
        QFileInfo(QStringLiteral(TELMORA_CMAKE_COMMAND)).dir().filePath(QStringLiteral("cpack"));
    QTemporaryDir out;
    QProcess pack;
    // cpack reads its configuration from the current directory, so it must run in the build tree.
    pack.setWorkingDirectory(QStringLiteral(TELMORA_BUILD_DIR));
    pack.start(cpack, {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), out.path()});
    QVERIFY(pack.waitForFinished(180000));
    QVERIFY2(pack.exitCode() == 0, pack.readAllStandardError().constData());
    const QStringList debs = QDir(out.path()).entryList({QStringLiteral("telmora_*.deb")});
    // More than one match would leave the package under test ambiguous.
    QCOMPARE(debs.size(), 1);

    QProcess lint;
    // Merged channels let readAll collect lintian's report whichever stream it writes to.
    lint.setProcessChannelMode(QProcess::MergedChannels);
    lint.start(lintian, {QStringLiteral("--fail-on"), QStringLiteral("error,warning"),
                         QDir(out.path()).filePath(debs.first())});
    QVERIFY(lint.waitForFinished(180000));
    const QString report = QString::fromUtf8(lint.readAll());
    QStringList findings;
    for (const QString& line : report.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("E: ")) || line.startsWith(QLatin1String("W: ")))
            findings.append(line);
    QVERIFY2(findings.isEmpty(), qPrintable(findings.join(QLatin1Char('\n'))));
    // Checked after the findings, so a failure not shown as an E: or W: line still fails.
    QCOMPARE(lint.exitCode(), 0);
}

QTEST_GUILESS_MAIN(PackageLintTest)
#include "PackageLintTest.moc"
