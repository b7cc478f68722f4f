/*
 * Checks the main window as built, started and used through its MainView side: where each control
 * sits and how it starts, the fixed frame with its menu and timer, the case-blind sorted combo,
 * the coloured, bounded and scroll-aware output pane, start-up from a station folder, failure
 * without conf.ini, and message boxes that do not stack. Each test builds a Window on a fresh
 * QTemporaryDir, so every form sees its own station folder. A fake clock and idle process control
 * make runs repeatable. Message boxes go to a recorded list instead of the screen.
 */
#include "app/window/Form1.h"

#include "FakeClock.h"
#include "app/AppController.h"
#include "app/window/Look.h"
#include "common/ProcessControl.h"
#include "reception/QtTcpSocket.h"
#include "support/FakeProcessControl.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>
#include <cstdlib>

using namespace telmora;

namespace {

// A window on a station folder of its own, with message boxes recorded.
struct Window {
    testing::FakeClock clock;
    QtTcpSocket socket;
    testing::IdleProcessControl processes;
    // Members initialise in declaration order, so the clock, socket and process control handed to
    // Form1 by reference are already constructed here.
    Form1 form{clock, socket, processes};
    // Collects each text the form would show in a message box, in the order shown.
    QStringList messages;

    explicit Window(const QString& appDir) {
        // A fixed UTC moment, so anything the form derives from the time is the same on every run.
        clock.SetUtc(2020, 11, 15, 14, 12, 0);
        form.SetApplicationDirectory(appDir);
        // Captures this, so texts land in this Window's own list; the lambda must not outlive the
        // Window.
        form.SetMessageSink([this](const QString& text) { messages.append(text); });
    }
};

void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    // qFatal ends the whole test program, not just the current test, when the file cannot be
    // opened.
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    file.write(content);
}

} // namespace

class Form1Test : public QObject {
    Q_OBJECT
private slots:
    void controlsHaveTheirPlaceAndFirstState_data();
    void controlsHaveTheirPlaceAndFirstState();
    void windowIsFixedWithMenuAndTimer();
    void comboIsSortedWithoutRegardToCase();
    void paneAppendsAtTheEndInColour();
    void paneKeepsABoundedTail();
    void paneFollowsUnlessScrolledUp();
    void startUpShowsStationAndSortedList();
    void missingConfEndsBeforeTheWindow();
    void messagesDoNotStack();
};

// Each row names a child widget, its caption, its check state and its rectangle in twips; the test
// converts the twips with look::TwipsToPixels before comparing.
void Form1Test::controlsHaveTheirPlaceAndFirstState_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // 1 means the box starts checked and 0 unchecked; only Check1 uses 1.
    QTest::addColumn<int>("checked"); // -1: not a check box
    QTest::addColumn<QRect>("twips"); // left, top, width, height

    QTest::newRow("Check5") << "Check5"
                            << "TCP client" << 0 << QRect(120, 120, 1095, 255);
    QTest::newRow("Shape2") << "Shape2"
                            << "" << -1 << QRect(1320, 180, 255, 135);
    QTest::newRow("Label2") << "Label2"
                            << "" << -1 << QRect(1680, 120, 2415, 255);
    QTest::newRow("RichTextBox1") << "RichTextBox1"
                                  << "" << -1 << QRect(120, 480, 6015, 4815);
    QTest::newRow("Label3") << "Label3"
                            << "" << -1 << QRect(120, 5400, 10695, 255);
    QTest::newRow("Label12") << "Label12"
                             << "" << -1 << QRect(6120, 120, 4815, 255);
    QTest::newRow("Combo1") << "Combo1"
                            << "" << -1 << QRect(6240, 480, 4695, 420);
    QTest::newRow("Label9") << "Label9"
                            << "" << -1 << QRect(9000, 960, 1935, 255);
    QTest::newRow("Frame3") << "Frame3"
                            << "Satellite" << -1 << QRect(6240, 1320, 4695, 735);
    QTest::newRow("Label10") << "Label10"
                             << "" << -1 << QRect(120, 360, 4455, 255);
    QTest::newRow("Check1") << "Check1"
                            << "filter if the satellite is not visible" << 1
                            << QRect(6240, 2160, 2895, 255);
    QTest::newRow("Check2") << "Check2"
                            << "start soundmodem automatically" << 0
                            << QRect(6240, 2400, 3255, 195);
    QTest::newRow("Check3") << "Check3"
                            << "suppress output (only timestamp)" << 0
                            << QRect(6240, 2640, 2655, 195);
    QTest::newRow("Label5") << "Label5"
                            << "" << -1 << QRect(6240, 3240, 4575, 255);
    QTest::newRow("Label1") << "Label1"
                            << "" << -1 << QRect(6240, 3840, 3015, 255);
    QTest::newRow("Label4") << "Label4"
                            << "" << -1 << QRect(6240, 4200, 3015, 255);
    QTest::newRow("Label14") << "Label14"
                             << "" << -1 << QRect(6240, 4440, 3255, 255);
    QTest::newRow("Label13") << "Label13"
                             << "" << -1 << QRect(6240, 4680, 3255, 255);
}

void Form1Test::controlsHaveTheirPlaceAndFirstState() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(int, checked);
    QFETCH(QRect, twips);
    // Start is never called here, so these are the controls as constructed, before any station
    // data fills them.
    QTemporaryDir dir;
    Window w(dir.path());
    auto* widget = w.form.findChild<QWidget*>(name);
    QVERIFY2(widget != nullptr, qPrintable(name));
    // Position and height must match the converted twips exactly; width is checked per kind of
    // control below.
    QCOMPARE(widget->pos(), QPoint(look::TwipsToPixels(twips.x()), look::TwipsToPixels(twips.y())));
    QCOMPARE(widget->height(), look::TwipsToPixels(twips.height()));
    if (checked >= 0) {
        // Check boxes may grow to the right to show their whole caption.
        QVERIFY(widget->width() >= look::TwipsToPixels(twips.width()));
        auto* box = qobject_cast<QCheckBox*>(widget);
        QCOMPARE(box->text(), text);
        QCOMPARE(box->isChecked(), checked == 1);
    } else if (name == QLatin1String("Label2")) {
        // The status line may use the free space up to the clock line.
        QVERIFY(widget->width() >= look::TwipsToPixels(twips.width()));
        // Label12 starts at 6120 twips in the table above, so the status line must end strictly
        // before it.
        QVERIFY(widget->x() + widget->width() < look::TwipsToPixels(6120));
    } else {
        QCOMPARE(widget->width(), look::TwipsToPixels(twips.width()));
    }
    // qobject_cast yields null for other types, so only labels and group boxes have their text
    // compared; rows with an empty text require the label to start blank.
    if (auto* label = qobject_cast<QLabel*>(widget)) QCOMPARE(label->text(), text);
    if (auto* frame = qobject_cast<QGroupBox*>(widget)) QCOMPARE(frame->title(), text);
}

void Form1Test::windowIsFixedWithMenuAndTimer() {
    QTemporaryDir dir;
    Window w(dir.path());
    QCOMPARE(w.form.windowTitle(), QStringLiteral("Telmora (QQ0QQ)"));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(w.form.minimumSize(), w.form.maximumSize());
    QCOMPARE(w.form.width(), look::TwipsToPixels(11055));
    QVERIFY(!(w.form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!w.form.windowIcon().isNull());

    const QList<QAction*> top = w.form.menuBar()->actions();
    QCOMPARE(top.first()->text(), QStringLiteral("File"));
    QCOMPARE(top.last()->text(), QStringLiteral("Info"));
    // File: the two sat_app.ini tools first, the station's tools, a separator, then Exit.
    const QList<QAction*> file = top[0]->menu()->actions();
    QCOMPARE(file[0]->text(), QStringLiteral("check sat_app.ini file"));
    QCOMPARE(file[1]->text(), QStringLiteral("make sat_app.ini file"));
    // A separator follows directly after the two sat_app.ini entries.
    QVERIFY(file[2]->isSeparator());
    // The entry just before Exit is a separator.
    QVERIFY(file[file.size() - 2]->isSeparator());
    QCOMPARE(file.last()->text(), QStringLiteral("Exit"));
    QStringList items;
    for (const QAction* action : file)
        items.append(action->text());
    // Checked by membership, not index, so the station tools may come in any order.
    QVERIFY(items.contains(QStringLiteral("Update elements")));

    QCOMPARE(w.form.Timer1()->interval(), 1000);
    QVERIFY(!w.form.Timer1()->isActive()); // ticks only after start-up

    // The hidden controls lie beyond the right edge of the client area.
    for (const char* name : {"List1", "List2", "Label6", "Command1", "Command3"}) {
        auto* widget = w.form.findChild<QWidget*>(QString::fromLatin1(name));
        QVERIFY2(widget != nullptr, name);
        // An x at or beyond the form's width keeps each of these widgets out of the visible area
        // while findChild still reaches it.
        QVERIFY(widget->x() >= w.form.width());
    }
}

void Form1Test::comboIsSortedWithoutRegardToCase() {
    QTemporaryDir dir;
    Window w(dir.path());
    MainView& view = w.form;
    // Both the batch and the single insert must land in sorted place; "aardvark" goes before
    // "alpha" because their second letters compare 'a' < 'l'.
    view.AddListItems(Control::Combo1, {"zeta", "Beta", "alpha"});
    view.AddListItem(Control::Combo1, "GAMMA");
    view.AddListItem(Control::Combo1, "aardvark");
    QStringList items;
    for (int i = 0; i < view.ListCount(Control::Combo1); ++i)
        items << view.ListItem(Control::Combo1, i);
    QCOMPARE(items, (QStringList{"aardvark", "alpha", "Beta", "GAMMA", "zeta"}));

    // Names equal but for letter case keep the order they came in; long shared beginnings
    // are told apart by what follows.
    view.ClearList(Control::Combo1);
    // Character-wise comparison puts "satellite 10" before "SATELLITE 2" because '1' < '2', and
    // "Satellite 1" before "satellite 10" because it is a prefix of it.
    view.AddListItems(Control::Combo1,
                      {"SATELLITE 2", "beta", "satellite 10", "Beta", "BETA", "Satellite 1"});
    items.clear();
    for (int i = 0; i < view.ListCount(Control::Combo1); ++i)
        items << view.ListItem(Control::Combo1, i);
    QCOMPARE(items,
             (QStringList{"beta", "Beta", "BETA", "Satellite 1", "satellite 10", "SATELLITE 2"}));
    // Filling the list selects nothing by itself.
    QVERIFY(view.SelectedText().isEmpty());

    auto* combo = w.form.findChild<QComboBox*>("Combo1");
    QCOMPARE(combo->isEditable(), false);
    view.SelectByText("Beta");
    QCOMPARE(view.SelectedText(), QStringLiteral("Beta"));
    // An unknown text leaves the earlier selection in place rather than clearing it.
    view.SelectByText("no such satellite");
    QCOMPARE(view.SelectedText(), QStringLiteral("Beta"));
}

void Form1Test::paneAppendsAtTheEndInColour() {
    QTemporaryDir dir;
    Window w(dir.path());
    MainView& view = w.form;
    // The pane turns each "\r\n" into a single line break, as the plain text compared below shows.
    view.AppendPaneText("first\r\n", colours::Black);
    // The user clicks into the first line and selects a word: entries still go to the end.
    QTextCursor cursor = w.form.Pane()->textCursor();
    // Anchor at 1 and cursor at 3 select "ir" inside "first".
    cursor.setPosition(1);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    w.form.Pane()->setTextCursor(cursor);
    view.AppendPaneText("second\r\n", colours::Teal);
    QCOMPARE(w.form.Pane()->toPlainText(), QStringLiteral("first\nsecond\n"));

    const QTextBlock second = w.form.Pane()->document()->findBlockByNumber(1);
    QCOMPARE(second.text(), QStringLiteral("second"));
    // The colour is read from the first fragment of each block, so each append carries its own
    // character format.
    QCOMPARE(second.begin().fragment().charFormat().foreground().color(),
             look::ToQColor(colours::Teal));
    const QTextBlock first = w.form.Pane()->document()->findBlockByNumber(0);
    QCOMPARE(first.begin().fragment().charFormat().foreground().color(),
             look::ToQColor(colours::Black));

    view.ClearPane();
    QVERIFY(w.form.Pane()->toPlainText().isEmpty());
}

void Form1Test::paneKeepsABoundedTail() {
    QTemporaryDir dir;
    Window w(dir.path());
    MainView& view = w.form;
    // Twice the limit plus 500 lines forces the pane to trim at least once.
    const int total = 2 * Form1::PaneLineLimit + 500;
    for (int i = 0; i < total; ++i)
        view.AppendPaneText(QStringLiteral("line %1\r\n").arg(i), colours::Black);
    const QTextDocument* document = w.form.Pane()->document();
    // Trimming works in batches, so the pane may hold up to PaneTrimBatch lines above the limit
    // but never fewer than the limit.
    QVERIFY(document->blockCount() <= Form1::PaneLineLimit + Form1::PaneTrimBatch);
    QVERIFY(document->blockCount() >= Form1::PaneLineLimit);
    QVERIFY(w.form.Pane()->toPlainText().endsWith(QStringLiteral("line %1\n").arg(total - 1)));
    // What remains is the newest lines, in order, without a gap.
    const int first = document->firstBlock().text().mid(5).toInt();
    QCOMPARE(first + document->blockCount() - 1, total); // the last block is the empty one
    QCOMPARE(document->findBlockByNumber(1).text(), QStringLiteral("line %1").arg(first + 1));
}

void Form1Test::paneFollowsUnlessScrolledUp() {
    QTemporaryDir dir;
    Window w(dir.path());
    // The window must be shown and exposed so the pane has a real viewport and the scroll bar a
    // real range.
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    MainView& view = w.form;
    QScrollBar* bar = w.form.Pane()->verticalScrollBar();
    const QString longLine(300, QLatin1Char('x')); // wraps over several lines
    for (int i = 0; i < 200; ++i)
        view.AppendPaneText(longLine + "\r\n", colours::Black);
    w.form.Pane(); // lays out what waits, as the pane's next refresh does
    QCoreApplication::processEvents();
    // A positive maximum proves the text is taller than the viewport, so following is actually
    // tested.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());

    // Scrolled up to read an older entry: new entries do not pull the view away.
    const auto topBlock = [&] {
        // The block under a point near the viewport's top left corner is the one the reader sees
        // first.
        return w.form.Pane()->cursorForPosition(QPoint(2, 2)).blockNumber();
    };
    // Halfway up the text, away from the bottom, so the pane should stop following.
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    const int reading = topBlock();
    for (int i = 0; i < 50; ++i)
        view.AppendPaneText(longLine + "\r\n", colours::Black);
    w.form.Pane(); // lays out what waits, as the pane's next refresh does
    QCoreApplication::processEvents();
    // (The text view may shift by a few wrapped lines as it lays out blocks it only
    // estimated before; it must not jump to the newest entries, 50 blocks further on.)
    QVERIFY2(std::abs(topBlock() - reading) < 20,
             qPrintable(QStringLiteral("top block %1, was %2").arg(topBlock()).arg(reading)));
    // Still short of the bottom: the appends did not scroll the view down.
    QVERIFY(bar->value() < bar->maximum());

    // Back at the bottom, it follows again.
    bar->setValue(bar->maximum());
    for (int i = 0; i < 50; ++i)
        view.AppendPaneText(longLine + "\r\n", colours::Black);
    w.form.Pane(); // lays out what waits, as the pane's next refresh does
    QCoreApplication::processEvents();
    QCOMPARE(bar->value(), bar->maximum());
}

void Form1Test::startUpShowsStationAndSortedList() {
    QTemporaryDir dir;
    // TELMORA_TEST_DATA_DIR is joined with the file name as adjacent string literals.
    QVERIFY(QFile::copy(QStringLiteral(TELMORA_TEST_DATA_DIR "/four-satellites.tle"),
                        dir.filePath("four.tle")));
    // The callsign is written in lower case and the lines end in "\r\n"; TLEFILE names the copied
    // file inside the temporary folder.
    WriteFile(dir.filePath("conf.ini"),
              "CALLSIGN=qq0qq\r\nTCP_SERVER=localhost\r\nTCP_PORT=8100\r\nTLEFILE=" +
                  QFile::encodeName(dir.filePath("four.tle")) +
                  "\r\nQTH_LAT=48\r\nQTH_LONG=11\r\n");
    Window w(dir.path());
    // A successful start returns true, shows no message and starts the one-second timer.
    QVERIFY(w.form.Start());
    QVERIFY(w.messages.isEmpty());
    QVERIFY(w.form.Timer1()->isActive());

    auto* combo = w.form.findChild<QComboBox*>("Combo1");
    QCOMPARE(combo->count(), 4);
    QCOMPARE(combo->itemText(0), QStringLiteral("FUNCUBE-1 (AO-73)"));
    QCOMPARE(combo->itemText(3), QStringLiteral("OSNSAT"));
    // After start-up the first entry of the sorted list is the current one.
    QCOMPARE(combo->currentText(), QStringLiteral("FUNCUBE-1 (AO-73)"));
    QCOMPARE(w.form.findChild<QGroupBox*>("Frame3")->title(),
             QStringLiteral("Satellite at QTH of QQ0QQ"));
    // The status line shows server and port in brackets, with the host name upper-cased.
    QCOMPARE(w.form.findChild<QLabel*>("Label2")->text(), QStringLiteral("[LOCALHOST:8100]"));
    // Selecting the first entry ran the satellite change for it before start-up ended.
    QCOMPARE(w.form.Controller().State().tracking.selected.MeanMotion, 14.8162529);
    // The compact name is the satellite name without its space.
    QCOMPARE(w.form.Controller().State().capture.CompactName, QStringLiteral("FUNCUBE-1(AO-73)"));
    QCOMPARE(w.form.Controller().State().tracking.orbit.LA, 48.0);
    // QTH_LAT and QTH_LONG from conf.ini end up as the orbit's station latitude and longitude.
    QCOMPARE(w.form.Controller().State().tracking.orbit.LO, 11.0);
    // Start-up does not tick the TCP client box.
    QVERIFY(!w.form.findChild<QCheckBox*>("Check5")->isChecked());
}

void Form1Test::missingConfEndsBeforeTheWindow() {
    QTemporaryDir dir;
    Window w(dir.path());
    // With no conf.ini, Start returns false after exactly one message.
    QVERIFY(!w.form.Start());
    QCOMPARE(w.messages, QStringList{QStringLiteral("Config / SAT_APP File Not Found")});
    QVERIFY(!w.form.isVisible());
    QVERIFY(!w.form.Timer1()->isActive());
    // The folder is still empty, so a failed start leaves no files behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
}

void Form1Test::messagesDoNotStack() {
    // A second failure while a box is still open does not open another box on top of it.
    QTemporaryDir dir;
    Window w(dir.path());
    MainView& view = w.form;
    // The sink calls ShowMessage again from inside, as a second failure would while the first box
    // is still open.
    w.form.SetMessageSink([&](const QString& text) {
        w.messages.append(text);
        view.ShowMessage(QStringLiteral("Disk Not Ready"));
    });
    view.ShowMessage(QStringLiteral("Disk Not Ready"));
    // The nested call was not delivered while the first message was in progress.
    QCOMPARE(w.messages.size(), 1);
    view.ShowMessage(QStringLiteral("File Already Open"));
    // Once the sink has returned, the next message is shown again.
    QCOMPARE(w.messages.size(), 2);
}

// QTEST_MAIN creates the application object and runs each private slot as a test; the moc include
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(Form1Test)
#include "Form1Test.moc"
