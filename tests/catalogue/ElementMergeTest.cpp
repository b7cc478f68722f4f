#include "catalogue/ElementMerge.h"

#include "FileTree.h"
#include "catalogue/CatalogueNumber.h"
#include "catalogue/SatelliteTable.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace telmora;
using namespace telmora::testing;

namespace {

// Appends the digit from ElementLineChecksum, so lines built for any catalogue number still end in
// a matching checksum column.
std::string WithChecksum(std::string line) {
    return line + static_cast<char>('0' + ElementLineChecksum(line));
}

// The ISS's real elements under another catalogue number and epoch.
std::string Line1(int number, const char* epoch) {
    // Both builders give 68 characters before the checksum digit, so the finished lines are full
    // length. Numbers go through EncodeCatalogueNumber, so six-digit numbers fit the
    // five-character field.
    return WithChecksum("1 " + EncodeCatalogueNumber(number) + "U 98067A   " + epoch +
                        "  .00002078  00000-0  38550-4 0  999");
}
std::string Line2(int number, const char* meanMotion = "15.54190080") {
    return WithChecksum("2 " + EncodeCatalogueNumber(number) +
                        "  51.6424  32.9776 0003646  28.7227  39.5332 " + meanMotion + " 9561");
}

QByteArray Sat(const char* name, int number, const char* epoch) {
    return QByteArray(name) + "\n" + QByteArray::fromStdString(Line1(number, epoch)) + "\n" +
           QByteArray::fromStdString(Line2(number)) + "\n";
}

ElementSet Download(const char* name, int number, const char* epoch) {
    ElementSet set;
    set.name = name;
    set.line1 = Line1(number, epoch);
    set.line2 = Line2(number, "15.60000000");
    set.catalogueNumber = number;
    set.epochKey = EpochKey(set.line1);
    return set;
}

// Splits on LF and drops the empty piece after a final LF. Joining with LF then rebuilds the
// original bytes.
ElementFileText FileText(const QByteArray& content) {
    ElementFileText text;
    text.lineEnd = "\n";
    for (const QByteArray& line : content.split('\n'))
        text.lines.push_back(line.toStdString());
    if (!text.lines.empty() && text.lines.back().empty()) text.lines.pop_back();
    return text;
}

QByteArray Joined(const ElementFileText& text) {
    return QByteArray::fromStdString(JoinElementFileText(text));
}

// The form a record takes after an update: the local name kept above the downloaded lines with
// mean motion 15.6.
QByteArray Replaced(const char* name, int number, const char* epoch) {
    return QByteArray(name) + "\n" + QByteArray::fromStdString(Line1(number, epoch)) + "\n" +
           QByteArray::fromStdString(Line2(number, "15.60000000")) + "\n";
}

using Downloads = std::vector<ElementSet>;
using Counts = QList<int>; // updated, unchanged, kept, added, notAdded, satellites

} // namespace

Q_DECLARE_METATYPE(Downloads)

class ElementMergeTest : public QObject {
    Q_OBJECT
private slots:
    void merges_data();
    void merges();
    void keepsTheListCapacity();
    void keepsLineEnds_data();
    void keepsLineEnds();
};

void ElementMergeTest::merges_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Downloads>("downloads");
    QTest::addColumn<QByteArray>("merged");
    QTest::addColumn<Counts>("counts");

    const QByteArray iss = Sat("My ISS", 25544, "18020.89808844");
    const QByteArray ao7 = Sat("OSCAR 7 (AO-7)", 7530, "18020.92882759");
    // A newer epoch replaces both element lines and counts as updated, while the file's own name
    // stays.
    QTest::newRow("newer epoch replaces, local name stays")
        << iss << Downloads{Download("ISS (ZARYA)", 25544, "18021.00000000")}
        << Replaced("My ISS", 25544, "18021.00000000") << Counts{1, 0, 0, 0, 0, 1};
    QTest::newRow("older epoch ignored")
        << iss << Downloads{Download("ISS (ZARYA)", 25544, "18019.00000000")} << iss
        << Counts{0, 1, 0, 0, 0, 1};
    QTest::newRow("equal epoch ignored")
        << iss << Downloads{Download("ISS (ZARYA)", 25544, "18020.89808844")} << iss
        << Counts{0, 1, 0, 0, 0, 1};
    // The two-digit years 99 and 18 mean 1999 and 2018, so the 99365 download is older and is
    // ignored.
    QTest::newRow("a set of 1999 is older than one of 2018")
        << iss << Downloads{Download("ISS (ZARYA)", 25544, "99365.00000000")} << iss
        << Counts{0, 1, 0, 0, 0, 1};
    // File entries absent from the download are kept in place. A download with no entry in the
    // file is appended at the end under its downloaded name.
    QTest::newRow("missing from the downloads stays, new one added with its name")
        << (ao7 + iss)
        << Downloads{Download("ISS (ZARYA)", 25544, "18021.00000000"),
                     Download("NEWSAT", 100123, "26152.50000000")}
        << (ao7 + Replaced("My ISS", 25544, "18021.00000000") +
            Replaced("NEWSAT", 100123, "26152.50000000"))
        << Counts{1, 0, 1, 1, 0, 3};
    QTest::newRow("six-digit satellite of the file updated")
        << Sat("NEWSAT local", 339999, "26150.00000000")
        << Downloads{Download("NEWSAT", 339999, "26152.50000000")}
        << Replaced("NEWSAT local", 339999, "26152.50000000") << Counts{1, 0, 0, 0, 0, 1};
    // Of several downloads of one number, only the newest epoch is applied, wherever it stands in
    // the list.
    QTest::newRow("newest of two downloads of one number")
        << iss
        << Downloads{Download("A", 25544, "18022.00000000"), Download("B", 25544, "18023.00000000"),
                     Download("C", 25544, "18021.00000000")}
        << Replaced("My ISS", 25544, "18023.00000000") << Counts{1, 0, 0, 0, 0, 1};
    // Every file entry with the matching number is updated, so one download can count as two
    // updates.
    QTest::newRow("two file entries of one number both updated")
        << (iss + Sat("ISS again", 25544, "18001.00000000"))
        << Downloads{Download("ISS", 25544, "18021.00000000")}
        << (Replaced("My ISS", 25544, "18021.00000000") +
            Replaced("ISS again", 25544, "18021.00000000"))
        << Counts{2, 0, 0, 0, 0, 2};
    QTest::newRow("a name without line 1 gets it after the name")
        << ("# comment-like first line\n\nMy ISS\n" + QByteArray::fromStdString(Line2(25544)) +
            "\n\nLONELY\n")
        << Downloads{Download("ISS (ZARYA)", 25544, "18021.00000000")}
        << ("# comment-like first line\n\nMy ISS\n" +
            QByteArray::fromStdString(Line1(25544, "18021.00000000")) + "\n" +
            QByteArray::fromStdString(Line2(25544, "15.60000000")) + "\n\nLONELY\n")
        << Counts{1, 0, 2, 0, 0, 3};
    // An empty file gains the download as its only record, counted as added.
    QTest::newRow("into an empty file")
        << QByteArray() << Downloads{Download("NEWSAT", 100123, "26152.50000000")}
        << Replaced("NEWSAT", 100123, "26152.50000000") << Counts{0, 0, 0, 1, 0, 1};
}

void ElementMergeTest::merges() {
    QFETCH(QByteArray, file);
    QFETCH(Downloads, downloads);
    QFETCH(QByteArray, merged);
    QFETCH(Counts, counts);
    ElementFileText text = FileText(file);
    const MergeCounts c = MergeElementSets(text, downloads);
    QCOMPARE(Joined(text), merged);
    QCOMPARE((Counts{c.updated, c.unchanged, c.kept, c.added, c.notAdded, c.satellites}), counts);
}

// The file already holds Capacity - 1 satellites, so only one more fits. ONE is added, TWO is
// counted as not added, and SAT 7 is still updated in place.
void ElementMergeTest::keepsTheListCapacity() {
    QByteArray file;
    for (int i = 1; i < SatelliteTable::Capacity; ++i)
        file += Sat(QByteArray("SAT " + QByteArray::number(i)).constData(), i, "18001.00000000");
    ElementFileText text = FileText(file);
    const Downloads downloads{Download("ONE", 20001, "18021.00000000"),
                              Download("TWO", 20002, "18021.00000000"),
                              Download("SAT 7", 7, "18021.00000000")};
    const MergeCounts c = MergeElementSets(text, downloads);
    QCOMPARE(c.added, 1);
    QCOMPARE(c.notAdded, 1);
    QCOMPARE(c.updated, 1);
    QCOMPARE(c.satellites, SatelliteTable::Capacity);
    // Each record is three lines, so the full file has 3 * Capacity lines, and ONE's name opens
    // the last record.
    QCOMPARE(text.lines.size(), std::size_t{3 * SatelliteTable::Capacity});
    QCOMPARE(text.lines[3 * SatelliteTable::Capacity - 3], std::string("ONE"));
}

// The ending found in the file is used when joining. A file with no line end falls back to CR LF.
void ElementMergeTest::keepsLineEnds_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::newRow("CR LF") << QByteArray("A\r\nB\r\n") << QByteArray("\r\n");
    QTest::newRow("LF") << QByteArray("A\nB") << QByteArray("\n");
    QTest::newRow("CR") << QByteArray("A\rB\r") << QByteArray("\r");
    QTest::newRow("one line without an end, CR LF for text files")
        << QByteArray("A") << QByteArray("\r\n");
}

void ElementMergeTest::keepsLineEnds() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, lineEnd);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sats.tle"));
    QVERIFY(WriteFile(path, content));
    ElementFileText text;
    // ReadElementFileText returns 0 on success and an errno value on failure.
    QCOMPARE(ReadElementFileText(QFile::encodeName(path).toStdString(), text), 0);
    QCOMPARE(QByteArray::fromStdString(text.lineEnd), lineEnd);
    QCOMPARE(text.lines.front(), std::string("A"));
    text.lines.push_back("C");
    QVERIFY(Joined(text).endsWith("C" + lineEnd));

    // A missing file gives ENOENT and still sets lineEnd to CR LF, so text created from nothing is
    // joined with CR LF.
    ElementFileText missing;
    QCOMPARE(
        ReadElementFileText(QFile::encodeName(dir.filePath("none.tle")).toStdString(), missing),
        ENOENT);
    QCOMPARE(missing.lineEnd, std::string("\r\n"));
}

QTEST_GUILESS_MAIN(ElementMergeTest)
#include "ElementMergeTest.moc"
