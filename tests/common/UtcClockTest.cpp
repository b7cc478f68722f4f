/*
 * Tests how a Clock's local reading is turned into UTC. FakeClock supplies a fixed LocalReading,
 * whose offset is the whole distance from UTC in seconds with any daylight hour already included.
 * TimestampText gives a 23-character "YYYY-MM-DD hh:mm:ss.mmm" from a single reading, UtcNow drops
 * the milliseconds, and UtcNowPrecise keeps them. SteppingClock counts its readings to show each
 * text takes one. The last test sets TZ to POSIX rules and compares SystemClock with the C library
 * and Qt's UTC.
 */
#include "common/UtcClock.h"

#include "support/FakeClock.h"

#include <QDateTime>
#include <QtTest>
#include <cstdlib>
#include <ctime>

using namespace telmora;
using telmora::testing::FakeClock;

namespace {

// The offset is given in minutes and stored in seconds, so 120 becomes 7200.
LocalReading Local(int year, int month, int day, int hour, int minute, int second, int millisecond,
                   int offsetMinutes, bool daylightSaving = false) {
    return LocalReading{
        year, month, day, hour, minute, second, millisecond, offsetMinutes * 60L, daylightSaving};
}

QString Text(const UtcDateTime& t) {
    return QString::fromStdString(TimestampText(t));
}

// A clock that moves on by one millisecond at every reading, so a text that takes its
// parts from two readings shows it.
class SteppingClock : public Clock {
public:
    explicit SteppingClock(LocalReading start) : next_(start) {}
    LocalReading ReadLocal() const override {
        ++readings;
        const LocalReading now = next_;
        // Mutable state lets the const ReadLocal advance the clock.
        if (++next_.millisecond == 1000) { // no minute carry: the cases stay inside one
            next_.millisecond = 0;
            ++next_.second;
        }
        return now;
    }
    // Checked by the tests to show that each timestamp used exactly one reading.
    mutable int readings = 0;

private:
    mutable LocalReading next_;
};

} // namespace

Q_DECLARE_METATYPE(LocalReading)

class UtcClockTest : public QObject {
    Q_OBJECT
private slots:
    void utcFromLocal_data();
    void utcFromLocal();
    void offsetIncludesDaylightSaving_data();
    void offsetIncludesDaylightSaving();
    void timestampTextFormat_data();
    void timestampTextFormat();
    void timestampTakesOneReading();
    void utcNowDropsTheFraction();
    void systemClockAgreesWithTheZone_data();
    void systemClockAgreesWithTheZone();
};

void UtcClockTest::utcFromLocal_data() {
    QTest::addColumn<LocalReading>("local");
    QTest::addColumn<QString>("utc");
    QTest::newRow("two hours east rolls the date back")
        << Local(2020, 11, 15, 1, 30, 0, 0, 120) << "2020-11-14 23:30:00.000";
    QTest::newRow("zone of Greenwich")
        << Local(2020, 11, 14, 12, 34, 56, 789, 0) << "2020-11-14 12:34:56.789";
    QTest::newRow("year carries back")
        << Local(2021, 1, 1, 0, 30, 15, 250, 60) << "2020-12-31 23:30:15.250";
    QTest::newRow("year carries forward west")
        << Local(2020, 12, 31, 23, 0, 0, 0, -300) << "2021-01-01 04:00:00.000";
    QTest::newRow("back into a leap day")
        << Local(2020, 3, 1, 0, 10, 0, 0, 60) << "2020-02-29 23:10:00.000";
    QTest::newRow("back over a short February")
        << Local(2021, 3, 1, 0, 10, 0, 0, 60) << "2021-02-28 23:10:00.000";
    QTest::newRow("month carries forward")
        << Local(2020, 4, 30, 20, 0, 0, 0, -300) << "2020-05-01 01:00:00.000";
    // 05:44 minus 5 h 45 min is 23:59 on the day before.
    QTest::newRow("quarter-hour zone east")
        << Local(2020, 6, 1, 5, 44, 0, 0, 345) << "2020-05-31 23:59:00.000";
    // 14:30 plus 9 h 30 min reaches 24:00, which must roll over to 00:00 on the next day.
    QTest::newRow("half-hour zone west")
        << Local(2020, 6, 1, 14, 30, 0, 0, -570) << "2020-06-02 00:00:00.000";
}

void UtcClockTest::utcFromLocal() {
    QFETCH(LocalReading, local);
    QFETCH(QString, utc);
    FakeClock clock;
    clock.reading = local;
    QCOMPARE(QString::fromStdString(TimestampText(clock)), utc);
    // UtcNow drops the fraction: left(20) keeps "YYYY-MM-DD hh:mm:ss." and "000" replaces the
    // milliseconds.
    QCOMPARE(Text(UtcNow(clock)), utc.left(20) + QStringLiteral("000"));
}

void UtcClockTest::offsetIncludesDaylightSaving_data() {
    QTest::addColumn<LocalReading>("local");
    QTest::addColumn<int>("offsetMinutes");
    QTest::addColumn<QString>("utc");
    // Central Europe: one hour east in winter, the daylight hour added in summer.
    QTest::newRow("summer") << Local(2020, 7, 1, 14, 0, 0, 0, 120, true) << 120
                            << "2020-07-01 12:00:00.000";
    QTest::newRow("winter") << Local(2020, 12, 1, 14, 0, 0, 0, 60, false) << 60
                            << "2020-12-01 13:00:00.000";
    // New York: five hours west in winter, four in summer.
    QTest::newRow("summer west") << Local(2020, 7, 1, 20, 30, 0, 0, -240, true) << -240
                                 << "2020-07-02 00:30:00.000";
    QTest::newRow("winter west") << Local(2020, 1, 1, 20, 30, 0, 0, -300, false) << -300
                                 << "2020-01-02 01:30:00.000";
}

void UtcClockTest::offsetIncludesDaylightSaving() {
    QFETCH(LocalReading, local);
    QFETCH(int, offsetMinutes);
    QFETCH(QString, utc);
    FakeClock clock;
    clock.reading = local;
    // The offset is returned as stored in the reading, with nothing added for the daylight flag.
    QCOMPARE(UtcOffsetMinutes(clock), offsetMinutes);
    QCOMPARE(QString::fromStdString(TimestampText(clock)), utc);
}

void UtcClockTest::timestampTextFormat_data() {
    QTest::addColumn<LocalReading>("local");
    QTest::addColumn<QString>("text");
    QTest::newRow("leading zeros everywhere")
        << Local(2021, 2, 3, 4, 5, 6, 7, 0) << "2021-02-03 04:05:06.007";
    QTest::newRow("last millisecond of a year")
        << Local(2020, 12, 31, 23, 59, 59, 999, 0) << "2020-12-31 23:59:59.999";
    QTest::newRow("midnight") << Local(2020, 1, 1, 0, 0, 0, 0, 0) << "2020-01-01 00:00:00.000";
    QTest::newRow("tens of milliseconds")
        << Local(2020, 1, 1, 0, 0, 0, 40, 0) << "2020-01-01 00:00:00.040";
}

void UtcClockTest::timestampTextFormat() {
    QFETCH(LocalReading, local);
    QFETCH(QString, text);
    FakeClock clock;
    clock.reading = local;
    const std::string stamp = TimestampText(clock);
    // The width is fixed at 23 characters, so every field is zero-padded.
    QCOMPARE(stamp.size(), std::size_t{23});
    QCOMPARE(QString::fromStdString(stamp), text);
}

// The seconds and the milliseconds belong to the same instant even when the second
// changes between two readings of the clock.
void UtcClockTest::timestampTakesOneReading() {
    SteppingClock clock(Local(2020, 11, 14, 12, 34, 56, 999, 0));
    // The clock starts at 56.999 and steps to 57.000 after one reading. Seconds and milliseconds
    // taken from two different readings would show a mixed instant.
    QCOMPARE(QString::fromStdString(TimestampText(clock)),
             QStringLiteral("2020-11-14 12:34:56.999"));
    QCOMPARE(clock.readings, 1);
    QCOMPARE(QString::fromStdString(TimestampText(clock)),
             QStringLiteral("2020-11-14 12:34:57.000"));
    QCOMPARE(clock.readings, 2);
}

void UtcClockTest::utcNowDropsTheFraction() {
    FakeClock clock;
    clock.SetUtc(2020, 11, 14, 12, 34, 56, 789, 120);
    const UtcDateTime now = UtcNow(clock);
    // With the fraction dropped, 56.789 becomes 56.000 and the millisecond field is 0.
    QCOMPARE(Text(now), QStringLiteral("2020-11-14 12:34:56.000"));
    QCOMPARE(now.millisecond, 0);
}

void UtcClockTest::systemClockAgreesWithTheZone_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("greenwich") << QByteArray("UTC0");
    // POSIX offsets count west as positive, so "-5:45" is 5 h 45 min east and "9:30" below is 9 h
    // 30 min west.
    QTest::newRow("quarter-hour east") << QByteArray("NPT-5:45");
    QTest::newRow("half-hour west") << QByteArray("MART9:30");
    // Rules for switching to and from daylight time, so the expected offset depends on the date
    // the test runs.
    QTest::newRow("central Europe with daylight rules") << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3");
}

// The real adapter in a few zones (POSIX rules, no zone database needed): its offset is
// the one the C library gives for now, and its UTC is the system's UTC.
void UtcClockTest::systemClockAgreesWithTheZone() {
    QFETCH(QByteArray, zone);
    // TZ is process-wide and is restored at the end. tzset must follow every change so the C
    // library reads the new value.
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", zone);
    tzset();
    SystemClock clock;
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff is in seconds east of UTC, so dividing by 60 gives minutes in the same sign
    // convention.
    QCOMPARE(UtcOffsetMinutes(clock), static_cast<int>(local.tm_gmtoff / 60));

    const UtcDateTime utc = UtcNowPrecise(clock);
    const QDateTime system = QDateTime::currentDateTimeUtc();
    const QDateTime ours(QDate(utc.year, utc.month, utc.day),
                         QTime(utc.hour, utc.minute, utc.second, utc.millisecond), Qt::UTC);
    // Allows up to 2 seconds between the two clocks, since they are read at slightly different
    // moments.
    QVERIFY2(qAbs(ours.msecsTo(system)) < 2000, qPrintable(ours.toString(Qt::ISODateWithMs)));
    // isNull tells an unset TZ apart from one set to an empty value, so the original state is
    // restored exactly.
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    tzset();
}

QTEST_GUILESS_MAIN(UtcClockTest)
#include "UtcClockTest.moc"
