/*
 * Tests how a satellite element file is read into a SatelliteTable. FillSatelliteTable turns text
 * lines into records and returns the listed names, and SelectElements finds a record by its exact
 * name. LoadElementFile reads a file from disk, fills the FakeView's Combo1 list and can hand back
 * warnings. The tests build file text from one real ISS line pair, so every record with element
 * lines decodes to the same mean motion and decay. The table is indexed from 1, as the checks of
 * (*table)[1] show, and holds SatelliteTable::Capacity records at most.
 */
#include "catalogue/ElementFile.h"

#include "FakeView.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace telmora;
using telmora::testing::FakeView;

namespace {

// Splits on LF only, so a CR from a CR LF file stays on its line. A trailing newline yields one
// final empty piece, and the blank-line cases expect the reader to ignore it.
std::vector<std::string> Lines(const QByteArray& content) {
    std::vector<std::string> lines;
    for (const QByteArray& line : content.split('\n'))
        lines.push_back(line.toStdString());
    return lines;
}

// Every satellite the tests build reuses this ISS line pair, so decoded elements are identical
// across records. The last column of each line is its checksum digit.
const char* kIssLine1 = "1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992";
const char* kIssLine2 = "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614";

QByteArray Satellite(const QByteArray& name) {
    return name + "\n" + kIssLine1 + "\n" + kIssLine2 + "\n";
}

} // namespace

class ElementFileTest : public QObject {
    Q_OBJECT
private slots:
    void decodesRecord();
    void classifiesLines_data();
    void classifiesLines();
    void keepsCapacity();
    void loadsSortedAndSelectsFirst();
    void missingFileLeavesListEmpty();
    void selectsFirstOfEqualNames();
    void decodesCatalogueNumbers_data();
    void decodesCatalogueNumbers();
    void warnsBeyondCapacity();
    void namesAreTamed_data();
    void namesAreTamed();
};

// Blanks around the name are trimmed, and the first record sits in slot 1. The element set number
// 999 and revolution number 9561 come from the columns just before each line's final checksum
// digit, from "0  9992" and "95614".
void ElementFileTest::decodesRecord() {
    auto table = std::make_unique<SatelliteTable>();
    const QStringList names = FillSatelliteTable(Lines(Satellite("  ISS (ZARYA)  ")), *table);
    QCOMPARE(names, QStringList{QStringLiteral("ISS (ZARYA)")});
    const SatelliteRecord& r = (*table)[1];
    QCOMPARE(r.Name, QStringLiteral("ISS (ZARYA)"));
    QCOMPARE(r.Epoch, 18020.89808844);
    QCOMPARE(r.Decay, 0.00002078);
    QCOMPARE(r.ElementSet, 999);
    QCOMPARE(r.Inclination, 51.6424);
    QCOMPARE(r.RAAN, 32.9776);
    QCOMPARE(r.Eccentricity, 0.0003646);
    QCOMPARE(r.ArgPerigee, 28.7227);
    QCOMPARE(r.MeanAnomaly, 39.5332);
    QCOMPARE(r.MeanMotion, 15.54190080);
    QCOMPARE(r.RevNumber, 9561.0);
    QCOMPARE(r.Line1, std::string(kIssLine1));

    SelectedElements selected;
    QString compact;
    // Besides filling the elements, SelectElements hands back a compact form of the name. Here the
    // single blank is dropped, so "ISS (ZARYA)" becomes "ISS(ZARYA)".
    QVERIFY(SelectElements(*table, QStringLiteral("ISS (ZARYA)"), selected, compact));
    QCOMPARE(compact, QStringLiteral("ISS(ZARYA)"));
    QCOMPARE(selected.MeanMotion, 15.54190080);
    QCOMPARE(selected.Epoch, 18020.89808844);
    // Matching is case-sensitive, so the lower-case name finds no record and the call returns
    // false.
    QVERIFY(!SelectElements(*table, QStringLiteral("iss (zarya)"), selected, compact));
}

// Each row gives file text, the names FillSatelliteTable should return, and the mean motion and
// decay expected in record 1. Both values stay 0 when the first name has no usable element lines.
void ElementFileTest::classifiesLines_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<double>("firstMeanMotion");
    QTest::addColumn<double>("firstDecay");

    // Element lines read before any name have no record to go into, so record 1 is LATE with zero
    // elements.
    QTest::newRow("element lines before any name are ignored")
        << (QByteArray(kIssLine1) + "\n" + kIssLine2 + "\nLATE\n") << QStringList{"LATE"} << 0.0
        << 0.0;
    QTest::newRow("name without elements is listed with zeros")
        << QByteArray("LONELY\n") << QStringList{"LONELY"} << 0.0 << 0.0;
    QTest::newRow("name beginning with 1 blank is an element line")
        << QByteArray("A\n1 2 3\n") << QStringList{"A"} << 0.0 << 0.0;
    // Only "1 " and "2 " starts mark element lines, so "0 OSCAR" is a name and keeps its leading 0
    // and blank.
    QTest::newRow("name 0 blank keeps both")
        << Satellite("0 OSCAR") << QStringList{"0 OSCAR"} << 15.5419008 << 0.00002078;
    // The decay column holds -.00000031, yet the expected value is positive: only the digits after
    // the sign are read.
    QTest::newRow("minus sign of the decay is not read")
        << QByteArray("A\n1 07530U 74089B   18020.92882759 -.00000031  00000-0  83259-4 0  9990\n")
        << QStringList{"A"} << 0.0 << 0.00000031;
    QTest::newRow("short line 2 gives what is there")
        << QByteArray("A\n2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54\n")
        << QStringList{"A"} << 15.54 << 0.0;
    // The order of the two element lines does not matter; both fill the record of the name above
    // them.
    QTest::newRow("line 2 before line 1 belongs to the same name")
        << (QByteArray("A\n") + kIssLine2 + "\n" + kIssLine1 + "\n") << QStringList{"A"}
        << 15.5419008 << 0.00002078;
    // A line of only blanks is skipped, but a lone tab counts as a name, and its control character
    // is shown as "?".
    QTest::newRow("blank lines ignored, tab line is a name, tamed")
        << QByteArray("   \n\t\n") << QStringList{"?"} << 0.0 << 0.0;
    QTest::newRow("only element lines give no list")
        << (QByteArray(kIssLine1) + "\n" + kIssLine2) << QStringList{} << 0.0 << 0.0;
    // Seven bytes: 0x01 and the NUL each become "?", while 0xFF and 0x80 come out as U+00FF and
    // the euro sign U+20AC.
    QTest::newRow("binary junk, controls tamed")
        << QByteArray("\x01\xff\x80\x00 zz", 7)
        << QStringList{QStringLiteral("?") + QChar(0xFF) + QChar(0x20AC) + QStringLiteral("? zz")}
        << 0.0 << 0.0;
    // Letters in the inclination and mean motion fields yield 0 instead of stopping the read.
    QTest::newRow("number fields of letters give 0")
        << QByteArray("A\n2 25544  xx.6424  32.9776 0003646  28.7227  39.5332 yy.5419008095614\n")
        << QStringList{"A"} << 0.0 << 0.0;
}

// Only record 1 is checked, so rows with several names say nothing about the later records.
void ElementFileTest::classifiesLines() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, names);
    QFETCH(double, firstMeanMotion);
    QFETCH(double, firstDecay);
    auto table = std::make_unique<SatelliteTable>();
    QCOMPARE(FillSatelliteTable(Lines(content), *table), names);
    QCOMPARE((*table)[1].MeanMotion, firstMeanMotion);
    QCOMPARE((*table)[1].Decay, firstDecay);
}

void ElementFileTest::keepsCapacity() {
    // 20,000 satellites: the first 15,000 are stored and listed, the rest ignored.
    QByteArray content;
    for (int i = 1; i <= 20000; ++i)
        content += Satellite("SAT " + QByteArray::number(i));
    auto table = std::make_unique<SatelliteTable>();
    const QStringList names = FillSatelliteTable(Lines(content), *table);
    QCOMPARE(names.size(), SatelliteTable::Capacity);
    QCOMPARE(names.last(), QStringLiteral("SAT 15000"));
    // Slot Capacity is the last one filled and carries the ISS mean motion, which shows that slots
    // run from 1 to Capacity.
    QCOMPARE((*table)[SatelliteTable::Capacity].MeanMotion, 15.5419008);
}

// The file uses CR LF ends, and the listed names must carry no CR. The sort ignores case, giving
// Alpha, beta, zeta.
void ElementFileTest::loadsSortedAndSelectsFirst() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sats.tle"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("zeta\r\n") + kIssLine1 + "\r\n" + kIssLine2 + "\r\nAlpha\r\nbeta\r\n");
    file.close();

    FakeView view;
    QStringList selections;
    // Logs every Combo1 click the view reports while the file loads.
    view.onCombo1Click = [&] { selections.append(view.SelectedText()); };
    auto table = std::make_unique<SatelliteTable>();
    LoadElementFile(path, *table, view);
    QCOMPARE(view.lists.value(Control::Combo1), (QStringList{"Alpha", "beta", "zeta"}));
    // Selecting from code only selects: whoever loads the list runs the satellite change.
    QCOMPARE(view.SelectedText(), QStringLiteral("Alpha"));
    QVERIFY(selections.isEmpty());
    // A readable file of three names raises no message in the view.
    QVERIFY(view.messages.isEmpty());
}

// Both an empty path and a path that does not exist clear the stale entry. Neither fires a click
// or shows a message.
void ElementFileTest::missingFileLeavesListEmpty() {
    FakeView view;
    view.lists[Control::Combo1] = QStringList{"stale"};
    int clicks = 0;
    view.onCombo1Click = [&] { ++clicks; };
    auto table = std::make_unique<SatelliteTable>();
    LoadElementFile(QString(), *table, view);
    LoadElementFile(QStringLiteral("/nonexistent/telmora.tle"), *table, view);
    QCOMPARE(view.ListCount(Control::Combo1), 0);
    QCOMPARE(clicks, 0);
    QVERIFY(view.messages.isEmpty());
}

void ElementFileTest::selectsFirstOfEqualNames() {
    auto table = std::make_unique<SatelliteTable>();
    FillSatelliteTable(Lines(QByteArray("TWIN\nTWIN\n") + kIssLine2 + "\n"), *table);
    SelectedElements selected;
    QString compact;
    QVERIFY(SelectElements(*table, QStringLiteral("TWIN"), selected, compact));
    QCOMPARE(selected.MeanMotion, 0.0); // the first record, which has no element lines
}

void ElementFileTest::decodesCatalogueNumbers_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("number");
    QTest::newRow("five digits") << Satellite("ISS") << 25544;
    QTest::newRow("Alpha-5")
        << QByteArray(
               "NEWSAT\n1 A0123U 26101C   26152.50000000  .00001000  00000+0  10000-3 0  9991\n"
               "2 A0123  97.5000  10.0000 0012000  20.0000  30.0000 15.20000000   129\n")
        << 100123;
    QTest::newRow("from line 2 alone")
        << QByteArray("A\n2 Z9999  97.5000  10.0000 0012000  20.0000  30.0000 15.20000000   129\n")
        << 339999;
    QTest::newRow("no number") << QByteArray("A\n1 I0123U\n") << 0;
    // A name without element lines keeps catalogue number 0.
    QTest::newRow("no element lines") << QByteArray("A\n") << 0;
}

void ElementFileTest::decodesCatalogueNumbers() {
    QFETCH(QByteArray, content);
    QFETCH(int, number);
    auto table = std::make_unique<SatelliteTable>();
    FillSatelliteTable(Lines(content), *table);
    QCOMPARE((*table)[1].CatalogueNumber, number);
}

// Names alone, without element lines, count as satellites. Capacity + 2 names give one warning and
// a list cut to Capacity.
void ElementFileTest::warnsBeyondCapacity() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sats.tle"));
    QByteArray content;
    for (int i = 1; i <= SatelliteTable::Capacity + 2; ++i)
        content += "SAT " + QByteArray::number(i) + "\n";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    FakeView view;
    auto table = std::make_unique<SatelliteTable>();
    QStringList warnings;
    LoadElementFile(path, *table, view, &warnings);
    QCOMPARE(warnings, QStringList{"The element file holds 15002 satellites; only the first 15000 "
                                   "are listed."});
    QCOMPARE(view.ListCount(Control::Combo1), SatelliteTable::Capacity);

    // Chops by the byte length of the last two lines, leaving exactly Capacity names. These load
    // with no warning, so the limit itself is allowed.
    content.chop(QByteArray("SAT 15002\nSAT 15001\n").size());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    warnings.clear();
    LoadElementFile(path, *table, view, &warnings);
    QCOMPARE(warnings, QStringList{});
}

// Each name is placed between FIRST and LAST. names lists the records expected in file order,
// refusals the warnings, and 64 characters is the longest name accepted.
void ElementFileTest::namesAreTamed_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QStringList>("names");    // stored, in file order
    QTest::addColumn<QStringList>("refusals"); // said
    const QByteArray longest(64, 'L');
    const QString refused = QStringLiteral("satellite 25544 refused: its name has %1 characters, "
                                           "at most 64 are taken");
    QTest::newRow("64 characters kept") << longest << QStringList{"FIRST", longest, "LAST"}
                                        << QStringList{};
    QTest::newRow("65 characters refused")
        << longest + "X" << QStringList{"FIRST", "LAST"} << QStringList{refused.arg(65)};
    QTest::newRow("50,000 characters refused")
        << QByteArray(50000, 'N') << QStringList{"FIRST", "LAST"}
        << QStringList{refused.arg(50000)};
    // ESC, BEL and DEL each become "?", while the printable bytes between them stay.
    QTest::newRow("ESC and BEL replaced")
        << QByteArray("SAT\x1B[2J\x07ONE\x7F") << QStringList{"FIRST", "SAT?[2J?ONE?", "LAST"}
        << QStringList{};
}

// A name from the element file ends up in folder and file names, the list and every printed
// line: an overlong one is refused with its satellite (named by its catalogue number), and
// control characters never reach a terminal.
void ElementFileTest::namesAreTamed() {
    QFETCH(QByteArray, name);
    QFETCH(QStringList, names);
    QFETCH(QStringList, refusals);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sats.tle"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("FIRST\n" + Satellite(name) + "LAST\n" + kIssLine1 + "\n");
    file.close();

    FakeView view;
    auto table = std::make_unique<SatelliteTable>();
    QStringList warnings;
    LoadElementFile(path, *table, view, &warnings);
    QCOMPARE(warnings, refusals);
    QStringList listed;
    for (int i = 0; i < view.ListCount(Control::Combo1); ++i)
        listed << view.ListItem(Control::Combo1, i);
    QStringList sorted = names;
    // The view lists names sorted without regard to case, so the expected file-order names are
    // sorted the same way before comparing.
    sorted.sort(Qt::CaseInsensitive);
    QCOMPARE(listed, sorted);
    // The satellite behind a refused one keeps its own elements.
    QCOMPARE((*table)[names.size()].Name, QStringLiteral("LAST"));
    QCOMPARE((*table)[names.size()].CatalogueNumber, 25544);
    QCOMPARE((*table)[names.size()].Line2, std::string());
}

QTEST_GUILESS_MAIN(ElementFileTest)
#include "ElementFileTest.moc"
