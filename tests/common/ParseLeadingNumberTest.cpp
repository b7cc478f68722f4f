/*
 * Pins down ParseLeadingNumber on raw byte strings. Blanks, tabs and line feeds inside the number
 * are skipped, the first character that cannot continue the number ends it, and text with no
 * digits gives 0. A seeded random test checks plain decimals bit for bit against std::from_chars.
 * A small table checks RoundHalfEven on ties and near-ties.
 */
#include "common/ParseLeadingNumber.h"

#include <QRandomGenerator>
#include <QtTest>
#include <charconv>
#include <cmath>
#include <cstring>

using namespace telmora;

class ParseLeadingNumberTest : public QObject {
    Q_OBJECT
private slots:
    void parses_data();
    void parses();
    void agreesWithFullConversion();
    void roundsHalfToEven_data();
    void roundsHalfToEven();
};

void ParseLeadingNumberTest::parses_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("expected");
    QTest::newRow("integer") << QByteArray("8100") << 8100.0;
    QTest::newRow("fraction") << QByteArray("20319.51234567") << 20319.51234567;
    QTest::newRow("blanks inside are ignored") << QByteArray(" 1 2 . 5") << 12.5;
    // The tab and the line feed are skipped, so "-1" and "1" join into -11. A carriage return, by
    // contrast, ends the number (see "carriage return ends").
    QTest::newRow("tabs and line feeds ignored") << QByteArray("\t-1\n1") << -11.0;
    QTest::newRow("comma ends the number") << QByteArray("48,5") << 48.0;
    QTest::newRow("letters give 0") << QByteArray("abc") << 0.0;
    QTest::newRow("empty gives 0") << QByteArray("") << 0.0;
    // Only one decimal point is accepted, so the second point stops the parse at 1.2.
    QTest::newRow("second point ends") << QByteArray("1.2.3") << 1.2;
    QTest::newRow("exponent") << QByteArray("1.5E3") << 1500.0;
    QTest::newRow("lower-case exponent") << QByteArray("2e-2") << 0.02;
    // An E with no digits after it is ignored and the mantissa 7 stands.
    QTest::newRow("exponent without digits") << QByteArray("7E") << 7.0;
    QTest::newRow("plus sign") << QByteArray("+42") << 42.0;
    QTest::newRow("minus alone") << QByteArray("-") << 0.0;
    QTest::newRow("point first") << QByteArray(".5") << 0.5;
    QTest::newRow("implied fraction of decay") << QByteArray("0.00000031") << 0.00000031;
    QTest::newRow("sign after digits ends") << QByteArray("12-34") << 12.0;
    QTest::newRow("carriage return ends") << QByteArray("12\r34") << 12.0;
    QTest::newRow("tiny underflows to 0") << QByteArray("1E-999") << 0.0;
}

void ParseLeadingNumberTest::parses() {
    QFETCH(QByteArray, text);
    QFETCH(double, expected);
    QCOMPARE(ParseLeadingNumber(std::string_view(text.constData(), text.size())), expected);
}

void ParseLeadingNumberTest::agreesWithFullConversion() {
    // Plain decimals take a shortcut; its result must be the correctly rounded value, bit for
    // bit, for every length of mantissa and fraction the files use and beyond.
    QRandomGenerator random(20201115);
    for (int i = 0; i < 200000; ++i) {
        // Between 1 and 18 digits. The point goes at any of digits+1 positions, so texts such as
        // "123." and ".123" both occur.
        const int digits = 1 + static_cast<int>(random.bounded(18));
        QByteArray text;
        for (int d = 0; d < digits; ++d)
            text += static_cast<char>('0' + random.bounded(10));
        const int point = static_cast<int>(random.bounded(digits + 1));
        text.insert(point, '.');
        if (random.bounded(2)) text.prepend('-');
        double expected = 0;
        std::from_chars(text.constData(), text.constData() + text.size(), expected);
        const double actual = ParseLeadingNumber(std::string_view(text.constData(), text.size()));
        // memcmp compares the bits, so a result one unit in the last place off fails. The zero
        // exception lets the sign of zero differ, as in "-.000".
        if (std::memcmp(&actual, &expected, sizeof actual) != 0 && !(actual == 0 && expected == 0))
            QFAIL(qPrintable(QStringLiteral("%1: %2 != %3")
                                 .arg(QString::fromLatin1(text))
                                 .arg(actual, 0, 'g', 17)
                                 .arg(expected, 0, 'g', 17)));
    }
}

void ParseLeadingNumberTest::roundsHalfToEven_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");
    // Ties go to the even neighbour: 80.5 to 80, 81.5 to 82, -2.5 to -2. 2.51 is not a tie, so it
    // rounds up to 3.
    QTest::newRow("80.5") << 80.5 << 80.0;
    QTest::newRow("81.5") << 81.5 << 82.0;
    QTest::newRow("-2.5") << -2.5 << -2.0;
    QTest::newRow("2.51") << 2.51 << 3.0;
}

void ParseLeadingNumberTest::roundsHalfToEven() {
    QFETCH(double, value);
    QFETCH(double, expected);
    QCOMPARE(RoundHalfEven(value), expected);
}

QTEST_APPLESS_MAIN(ParseLeadingNumberTest)
#include "ParseLeadingNumberTest.moc"
