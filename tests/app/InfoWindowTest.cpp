/*
 * Checks the about-style InfoWindow: the texts it sets when shown, the fixed texts and placement
 * of every named control, their fonts and colours, and its fixed, parentless, non-modal window.
 * The tests open it in one of three ways: directly, through InfoWindowHost::Show, or from Form1's
 * MnuInfo action and ShowInfoWindow. OpenInfoWindows scans the top-level widgets for visible
 * InfoWindows, so the tests can count what a user would see. cleanup deletes those windows after
 * every test, so each test starts with none open.
 */
#include "app/window/InfoWindow.h"

#include "app/window/Form1.h"
#include "app/window/Look.h"
#include "support/FakeClock.h"
#include "support/FakeProcessControl.h"
#include "support/RecordingTcpSocket.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QtTest>

using namespace telmora;

namespace {

// qobject_cast yields null for top-level widgets of other types, and hidden InfoWindows are
// skipped, so only visible info windows are returned.
QList<InfoWindow*> OpenInfoWindows() {
    QList<InfoWindow*> open;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* info = qobject_cast<InfoWindow*>(widget); info != nullptr && info->isVisible())
            open.append(info);
    return open;
}

// A missing label gives a text such as "<no Label2>" instead of a null dereference, so a failing
// comparison names the absent control.
QString LabelText(const QWidget* window, const char* name) {
    const auto* label = window->findChild<QLabel*>(QString::fromLatin1(name));
    return label != nullptr ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

// Each of the four twips values is converted separately with look::TwipsToPixels, so the expected
// rectangle matches only if the window derives position and size the same way.
QRect Twips(int left, int top, int width, int height) {
    return {look::TwipsToPixels(left), look::TwipsToPixels(top), look::TwipsToPixels(width),
            look::TwipsToPixels(height)};
}

} // namespace

class InfoWindowTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void loadWritesTheVersionLineAndTheNotice();
    void fixedTextsOfTheLayout();
    void controlsHaveTheirPlace_data();
    void controlsHaveTheirPlace();
    void controlsHaveTheirLook();
    void windowIsFixedWhiteAndWithoutOwner();
    void choosingInfoThreeTimesLeavesOneWindowInFront();
    void closingUnloadsAndTheNextShowingLoadsAgain();
    void mainWindowStaysUsableWhileInfoIsOpen();
};

// Windows opened from the menu have no parent, so nothing else deletes them. Without this they
// would stay top-level and raise the OpenInfoWindows counts of later tests.
void InfoWindowTest::cleanup() {
    for (InfoWindow* info : OpenInfoWindows())
        delete info;
}

// Label2 and Label11 are filled when the host shows the window. The notice is checked for "AS IS"
// first, so a failure prints the text, and then compared in full with NoticeText.
void InfoWindowTest::loadWritesTheVersionLineAndTheNotice() {
    InfoWindowHost host;
    host.Show();

    QCOMPARE(LabelText(host.Window(), "Label2"),
             QStringLiteral("Version 0.4    (14 November 2020)"));
    const QString notice = LabelText(host.Window(), "Label11");
    QVERIFY2(notice.contains(QStringLiteral("\"AS IS\"")), qPrintable(notice));
    QCOMPARE(notice, InfoWindow::NoticeText());
}

// A bare InfoWindow, never shown through a host, already carries its layout texts. Label10 must be
// empty, Label3 and Label4 need only be non-empty, and Label5 must contain an '@'.
void InfoWindowTest::fixedTextsOfTheLayout() {
    InfoWindow info;
    QCOMPARE(info.windowTitle(), QStringLiteral("Info"));
    QCOMPARE(LabelText(&info, "Label1"), QStringLiteral("Telmora"));
    QCOMPARE(LabelText(&info, "Label10"), QString());
    QCOMPARE(LabelText(&info, "Label9"), QStringLiteral("BETA"));
    QCOMPARE(LabelText(&info, "Label8"), QStringLiteral("QQ0QQ"));
    QCOMPARE(LabelText(&info, "Label6"), QStringLiteral("Homepage:"));
    QCOMPARE(LabelText(&info, "Label7"), QStringLiteral("e-mail:"));
    QVERIFY(!LabelText(&info, "Label3").isEmpty());
    QVERIFY(!LabelText(&info, "Label4").isEmpty());
    QVERIFY(LabelText(&info, "Label5").contains(QLatin1Char('@')));
}

// Each row gives the object name, the object name of the expected parent widget, and the rectangle
// in twips as x, y, width, height. Label2's 120,240 is relative to Frame1, not to the window.
void InfoWindowTest::controlsHaveTheirPlace_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("twips");
    QTest::newRow("Label1") << "Label1"
                            << "Info" << QRect(120, 240, 3975, 375);
    QTest::newRow("Label3") << "Label3"
                            << "Info" << QRect(120, 840, 3255, 255);
    QTest::newRow("Label10") << "Label10"
                             << "Info" << QRect(120, 1080, 3255, 255);
    QTest::newRow("Label9") << "Label9"
                            << "Info" << QRect(3720, 1080, 1095, 375);
    QTest::newRow("Label8") << "Label8"
                            << "Info" << QRect(120, 1320, 735, 255);
    QTest::newRow("Frame1") << "Frame1"
                            << "Info" << QRect(120, 1560, 3375, 615);
    QTest::newRow("Label2") << "Label2"
                            << "Frame1" << QRect(120, 240, 3135, 255);
    QTest::newRow("Label6") << "Label6"
                            << "Info" << QRect(120, 2280, 855, 255);
    QTest::newRow("Label4") << "Label4"
                            << "Info" << QRect(1080, 2280, 1815, 255);
    QTest::newRow("Label7") << "Label7"
                            << "Info" << QRect(120, 2520, 615, 255);
    QTest::newRow("Label5") << "Label5"
                            << "Info" << QRect(1080, 2520, 1815, 255);
    QTest::newRow("Image1") << "Image1"
                            << "Info" << QRect(4560, 1200, 1530, 1530);
    QTest::newRow("Label11") << "Label11"
                             << "Info" << QRect(120, 3000, 6255, 1815);
}

// The null check must pass before parentWidget is dereferenced. The geometry is relative to the
// parent, so Label2's row is compared inside Frame1.
void InfoWindowTest::controlsHaveTheirPlace() {
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, twips);
    InfoWindow info;
    const auto* widget = info.findChild<QWidget*>(name);
    QVERIFY(widget != nullptr);
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(widget->geometry(), Twips(twips.x(), twips.y(), twips.width(), twips.height()));
}

// label looks a control up by object name, and colour reads that label's WindowText palette role,
// which is its text colour.
void InfoWindowTest::controlsHaveTheirLook() {
    InfoWindow info;
    const auto label = [&](const char* name) {
        return info.findChild<QLabel*>(QLatin1String(name));
    };
    const auto colour = [&](const char* name) {
        return label(name)->palette().color(QPalette::WindowText);
    };

    QCOMPARE(label("Label1")->font().pointSizeF(), 13.5);
    QCOMPARE(label("Label9")->font().pointSizeF(), 18.0);
    QVERIFY(label("Label9")->font().bold());
    QCOMPARE(colour("Label9"), QColor(255, 0, 0));
    QVERIFY(label("Label8")->font().bold());
    QCOMPARE(colour("Label8"), QColor(0, 0, 0));
    for (const char* link : {"Label4", "Label5"}) {
        QVERIFY(label(link)->font().underline());
        QCOMPARE(colour(link), QColor(0, 0, 255));
    }
    QCOMPARE(label("Label3")->font().pointSizeF(), 8.25);
    QVERIFY(!label("Label3")->font().bold());
    QVERIFY(label("Label11")->wordWrap());
    QCOMPARE(colour("Label11"), QColor(0x80, 0x80, 0x80));
    // Masking with AlignHCenter tests only horizontal centring, whatever vertical flag is also
    // set.
    QCOMPARE(label("Label2")->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    // Image1 is a QLabel, and its pixmap must be 102 by 102 pixels.
    QCOMPARE(label("Image1")->pixmap().size(), QSize(102, 102));
    QCOMPARE(label("Label6")->palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(info.findChild<QGroupBox*>(QStringLiteral("Frame1"))->title(), QString());
}

// Min size equal to max size means the window cannot be resized. It must have no minimize or
// maximize button and no parent, and opening it must leave no modal widget active.
void InfoWindowTest::windowIsFixedWhiteAndWithoutOwner() {
    InfoWindowHost host;
    host.Show();
    InfoWindow* info = host.Window();

    QCOMPARE(info->size(), QSize(look::TwipsToPixels(6555), look::TwipsToPixels(4950)));
    QCOMPARE(info->minimumSize(), info->maximumSize());
    QVERIFY(!(info->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(info->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(info->palette().color(QPalette::Window), QColor(Qt::white));
    QVERIFY(!info->windowIcon().isNull());
    QVERIFY(info->parentWidget() == nullptr);
    QCOMPARE(info->windowModality(), Qt::NonModal);
    QVERIFY(!info->isModal());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

// Between the first and the later triggers the main form is activated again. Repeated triggers
// must therefore reuse the same window and bring it to the front, not open another one.
void InfoWindowTest::choosingInfoThreeTimesLeavesOneWindowInFront() {
    testing::FakeClock clock;
    testing::RecordingTcpSocket socket;
    testing::FakeProcessControl processes;
    Form1 form(clock, socket, processes);
    form.show();
    auto* mnuInfo = form.menuBar()->findChild<QAction*>(QStringLiteral("MnuInfo"));
    QVERIFY(mnuInfo != nullptr);

    mnuInfo->trigger();
    QCOMPARE(OpenInfoWindows().size(), 1);
    InfoWindow* first = OpenInfoWindows().first();
    form.activateWindow();
    mnuInfo->trigger();
    mnuInfo->trigger();

    QCOMPARE(OpenInfoWindows().size(), 1);
    QCOMPARE(OpenInfoWindows().first(), first);
    // Activation goes through the windowing system, so the active window is polled until it
    // matches.
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(first));
}

// The label is overwritten with "stale" before closing. The next Show can only restore VersionLine
// if it loads a fresh window. The QPointer turns null once the window is destroyed, which may
// happen after close returns, hence the polling.
void InfoWindowTest::closingUnloadsAndTheNextShowingLoadsAgain() {
    InfoWindowHost host;
    host.Show();
    QPointer<InfoWindow> first = host.Window();
    first->findChild<QLabel*>(QStringLiteral("Label2"))->setText(QStringLiteral("stale"));

    QVERIFY(first->close());
    QTRY_VERIFY(first.isNull()); // unloaded
    host.Show();

    QVERIFY(host.Window() != nullptr);
    QVERIFY(host.Window()->isVisible());
    QCOMPARE(LabelText(host.Window(), "Label2"), InfoWindow::VersionLine());
}

// Opening info must not block input to Form1: a real mouse click still toggles Check5, and the
// info window stays visible.
void InfoWindowTest::mainWindowStaysUsableWhileInfoIsOpen() {
    testing::FakeClock clock;
    testing::RecordingTcpSocket socket;
    testing::FakeProcessControl processes;
    Form1 form(clock, socket, processes);
    form.show();
    form.ShowInfoWindow();
    QCOMPARE(OpenInfoWindows().size(), 1);

    // Nothing modal stands in the way: the main window's check box still takes a click.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    auto* check5 = form.findChild<QAbstractButton*>(QStringLiteral("Check5"));
    QVERIFY(check5 != nullptr);
    QTest::mouseClick(check5, Qt::LeftButton);
    QVERIFY(check5->isChecked());
    QVERIFY(OpenInfoWindows().first()->isVisible());
}

// QTEST_MAIN sets up the application object the widgets need, then runs every private slot.
QTEST_MAIN(InfoWindowTest)
#include "InfoWindowTest.moc"
