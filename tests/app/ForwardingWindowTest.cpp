/*
 * Checks the forwarding window, which turns ForwardingStats into one table row per URL plus a
 * queue line. Rows and line come either from an explicit Refresh or, once Follow is given a
 * Forwarder, from the forwarder's own progress without further calls. Row reads a table row as
 * strings, Settings builds a forwarder configuration with a temporary spool folder, and Frame
 * builds distinct test frames. The last test checks that the window is a separate, non-modal
 * top-level window that its owner deletes.
 */
#include "app/window/ForwardingWindow.h"

#include "forwarding/Forwarder.h"
#include "support/FreePort.h"
#include "support/HttpTestServer.h"

#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace telmora;
using telmora::testing::HttpTestServer;
using telmora::testing::RefusedPort;

namespace {

QStringList Row(const QTableWidget* table, int row) {
    QStringList texts;
    for (int column = 0; column < table->columnCount(); ++column)
        texts << (table->item(row, column) ? table->item(row, column)->text()
                                           : QStringLiteral("<none>"));
    return texts;
}

ForwardingSettings Settings(const QString& folder, const QStringList& urls) {
    ForwardingSettings settings;
    settings.urls = urls;
    settings.callsign = QStringLiteral("DL1ABC");
    settings.latitude = 48.125;
    settings.longitude = -11.5;
    settings.spoolDir = folder;
    // A 3 MiB limit on the spool folder.
    settings.spoolMaxBytes = 3 * 1024 * 1024;
    settings.version = QStringLiteral("Telmora 0.4");
    return settings;
}

ForwardedFrame Frame(int i) {
    ForwardedFrame frame;
    // A fixed hex header followed by the decimal text of i, so each frame differs in content; the
    // time is offset by i milliseconds as well.
    frame.ax25 = QByteArray::fromHex("86A240404040E08898628284866103F0") + QByteArray::number(i);
    frame.utcMs = 1605357296000 + i;
    frame.noradId = 43017;
    return frame;
}

} // namespace

class ForwardingWindowTest : public QObject {
    Q_OBJECT
private slots:
    void showsEachUrlsFigures();
    void queueLine_data();
    void queueLine();
    void followsAForwarderAtWork();
    void isAWindowOfItsOwnThatDoesNotBlock();
};

void ForwardingWindowTest::showsEachUrlsFigures() {
    ForwardingWindow window;
    ForwardingStats stats;
    stats.enabled = true;
    stats.active = true;
    stats.spoolMaxBytes = 100 * 1024 * 1024;
    // Built by position; the row comparisons below show the three numbers in columns 1 to 3 and
    // the text in the last-error column, and only the second entry sets the final flag.
    SidsUrlStats good{QStringLiteral("https://db.example.org/api/telemetry/"),
                      120,
                      0,
                      1,
                      QStringLiteral("HTTP 400 Bad Request"),
                      false};
    SidsUrlStats dead{QStringLiteral("http://team.example.net/sids"), 0,   121, 0,
                      QStringLiteral("Connection refused"),           true};
    stats.urls = {good, dead};
    window.Refresh(stats);

    QCOMPARE(window.windowTitle(), QStringLiteral("Forwarding"));
    QCOMPARE(window.Table()->rowCount(), 2);
    QCOMPARE(Row(window.Table(), 0),
             (QStringList{good.url, "120", "0", "1", "HTTP 400 Bad Request"}));
    QCOMPARE(Row(window.Table(), 1),
             (QStringList{dead.url, "0", "121", "0", "Connection refused"}));
    // The failing URL's error stands out; the old one does not.
    const QColor failing =
        window.Table()->item(1, ForwardingWindow::LastErrorColumn)->foreground().color();
    const QColor old =
        window.Table()->item(0, ForwardingWindow::LastErrorColumn)->foreground().color();
    // Only a difference in colour is required, not any particular colour.
    QVERIFY(failing != old);

    stats.urls = {good};
    // A refresh with fewer URLs removes the surplus rows.
    window.Refresh(stats);
    QCOMPARE(window.Table()->rowCount(), 1);
}

void ForwardingWindowTest::queueLine_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("full");
    QTest::addColumn<qint64>("notQueued");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("expected");
    // One MB here is 1024 * 1024 bytes, so 3 * mb / 2 shows as "1.5 MB".
    const qint64 mb = 1024 * 1024;
    // When disabled, the line is "Forwarding is off: " followed by offReason, whatever the queue
    // figures are.
    QTest::newRow("off") << false << qint64(0) << false << qint64(0) << true
                         << "Forwarding is off: no CALLSIGN in conf.ini";
    QTest::newRow("empty") << true << qint64(0) << false << qint64(0) << true
                           << "Queue: 0 MB of 100 MB";
    QTest::newRow("some") << true << 3 * mb / 2 << false << qint64(0) << true
                          << "Queue: 1.5 MB of 100 MB";
    // A full queue adds the notice and the count of frames not queued after the size figures.
    QTest::newRow("full")
        << true << 100 * mb << true << qint64(7) << true
        << "Queue: 100 MB of 100 MB; full: new frames are not queued; 7 frames not "
           "queued (the capture files hold them)";
    // Inactive forwarding adds its own sentence after the size figures.
    QTest::newRow("not forwarding new frames")
        << true << qint64(0) << false << qint64(0) << false
        << "Queue: 0 MB of 100 MB. New frames are not forwarded (\"Forward frames\" is off)";
}

void ForwardingWindowTest::queueLine() {
    QFETCH(bool, enabled);
    QFETCH(qint64, bytes);
    QFETCH(bool, full);
    QFETCH(qint64, notQueued);
    QFETCH(bool, active);
    QFETCH(QString, expected);
    ForwardingStats stats;
    stats.enabled = enabled;
    // Set in every row, but only the disabled row shows it.
    stats.offReason = QStringLiteral("no CALLSIGN in conf.ini");
    stats.spoolBytes = bytes;
    stats.spoolMaxBytes = 100 * 1024 * 1024;
    stats.full = full;
    stats.notQueued = notQueued;
    stats.active = active;
    ForwardingWindow window;
    window.Refresh(stats);
    QCOMPARE(window.QueueLine()->text(), expected);
}

// A forwarder posting to a live server and to a dead one: the window catches up by itself.
void ForwardingWindowTest::followsAForwarderAtWork() {
    HttpTestServer server;
    QVERIFY(server.Start());
    const QString live = QString::fromLatin1(server.Url());
    // RefusedPort gives a port on which a connection is refused, so posts to this URL always fail.
    const QString dead = QStringLiteral("http://127.0.0.1:%1/sids").arg(RefusedPort());
    QTemporaryDir dir;
    ForwardingTiming timing;
    // Short retry intervals let the dead URL's failures pile up within the QTRY timeout.
    timing.firstRetryMs = 50;
    timing.longestRetryMs = 100;
    Forwarder forwarder(Settings(dir.path(), {live, dead}), {}, timing);
    ForwardingWindow window;
    window.Follow(&forwarder);
    window.ShowAndRaise();
    // Following fills one row per URL at once, before any frame is submitted.
    QCOMPARE(window.Table()->rowCount(), 2);
    QCOMPARE(Row(window.Table(), 0), (QStringList{live, "0", "0", "0", ""}));

    for (int i = 0; i < 3; ++i)
        forwarder.Submit(Frame(i));
    // QTRY_COMPARE spins the event loop until the row matches; nothing here calls Refresh, so the
    // window must update by itself.
    QTRY_COMPARE(Row(window.Table(), 0), (QStringList{live, "3", "0", "0", ""}));
    // mid(0, 4) leaves out the error text, which is only checked for the word "refused".
    QTRY_COMPARE(Row(window.Table(), 1).mid(0, 4), (QStringList{dead, "0", "3", "0"}));
    QVERIFY(window.Table()
                ->item(1, ForwardingWindow::LastErrorColumn)
                ->text()
                .contains(QStringLiteral("refused")));
    // QueueText formats stats exactly as the window's queue line does.
    QCOMPARE(window.QueueLine()->text(), ForwardingWindow::QueueText(forwarder.Stats()));
    QVERIFY(window.QueueLine()->text().startsWith(QStringLiteral("Queue: ")));

    // Following null empties the table and shows the given reason as the off reason.
    window.Follow(nullptr, QStringLiteral("turned off for this run"));
    QCOMPARE(window.Table()->rowCount(), 0);
    QCOMPARE(window.QueueLine()->text(),
             QStringLiteral("Forwarding is off: turned off for this run"));
}

void ForwardingWindowTest::isAWindowOfItsOwnThatDoesNotBlock() {
    auto owner = std::make_unique<QWidget>();
    // The QPointer turns null once Qt deletes the window, which is checked at the end.
    QPointer<ForwardingWindow> window = new ForwardingWindow(owner.get());
    owner->show();
    window->ShowAndRaise();
    // A top-level window even though it has a parent widget.
    QVERIFY(window->isWindow());
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowModality(), Qt::NonModal);
    // No modal widget is active, so the owner still takes input while the window is open.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    owner.reset();
    // Deleting the owner deletes its child window through Qt's parent ownership.
    QVERIFY(window.isNull());
}

QTEST_MAIN(ForwardingWindowTest)
#include "ForwardingWindowTest.moc"
