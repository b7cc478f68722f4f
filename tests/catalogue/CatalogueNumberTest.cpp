#include "catalogue/CatalogueNumber.h"

#include "catalogue/ElementSets.h"

#include <QtTest>

using namespace telmora;

class CatalogueNumberTest : public QObject {
    Q_OBJECT
private slots:
    void decodes_data();
    void decodes();
    void encodesWhatDecodes();
    void encodesOnlyWhatFits_data();
    void encodesOnlyWhatFits();
    void checksums_data();
    void checksums();
};

void CatalogueNumberTest::decodes_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<int>("number");
    QTest::newRow("five digits") << QByteArray("25544") << 25544;
    QTest::newRow("leading zeros") << QByteArray("00005") << 5;
    QTest::newRow("leading blanks of old files") << QByteArray(" 7530") << 7530;
    QTest::newRow("largest of five digits") << QByteArray("99999") << 99999;
    // A letter times 10000 plus the four digits: A0123 is 10 × 10000 + 123 = 100123.
    QTest::newRow("A is 10") << QByteArray("A0123") << 100123;
    QTest::newRow("A0000 follows 99999") << QByteArray("A0000") << 100000;
    QTest::newRow("H is 17") << QByteArray("H9999") << 179999;
    QTest::newRow("J is 18, I left out") << QByteArray("J0000") << 180000;
    QTest::newRow("P is 23, O left out") << QByteArray("P0001") << 230001;
    QTest::newRow("Z is 33") << QByteArray("Z9999") << 339999;
    QTest::newRow("I is no Alpha-5 letter") << QByteArray("I0000") << -1;
    QTest::newRow("O is no Alpha-5 letter") << QByteArray("O0000") << -1;
    // Only one capital letter, and only in the first column, is accepted. Blanks may only lead a
    // run of digits, and the field must be five characters long.
    QTest::newRow("lower case") << QByteArray("a0123") << -1;
    QTest::newRow("letter after a blank") << QByteArray(" A123") << -1;
    QTest::newRow("letter not first") << QByteArray("1A123") << -1;
    QTest::newRow("blank inside") << QByteArray("12 34") << -1;
    QTest::newRow("all blanks") << QByteArray("     ") << -1;
    QTest::newRow("too short") << QByteArray("1234") << -1;
}

void CatalogueNumberTest::decodes() {
    QFETCH(QByteArray, field);
    QFETCH(int, number);
    QCOMPARE(DecodeCatalogueNumber(std::string_view(field.constData(), field.size())), number);
}

void CatalogueNumberTest::encodesWhatDecodes() {
    // The values span both switches: 99999 to 100000, where digits give way to A, and 179999
    // (H9999) to 180000 (J0000) across the skipped I.
    for (int number : {0, 5, 7530, 99999, 100000, 100123, 179999, 180000, 230001, 339999}) {
        const std::string text = EncodeCatalogueNumber(number);
        QCOMPARE(text.size(), std::size_t{5});
        QCOMPARE(DecodeCatalogueNumber(text), number);
    }
    QCOMPARE(EncodeCatalogueNumber(100123), std::string("A0123"));
    QCOMPARE(EncodeCatalogueNumber(5), std::string("00005"));
}

void CatalogueNumberTest::encodesOnlyWhatFits_data() {
    QTest::addColumn<int>("number");
    QTest::newRow("negative") << -1;
    // Z9999 is 33 × 10000 + 9999 = 339999, the largest number that fits.
    QTest::newRow("one past Z9999") << 340000;
    QTest::newRow("a nine-digit number") << 270000000;
}

void CatalogueNumberTest::encodesOnlyWhatFits() {
    QFETCH(int, number);
    QCOMPARE(EncodeCatalogueNumber(number), std::string());
}

void CatalogueNumberTest::checksums_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");
    // Real element lines: minus signs count one.
    QTest::newRow("negative first derivative")
        << QByteArray("1 07530U 74089B   18020.92882759 -.00000031  00000-0  83259-4 0  9990")
        << true;
    QTest::newRow("negative second derivative")
        << QByteArray("1 11057U 78095A   18021.18348580  .00102177 -26516-6  17544-3 0  9991")
        << true;
    QTest::newRow("line 2")
        << QByteArray("2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614")
        << true;
    // Changing the digit just before the checksum column shifts the sum by one, so the stored
    // checksum no longer matches.
    QTest::newRow("one digit changed")
        << QByteArray("2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190081 95614")
        << false;
    QTest::newRow("sign dropped")
        << QByteArray("1 07530U 74089B   18020.92882759  .00000031  00000-0  83259-4 0  9990")
        << false;
    // One character short, so the line has no checksum column to compare with.
    QTest::newRow("no checksum column")
        << QByteArray("2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 9561")
        << false;
    // 25544 sums to 20 and A0123 to 6, as the letter counts nothing. The original checksum 4 minus
    // 14 is −10, and that mod 10 is 0, the last digit here.
    QTest::newRow("Alpha-5 letters count nothing")
        << QByteArray("2 A0123  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95610")
        << true;
}

void CatalogueNumberTest::checksums() {
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);
    QCOMPARE(HasValidChecksum(std::string_view(line.constData(), line.size())), valid);
}

QTEST_GUILESS_MAIN(CatalogueNumberTest)
#include "CatalogueNumberTest.moc"
