#include "app/window/Form1.h"

#include "FakeClock.h"
#include "FreePort.h"
#include "TestElements.h"
#include "app/AppController.h"
#include "app/window/LogWindow.h"
#include "common/ProcessControl.h"
#include "support/ElementHttpServer.h"
#include "support/FakeProcessControl.h"
#include "reception/QtTcpSocket.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

using namespace telmora;
using namespace telmora::testing;

namespace {

struct Window {
    FakeClock clock;
    QtTcpSocket socket;
    testing::IdleProcessControl processes;
    Form1 form{clock, socket, processes};
    QStringList messages;

    Window(const QString& appDir, const QByteArray& conf) {
        clock.SetUtc(2018, 1, 20, 0, 0, 0);
        QFile file(appDir + QStringLiteral("/conf.ini"));
        if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write conf.ini");
        file.write("TLEFILE=" + QFile::encodeName(QString::fromStdString(PassesElementFile())) +
                   "\nQTH_LAT=48.1\nQTH_LONG=11.5\n" + conf);
        file.close();
        form.SetApplicationDirectory(appDir);
        form.SetMessageSink([this](const QString& text) { messages.append(text); });
    }

    QAction* Action(const char* name) const { return form.findChild<QAction*>(name); }
    QString LogText() { return form.Log()->Text()->toPlainText(); }
};

} // namespace

// What the station tells reaches the window's Log in full, through the real window and
// controller.
class LogWindowTest : public QObject {
    Q_OBJECT
private slots:
    void refusedConnectionWithItsReason();
    void failedElementUpdateInFull();
    void followSwitchAndTheLinesBeforeTheWindowOpened();
    void keepsTheLastLinesOnly();
};

void LogWindowTest::refusedConnectionWithItsReason() {
    QTemporaryDir dir;
    Window w(dir.path(), "TCP_SERVER=127.0.0.1\nTCP_PORT=" + QByteArray::number(RefusedPort()) +
                             "\n");
    QVERIFY(w.form.Start());
    // The Log is reached from the File menu.
    QAction* log = w.Action("MnuLog");
    QVERIFY(log != nullptr);
    QCOMPARE(log->text(), QStringLiteral("Log"));
    log->trigger();
    QVERIFY(w.form.Log()->isVisible());

    auto* check5 = w.form.findChild<QCheckBox*>("Check5");
    check5->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.LogText().contains(QStringLiteral("-> Error (")), 5000);
    const QString text = w.LogText();
    // The socket's own words for why, after the state the status line shows.
    QVERIFY2(text.contains(QStringLiteral("-> Error (Connection refused)")), qPrintable(text));
    // Stamped with the station's UTC clock, newest at the bottom.
    const QStringList lines = text.split(QLatin1Char('\n'));
    QVERIFY(lines.last().startsWith(QStringLiteral("2018-01-20 00:00:00.000 UTC  connection ")));
    QVERIFY(lines.last().contains(QStringLiteral("Connection refused")));
    // Selectable and copyable.
    QPlainTextEdit* edit = w.form.Log()->Text();
    QVERIFY(edit->isReadOnly());
    QVERIFY(edit->textInteractionFlags() & Qt::TextSelectableByMouse);
    edit->selectAll();
    edit->copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
}

void LogWindowTest::failedElementUpdateInFull() {
    ElementHttpServer server;
    QVERIFY(server.Listen());
    const QByteArray body =
        "The element service is down for maintenance until 06:00 UTC; please try again later";
    server.Answer("/tle", {503, "Service Unavailable", body, {}, false});
    QTemporaryDir dir;
    // The element file is a copy: a failed update must leave it as it was anyway.
    QVERIFY(QFile::copy(QString::fromStdString(PassesElementFile()), dir.filePath("e.tle")));
    Window w(dir.path(), "TLE_URL=" + server.Url("/tle").toUtf8() + "\nTRANSMITTERS_URL=\n");
    QVERIFY(w.form.Start());
    w.form.findChild<QAction*>("MnuUpdateElements")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(w.LogText().contains(QStringLiteral("FAILED")), 10000);
    const QString text = w.LogText();
    // The whole reason, however long; the notice line shows the start and opens the Log.
    QVERIFY2(text.contains(QString::fromUtf8(body)), qPrintable(text));
    QVERIFY2(text.contains(server.Url("/tle") + QStringLiteral(": FAILED: ")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("elements: Elements:")));
    QVERIFY(w.form.Notice()->text().contains(QStringLiteral("failed")));
    w.form.Log()->hide();
    QTest::mouseClick(w.form.Notice(), Qt::LeftButton);
    QVERIFY(w.form.Log()->isVisible());
}

void LogWindowTest::followSwitchAndTheLinesBeforeTheWindowOpened() {
    QTemporaryDir dir;
    Window w(dir.path(), "FOLLOW=ISS (ZARYA)\n");
    QVERIFY(w.form.Start());
    // A pass of ISS is under way at the start: following switches to it at once.
    w.Action("MnuFollowPasses")->trigger();
    // The Log opened afterwards still holds what was told before.
    const QString text = w.LogText();
    QVERIFY2(text.contains(QStringLiteral("UTC  Following ISS (ZARYA): AOS ")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("UTC  satellite ISS (ZARYA), capturing to ")));
}

void LogWindowTest::keepsTheLastLinesOnly() {
    QTemporaryDir dir;
    Window w(dir.path(), "");
    QVERIFY(w.form.Start());
    for (int i = 1; i <= LogWindow::LineLimit + 10; ++i)
        w.form.Controller().Events().Tell(QStringLiteral("line %1").arg(i));
    QPlainTextEdit* edit = w.form.Log()->Text();
    QCOMPARE(edit->document()->blockCount(), LogWindow::LineLimit);
    QVERIFY(edit->document()->lastBlock().text().endsWith(
        QStringLiteral("line %1").arg(LogWindow::LineLimit + 10)));
}

QTEST_MAIN(LogWindowTest)
#include "LogWindowTest.moc"
