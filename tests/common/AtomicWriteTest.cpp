/*
 * Tests WriteFileAtomically against real files in a temporary folder. Each case builds a small
 * tree, writes to it, then checks the file's bytes and mode and the FileTree listing of the whole
 * folder. The listing comparison shows that no temporary file was left behind, whether the write
 * succeeded or failed. Failures are injected by a file size limit, a path that runs through a
 * regular file, or a read-only folder, and each must return its errno value with the tree
 * unchanged. Special nodes and dangling links must be refused with the library's own codes, and
 * CheckWriteTarget must report the same code as the write.
 */
#include "common/AtomicWrite.h"

#include "FileTree.h"
#include "support/FileSizeLimit.h"
#include "support/HostileFiles.h"

#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace telmora;
using namespace telmora::testing;

namespace {

// Converts a Qt path to the local 8-bit encoding that the POSIX calls and WriteFileAtomically
// take.
std::string Path(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace

class AtomicWriteTest : public QObject {
    Q_OBJECT
private slots:
    void replacesContentKeepingMode();
    void createsMissingFile();
    void followsSymbolicLink();
    void failureLeavesEverythingAsItWas_data();
    void failureLeavesEverythingAsItWas();
    void refusesWhatIsNotARegularFile_data();
    void refusesWhatIsNotARegularFile();
    void refusesDanglingLink();
};

void AtomicWriteTest::replacesContentKeepingMode() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sats.tle"));
    QVERIFY(WriteFile(path, "old content\n"));
    // A mode other than the usual default, so the check below shows that the replacement kept the
    // old file's permissions instead of getting fresh ones.
    QVERIFY(::chmod(Path(path).c_str(), 0640) == 0);
    // "new\r\n" is 5 bytes, the size the listing below expects, and the CR LF must come through
    // unchanged.
    QCOMPARE(WriteFileAtomically(Path(path), "new\r\n"), 0);
    QCOMPARE(ReadFile(path), QByteArray("new\r\n"));
    struct stat info {};
    QVERIFY(::stat(Path(path).c_str(), &info) == 0);
    QCOMPARE(info.st_mode & 07777, mode_t{0640});
    // Exactly one entry: a temporary file left next to the target would show up as a second line.
    QCOMPARE(FileTree(dir.path()), QStringList{"sats.tle 5"});
}

void AtomicWriteTest::createsMissingFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new.tle"));
    // umask is process-wide, so it is fixed to 022 for this one call and restored at once. Under
    // it the new file is expected to be 0644, whatever mask the test run started with.
    const mode_t mask = ::umask(022);
    const int error = WriteFileAtomically(Path(path), "x");
    ::umask(mask);
    QCOMPARE(error, 0);
    struct stat info {};
    QVERIFY(::stat(Path(path).c_str(), &info) == 0);
    QCOMPARE(info.st_mode & 07777, mode_t{0644});
    QCOMPARE(FileTree(dir.path()), QStringList{"new.tle 1"});
}

void AtomicWriteTest::followsSymbolicLink() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("data")));
    const QString target = dir.filePath(QStringLiteral("data/real.tle"));
    QVERIFY(WriteFile(target, "old"));
    const QString link = dir.filePath(QStringLiteral("sats.tle"));
    // The link target is relative and resolves from the link's folder. The write must land in
    // data/real.tle, and the link must still be a link afterwards, not replaced by a regular file.
    QVERIFY(QFile::link(QStringLiteral("data/real.tle"), link));
    QCOMPARE(WriteFileAtomically(Path(link), "new content"), 0);
    QCOMPARE(ReadFile(target), QByteArray("new content"));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(FileTree(dir.path()),
             (QStringList{"data/", "data/real.tle 11", "sats.tle -> " + target}));
}

void AtomicWriteTest::failureLeavesEverythingAsItWas_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("error");
    // The 100-byte limit is far below the 4096 bytes of content, so the write fails part way and
    // must report EFBIG.
    QTest::newRow("disk full (file size limit)") << QStringLiteral("size limit") << EFBIG;
    QTest::newRow("folder is a regular file") << QStringLiteral("not a folder") << ENOTDIR;
    QTest::newRow("read-only folder") << QStringLiteral("read-only") << EACCES;
}

void AtomicWriteTest::failureLeavesEverythingAsItWas() {
    QFETCH(QString, failure);
    QFETCH(int, error);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("station")));
    QString path = dir.filePath(QStringLiteral("station/sats.tle"));
    QVERIFY(WriteFile(path, "the old elements\n"));
    if (failure == QLatin1String("not a folder"))
        path = dir.filePath(QStringLiteral("station/sats.tle/x.tle"));
    // Taken after the path is chosen and before the write. Any leftover temporary or partial file
    // would make the later listing differ.
    const QStringList before = FileTree(dir.path());
    const std::string content(4096, 'n');

    int result = 0;
    if (failure == QLatin1String("size limit")) {
        // The limit object lives only for this block, around the single write.
        FileSizeLimit limit(100);
        result = WriteFileAtomically(Path(path), content);
    } else if (failure == QLatin1String("read-only")) {
        // Root ignores permission bits, so the write would succeed and this row would prove
        // nothing.
        if (::geteuid() == 0) QSKIP("root writes into read-only folders");
        const QString folder = dir.filePath(QStringLiteral("station"));
        QVERIFY(::chmod(Path(folder).c_str(), 0555) == 0);
        result = WriteFileAtomically(Path(path), content);
        ::chmod(Path(folder).c_str(), 0755);
    } else {
        result = WriteFileAtomically(Path(path), content);
    }
    QCOMPARE(result, error);
    QCOMPARE(FileTree(dir.path()), before);
    // The original file must still hold its old bytes after every kind of failure.
    QCOMPARE(ReadFile(dir.filePath(QStringLiteral("station/sats.tle"))),
             QByteArray("the old elements\n"));
}

void AtomicWriteTest::refusesWhatIsNotARegularFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<int>("error");
    // Each kind is tried twice, named directly and through a symbolic link. A folder gives EISDIR;
    // fifo, device and socket give kWriteTargetNotRegular.
    for (const bool link : {false, true}) {
        const char* how = link ? " behind a link" : "";
        QTest::addRow("fifo%s", how) << QStringLiteral("fifo") << link << kWriteTargetNotRegular;
        QTest::addRow("device%s", how) << QStringLiteral("device") << link << kWriteTargetNotRegular;
        QTest::addRow("socket%s", how) << QStringLiteral("socket") << link << kWriteTargetNotRegular;
        QTest::addRow("folder%s", how) << QStringLiteral("folder") << link << int{EISDIR};
    }
}

// A device or fifo named as the file to write, directly or through a link, is left as it
// is: no rename puts a regular file in its place.
void AtomicWriteTest::refusesWhatIsNotARegularFile() {
    QFETCH(QString, kind);
    QFETCH(bool, throughLink);
    QFETCH(int, error);
    QTemporaryDir dir;
    const QString node = dir.filePath(QStringLiteral("node"));
    // MakeSpecialNode returns false when the node cannot be created, and the row is skipped rather
    // than failed.
    if (!MakeSpecialNode(kind, node)) QSKIP("this node cannot be made here (a device needs root)");
    QString path = node;
    if (throughLink) {
        path = dir.filePath(QStringLiteral(".elements-state"));
        QVERIFY(QFile::link(QStringLiteral("node"), path));
    }
    const QStringList before = FileTree(dir.path());
    QCOMPARE(WriteFileAtomically(Path(path), "state\n"), error);
    QCOMPARE(NodeKind(node), SurvivingKind(kind));
    QCOMPARE(FileTree(dir.path()), before);
    // The separate check must give the same code as the refused write.
    QCOMPARE(CheckWriteTarget(Path(path)), error);
    // Every refusal code must have a non-empty text for the user.
    QVERIFY(!QString::fromStdString(WriteErrorText(error)).isEmpty());
}

void AtomicWriteTest::refusesDanglingLink() {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("sats.tle"));
    // The link points into a folder that does not exist. The write must not create the folder or
    // the file, and must refuse with its own code.
    QVERIFY(QFile::link(QStringLiteral("missing/real.tle"), link));
    const QStringList before = FileTree(dir.path());
    QCOMPARE(WriteFileAtomically(Path(link), "new"), kWriteTargetDanglingLink);
    QCOMPARE(FileTree(dir.path()), before);
    QCOMPARE(WriteErrorText(kWriteTargetDanglingLink),
             std::string("a symbolic link to a missing file (never followed to create it)"));
}

QTEST_GUILESS_MAIN(AtomicWriteTest)
#include "AtomicWriteTest.moc"
