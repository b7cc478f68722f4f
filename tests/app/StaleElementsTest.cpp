#include "app/window/Form1.h"

#include "FakeClock.h"
#include "FakeProcessControl.h"
#include "TestElements.h"
#include "app/AppController.h"
#include "app/window/PassesWindow.h"
#include "common/ProcessControl.h"
#include "reception/QtTcpSocket.h"

#include <QAction>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace telmora;
using namespace telmora::testing;

namespace {

// The epoch of OSCAR 7 (AO-7) in the pass tests' element file: 18020.92882759.
const QDateTime kAo7Epoch(QDate(2018, 1, 20), QTime(22, 17, 30, 703), Qt::UTC);

} // namespace

// Passes from elements older than MAX_ELEMENT_AGE_D (14 days by default) are marked wherever
// the window shows them, and the age of the chosen satellite's elements is always at hand.
class StaleElementsTest : public QObject {
    Q_OBJECT
private slots:
    void passesWindowAndNotice_data();
    void passesWindowAndNotice();
    void followSaysOnceThatItFollowsStaleElements();
};

void StaleElementsTest::passesWindowAndNotice_data() {
    QTest::addColumn<double>("days");
    QTest::addColumn<QString>("age");
    QTest::addColumn<bool>("stale");
    QTest::newRow("13 days") << 13.0 << "13.0 days old" << false;
    QTest::newRow("14 days") << 14.0 << "14.0 days old" << false;
    QTest::newRow("3000 days") << 3000.0 << "3000 days old (older than 14 days)" << true;
}

void StaleElementsTest::passesWindowAndNotice() {
    QFETCH(double, days);
    QFETCH(QString, age);
    QFETCH(bool, stale);
    QTemporaryDir dir;
    QFile conf(dir.filePath(QStringLiteral("conf.ini")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("TLEFILE=" + QFile::encodeName(QString::fromStdString(PassesElementFile())) +
               "\nQTH_LAT=48.1\nQTH_LONG=11.5\n");
    conf.close();
    FakeClock clock;
    const QDateTime now = kAo7Epoch.addMSecs(static_cast<qint64>(days * 86400000));
    clock.SetUtc(now.date().year(), now.date().month(), now.date().day(), now.time().hour(),
                 now.time().minute(), now.time().second(), now.time().msec());
    QtTcpSocket socket;
    testing::IdleProcessControl processes;
    Form1 form(clock, socket, processes);
    form.SetApplicationDirectory(dir.path());
    form.SetMessageSink([](const QString&) {});
    QVERIFY(form.Start(QStringLiteral("OSCAR 7 (AO-7)")));

    form.findChild<QAction*>("MnuPasses")->trigger();
    auto* window = form.findChild<PassesWindow*>();
    QVERIFY(window != nullptr);
    // The header says how old the chosen satellite's elements are.
    QCOMPARE(window->ElementAgeLabel()->text(),
             QStringLiteral("Elements of OSCAR 7 (AO-7): epoch 2018-01-20 22:17 UTC, ") + age);
    // Stale: a line above the table names the remedy, and every row is grey and slanted.
    // (The line also stands for stale rows of other satellites on the second tab.)
    if (stale) QVERIFY(window->StaleLabel()->isVisible());
    if (stale)
        QVERIFY(window->StaleLabel()->text().contains(
            QStringLiteral("File > Update elements or telmora --update-elements")));
    const QTableWidget* table = window->ChosenTable();
    QVERIFY(table->rowCount() > 0);
    for (int r = 0; r < table->rowCount(); ++r) {
        QCOMPARE(table->item(r, AosColumn)->font().italic(), stale);
        if (stale) QCOMPARE(table->item(r, AosColumn)->foreground().color(), QColor(0x80, 0x80, 0x80));
    }

    // On the second tab each row is marked by its own satellite's elements: METEOSAT-11's
    // epoch lies 1.6 days before AO-7's.
    const QTableWidget* all = window->AllTable();
    int meteosat = 0;
    for (int r = 0; r < all->rowCount(); ++r) {
        const QString name = all->item(r, SatelliteColumn)->text();
        const bool old = name == QLatin1String("METEOSAT-11 (MSG-4)") ? days + 1.6 > 14 : stale;
        if (name == QLatin1String("METEOSAT-11 (MSG-4)")) ++meteosat;
        if (name == QLatin1String("METEOSAT-11 (MSG-4)") || name == QLatin1String("OSCAR 7 (AO-7)"))
            QCOMPARE(all->item(r, AosColumn)->font().italic(), old);
    }
    if (!stale) QVERIFY(meteosat > 0);
    if (!stale && days + 1.6 > 14) QVERIFY(window->StaleLabel()->isVisible());

    // The notice line's tooltip says it too.
    form.ShowNotice(QStringLiteral("something"));
    const QString tip = form.Notice()->toolTip();
    QVERIFY2(tip.contains(QStringLiteral("Elements of OSCAR 7 (AO-7): epoch 2018-01-20 22:17 UTC, ")),
             qPrintable(tip));
    QCOMPARE(tip.contains(QStringLiteral("telmora --update-elements")), stale);
}

void StaleElementsTest::followSaysOnceThatItFollowsStaleElements() {
    // A geostationary satellite in view is always due: following takes it at once.
    QTemporaryDir dir;
    QFile conf(dir.filePath(QStringLiteral("conf.ini")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("TLEFILE=" + QFile::encodeName(QString::fromStdString(PassesElementFile())) +
               "\nQTH_LAT=48.1\nQTH_LONG=11.5\nFOLLOW=METEOSAT-11 (MSG-4)\nMAX_ELEMENT_AGE_D=30\n");
    conf.close();
    FakeClock clock;
    clock.SetUtc(2018, 3, 1, 0, 0, 0); // 40 days after the epoch
    QtTcpSocket socket;
    testing::IdleProcessControl processes;
    Form1 form(clock, socket, processes);
    form.SetApplicationDirectory(dir.path());
    form.SetMessageSink([](const QString&) {});
    QVERIFY(form.Start());
    QStringList told;
    form.Controller().Events().Listen([&](const EventLine& line) { told.append(line.text); });
    form.findChild<QAction*>("MnuFollowPasses")->trigger();
    QCOMPARE(form.Controller().State().chosen.name, QStringLiteral("METEOSAT-11 (MSG-4)"));
    for (int i = 0; i < 5; ++i)
        form.Controller().Timer1();
    const QStringList stale = told.filter(QStringLiteral("followed on elements"));
    QCOMPARE(stale.size(), 1);
    QVERIFY2(stale[0].startsWith(QStringLiteral("follow: METEOSAT-11 (MSG-4) is followed on "
                                                "elements 40.7 days old. ")),
             qPrintable(stale[0]));
    QVERIFY(stale[0].contains(QStringLiteral("Elements older than 30 days")));
}

QTEST_MAIN(StaleElementsTest)
#include "StaleElementsTest.moc"
