/*
 * Checks that PackSidsReport and UnpackSidsReport carry a SidsReport through a byte record. Every
 * field comes back equal and yields the same form body. Text fields longer than 255 bytes are
 * truncated. Empty, foreign-format, cut or length-overrunning records unpack to an empty optional.
 */
#include "forwarding/SidsRecord.h"

#include <QtTest>

using namespace telmora;

Q_DECLARE_METATYPE(telmora::SidsReport)

namespace {

// Builds a report with fixed numbers around the given texts and frame. The doubles are compared
// exactly after the round trip, so the record must keep all of their bits.
SidsReport Report(const QString& callsign, const QString& version, const QByteArray& ax25) {
    SidsReport report;
    report.noradId = 43017;
    report.callsign = callsign;
    report.utcMs = 1605357296789;
    report.ax25 = ax25;
    report.longitudeDeg = -11.5;
    report.latitudeDeg = 48.125;
    report.azimuthDeg = 359.96;
    report.elevationDeg = -0.04;
    report.version = version;
    return report;
}

} // namespace

class SidsRecordTest : public QObject {
    Q_OBJECT
private slots:
    void reportComesBackWhole_data();
    void reportComesBackWhole();
    void longTextsAreCutAt255Bytes();
    void damagedOrForeignRecordsAreNotRead_data();
    void damagedOrForeignRecordsAreNotRead();
};

void SidsRecordTest::reportComesBackWhole_data() {
    QTest::addColumn<SidsReport>("report");
    QTest::newRow("a UI frame") << Report("DL1ABC", "Telmora 0.4",
                                          QByteArray::fromHex("86A240404040E08898628284866103F0"));
    // These bytes are the framing bytes of KISS, and they must pass through the record unchanged.
    QTest::newRow("KISS special bytes in the frame")
        << Report("DL1ABC", "0.4", QByteArray("\xC0\xDB\xDC\xDD\x00", 5));
    QTest::newRow("empty texts, one-byte frame") << Report("", "", QByteArray(1, '\x01'));
    // The 300-byte frame comes back whole, so the 255-byte limit applies to the texts only.
    QTest::newRow("non-ASCII version") << Report(
        "EA4/ON1XYZ", QString::fromUtf8("0.4 \xC3\xA9t\xC3\xA9"), QByteArray(300, '\x7E'));
    // A negative noradId and utcMs check that the signed fields survive, and the position is set
    // to its limits.
    SidsReport extremes = Report("W1AW", "1", "x");
    extremes.noradId = -1;
    extremes.utcMs = -1;
    extremes.longitudeDeg = -180;
    extremes.latitudeDeg = 90;
    QTest::newRow("extremes") << extremes;
}

void SidsRecordTest::reportComesBackWhole() {
    QFETCH(SidsReport, report);
    const std::optional<SidsReport> back = UnpackSidsReport(PackSidsReport(report));
    QVERIFY(back);
    QCOMPARE(back->noradId, report.noradId);
    QCOMPARE(back->callsign, report.callsign);
    QCOMPARE(back->utcMs, report.utcMs);
    QCOMPARE(back->ax25, report.ax25);
    QCOMPARE(back->longitudeDeg, report.longitudeDeg);
    QCOMPARE(back->latitudeDeg, report.latitudeDeg);
    QCOMPARE(back->azimuthDeg, report.azimuthDeg);
    QCOMPARE(back->elevationDeg, report.elevationDeg);
    QCOMPARE(back->version, report.version);
    // The post built from it is the post built from the report.
    QCOMPARE(EncodeForm(SidsFormFields(*back)), EncodeForm(SidsFormFields(report)));
}

void SidsRecordTest::longTextsAreCutAt255Bytes() {
    // Only the 300-byte call sign is shortened, to 255 bytes. The short version and the frame come
    // back unchanged.
    const SidsReport report = Report(QString(300, QLatin1Char('C')), "v", "frame");
    const std::optional<SidsReport> back = UnpackSidsReport(PackSidsReport(report));
    QVERIFY(back);
    QCOMPARE(back->callsign, QString(255, QLatin1Char('C')));
    QCOMPARE(back->version, QStringLiteral("v"));
    QCOMPARE(back->ax25, QByteArray("frame"));
}

void SidsRecordTest::damagedOrForeignRecordsAreNotRead_data() {
    QTest::addColumn<QByteArray>("record");
    // The offsets below count one leading format byte, 8 + 4 bytes of whole numbers and 32 bytes
    // of four doubles. That puts 1 + 8 + 4 + 32 at the call sign's length byte. Adding 1 and the 6
    // bytes of DL1ABC reaches the version's length byte.
    const QByteArray whole = PackSidsReport(Report("DL1ABC", "0.4", "frame"));
    QTest::newRow("empty") << QByteArray();
    // Only the leading byte is changed, so the rest of the record is still valid.
    QTest::newRow("another format") << QByteArray(1, '\x02') + whole.mid(1);
    QTest::newRow("cut inside the numbers") << whole.left(20);
    QTest::newRow("cut inside the call sign") << whole.left(1 + 8 + 4 + 32 + 3);
    QByteArray longVersion = whole;
    // A version length of 0xFF is set where far fewer bytes remain.
    longVersion[1 + 8 + 4 + 32 + 1 + 6] = '\xFF'; // a version longer than what follows
    QTest::newRow("a length beyond the end") << longVersion;
}

void SidsRecordTest::damagedOrForeignRecordsAreNotRead() {
    QFETCH(QByteArray, record);
    QVERIFY(!UnpackSidsReport(record));
}

QTEST_APPLESS_MAIN(SidsRecordTest)
#include "SidsRecordTest.moc"
