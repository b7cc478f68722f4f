/*
 * Tests the passes window as FeedPassesWindow fills it from the element table, a station and a
 * chosen satellite at a given time. Each test checks the window's tabs, labels and tables against
 * passes computed directly with FindPasses. The first test also swaps the chosen satellite through
 * ShowChosen and then clears it with an empty name. The second checks the all-satellites tab's
 * rows, their order and the message label, and the third sets the time inside a pass. Each test
 * builds its own window and shares only the element table.
 */
#include "app/window/PassesWindow.h"

#include "TestElements.h"
#include "support/TableColumn.h"

#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

using namespace telmora;
using namespace telmora::testing;

namespace {

constexpr double JAN21_2018 = 1516492800; // 2018-01-21 00:00:00 UTC

StationConfig Station() {
    StationConfig config;
    config.QTH_LAT = 48;
    config.QTH_LONG = 11;
    config.QTH_HEIGHT = 0.5;
    return config;
}

// The function-local static loads the element file on the first call only; every test then reads
// the same table by reference.
const LoadedTable& Satellites() {
    static const LoadedTable loaded = LoadTable(PassesElementFile());
    return loaded;
}


} // namespace

class PassesWindowTest : public QObject {
    Q_OBJECT
private slots:
    void chosenTabFollowsTheChoice();
    void allTabListsEverySatelliteInAosOrder();
    void passUnderWayIsBold();
};

void PassesWindowTest::chosenTabFollowsTheChoice() {
    PassesWindow window;
    // The station and time match the direct FindPasses call below, so the chosen table's rows
    // should line up one for one with that result.
    FeedPassesWindow(window, *Satellites().table, Satellites().count, Station(), 0,
                     QStringLiteral("ISS (ZARYA)"), JAN21_2018);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.windowTitle(), QStringLiteral("Passes"));
    QCOMPARE(window.Tabs()->count(), 2);
    QCOMPARE(window.Tabs()->tabText(PassesWindow::ChosenTab), QStringLiteral("ISS (ZARYA)"));
    QCOMPARE(window.Tabs()->tabText(PassesWindow::AllTab), QStringLiteral("All satellites"));
    // The span covers two days from JAN21_2018, the same end point, JAN21_2018 + 2 * 86400, that
    // the direct search uses.
    QVERIFY(window.SpanLabel()->text().contains(
        QLatin1String("from 2018-01-21 00:00:00 to 2018-01-23 00:00:00 UTC")));

    const QTableWidget* chosen = window.ChosenTable();
    const std::vector<Pass> iss =
        FindPasses(PassElements(QStringLiteral("ISS (ZARYA)")), ObserverOf(Station(), 0),
                   JAN21_2018, JAN21_2018 + 2 * 86400);
    QCOMPARE(chosen->rowCount(), static_cast<int>(iss.size()));
    QCOMPARE(chosen->item(0, AosColumn)->text(), UtcSecondText(iss[0].aos));
    QCOMPARE(chosen->item(0, MaxElColumn)->text(), QString::number(iss[0].maxEl, 'f', 1));
    QCOMPARE(chosen->horizontalHeaderItem(LosColumn)->text(), QStringLiteral("LOS (UTC)"));
    QVERIFY(chosen->isColumnHidden(SatelliteColumn));
    QVERIFY(!window.AllTable()->isColumnHidden(SatelliteColumn));

    // The user chooses another satellite: the controller feeds its passes.
    const int ao7 =
        FindSatellite(*Satellites().table, Satellites().count, QStringLiteral("OSCAR 7 (AO-7)"));
    window.ShowChosen(QStringLiteral("OSCAR 7 (AO-7)"),
                      SatellitePasses(*Satellites().table, ao7, ObserverOf(Station(), 0),
                                      JAN21_2018, JAN21_2018 + 2 * 86400),
                      JAN21_2018);
    QCOMPARE(window.Tabs()->tabText(PassesWindow::ChosenTab), QStringLiteral("OSCAR 7 (AO-7)"));
    QVERIFY(chosen->rowCount() > 0);
    // The pointer taken before ShowChosen still reads the new rows, so the window refills the same
    // table widget; a first AOS differing from ISS's shows the rows were replaced.
    QVERIFY(chosen->item(0, AosColumn)->text() != UtcSecondText(iss[0].aos));

    // An empty name with an empty PassTable returns the tab to its placeholder title and leaves no
    // rows.
    window.ShowChosen(QString(), PassTable{}, JAN21_2018);
    QCOMPARE(window.Tabs()->tabText(PassesWindow::ChosenTab), QStringLiteral("Chosen satellite"));
    QCOMPARE(chosen->rowCount(), 0);
}

void PassesWindowTest::allTabListsEverySatelliteInAosOrder() {
    PassesWindow window;
    FeedPassesWindow(window, *Satellites().table, Satellites().count, Station(), 0,
                     QStringLiteral("ISS (ZARYA)"), JAN21_2018);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QTableWidget* all = window.AllTable();
    const QStringList names = Column(all, SatelliteColumn);
    QVERIFY(names.contains(QStringLiteral("ISS (ZARYA)")));
    QVERIFY(names.contains(QStringLiteral("MOLNIYA 3-10")));
    QVERIFY(names.contains(QStringLiteral("METEOSAT-11 (MSG-4)")));
    // OSNSAT is left out of the rows but is reported in the message label checked below.
    QVERIFY(!names.contains(QStringLiteral("OSNSAT")));
    QString previous;
    for (const QString& aos : Column(all, AosColumn)) {
        // Rows reading "up before" carry no AOS time and are skipped; the others are compared as
        // text, so the check relies on that text sorting in time order.
        if (aos == QLatin1String("up before")) continue;
        QVERIFY2(aos >= previous, qPrintable(aos));
        previous = aos;
    }
    QVERIFY(window.MessageLabel()->isVisible());
    QVERIFY(window.MessageLabel()->text().contains(QLatin1String("OSNSAT: decayed")));
}

// The pass up at the moment the lists were made stands out, bold and green.
void PassesWindowTest::passUnderWayIsBold() {
    const std::vector<Pass> iss =
        FindPasses(PassElements(QStringLiteral("ISS (ZARYA)")), ObserverOf(Station(), 0),
                   JAN21_2018, JAN21_2018 + 86400);
    // At least two passes are needed so that row 1 exists as an unhighlighted row.
    QVERIFY(iss.size() >= 2);
    // The first pass's TCA lies between its AOS and LOS, so row 0 is under way at this time and
    // row 1 has not begun.
    const double now = iss[0].tca;
    PassesWindow window;
    FeedPassesWindow(window, *Satellites().table, Satellites().count, Station(), 0,
                     QStringLiteral("ISS (ZARYA)"), now);
    const QTableWidget* chosen = window.ChosenTable();
    QCOMPARE(chosen->item(0, AosColumn)->text(), UtcSecondText(iss[0].aos));
    QVERIFY(chosen->item(0, AosColumn)->font().bold());
    QVERIFY(!chosen->item(1, AosColumn)->font().bold());
}

QTEST_MAIN(PassesWindowTest)
#include "PassesWindowTest.moc"
