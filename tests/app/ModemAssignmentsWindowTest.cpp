/*
 * Tests the main window's modem-assignments panel, which checks sat_app.ini and makes a new one,
 * reached both from the File menu and from the panel's own buttons. The Window helper writes a
 * one-line sat_app.ini that names a program that does not exist, points the controller state at
 * that file, fills Combo1 with two satellites and shows the form. Tests trigger menu actions by
 * object name. They then read the findings twice: from the panel's List2 model and from the main
 * window's List2 control. Make writes into the process's current directory, so those tests switch
 * it to a temporary directory and restore it straight after the action.
 */
#include "app/window/ModemAssignmentsWindow.h"

#include "app/AppController.h"
#include "app/window/Form1.h"
#include "support/FakeClock.h"
#include "support/FakeProcessControl.h"
#include "support/RecordingTcpSocket.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace telmora;
using namespace telmora::testing;

namespace {

// The main window on an application folder whose sat_app.ini names one missing program.
struct Window {
    explicit Window(const QString& appDir) {
        QFile file(appDir + QStringLiteral("/sat_app.ini"));
        if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write sat_app.ini");
        file.write("ISS;localhost;8100;/nonexistent/modem\r\n");
        file.close();
        form.SetApplicationDirectory(appDir);
        // satAppPath is set to the file written above, so the check reads this one line and
        // reports it as kFinding.
        form.Controller().State().satAppPath = file.fileName();
        // Items are added as ISS then AO-73, yet the make test expects AO-73 first, so the written
        // order does not follow insertion order.
        form.AddListItems(Control::Combo1, {"ISS", "AO-73"});
        form.show();
    }
    // Searches all descendants of the menu bar for an action with this object name.
    QAction* MenuItem(const char* name) const {
        return form.menuBar()->findChild<QAction*>(QLatin1String(name));
    }
    // Column 0 of the panel's own List2 model, row by row.
    QStringList PanelFindings() const {
        QStringList texts;
        const QAbstractItemModel* model = form.ModemAssignments()->List2()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, 0).data().toString();
        return texts;
    }
    // Reads the main window's List2 control; comparing it with PanelFindings shows both views hold
    // the same entries.
    QStringList HiddenFindings() const {
        QStringList texts;
        for (int i = 0; i < form.ListCount(Control::List2); ++i)
            texts << form.ListItem(Control::List2, i);
        return texts;
    }

    // Declared before form, so these are constructed first and destroyed after it, because Form1
    // is built on references to them.
    FakeClock clock;
    RecordingTcpSocket socket;
    FakeProcessControl processes;
    Form1 form{clock, socket, processes};
};

const QString kFinding = QStringLiteral("?? -> ISS;localhost;8100;/nonexistent/modem");

} // namespace

class ModemAssignmentsWindowTest : public QObject {
    Q_OBJECT
private slots:
    void fileMenuCheckShowsTheFindings();
    void fileMenuMakeWritesIntoTheWorkingDirectory();
    void panelButtonsRunTheSameHandlers();
    void panelIsOwnedByTheMainWindowAndDoesNotBlockIt();
};

void ModemAssignmentsWindowTest::fileMenuCheckShowsTheFindings() {
    QTemporaryDir appDir;
    Window w(appDir.path());
    QVERIFY(!w.form.ModemAssignments()->isVisible());

    // Checking twice gives two identical findings, so each check appends to the list rather than
    // replacing it.
    w.MenuItem("MnuCheckSatApp")->trigger();
    w.MenuItem("MnuCheckSatApp")->trigger();

    QVERIFY(w.form.ModemAssignments()->isVisible());
    QCOMPARE(w.PanelFindings(), (QStringList{kFinding, kFinding}));
    QCOMPARE(w.HiddenFindings(), w.PanelFindings()); // one list, seen in two places
    QCOMPARE(w.form.ModemAssignments()->Label6()->text(), QStringLiteral("ready ..."));
}

void ModemAssignmentsWindowTest::fileMenuMakeWritesIntoTheWorkingDirectory() {
    QTemporaryDir appDir;
    QTemporaryDir workDir;
    Window w(appDir.path());
    // Make writes to the current directory, not to appDir, so the directory is switched to workDir
    // only around the trigger.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(workDir.path()));

    w.MenuItem("MnuMakeSatApp")->trigger();
    QDir::setCurrent(previous);

    QFile written(workDir.filePath(QStringLiteral("sat_app.ini")));
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray tail = ";localhost;8100;/usr/bin/direwolf\r\n";
    // Each Combo1 item gets a line with the same host, port and program, CRLF-terminated.
    QCOMPARE(written.readAll(), "AO-73" + tail + "ISS" + tail);
    QVERIFY(w.form.ModemAssignments()->isVisible());
    QVERIFY(w.form.ModemAssignments()->Label6()->text().contains(workDir.path()));
}

void ModemAssignmentsWindowTest::panelButtonsRunTheSameHandlers() {
    QTemporaryDir appDir;
    QTemporaryDir workDir;
    Window w(appDir.path());
    ModemAssignmentsWindow* panel = w.form.ModemAssignments();
    panel->ShowAndRaise();
    QCOMPARE(panel->Command1()->text(), QStringLiteral("check sat_app.ini file"));
    QCOMPARE(panel->Command3()->text(), QStringLiteral("make sat_app.ini file"));

    // This is the first check in this fixture, so exactly one finding is expected.
    QTest::mouseClick(panel->Command1(), Qt::LeftButton);
    QCOMPARE(w.PanelFindings(), QStringList{kFinding});
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(workDir.path()));
    QTest::mouseClick(panel->Command3(), Qt::LeftButton);
    QDir::setCurrent(previous);

    QVERIFY(QFile::exists(workDir.filePath(QStringLiteral("sat_app.ini"))));
    // The main window's own Label6 and the panel's show the same text.
    QCOMPARE(panel->Label6()->text(), w.form.findChild<QLabel*>(QStringLiteral("Label6"))->text());
}

void ModemAssignmentsWindowTest::panelIsOwnedByTheMainWindowAndDoesNotBlockIt() {
    QTemporaryDir appDir;
    // Held in a unique_ptr so the form can be destroyed mid-test; the QPointer turns null only if
    // deleting the form also deleted the panel.
    auto w = std::make_unique<Window>(appDir.path());
    QPointer<ModemAssignmentsWindow> panel = w->form.ModemAssignments();
    panel->ShowAndRaise();

    QVERIFY(panel->isWindow());
    QCOMPARE(panel->windowModality(), Qt::NonModal);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    w.reset();
    QVERIFY(panel.isNull());
}

QTEST_MAIN(ModemAssignmentsWindowTest)
#include "ModemAssignmentsWindowTest.moc"
