/*
 * Tests the naming rules for capture files and the cleanup of a satellite's capture folder.
 * SafePathComponent turns a name into a single path component. CapturePathFor joins the root, that
 * component and a lower-case file name built from the component and the UTC minute.
 * CleanupCaptureFolder closes the given CaptureFile and deletes empty regular files directly
 * inside root/name. The cleanup tests build trees in temporary folders and compare FileTree
 * listings before and after, to show what was removed and that nothing outside the satellite
 * folder, behind a link, or held open by another process was touched. CaptureRootLock is checked
 * to admit one holder at a time without writing into the folder.
 */
#include "reception/CaptureFolder.h"

#include "FileTree.h"
#include "reception/CaptureFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace telmora;

// Lets UtcDateTime go into a QTest data column and come back out through QFETCH.
Q_DECLARE_METATYPE(telmora::UtcDateTime)
using telmora::testing::FileTree;
using telmora::testing::WriteFile;

namespace {

// Sets only the listed fields. Any other fields keep the defaults of UtcDateTime.
UtcDateTime Utc(int year, int month, int day, int hour, int minute, int second = 0) {
    UtcDateTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}

} // namespace

class CaptureFolderTest : public QObject {
    Q_OBJECT

private slots:
    void safePathComponent_data();
    void safePathComponent();
    void capturePath_data();
    void capturePath();

    void cleanupDeletesExactlyTheEmptyRegularFiles();
    void cleanupClosesTheCaptureFileFirst();
    void cleanupWithoutSatelliteDeletesNothing();
    void cleanupOfMissingFolderDoesNothing();
    void cleanupLeavesSymbolicLinksAndTheirTargets();
    void cleanupDoesNotEnterALinkedFolder();
    void cleanupOfHostileNameStaysInsideRoot_data();
    void cleanupOfHostileNameStaysInsideRoot();
    void cleanupSparesAFileAnotherProcessHasOpen();
    void secondHolderOfTheCaptureRootIsTold();

private:
    // One folder for all slots. Most cleanup tests work in their own subfolder of it, so their
    // trees do not mix.
    QTemporaryDir tmp_;
};

void CaptureFolderTest::safePathComponent_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // Ordinary names pass unchanged, with case and brackets kept.
    QTest::newRow("plain") << "AO-73"
                           << "AO-73";
    QTest::newRow("brackets kept") << "ISS(ZARYA)"
                                   << "ISS(ZARYA)";
    QTest::newRow("letter case kept") << "FunCube-1"
                                      << "FunCube-1";
    // Each slash becomes an underscore instead of being dropped, so "../../home" keeps its length
    // as ".._.._home".
    QTest::newRow("slash") << "a/b"
                           << "a_b";
    QTest::newRow("climbing") << "../../home"
                              << ".._.._home";
    QTest::newRow("absolute") << "/etc"
                              << "_etc";
    QTest::newRow("backslash") << "..\\x"
                               << ".._x";
    // A whole name of "." or ".." has every dot replaced, since those would mean this folder or
    // its parent. Three dots, or dots inside a name, are ordinary and kept.
    QTest::newRow("dot") << "."
                         << "_";
    QTest::newRow("dot dot") << ".."
                             << "__";
    QTest::newRow("three dots kept") << "..."
                                     << "...";
    QTest::newRow("dots inside kept") << "a..b"
                                      << "a..b";
    // NUL, tab, line feed, DEL and the C1 control U+0085 each become one underscore, while an
    // accented letter is kept.
    QTest::newRow("NUL") << QString::fromLatin1("a\0b", 3) << "a_b";
    QTest::newRow("tab and line feed") << "x\ty\nz"
                                       << "x_y_z";
    QTest::newRow("DEL") << QString::fromLatin1("a\x7f") << "a_";
    QTest::newRow("C1 control") << QString(QChar(0x85)) + "N"
                                << "_N";
    QTest::newRow("accented kept")
        << QString::fromUtf8("S\xc3\xa9") << QString::fromUtf8("S\xc3\xa9");
    // An empty name becomes one underscore, so the component is never empty.
    QTest::newRow("empty") << ""
                           << "_";
}

void CaptureFolderTest::safePathComponent() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(SafePathComponent(name), expected);
}

void CaptureFolderTest::capturePath_data() {
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("compactName");
    QTest::addColumn<UtcDateTime>("utc");
    QTest::addColumn<QString>("expected");
    // The file name is the lowered component, an underscore, then day, month and year, another
    // underscore, then hour and minute, each zero-padded. Seconds are dropped, so 14:07:59 still
    // gives 1407.
    QTest::newRow("AO-73, 5 March 2020 14:07")
        << "/srv/CAPTURE"
        << "AO-73" << Utc(2020, 3, 5, 14, 7, 59) << "/srv/CAPTURE/AO-73/ao-73_05032020_1407.kss";
    QTest::newRow("leading zeros everywhere")
        << "/c"
        << "X" << Utc(2021, 1, 2, 3, 4) << "/c/X/x_02012021_0304.kss";
    QTest::newRow("last minute of a year")
        << "/c"
        << "X" << Utc(2019, 12, 31, 23, 59, 59) << "/c/X/x_31122019_2359.kss";
    // A trailing slash on the root does not double the separator.
    QTest::newRow("root with trailing slash")
        << "/c/"
        << "X" << Utc(2020, 3, 5, 14, 7) << "/c/X/x_05032020_1407.kss";
    // Blanks in the root are kept. Blanks in the name are removed, not turned into underscores.
    QTest::newRow("blanks in the root stay")
        << "/home/u/Satellite Captures"
        << "ISS(ZARYA)" << Utc(2020, 3, 5, 14, 7)
        << "/home/u/Satellite Captures/ISS(ZARYA)/iss(zarya)_05032020_1407.kss";
    QTest::newRow("blanks in the name go")
        << "/c"
        << "ISS (ZARYA)" << Utc(2020, 3, 5, 14, 7) << "/c/ISS(ZARYA)/iss(zarya)_05032020_1407.kss";
    // A relative root stays relative, and an empty root gives a path with no leading slash.
    QTest::newRow("relative root")
        << "captures"
        << "AO-73" << Utc(2020, 3, 5, 14, 7) << "captures/AO-73/ao-73_05032020_1407.kss";
    QTest::newRow("empty root stays relative")
        << ""
        << "AO-73" << Utc(2020, 3, 5, 14, 7) << "AO-73/ao-73_05032020_1407.kss";
    // The cleaned component serves as the folder and, lowered, as the file name prefix. For ".."
    // that gives "__" plus the separating underscore, so three underscores in a row.
    QTest::newRow("climbing name")
        << "/c"
        << "../../home" << Utc(2020, 3, 5, 14, 7) << "/c/.._.._home/.._.._home_05032020_1407.kss";
    QTest::newRow("slash in name")
        << "/c"
        << "A/B" << Utc(2020, 3, 5, 14, 7) << "/c/A_B/a_b_05032020_1407.kss";
    QTest::newRow("dot dot name") << "/c"
                                  << ".." << Utc(2020, 3, 5, 14, 7) << "/c/__/___05032020_1407.kss";
}

void CaptureFolderTest::capturePath() {
    QFETCH(QString, root);
    QFETCH(QString, compactName);
    QFETCH(UtcDateTime, utc);
    QFETCH(QString, expected);
    QCOMPARE(CapturePathFor(root, compactName, utc), expected);
}

void CaptureFolderTest::cleanupDeletesExactlyTheEmptyRegularFiles() {
    QVERIFY(tmp_.isValid());
    const QString root = tmp_.filePath("clean");
    const QString folder = root + "/AO-73";
    QVERIFY(QDir().mkpath(folder + "/empty-sub"));
    QVERIFY(QDir().mkpath(root + "/AO-7"));
    QVERIFY(QDir().mkpath(root + "/ao-73")); // another folder on a case-sensitive disk
    QVERIFY(WriteFile(folder + "/ao-73_05032020_1407.kss", ""));
    QVERIFY(WriteFile(folder + "/AO-73_Upper.KSS", "")); // real name, upper case
    QVERIFY(WriteFile(folder + "/notes.txt", ""));       // any name goes
    QVERIFY(WriteFile(folder + "/.hidden", ""));
    QVERIFY(WriteFile(folder + "/read-only.kss", ""));
    // The read-only empty file is still expected to go, because removing a name depends on the
    // folder's permissions, not the file's.
    QVERIFY(QFile::setPermissions(folder + "/read-only.kss", QFile::ReadOwner));
    QVERIFY(WriteFile(folder + "/ao-73_05032020_1408.kss", "data"));
    QVERIFY(WriteFile(folder + "/empty-sub/inner.kss", "")); // not below the folder itself
    QVERIFY(WriteFile(root + "/AO-7/ao-7_05032020_1407.kss", ""));
    QVERIFY(WriteFile(root + "/ao-73/ao-73_05032020_1407.kss", ""));
    QVERIFY(WriteFile(root + "/stray.kss", ""));

    CaptureFile file;
    CleanupCaptureFolder(root, "AO-73", file);

    // Every empty regular file directly in the satellite folder is gone, whatever its name or
    // case. The 4-byte file, the subfolder and its empty file, the sibling folders differing only
    // in case, and the files in the root all remain. Entries read as a path with a trailing slash
    // for a folder, or a path and a size for a file.
    const QStringList expected{
        "AO-7/",
        "AO-7/ao-7_05032020_1407.kss 0",
        "AO-73/",
        "AO-73/ao-73_05032020_1408.kss 4",
        "AO-73/empty-sub/",
        "AO-73/empty-sub/inner.kss 0",
        "ao-73/",
        "ao-73/ao-73_05032020_1407.kss 0",
        "stray.kss 0",
    };
    QCOMPARE(FileTree(root), expected);
}

void CaptureFolderTest::cleanupClosesTheCaptureFileFirst() {
    const QString root = tmp_.filePath("closes");
    QVERIFY(QDir().mkpath(root + "/AO-73"));
    const QString path = root + "/AO-73/ao-73_05032020_1407.kss";
    CaptureFile file;
    QCOMPARE(file.Open(path), FailureKind::None);

    // Cleanup closes the capture file before it scans, so its own still-empty open file is deleted
    // too.
    CleanupCaptureFolder(root, "AO-73", file);

    QVERIFY(!file.IsOpen());
    QVERIFY(!QFile::exists(path)); // the open, still empty capture file goes too
}

void CaptureFolderTest::cleanupWithoutSatelliteDeletesNothing() {
    const QString root = tmp_.filePath("none");
    QVERIFY(QDir().mkpath(root + "/AO-73"));
    QVERIFY(WriteFile(root + "/empty.kss", ""));
    QVERIFY(WriteFile(root + "/AO-73/empty.kss", ""));
    const QStringList before = FileTree(root);
    CaptureFile file;
    QCOMPARE(file.Open(root + "/AO-73/open.kss"), FailureKind::None);
    const QStringList withOpenFile = FileTree(root);

    // An empty name means there is no satellite folder. The capture file is still closed, but
    // nothing is deleted, not even the empty file just opened.
    CleanupCaptureFolder(root, QString(), file);

    QVERIFY(!file.IsOpen());
    QCOMPARE(FileTree(root), withOpenFile);
    // Confirms that Open added exactly one entry, open.kss, which survives.
    QVERIFY(withOpenFile.size() == before.size() + 1);
}

void CaptureFolderTest::cleanupOfMissingFolderDoesNothing() {
    const QString root = tmp_.filePath("missing");
    CaptureFile file;
    CleanupCaptureFolder(root, "AO-73", file);
    // Cleanup does not create a root that is absent.
    QVERIFY(!QFileInfo::exists(root));
}

void CaptureFolderTest::cleanupLeavesSymbolicLinksAndTheirTargets() {
    const QString root = tmp_.filePath("links");
    const QString outside = tmp_.filePath("links-outside");
    QVERIFY(QDir().mkpath(root + "/AO-73"));
    QVERIFY(QDir().mkpath(outside + "/dir"));
    QVERIFY(WriteFile(outside + "/target.kss", ""));
    // A link to an empty file, a link to a folder and a dangling link are not regular files
    // themselves. Cleanup must leave both the links and what they point to.
    QVERIFY(QFile::link(outside + "/target.kss", root + "/AO-73/link.kss"));
    QVERIFY(QFile::link(outside + "/dir", root + "/AO-73/linked-dir"));
    QVERIFY(QFile::link(outside + "/gone.kss", root + "/AO-73/dangling.kss"));
    const QStringList rootBefore = FileTree(root);
    const QStringList outsideBefore = FileTree(outside);

    CaptureFile file;
    CleanupCaptureFolder(root, "AO-73", file);

    QCOMPARE(FileTree(root), rootBefore);
    QCOMPARE(FileTree(outside), outsideBefore);
}

void CaptureFolderTest::cleanupDoesNotEnterALinkedFolder() {
    const QString root = tmp_.filePath("linked-folder");
    const QString elsewhere = tmp_.filePath("linked-folder-target");
    QVERIFY(QDir().mkpath(root));
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(WriteFile(elsewhere + "/empty.kss", ""));
    // The satellite folder itself is a link to a folder elsewhere. Cleanup must not follow it, so
    // the empty file behind it remains.
    QVERIFY(QFile::link(elsewhere, root + "/AO-73"));

    CaptureFile file;
    CleanupCaptureFolder(root, "AO-73", file);

    QVERIFY(QFile::exists(elsewhere + "/empty.kss"));
}

void CaptureFolderTest::cleanupOfHostileNameStaysInsideRoot_data() {
    QTest::addColumn<QString>("compactName");
    QTest::newRow("climbing") << "../victim";
    QTest::newRow("climbing twice") << "../../victim";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("dot") << ".";
    // An absolute name that points at base/victim, which it would reach if it were joined
    // unchanged.
    QTest::newRow("absolute") << tmp_.filePath("hostile/victim");
    // "sub/inner" names a real nested folder holding an empty file, so it must not be taken as a
    // path either.
    QTest::newRow("nested") << "sub/inner";
}

void CaptureFolderTest::cleanupOfHostileNameStaysInsideRoot() {
    QFETCH(QString, compactName);
    // base/captures is the capture root; base/victim, base itself and the root's own
    // files hold empty files that an unchecked name would reach.
    const QString base = tmp_.filePath("hostile");
    const QString root = base + "/captures";
    QVERIFY(QDir().mkpath(root + "/sub/inner"));
    QVERIFY(QDir().mkpath(base + "/victim"));
    QVERIFY(WriteFile(base + "/victim/empty.kss", ""));
    QVERIFY(WriteFile(base + "/empty.kss", ""));
    QVERIFY(WriteFile(root + "/empty.kss", ""));
    QVERIFY(WriteFile(root + "/sub/inner/empty.kss", ""));
    // The listing covers the whole shared temporary folder, so a deletion anywhere in it shows.
    QVERIFY(QDir().mkpath(tmp_.path()));
    const QStringList before = FileTree(tmp_.path());

    CaptureFile file;
    CleanupCaptureFolder(root, compactName, file);

    // Every row leaves the tree unchanged. Each name is cleaned to a single component that names
    // no existing folder here, such as ".._victim" or "__", so nothing is deleted.
    QCOMPARE(FileTree(tmp_.path()), before);
}

// Another station (a second process) has its capture file open, still empty, in the same
// satellite folder: this station's cleanup leaves it, and removes the unused empty files.
void CaptureFolderTest::cleanupSparesAFileAnotherProcessHasOpen() {
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("AO-7")));
    const QString theirs = root.filePath(QStringLiteral("AO-7/ao-7_13122026_1000.kss"));
    // An older empty file that no one holds, which cleanup may delete.
    QVERIFY(WriteFile(root.filePath(QStringLiteral("AO-7/ao-7_12122026_0900.kss")), ""));

    // The pipe makes the parent wait until the child has really opened its file before it cleans
    // up.
    int ready[2];
    QVERIFY(::pipe(ready) == 0);
    const pid_t other = ::fork();
    QVERIFY(other >= 0);
    // The child opens the name a second station would use and reports success as '1' or failure as
    // '0'.
    if (other == 0) {
        CaptureFile file;
        const bool opened = file.Open(theirs) == FailureKind::None;
        const char byte = opened ? '1' : '0';
        (void)!::write(ready[1], &byte, 1);
        ::pause(); // holds the file until ended
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    // The parent has already closed its write end, so if the child exits without writing, this
    // read returns 0 instead of hanging and the check fails.
    QCOMPARE(::read(ready[0], &byte, 1), ssize_t{1});
    ::close(ready[0]);
    QCOMPARE(byte, '1');

    CaptureFile ours;
    CleanupCaptureFolder(root.path(), QStringLiteral("AO-7"), ours);
    // Only the held file survives. The unheld empty file is gone.
    QCOMPARE(FileTree(root.path()), (QStringList{"AO-7/", "AO-7/ao-7_13122026_1000.kss 0"}));

    // Once the other station has closed it, the empty file is cleared like any other.
    ::kill(other, SIGTERM);
    int status = 0;
    // Waiting for the child ensures its descriptor is closed before the second cleanup runs.
    QCOMPARE(::waitpid(other, &status, 0), other);
    CleanupCaptureFolder(root.path(), QStringLiteral("AO-7"), ours);
    QCOMPARE(FileTree(root.path()), QStringList{"AO-7/"});
}

void CaptureFolderTest::secondHolderOfTheCaptureRootIsTold() {
    QTemporaryDir root;
    const QStringList before = FileTree(root.path());
    // Two locks on the same root in one process. The second Take fails while the first holds the
    // root and succeeds once it is released.
    CaptureRootLock first, second;
    QVERIFY(first.Take(root.path()));
    QVERIFY(!second.Take(root.path()));
    first.Release();
    QVERIFY(second.Take(root.path()));
    QCOMPARE(FileTree(root.path()), before); // nothing written into the folder
}

QTEST_GUILESS_MAIN(CaptureFolderTest)
#include "CaptureFolderTest.moc"
