/*
 * Drives the real Form1 window through keyboard and menu input on a station folder of its own,
 * with a fake clock and fake process control, and then checks the capture files on disk. Each test
 * builds a Station, and Start must succeed before the combo, pane or state are used. The clock is
 * set before each choice because it fixes the minute in the file name. FileTree lists entries as
 * "dir/" or "path size", so the sizes show which files were recorded into.
 */
#include "FakeClock.h"
#include "FakeProcessControl.h"
#include "FileTree.h"
#include "app/AppController.h"
#include "app/window/Form1.h"
#include "reception/QtTcpSocket.h"
#include "support/StationFolder.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace telmora;
using telmora::testing::FileTree;
using telmora::testing::WriteFile;

namespace {

// Two named element sets. The combo lists both names, and the first test's path shows that AO-73
// is the one chosen when the window starts.
const char kElements[] =
    "ISS (ZARYA)\r\n"
    "1 25544U 98067A   20064.54791667  .00000769  00000-0  21895-4 0  9997\r\n"
    "2 25544  51.6443 143.4577 0005157 325.3364 171.4958 15.49217715216183\r\n"
    "AO-73\r\n"
    "1 39444U 13066AE  20064.51782528  .00000306  00000-0  41525-4 0  9993\r\n"
    "2 39444  97.5646  34.2958 0056757 159.8627 200.4914 14.82371634336542\r\n";

// The real window on a station folder of its own: conf.ini, the element file and an
// existing capture root.
struct Station {
    testing::StationFolder folder;
    testing::FakeClock clock;
    QtTcpSocket socket;
    testing::FakeProcessControl processes;
    // Created only in Start, so Captures, State and Combo must not be used before Start returns
    // true.
    std::unique_ptr<Form1> form;
    // Collects every text the window sends to its message sink; each test expects it to stay
    // empty.
    QStringList messages;

    QString Captures() const { return folder.Captures(); }
    AppState& State() { return form->Controller().State(); }
    QComboBox* Combo() const { return form->findChild<QComboBox*>("Combo1"); }

    bool Start() {
        if (!folder.Set("TCP_SERVER", "localhost").Elements(kElements).Write()) return false;
        // Fixes the time in the first capture file's name: 14:07 on 5 March 2020 gives the
        // _05032020_1407 suffix.
        clock.SetUtc(2020, 3, 5, 14, 7, 0);
        form = std::make_unique<Form1>(clock, socket, processes);
        form->SetApplicationDirectory(folder.Path());
        // Set before Start so that messages raised while starting are caught too.
        form->SetMessageSink([this](const QString& text) { messages.append(text); });
        if (!form->Start()) return false;
        form->show();
        // Key clicks are sent to the combo later, so the window must be exposed first.
        return QTest::qWaitForWindowExposed(form.get());
    }
};

} // namespace

class CaptureWindowTest : public QObject {
    Q_OBJECT

private slots:
    void choosingASatelliteOpensItsCaptureFile();
    void closingTheWindowDropsTheEmptyCaptureFiles();
    void fileExitReleasesAndKeepsTheWindow();
    void captureFileThatCannotBeMadeIsShown();
};

void CaptureWindowTest::choosingASatelliteOpensItsCaptureFile() {
    Station s;
    QVERIFY(s.Start());
    // The path is the capture root, then the name without spaces as the folder, then the
    // lower-case name with the day, month, year, hour and minute of the fake clock.
    QCOMPARE(s.State().capture.CapturePath, s.Captures() + "/AO-73/ao-73_05032020_1407.kss");
    // Marker text that choosing another satellite must clear from the pane.
    s.form->Pane()->setPlainText("shown before");

    // The new file is named from the clock at the moment of the choice, so 14:08 goes into the ISS
    // name.
    s.clock.SetUtc(2020, 3, 5, 14, 8, 0);
    s.Combo()->setFocus();
    QTest::keyClick(s.Combo(), Qt::Key_Down); // the user picks the next satellite

    QCOMPARE(s.Combo()->currentText(), QString("ISS (ZARYA)"));
    QCOMPARE(s.State().capture.CapturePath,
             s.Captures() + "/ISS(ZARYA)/iss(zarya)_05032020_1408.kss");
    QVERIFY(s.State().capture.file.IsOpen());
    QVERIFY(s.form->Pane()->toPlainText().isEmpty());
    // The earlier AO-73 file stays on disk while its satellite is not chosen; both files are still
    // empty (size 0).
    QCOMPARE(FileTree(s.Captures()),
             QStringList({"AO-73/", "AO-73/ao-73_05032020_1407.kss 0", "ISS(ZARYA)/",
                          "ISS(ZARYA)/iss(zarya)_05032020_1408.kss 0"}));
    QVERIFY(s.messages.isEmpty());
}

void CaptureWindowTest::closingTheWindowDropsTheEmptyCaptureFiles() {
    Station s;
    QVERIFY(s.Start());
    // Four bytes make AO-73's 14:07 file a recording, the only non-empty file here.
    QVERIFY(s.State().capture.file.Append("kiss", 4) == FailureKind::None);
    s.clock.SetUtc(2020, 3, 5, 14, 8, 0);
    s.Combo()->setFocus();
    QTest::keyClick(s.Combo(), Qt::Key_Down);
    QTest::keyClick(s.Combo(), Qt::Key_Up); // back: a second, still empty file of AO-73
    QCOMPARE(s.State().capture.CapturePath, s.Captures() + "/AO-73/ao-73_05032020_1408.kss");
    // A modem process id that closing the window must pass to the fake process control to end.
    s.State().modem.ModemProcessId = 4242;

    QVERIFY(s.form->close());

    // The current satellite's folder keeps only its recording; the folder of the satellite
    // left earlier keeps its empty file until that satellite is chosen again.
    QVERIFY(!s.State().capture.file.IsOpen());
    QCOMPARE(FileTree(s.Captures()),
             QStringList({"AO-73/", "AO-73/ao-73_05032020_1407.kss 4", "ISS(ZARYA)/",
                          "ISS(ZARYA)/iss(zarya)_05032020_1408.kss 0"}));
    QCOMPARE(s.processes.ended, std::vector<std::int64_t>{4242});

    // Terminate after close must leave the whole station folder unchanged, so close has already
    // done all the cleanup.
    const QStringList tree = FileTree(s.folder.Path());
    s.form->Controller().Terminate(); // as the program ends
    QCOMPARE(FileTree(s.folder.Path()), tree);
    QVERIFY(s.messages.isEmpty());
}

void CaptureWindowTest::fileExitReleasesAndKeepsTheWindow() {
    Station s;
    QVERIFY(s.Start());
    auto* exit = s.form->findChild<QAction*>("MenuFileExit");
    QVERIFY(exit != nullptr);

    // The exit action releases the capture file and removes the empty one, leaving only the AO-73
    // folder, yet the window stays visible.
    exit->trigger();

    QVERIFY(s.form->isVisible());
    QVERIFY(!s.State().capture.file.IsOpen());
    QCOMPARE(FileTree(s.Captures()), QStringList({"AO-73/"}));
    QVERIFY(s.messages.isEmpty());
}

// A file where the satellite's folder goes: no capture file, and the window says why.
void CaptureWindowTest::captureFileThatCannotBeMadeIsShown() {
    Station s;
    QVERIFY(s.Start());
    // A plain file with the ISS folder's name makes creating that folder fail.
    QVERIFY(WriteFile(s.Captures() + "/ISS(ZARYA)", "in the way"));
    s.Combo()->setFocus();
    QTest::keyClick(s.Combo(), Qt::Key_Down);
    QCOMPARE(s.Combo()->currentText(), QString("ISS (ZARYA)"));
    QVERIFY(!s.State().capture.file.IsOpen());
    const auto* notice = s.form->findChild<QLabel*>("Notice");
    QVERIFY(notice != nullptr);
    // The clock was not moved, so the path that could not be made carries 14:07.
    QCOMPARE(notice->text(), "not recording: no capture file: " + s.Captures() +
                                 "/ISS(ZARYA)/iss(zarya)_05032020_1407.kss cannot be made: Not a "
                                 "directory");
}

QTEST_MAIN(CaptureWindowTest)
#include "CaptureWindowTest.moc"
