/*
 * Checks how a SidsReport becomes a URL-encoded form body. SidsFormFields makes the named field
 * texts, SidsTimestamp formats a millisecond instant, and EncodeForm joins name=value pairs and
 * escapes them. The data-driven slots pin each formatting rule row by row. One test pins the
 * complete body and its field order. The last test feeds the body to QUrlQuery to show that it
 * decodes back to the same fields.
 */
#include "forwarding/SidsForm.h"

#include "common/UtcClock.h"

#include <QDateTime>
#include <QUrlQuery>
#include <QtTest>

using namespace telmora;

// Registers UtcDateTime with Qt's meta-type system so it can serve as a QTest data column and be
// read with QFETCH.
Q_DECLARE_METATYPE(telmora::UtcDateTime)

namespace {

// Milliseconds since the epoch for a UTC wall-clock time, computed by Qt apart from
// UtcMilliseconds so the two can be compared. For example, 1970-01-01 00:00:00.000 gives 0 and one
// millisecond earlier gives -1.
qint64 Ms(int year, int month, int day, int hour, int minute, int second, int ms) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC)
        .toMSecsSinceEpoch();
}

// A UI frame from DL1ABC-0 to CQ, as a station would hear it.
const QByteArray kFrame = QByteArray::fromHex("86A240404040E08898628284866103F068656C6C6F");

} // namespace

class SidsFormTest : public QObject {
    Q_OBJECT
private slots:
    void fieldTexts_data();
    void fieldTexts();
    void timestampIsTheReceptionInstant_data();
    void timestampIsTheReceptionInstant();
    void encodingKeepsOnlyTheSafeBytes_data();
    void encodingKeepsOnlyTheSafeBytes();
    void wholeFormInItsOrder();
    void formDecodesBackToItsFields();
};

// Each row: one report, and the texts of the fields that depend on it.
void SidsFormTest::fieldTexts_data() {
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("azimuth");
    QTest::addColumn<double>("elevation");
    QTest::addColumn<QString>("callsign");
    // The fields are looked up by name, so this list only fixes which text belongs to which field,
    // not their order in the form.
    QTest::addColumn<QStringList>("expected"); // longitude, latitude, azimuth, elevation, source

    // Longitude -11.5 loses its sign to the letter W and gets four decimals, so 48 shows as
    // 48.0000. Azimuth 123.44 keeps one decimal, giving 123.4, and the lower-case call sign is
    // upper-cased.
    QTest::newRow("west longitude, latitude on a whole number")
        << -11.5 << 48.0 << 123.44 << 5.0 << "dl1abc"
        << QStringList{"11.5000W", "48.0000N", "123.4", "5.0", "DL1ABC"};
    // 8.123456 rounds to 8.1235 at four decimals, and elevation 89.96 rounds up to 90.0 at one
    // decimal.
    QTest::newRow("east, north, four decimals rounded")
        << 8.123456 << 48.125 << 0.0 << 89.96 << "DL1ABC"
        << QStringList{"8.1235E", "48.1250N", "0.0", "90.0", "DL1ABC"};
    // -179.99995 rounds to 180.0000 and stays W. The blanks around the call sign are dropped, and
    // elevation -5.06 keeps a minus sign rather than a letter, giving -5.1.
    QTest::newRow("south, west of the date line")
        << -179.99995 << -33.9 << 359.94 << -5.06 << " vk2xyz "
        << QStringList{"180.0000W", "33.9000S", "359.9", "-5.1", "VK2XYZ"};
    // Zero is written with E and N. Elevation -0.04 rounds to 0.0 with no minus sign, and the
    // slash in the call sign is kept.
    QTest::newRow("zero meridian and equator count as east and north")
        << 0.0 << 0.0 << 12.34 << -0.04 << "W1AW/P"
        << QStringList{"0.0000E", "0.0000N", "12.3", "0.0", "W1AW/P"};
}

void SidsFormTest::fieldTexts() {
    QFETCH(double, longitude);
    QFETCH(double, latitude);
    QFETCH(double, azimuth);
    QFETCH(double, elevation);
    QFETCH(QString, callsign);
    QFETCH(QStringList, expected);
    SidsReport report;
    report.longitudeDeg = longitude;
    report.latitudeDeg = latitude;
    report.azimuthDeg = azimuth;
    report.elevationDeg = elevation;
    report.callsign = callsign;
    const FormFields fields = SidsFormFields(report);
    // Returns the text of the first field with that name. An absent field yields "<missing>", so
    // QCOMPARE fails with a readable value instead of an out-of-range access.
    auto value = [&](const char* name) {
        for (const auto& [key, text] : fields)
            if (key == QLatin1String(name)) return text;
        return QStringLiteral("<missing>");
    };
    QCOMPARE(value("longitude"), expected[0]);
    QCOMPARE(value("latitude"), expected[1]);
    QCOMPARE(value("azimuth"), expected[2]);
    QCOMPARE(value("elevation"), expected[3]);
    QCOMPARE(value("source"), expected[4]);
}

void SidsFormTest::timestampIsTheReceptionInstant_data() {
    QTest::addColumn<UtcDateTime>("reading");
    QTest::addColumn<QString>("expected");
    QTest::newRow("milliseconds") << UtcDateTime{2020, 11, 14, 12, 34, 56, 789}
                                  << "2020-11-14T12:34:56.789Z";
    QTest::newRow("on a whole second")
        << UtcDateTime{2020, 11, 14, 12, 34, 56, 0} << "2020-11-14T12:34:56.000Z";
    QTest::newRow("leap day, last millisecond")
        << UtcDateTime{2024, 2, 29, 23, 59, 59, 999} << "2024-02-29T23:59:59.999Z";
    QTest::newRow("start of 1970")
        << UtcDateTime{1970, 1, 1, 0, 0, 0, 0} << "1970-01-01T00:00:00.000Z";
    // One millisecond before the epoch is -1 ms. The formatter must produce the 1969 instant from
    // a negative value.
    QTest::newRow("a millisecond before 1970")
        << UtcDateTime{1969, 12, 31, 23, 59, 59, 999} << "1969-12-31T23:59:59.999Z";
}

void SidsFormTest::timestampIsTheReceptionInstant() {
    QFETCH(UtcDateTime, reading);
    QFETCH(QString, expected);
    // The conversion is first checked against Qt's own, then the same milliseconds are formatted,
    // so both steps are covered by one row.
    const qint64 ms = UtcMilliseconds(reading);
    QCOMPARE(ms, Ms(reading.year, reading.month, reading.day, reading.hour, reading.minute,
                    reading.second, reading.millisecond));
    QCOMPARE(SidsTimestamp(ms), expected);
}

void SidsFormTest::encodingKeepsOnlyTheSafeBytes_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("encoded");
    // Letters, digits and these four marks are the only characters that pass unescaped.
    QTest::newRow("letters, digits and * - . _") << "aZ09*-._" << QByteArray("aZ09*-._");
    // A blank is written as '+'.
    QTest::newRow("blank as plus") << "Telmora 0.4" << QByteArray("Telmora+0.4");
    // Each separator is percent-escaped. An unescaped '+' would read back as a blank, and '&' or
    // '=' would split the field.
    QTest::newRow("separators") << "a&b=c+d/e:f" << QByteArray("a%26b%3Dc%2Bd%2Fe%3Af");
    // Tilde is escaped here too, and so are percent and quote, with upper-case hex digits.
    QTest::newRow("tilde, percent, quote") << "~%\"" << QByteArray("%7E%25%22");
    // Non-ASCII text is first turned into its UTF-8 bytes, and each byte is then escaped with
    // upper-case hex.
    QTest::newRow("UTF-8 upper-case escapes")
        << QString::fromUtf8("\xC3\xA9") << QByteArray("%C3%A9");
}

void SidsFormTest::encodingKeepsOnlyTheSafeBytes() {
    QFETCH(QString, value);
    QFETCH(QByteArray, encoded);
    // A single field named v gives a body of "v=" and the escaped value, with no '&' anywhere.
    QCOMPARE(EncodeForm({{QStringLiteral("v"), value}}), "v=" + encoded);
}

void SidsFormTest::wholeFormInItsOrder() {
    SidsReport report;
    report.noradId = 43017;
    report.callsign = QStringLiteral("dl1abc");
    report.utcMs = Ms(2020, 11, 14, 12, 34, 56, 0);
    report.ax25 = kFrame;
    report.longitudeDeg = -11.5;
    report.latitudeDeg = 48.125;
    report.azimuthDeg = 123.44;
    report.elevationDeg = 5;
    report.version = QStringLiteral("Telmora 0.4");
    // The fields come in a fixed order from noradID to version. The timestamp's colons appear as
    // %3A, and the frame is written as upper-case hex of its bytes. The locator field is the fixed
    // text longLat.
    QCOMPARE(EncodeForm(SidsFormFields(report)),
             QByteArray("noradID=43017&source=DL1ABC&timestamp=2020-11-14T12%3A34%3A56.000Z"
                        "&frame=86A240404040E08898628284866103F068656C6C6F&locator=longLat"
                        "&longitude=11.5000W&latitude=48.1250N&azimuth=123.4&elevation=5.0"
                        "&version=Telmora+0.4"));
}

// What a server's form parser makes of the body: every field, unchanged.
void SidsFormTest::formDecodesBackToItsFields() {
    SidsReport report;
    report.noradId = 7530;
    report.callsign = QStringLiteral("ea4/on1xyz");
    report.utcMs = Ms(2021, 1, 2, 3, 4, 5, 6);
    // The explicit length of 4 keeps the leading zero byte in the array, so the hex encoding must
    // handle zero and high bytes.
    report.ax25 = QByteArray("\x00\xC0\xDB\xFF", 4);
    // The version holds both a blank and a literal '+', so each must come back as itself.
    report.version = QStringLiteral("1.0 (test+build)");
    const FormFields fields = SidsFormFields(report);
    QString body = QString::fromLatin1(EncodeForm(fields));
    // EncodeForm writes blanks as '+', which QUrlQuery does not turn back into spaces, so they are
    // restored before parsing. A literal '+' was sent as %2B and is not affected.
    body.replace(QLatin1Char('+'), QLatin1Char(' '));
    const QUrlQuery parsed(body);
    // Equal counts show that no value was split by an unescaped '&' or merged with another field.
    QCOMPARE(parsed.queryItems(QUrl::FullyDecoded).size(), fields.size());
    for (const auto& [name, value] : fields)
        QCOMPARE(parsed.queryItemValue(name, QUrl::FullyDecoded), value);
    QCOMPARE(parsed.queryItemValue(QStringLiteral("frame"), QUrl::FullyDecoded),
             QStringLiteral("00C0DBFF"));
    QCOMPARE(parsed.queryItemValue(QStringLiteral("source"), QUrl::FullyDecoded),
             QStringLiteral("EA4/ON1XYZ"));
}

// Runs the slots without creating any application object, since nothing here needs an event loop.
QTEST_APPLESS_MAIN(SidsFormTest)
#include "SidsFormTest.moc"
