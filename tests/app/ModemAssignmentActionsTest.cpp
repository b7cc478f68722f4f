/*
 * Tests the AppController actions on the sat_app.ini modem assignment file. Command1Click is the
 * check; going by the test comments, Command3Click is the write ("make"). Each test writes a
 * sat_app.ini into a temporary application directory and points both view.appDir and satAppPath at
 * it. It fills Combo1 with satellite names, runs the actions against a FakeView, a fake clock, a
 * recording socket and real POSIX process control, and reads List2 and Label6 back from the view.
 */
#include "app/AppController.h"
#include "common/PosixProcessControl.h"
#include "support/FakeClock.h"
#include "support/FakeView.h"
#include "support/RecordingTcpSocket.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace telmora;
using namespace telmora::testing;

class ModemAssignmentActionsTest : public QObject {
    Q_OBJECT

private slots:
    void writeGoesToTheWorkingDirectoryAndCheckReadsTheApplicationDirectory();
    void checkListsLinesOfNoSatellite();
};

// After its findings, the check lists the lines that no satellite of the list finds.
void ModemAssignmentActionsTest::checkListsLinesOfNoSatellite() {
    QTemporaryDir appDir;
    {
        // The inner scope closes the file, flushing its CRLF lines before the controller reads
        // them.
        QFile file(appDir.filePath(QStringLiteral("sat_app.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The lines are exact ISS, lower-case iss, and "AO-73 " with a trailing space. In the
        // expected list, iss and the trailing-space line count as naming no satellite, while the
        // ISS line with /bin/sh adds no entry.
        file.write("ISS;localhost;8100;/bin/sh\r\niss;localhost;8100;/bin/sh\r\n"
                   "AO-73 ;localhost;8100;/nonexistent/modem\r\n");
    }
    FakeView view;
    view.appDir = appDir.path();
    view.AddListItems(Control::Combo1, {"AO-73", "ISS"});
    FakeClock clock;
    RecordingTcpSocket socket;
    PosixProcessControl processes;
    AppController controller(view, clock, socket, processes);
    controller.State().satAppPath = appDir.filePath(QStringLiteral("sat_app.ini"));

    controller.Command1Click();

    QCOMPARE(view.lists.value(Control::List2),
             (QStringList{QStringLiteral("?? -> AO-73 ;localhost;8100;/nonexistent/modem"),
                          QStringLiteral("?? (no satellite of this name) -> iss;localhost;8100;/bin/sh"),
                          QStringLiteral("?? (no satellite of this name) -> "
                                         "AO-73 ;localhost;8100;/nonexistent/modem")}));
    QCOMPARE(view.labels.value(Control::Label6), QStringLiteral("ready ..."));
}

// The program started from another folder: "make" writes there, "check" still reads the
// file next to the program.
void ModemAssignmentActionsTest::
    writeGoesToTheWorkingDirectoryAndCheckReadsTheApplicationDirectory() {
    // The current directory is switched to workDir for the two actions. The written file should
    // land there, while the check still reads the appDir file.
    QTemporaryDir appDir;
    QTemporaryDir workDir;
    {
        QFile file(appDir.filePath(QStringLiteral("sat_app.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("ISS;localhost;8100;/nonexistent/modem\r\n");
    }
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(workDir.path()));
    FakeView view;
    view.appDir = appDir.path();
    view.AddListItems(Control::Combo1, {"AO-73", "ISS"});
    FakeClock clock;
    RecordingTcpSocket socket;
    PosixProcessControl processes;
    AppController controller(view, clock, socket, processes);
    controller.State().satAppPath = appDir.filePath(QStringLiteral("sat_app.ini"));

    controller.Command3Click();
    controller.Command1Click();
    // The previous directory is restored before any assertion can return early.
    QDir::setCurrent(previous);

    QFile written(workDir.filePath(QStringLiteral("sat_app.ini")));
    QVERIFY(written.open(QIODevice::ReadOnly));
    // Two CRLF line ends match the two names given to Combo1.
    QCOMPARE(written.readAll().count("\r\n"), 2);
    // Only the appDir file's single line shows up, so the check did not read the newly written
    // file in workDir.
    QCOMPARE(view.lists.value(Control::List2),
             QStringList{QStringLiteral("?? -> ISS;localhost;8100;/nonexistent/modem")});
    QCOMPARE(view.labels.value(Control::Label6), QStringLiteral("ready ..."));
}

// QTEST_GUILESS_MAIN suffices because only the fake view is used, and no widget is created.
QTEST_GUILESS_MAIN(ModemAssignmentActionsTest)
#include "ModemAssignmentActionsTest.moc"
