/*
 * Tests the degree-based trigonometry, angle normalisation, day-number and epoch arithmetic,
 * clock-text conversion and fixed-decimal text of the orbit code. Each slot with a _data partner
 * is table-driven: QtTest runs it once per row added there, and QFETCH reads the row's columns by
 * name. The tables share anchors. Day number 0 is 1978 January 1, and epochs are YYDDD.fraction
 * values whose day numbers the dayNumber rows confirm.
 */
#include "orbit/DegreeMath.h"

#include "orbit/NumberFormat.h"

#include <QtTest>
#include <cmath>

using namespace telmora;

// Private slots run in declaration order. A slot named X_data supplies the rows for slot X.
class DegreeMathTest : public QObject {
    Q_OBJECT
private slots:
    void storedDegreeConstant();
    void tangent_data();
    void tangent();
    void clippedArcFunctions_data();
    void clippedArcFunctions();
    void directionQuadrants_data();
    void directionQuadrants();
    void norm360_data();
    void norm360();
    void signedLongitude_data();
    void signedLongitude();

    void decimalText_data();
    void decimalText();
    void intAndFracPart_data();
    void intAndFracPart();

    void dayNumber_data();
    void dayNumber();
    void epochToDayNumber_data();
    void epochToDayNumber();
    void siderealAngle();

    void clockTextToSeconds_data();
    void clockTextToSeconds();
    void hoursToClockTextOfEverySecond();
    void nowAsEpoch_data();
    void nowAsEpoch();

    void formatFixed_data();
    void formatFixed();
};

void DegreeMathTest::storedDegreeConstant() {
    // The model's figures rest on this stored value, not on 180/pi.
    QCOMPARE(DEG, 57.29577951309679);
    // The stored constant and 180/pi differ in their last digits, so exact figures depend on which
    // one is used.
    QVERIFY(DEG != 180 / M_PI);
    // SinD converts degrees with the same constant, so DEG degrees gives the sine of one radian.
    QCOMPARE(SinD(DEG), std::sin(1.0));
}

void DegreeMathTest::tangent_data() {
    QTest::addColumn<double>("degrees");
    QTest::addColumn<double>("expected");
    QTest::addColumn<double>("tolerance");
    // At 90 and 270 degrees TanD returns this fixed value exactly, with zero tolerance. The value
    // is positive at 270 as well, not negative.
    QTest::newRow("90 is caught") << 90.0 << 5729578.0 << 0.0;
    QTest::newRow("270 is caught, positive") << 270.0 << 5729578.0 << 0.0;
    QTest::newRow("45") << 45.0 << 1.0 << 1e-12;
    QTest::newRow("-45") << -45.0 << -1.0 << 1e-12;
    QTest::newRow("0") << 0.0 << 0.0 << 0.0;
}

void DegreeMathTest::tangent() {
    QFETCH(double, degrees);
    QFETCH(double, expected);
    QFETCH(double, tolerance);
    // The message prints all 17 significant digits, so that a near miss shows how far off it was.
    QVERIFY2(std::fabs(TanD(degrees) - expected) <= tolerance,
             qPrintable(QString::number(TanD(degrees), 'g', 17)));
}

void DegreeMathTest::clippedArcFunctions_data() {
    // Selects the function under test; the rows below use 0, 1 and 2.
    QTest::addColumn<int>("function"); // 0 AsinD, 1 AcosD, 2 AtnD
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("expected");
    // Arguments past ±1, here by as little as 1e-7, are clipped: AsinD gives ±90 and AcosD gives
    // 180 or 0, instead of NaN.
    QTest::newRow("AsinD above 1") << 0 << 1.0000001 << 90.0;
    QTest::newRow("AsinD 1") << 0 << 1.0 << 90.0;
    QTest::newRow("AsinD -1") << 0 << -1.0 << -90.0;
    QTest::newRow("AsinD below -1") << 0 << -3.0 << -90.0;
    QTest::newRow("AsinD 0.5") << 0 << 0.5 << 30.0;
    QTest::newRow("AsinD -0.5") << 0 << -0.5 << -30.0;
    QTest::newRow("AcosD -2") << 1 << -2.0 << 180.0;
    QTest::newRow("AcosD -1") << 1 << -1.0 << 180.0;
    QTest::newRow("AcosD 1") << 1 << 1.0 << 0.0;
    QTest::newRow("AcosD above 1") << 1 << 1.5 << 0.0;
    QTest::newRow("AcosD 0.5") << 1 << 0.5 << 60.0;
    QTest::newRow("AcosD -0.5") << 1 << -0.5 << 120.0;
    QTest::newRow("AcosD 0") << 1 << 0.0 << 90.0;
    QTest::newRow("AtnD 1") << 2 << 1.0 << 45.0;
    QTest::newRow("AtnD -1") << 2 << -1.0 << -45.0;
}

void DegreeMathTest::clippedArcFunctions() {
    QFETCH(int, function);
    QFETCH(double, x);
    QFETCH(double, expected);
    const double actual = function == 0 ? AsinD(x) : function == 1 ? AcosD(x) : AtnD(x);
    QVERIFY2(std::fabs(actual - expected) < 1e-9, qPrintable(QString::number(actual, 'g', 17)));
}

void DegreeMathTest::directionQuadrants_data() {
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("expected");
    // Atan2D gives 0 for the origin.
    QTest::newRow("origin") << 0.0 << 0.0 << 0.0;
    QTest::newRow("+x") << 0.0 << 1.0 << 0.0;
    QTest::newRow("+y") << 1.0 << 0.0 << 90.0;
    QTest::newRow("-x") << 0.0 << -1.0 << 180.0;
    QTest::newRow("-y") << -1.0 << 0.0 << 270.0;
    QTest::newRow("first quadrant") << 1.0 << 1.0 << 45.0;
    QTest::newRow("second quadrant") << 1.0 << -1.0 << 135.0;
    QTest::newRow("third quadrant") << -1.0 << -1.0 << 225.0;
    QTest::newRow("fourth quadrant") << -1.0 << 1.0 << 315.0;
    // The result must stay below 360 and must not wrap to 0. The expected value is 360 minus 1e-12
    // radians, that is 1e-12 times DEG in degrees.
    QTest::newRow("just below +x") << -1e-12 << 1.0 << 360.0 - 1e-12 * DEG;
}

void DegreeMathTest::directionQuadrants() {
    QFETCH(double, y);
    QFETCH(double, x);
    QFETCH(double, expected);
    const double actual = Atan2D(y, x);
    QVERIFY2(std::fabs(actual - expected) < 1e-9, qPrintable(QString::number(actual, 'g', 17)));
    // Every direction lies in [0, 360).
    QVERIFY(actual >= 0 && actual < 360);
}

void DegreeMathTest::norm360_data() {
    QTest::addColumn<double>("degrees");
    QTest::addColumn<double>("expected");
    QTest::newRow("-30") << -30.0 << 330.0;
    QTest::newRow("-0.5") << -0.5 << 359.5;
    QTest::newRow("-360") << -360.0 << 0.0;
    // A negative input lands in [0, 360). For example, -725 + 3·360 = 355.
    QTest::newRow("-725") << -725.0 << 355.0;
    QTest::newRow("725") << 725.0 << 5.0;
    // Exactly 360 maps to 0, because the range excludes 360.
    QTest::newRow("360") << 360.0 << 0.0;
    QTest::newRow("0") << 0.0 << 0.0;
    QTest::newRow("359.5") << 359.5 << 359.5;
}

void DegreeMathTest::norm360() {
    QFETCH(double, degrees);
    QFETCH(double, expected);
    QCOMPARE(Norm360(degrees), expected);
}

void DegreeMathTest::signedLongitude_data() {
    QTest::addColumn<double>("west");
    QTest::addColumn<double>("expected");
    QTest::newRow("0") << 0.0 << 0.0;
    // The input counts west as positive, and the result counts east as positive. So 90 west
    // becomes -90.
    QTest::newRow("90 west") << 90.0 << -90.0;
    QTest::newRow("179.9 west") << 179.9 << -179.9;
    // 180 stays +180; it does not become -180.
    QTest::newRow("180") << 180.0 << 180.0;
    // A west longitude past 180 wraps: 360 - 270 = 90 east.
    QTest::newRow("270 west is 90 east") << 270.0 << 90.0;
}

void DegreeMathTest::signedLongitude() {
    QFETCH(double, west);
    QFETCH(double, expected);
    QCOMPARE(SignedLongitude(west), expected);
    if (west == 0) QVERIFY(!(SignedLongitude(west) < 0)); // counts as east
}

void DegreeMathTest::decimalText_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("text");
    QTest::newRow("epoch") << 20319.51234567 << QStringLiteral("20319.51234567");
    // At most fifteen significant digits are kept. Here 5 whole and 10 decimal digits give
    // 15658.5123456700, and trailing zeros are then dropped.
    QTest::newRow("rounding noise") << 15658.512345669999 << QStringLiteral("15658.51234567");
    QTest::newRow("whole") << 20319.0 << QStringLiteral("20319");
    QTest::newRow("negative") << -12.7 << QStringLiteral("-12.7");
    QTest::newRow("small") << 0.000123 << QStringLiteral("0.000123");
    // Large values are written out in full, never in exponent form.
    QTest::newRow("no exponent for large") << 1.5e20 << QStringLiteral("150000000000000000000");
    // 1/3 stops after fifteen 3s.
    QTest::newRow("fifteen digits") << 1.0 / 3.0 << QStringLiteral("0.333333333333333");
    QTest::newRow("carry into a new digit") << 9.9999999999999999 << QStringLiteral("10");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0");
}

void DegreeMathTest::decimalText() {
    QFETCH(double, x);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(DecimalText(x)), text);
}

void DegreeMathTest::intAndFracPart_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("whole");
    QTest::addColumn<double>("fraction");
    QTest::newRow("epoch") << 20319.51234567 << 20319 << 0.51234567;
    QTest::newRow("noise splits as shown") << 15658.512345669999 << 15658 << 0.51234567;
    // IntPart truncates toward zero, and FracPart gives the distance from it as a positive value:
    // -12.7 splits into -12 and 0.7.
    QTest::newRow("-12.7") << -12.7 << -12 << 0.7;
    QTest::newRow("-0.5") << -0.5 << 0 << 0.5;
    QTest::newRow("7") << 7.0 << 7 << 0.0;
    QTest::newRow("just below a whole number") << 15658.9999999999999 << 15659 << 0.0;
    // Values outside the int range saturate at INT_MAX and INT_MIN.
    QTest::newRow("beyond 32 bits") << 1e12 << 2147483647 << 0.0;
    QTest::newRow("below 32 bits") << -1e12 << int(-2147483647 - 1) << 0.0;
    // NaN gives 0 and a NaN fraction. QCOMPARE counts two NaNs as equal, so this row can pass.
    QTest::newRow("not a number") << std::nan("") << 0 << std::nan("");
    // Infinity saturates the whole part, and its fraction is NaN.
    QTest::newRow("infinite") << HUGE_VAL << 2147483647 << std::nan("");
}

void DegreeMathTest::intAndFracPart() {
    QFETCH(double, x);
    QFETCH(int, whole);
    QFETCH(double, fraction);
    QCOMPARE(IntPart(x), whole);
    QCOMPARE(FracPart(x), fraction);
}

void DegreeMathTest::dayNumber_data() {
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("expected");
    QTest::newRow("day 0") << 1 << 1 << 1978 << 0;
    QTest::newRow("the day before") << 31 << 12 << 1977 << -1;
    // From 1978 to 1989 there are 12 years with three leap years (1980, 1984, 1988): 12·365 + 3 =
    // 4383.
    QTest::newRow("1990") << 1 << 1 << 1990 << 4383;
    // Day 0 of a month is the last day of the month before, so 1990 January 0 is 1989 December 31.
    QTest::newRow("1990 January 0") << 0 << 1 << 1990 << 4382;
    QTest::newRow("2000") << 1 << 1 << 2000 << 8035;
    QTest::newRow("epoch of the example") << 14 << 11 << 2020 << 15658;
    QTest::newRow("leap day") << 29 << 2 << 2020 << 15399;
    QTest::newRow("after the leap day") << 1 << 3 << 2020 << 15400;
    // 2100 is not a leap year, so February 28 and March 1 are consecutive day numbers.
    QTest::newRow("February 28 of 2100, no leap year") << 28 << 2 << 2100 << 44618;
    QTest::newRow("March 1 of 2100") << 1 << 3 << 2100 << 44619;
    // 2000 is a leap year: 8035 + 31 (January) + 29 (February) = 8095.
    QTest::newRow("2000 is a leap year") << 1 << 3 << 2000 << 8095;
}

void DegreeMathTest::dayNumber() {
    QFETCH(int, day);
    QFETCH(int, month);
    QFETCH(int, year);
    QFETCH(int, expected);
    QCOMPARE(DayNumber(day, month, year), expected);
}

void DegreeMathTest::epochToDayNumber_data() {
    QTest::addColumn<double>("epoch");
    QTest::addColumn<double>("expected");
    // Day 319 of 2020 is 15340 + 318 = 15658, with the fraction carried unchanged. 15340 is 2020
    // January 1, as the next row shows.
    QTest::newRow("example") << 20319.51234567 << 15658.51234567;
    QTest::newRow("January 1, noon") << 20001.5 << 15340.5;
    QTest::newRow("zero fraction") << 20001.0 << 15340.0;
    // A two-digit year of 98 is read as 2098, not 1998. From 1978 that is 120 years with 30 leap
    // years: 43800 + 30 = 43830.
    QTest::newRow("year 98 is 2098") << 98001.0 << 43830.0;
}

void DegreeMathTest::epochToDayNumber() {
    QFETCH(double, epoch);
    QFETCH(double, expected);
    QCOMPARE(EpochToDayNumber(epoch), expected);
}

void DegreeMathTest::siderealAngle() {
    // Day 8035 is 2000 January 1, per the dayNumber rows, so this checks noon of that day against
    // a fixed value.
    QVERIFY(std::fabs(SiderealAngle(8035, 0.5) - 280.460618375) < 1e-9);
    const double a = SiderealAngle(15659, 0.99);
    // A late fraction of a later day must still give an angle in [0, 360).
    QVERIFY(a >= 0 && a < 360);
}

void DegreeMathTest::clockTextToSeconds_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("seconds");
    QTest::newRow("midnight") << QStringLiteral("00:00:00") << 0.0;
    // 14·3600 + 12·60 = 51120.
    QTest::newRow("example") << QStringLiteral("14:12:00") << 51120.0;
    QTest::newRow("last second") << QStringLiteral("23:59:59") << 86399.0;
    // Missing minutes and seconds count as zero, so "01" is one hour.
    QTest::newRow("short text") << QStringLiteral("01") << 3600.0;
}

void DegreeMathTest::clockTextToSeconds() {
    QFETCH(QString, text);
    QFETCH(double, seconds);
    QCOMPARE(ClockTextToSeconds(text.toStdString()), seconds);
}

void DegreeMathTest::hoursToClockTextOfEverySecond() {
    // Both as hours and as the tick passes them (24 times the day fraction).
    for (int s = 0; s < 86400; ++s) {
        // Covers all 86400 seconds of one day, each split into hours, minutes and seconds.
        const int hh = s / 3600, mm = s / 60 % 60, ss = s % 60;
        char expected[16];
        std::snprintf(expected, sizeof expected, "%02d:%02d:%02d", hh, mm, ss);
        const double hours = hh + mm / 60.0 + ss / 3600.0;
        // The same instant is taken as a day fraction, as the tick passes it. Multiplying back by
        // 24 can land a hair off the exact hour value, yet it must still print as the same second.
        const double TN = (hh + mm / 60.0 + ss / 3600.0) / 24;
        // Only the first mismatch is reported, with both texts shown.
        if (HoursToClockText(hours) != expected || HoursToClockText(24 * TN) != expected)
            QFAIL(qPrintable(QStringLiteral("%1 gave %2 and %3")
                                 .arg(QLatin1String(expected),
                                      QString::fromStdString(HoursToClockText(hours)),
                                      QString::fromStdString(HoursToClockText(24 * TN)))));
    }
}

void DegreeMathTest::nowAsEpoch_data() {
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<double>("epoch");
    // The epoch is YYDDD.fraction: 2020 November 14 is day 319, and 12:00 adds 0.5.
    QTest::newRow("noon of day 319") << 2020 << 11 << 14 << 12 << 0 << 20319.5;
    // December 31 of a leap year is day 366.
    QTest::newRow("last day of a leap year") << 2020 << 12 << 31 << 0 << 0 << 20366.0;
    // Year 2000 becomes the two digits 00, so day 1 at 06:00 gives 1.25.
    QTest::newRow("2000 January 1") << 2000 << 1 << 1 << 6 << 0 << 1.25;
}

void DegreeMathTest::nowAsEpoch() {
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(double, epoch);
    // Fields that are not set, such as seconds, keep UtcDateTime's defaults.
    UtcDateTime utc;
    utc.year = year;
    utc.month = month;
    utc.day = day;
    utc.hour = hour;
    utc.minute = minute;
    QCOMPARE(NowAsEpoch(utc), epoch);
}

void DegreeMathTest::formatFixed_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::newRow("azimuth") << 84.247735 << 1 << QStringLiteral("84.2");
    QTest::newRow("elevation rounds up") << 31.963312 << 1 << QStringLiteral("32.0");
    // Rounding may carry into a wider text: 359.96 shows as 360.0, not as 0.0.
    QTest::newRow("359.96 shows 360.0") << 359.96 << 1 << QStringLiteral("360.0");
    // Halves round away from zero in both directions.
    QTest::newRow("half away from zero") << 0.25 << 1 << QStringLiteral("0.3");
    QTest::newRow("negative half away from zero") << -0.25 << 1 << QStringLiteral("-0.3");
    // 0.15 is stored in binary slightly below 0.15, yet it rounds up as the decimal text reads.
    QTest::newRow("decimal half, binary below") << 0.15 << 1 << QStringLiteral("0.2");
    QTest::newRow("leading zero") << 0.04 << 1 << QStringLiteral("0.0");
    // A negative value that rounds to zero shows no minus sign.
    QTest::newRow("rounds to zero from below") << -0.04 << 1 << QStringLiteral("0.0");
    QTest::newRow("negative") << -0.3 << 1 << QStringLiteral("-0.3");
    QTest::newRow("two decimals") << 21.351279 << 2 << QStringLiteral("21.35");
    // 9.995 carries through both decimals and the units digit.
    QTest::newRow("two decimals carry") << 9.995 << 2 << QStringLiteral("10.00");
    QTest::newRow("whole") << 60.0 << 1 << QStringLiteral("60.0");
    QTest::newRow("tiny") << 1e-20 << 2 << QStringLiteral("0.00");
    // NaN and infinity appear as the words "nan" and "-inf".
    QTest::newRow("NaN") << std::nan("") << 1 << QStringLiteral("nan");
    QTest::newRow("infinite") << -HUGE_VAL << 1 << QStringLiteral("-inf");
}

void DegreeMathTest::formatFixed() {
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(FormatFixed(value, decimals)), text);
}

// Generates a main that runs the tests without a GUI application. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(DegreeMathTest)
#include "DegreeMathTest.moc"
