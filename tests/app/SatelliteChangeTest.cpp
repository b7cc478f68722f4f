/*
 * Tests ChangeSatellite, which takes the name chosen in the view, looks up its elements in the
 * satellite table and opens a capture file for the current minute. Each file sits in a folder
 * named after the satellite under the capture root. Each Station builds the table, the selected
 * elements, the capture state, a fake view and a fake clock, and calls ChangeSatellite the same
 * way each time. The tests then read the files on disk with FileTree and ReadFile, and the view's
 * pane and messages. A true result counts as a due modem restart. The tests also pin down how
 * names become folder and file names, what happens to an earlier empty file and what happens when
 * an open fails.
 */
#include "app/SatelliteChange.h"

#include "FakeClock.h"
#include "FakeView.h"
#include "FileTree.h"
#include "catalogue/ElementFile.h"
#include "reception/CaptureState.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace telmora;
using telmora::testing::FakeClock;
using telmora::testing::FakeView;
using telmora::testing::FileTree;
using telmora::testing::ReadFile;
using telmora::testing::WriteFile;

namespace {

// After two full element sets, the single lines from "../../home" on are names the hostile-name
// and overlong-name tests choose by name, so whatever FillSatelliteTable makes of them is what
// those tests meet.
const std::vector<std::string> kElementLines = {
    "AO-73",
    "1 39444U 13066AE  20064.51782528  .00000306  00000-0  41525-4 0  9993",
    "2 39444  97.5646  34.2958 0056757 159.8627 200.4914 14.82371634336542",
    "ISS (ZARYA)",
    "1 25544U 98067A   20064.54791667  .00000769  00000-0  21895-4 0  9997",
    "2 25544  51.6443 143.4577 0005157 325.3364 171.4958 15.49217715216183",
    "../../home",
    "a/b",
    "x\x01y",
    "..",
    ".",
    "/abs",
    std::string(300, 'L'), // longer than a file name may be
};

// One satellite change with its state, as the controller wires it.
struct Station {
    // The clock's 2020-03-05 14:07 is where every "_05032020_1407" in the expected file names
    // comes from: day, month, year, then hour and minute.
    explicit Station(const QString& root) : captureRoot(root) {
        FillSatelliteTable(kElementLines, satellites);
        clock.SetUtc(2020, 3, 5, 14, 7, 42, 0, 60);
        // Check2 starts unchecked, so restarts stays 0 unless a test inserts it, as the
        // modem-restart tests do.
        view.checked.remove(Control::Check2);
    }

    // The name goes through view.selected and back out through SelectedText, so ChangeSatellite
    // sees it as the view reports it; a true result counts a restart and records whether the file
    // was already open at that moment.
    void Change(const QString& name) {
        view.selected = name;
        if (ChangeSatellite(satellites, view.SelectedText(), captureRoot, selected, capture, view, clock)) {
            ++restarts;
            fileOpenDuringRestart = captureFile.IsOpen();
        }
    }

    // True only when CaptureFile reports FailureKind::None, so a closed or failed file makes the
    // test's QVERIFY fail.
    bool Append(const QByteArray& bytes) {
        return captureFile.Append(bytes.constData(), static_cast<std::size_t>(bytes.size())) ==
               FailureKind::None;
    }

    SatelliteTable satellites;
    QString captureRoot;
    SelectedElements selected;
    CaptureState capture;
    // These references are bound to members of capture, so capture must be declared above them, as
    // it is.
    QString& compactName = capture.CompactName;
    QString& capturePath = capture.CapturePath;
    CaptureFile& captureFile = capture.file;
    FakeView view;
    FakeClock clock;
    int restarts = 0; // changes after which the modem restart was due
    // Overwritten on each restart, so it reflects the latest one.
    bool fileOpenDuringRestart = false;
};

// The tree below top without the capture root's own subtree.
QStringList TreeOutside(const QString& top, const QString& rootRelative) {
    // FileTree lists paths relative to top, so "station/captures/" and everything below it, such
    // as "station/captures/bait.kss 0", drop out, while "station/" and "home/" stay.
    QStringList lines = FileTree(top);
    lines.removeIf([&](const QString& line) { return line.startsWith(rootRelative + "/"); });
    return lines;
}

} // namespace

class SatelliteChangeTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void opensTheCaptureFileOfTheMinute();
    void sameMinuteTwiceAppends();
    void nextMinuteDropsTheEmptyFileAndKeepsRecordings();
    void blanksInTheNameAreRemoved();
    void blanksInTheCaptureRootStay();
    void hostileNamesStayInsideTheCaptureRoot_data();
    void hostileNamesStayInsideTheCaptureRoot();
    void unknownNameReopensThePreviousFile();
    void unknownNameFirstCreatesNothing();
    void missingCaptureRootRecordsNothing();
    void unusableCapturePathReportsNothing();
    void overlongNameRecordsNothing();
    void modemRestartRunsWithTheFileOpen();
    void modemRestartRunsWhenTheFolderIsNew();

private:
    std::unique_ptr<QTemporaryDir> tmp_;
    QString root_;
};

// Runs before each test, so every test gets a fresh temporary folder with an empty CAPTURE root
// and no files left by another test.
void SatelliteChangeTest::init() {
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
    root_ = tmp_->filePath("CAPTURE");
    QVERIFY(QDir().mkpath(root_));
}

void SatelliteChangeTest::opensTheCaptureFileOfTheMinute() {
    Station s(root_);
    // Something in the pane before the change, so the empty pane checked below shows the change
    // cleared it.
    s.view.AppendPaneText("old chunk", colours::Black);

    s.Change("AO-73");

    // The folder keeps the name as chosen, while the file name is the lower-cased name plus the
    // minute: "AO-73" gives AO-73/ao-73_05032020_1407.kss.
    QCOMPARE(s.capturePath, root_ + "/AO-73/ao-73_05032020_1407.kss");
    QCOMPARE(s.compactName, QString("AO-73"));
    // FileTree writes folders with a trailing "/" and files with their size in bytes; the new file
    // is empty.
    QCOMPARE(FileTree(root_), QStringList({"AO-73/", "AO-73/ao-73_05032020_1407.kss 0"}));
    QVERIFY(s.captureFile.IsOpen());
    QCOMPARE(s.captureFile.Path(), s.capturePath);
    QCOMPARE(s.selected.Inclination, 97.5646);
    // The line's field "14.82371634336542" holds the mean motion 14.82371634, followed by the
    // digits of the next field.
    QCOMPARE(s.selected.MeanMotion, 14.82371634);
    QVERIFY(s.view.pane.empty());
    QVERIFY(s.view.messages.isEmpty());
    QCOMPARE(s.restarts, 0);
    QVERIFY(s.Append("chunk"));
    QCOMPARE(ReadFile(s.capturePath), QByteArray("chunk"));
}

void SatelliteChangeTest::sameMinuteTwiceAppends() {
    Station s(root_);
    s.Change("AO-73");
    QVERIFY(s.Append("first"));
    const QString firstPath = s.capturePath;

    // Still 14:07, so the same file name results, and its earlier contents are kept rather than
    // truncated: "first" then "second" gives "firstsecond".
    s.clock.SetUtc(2020, 3, 5, 14, 7, 59, 0, 60);
    s.Change("AO-73");

    QCOMPARE(s.capturePath, firstPath);
    QCOMPARE(ReadFile(firstPath), QByteArray("first"));
    QVERIFY(s.Append("second"));
    QCOMPARE(ReadFile(firstPath), QByteArray("firstsecond"));
}

void SatelliteChangeTest::nextMinuteDropsTheEmptyFileAndKeepsRecordings() {
    Station s(root_);
    s.Change("AO-73"); // 14:07, stays empty
    s.clock.SetUtc(2020, 3, 5, 14, 8, 0, 0, 60);
    s.Change("AO-73"); // 14:08 gets a recording
    QVERIFY(s.Append("data"));
    s.clock.SetUtc(2020, 3, 5, 14, 9, 0, 0, 60);
    s.Change("AO-73");

    // The 14:07 file was empty when 14:08 came and is gone; 14:08 keeps its 4 bytes of "data"; the
    // 14:09 file is the one now open and still empty.
    QCOMPARE(FileTree(root_), QStringList({"AO-73/", "AO-73/ao-73_05032020_1408.kss 4",
                                           "AO-73/ao-73_05032020_1409.kss 0"}));
}

void SatelliteChangeTest::blanksInTheNameAreRemoved() {
    Station s(root_);
    s.Change("ISS (ZARYA)");

    // The blank is dropped from both the folder and the file name, while the view still shows the
    // name with its blank.
    QCOMPARE(s.capturePath, root_ + "/ISS(ZARYA)/iss(zarya)_05032020_1407.kss");
    QVERIFY(QFile::exists(s.capturePath));
    QCOMPARE(s.view.SelectedText(), QString("ISS (ZARYA)"));
}

void SatelliteChangeTest::blanksInTheCaptureRootStay() {
    // The blank here is part of the root itself, which is used as given.
    const QString root = tmp_->filePath("Satellite Captures");
    QVERIFY(QDir().mkpath(root));
    Station s(root);

    s.Change("ISS (ZARYA)");

    QCOMPARE(s.capturePath, root + "/ISS(ZARYA)/iss(zarya)_05032020_1407.kss");
    QVERIFY(s.Append("recorded"));
    QCOMPARE(ReadFile(s.capturePath), QByteArray("recorded"));
    QCOMPARE(FileTree(root),
             QStringList({"ISS(ZARYA)/", "ISS(ZARYA)/iss(zarya)_05032020_1407.kss 8"}));
}

// Each "/" becomes "_" and a name of only dots has every dot replaced, so no result means the
// parent or current folder: "../../home" stays one folder ".._.._home", and ".." gives the folder
// "__" and the file "__" + "_" + the minute.
void SatelliteChangeTest::hostileNamesStayInsideTheCaptureRoot_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file");
    QTest::newRow("climbing") << "../../home"
                              << ".._.._home"
                              << ".._.._home_05032020_1407.kss";
    QTest::newRow("slash") << "a/b"
                           << "a_b"
                           << "a_b_05032020_1407.kss";
    // A control character never reaches the table (it is read as "?"), so "?" is what the
    // folder and file names meet.
    QTest::newRow("control character, as read") << "x?y"
                                                << "x?y"
                                                << "x?y_05032020_1407.kss";
    QTest::newRow("dot dot") << ".."
                             << "__"
                             << "___05032020_1407.kss";
    QTest::newRow("dot") << "."
                         << "_"
                         << "__05032020_1407.kss";
    QTest::newRow("absolute") << "/abs"
                              << "_abs"
                              << "_abs_05032020_1407.kss";
}

void SatelliteChangeTest::hostileNamesStayInsideTheCaptureRoot() {
    QFETCH(QString, name);
    QFETCH(QString, folder);
    QFETCH(QString, file);
    // top/station/captures is the capture root; "../../home" would reach top/home and ".."
    // top/station, where empty files wait to be deleted by an unchecked cleanup.
    const QString top = tmp_->path();
    const QString root = top + "/station/captures";
    QVERIFY(QDir().mkpath(root));
    QVERIFY(QDir().mkpath(top + "/home"));
    // Empty .kss files above and beside the root, and one in it; each would be a target for a
    // cleanup of empty files that left the new folder.
    QVERIFY(WriteFile(top + "/home/bait.kss", ""));
    QVERIFY(WriteFile(top + "/station/bait.kss", ""));
    QVERIFY(WriteFile(root + "/bait.kss", ""));
    const QStringList outsideBefore = TreeOutside(top, "station/captures");

    Station s(root);
    s.Change(name);
    s.Change(name); // a second change runs the cleanup on the folder the first one made

    QCOMPARE(TreeOutside(top, "station/captures"), outsideBefore);
    // Sorted because it is compared with FileTree's list as a whole; the root's own bait file must
    // survive as well.
    QStringList inside{"bait.kss 0", folder + "/", folder + "/" + file + " 0"};
    inside.sort();
    QCOMPARE(FileTree(root), inside);
    QCOMPARE(s.capturePath, root + "/" + folder + "/" + file);
    QVERIFY(s.captureFile.IsOpen());
    QCOMPARE(s.view.SelectedText(), name);
}

void SatelliteChangeTest::unknownNameReopensThePreviousFile() {
    Station s(root_);
    s.Change("AO-73");
    QVERIFY(s.Append("abc"));
    const QString previous = s.capturePath;
    s.view.AppendPaneText("shown", colours::Black);
    // A new minute, so a file opened by this change would have a different name; none appears in
    // the tree checked below.
    s.clock.SetUtc(2020, 3, 5, 14, 9, 0, 0, 60);

    s.Change("NOT IN THE FILE");

    QCOMPARE(s.capturePath, previous);
    QCOMPARE(s.compactName, QString("AO-73"));
    QCOMPARE(s.captureFile.Path(), previous);
    QVERIFY(s.Append("def"));
    QCOMPARE(ReadFile(previous), QByteArray("abcdef"));
    QCOMPARE(s.view.pane.size(), std::size_t(1)); // the steps after the failed one did not run
    QVERIFY(s.view.messages.isEmpty());
    // 6 bytes are "abc" plus "def" in the reopened 14:07 file, and no 14:09 file exists.
    QCOMPARE(FileTree(root_), QStringList({"AO-73/", "AO-73/ao-73_05032020_1407.kss 6"}));
}

void SatelliteChangeTest::unknownNameFirstCreatesNothing() {
    Station s(root_);
    // With no earlier capture there is nothing to reopen: no file open, no path and nothing on
    // disk.
    s.Change("NOT IN THE FILE");

    QVERIFY(!s.captureFile.IsOpen());
    QVERIFY(s.capturePath.isEmpty());
    QVERIFY(FileTree(root_).isEmpty());
    QVERIFY(s.view.messages.isEmpty());
}

void SatelliteChangeTest::missingCaptureRootRecordsNothing() {
    // The root's parent folder does not exist. The path is still worked out, but nothing is
    // created, because the tree of the whole temporary folder stays as it was.
    const QString root = tmp_->filePath("missing/CAPTURE");
    const QStringList before = FileTree(tmp_->path());
    Station s(root);

    s.Change("AO-73");

    QCOMPARE(s.capturePath, root + "/AO-73/ao-73_05032020_1407.kss");
    QVERIFY(!s.captureFile.IsOpen());
    QVERIFY(!s.Append("lost"));
    QCOMPARE(FileTree(tmp_->path()), before);
    QVERIFY(s.view.messages.isEmpty());
    s.Change("ISS (ZARYA)"); // and the program goes on
    QVERIFY(!s.captureFile.IsOpen());
}

void SatelliteChangeTest::unusableCapturePathReportsNothing() {
    // A folder where the capture file should be: opening fails, silently, every time.
    Station s(root_);
    // A folder at exactly the file's path makes the open fail; Check2 is on, yet no restart is
    // counted, so a failed open skips the restart.
    QVERIFY(QDir().mkpath(root_ + "/AO-73/ao-73_05032020_1407.kss"));
    s.view.checked.insert(Control::Check2);

    s.Change("AO-73");

    QVERIFY(!s.captureFile.IsOpen());
    QCOMPARE(s.restarts, 0);
    QVERIFY(s.view.messages.isEmpty());
}

void SatelliteChangeTest::overlongNameRecordsNothing() {
    const QStringList before = FileTree(tmp_->path());
    Station s(root_);

    // 300 characters, longer than a file name may be: no folder or file is made, and a later
    // ordinary name records again.
    s.Change(QString(300, 'L'));

    QVERIFY(!s.captureFile.IsOpen());
    QCOMPARE(FileTree(tmp_->path()), before);
    QVERIFY(s.view.messages.isEmpty());
    s.Change("AO-73"); // the next satellite records again
    QVERIFY(s.captureFile.IsOpen());
}

void SatelliteChangeTest::modemRestartRunsWithTheFileOpen() {
    Station s(root_);
    s.Change("AO-73"); // makes the folder
    // Check2 is turned on only after AO-73's folder exists, so the first change counted no
    // restart.
    s.view.checked.insert(Control::Check2);

    s.Change("ISS (ZARYA)");
    QCOMPARE(s.restarts, 1); // a new folder is made first: the restart runs on first use too
    s.Change("AO-73");

    QCOMPARE(s.restarts, 2);
    // Set by the last change, back to AO-73's existing folder: the file was open by the time
    // ChangeSatellite returned true.
    QVERIFY(s.fileOpenDuringRestart);
    QVERIFY(s.captureFile.IsOpen());
}

void SatelliteChangeTest::modemRestartRunsWhenTheFolderIsNew() {
    Station s(root_);
    s.view.checked.insert(Control::Check2);

    s.Change("AO-73");

    // The first change makes AO-73's folder and still counts one restart, with the file open
    // afterwards.
    QCOMPARE(s.restarts, 1);
    QVERIFY(s.captureFile.IsOpen());
    QCOMPARE(s.captureFile.Path(), root_ + "/AO-73/ao-73_05032020_1407.kss");
    QVERIFY(s.view.messages.isEmpty());
}

// No widgets are made, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(SatelliteChangeTest)
#include "SatelliteChangeTest.moc"
