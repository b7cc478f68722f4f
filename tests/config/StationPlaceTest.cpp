/*
 * Checks the station-place helpers with Qt Test: ReadPosition turns decimal degrees or a grid
 * locator into a LatLon, CallsignProblem accepts or refuses call signs, and WriteStationPlace
 * rewrites the call sign and position keys of a conf.ini. Each table-driven slot reads the rows of
 * its _data method through QFETCH. The write tests work on files in a QTemporaryDir, filled and
 * read back through the two local helpers, so each row starts from its own bytes.
 */
#include "config/StationPlace.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace telmora;

namespace {
// Yields an empty array when the file cannot be opened, so a missing file compares unequal to any
// non-empty expected content instead of stopping the run.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A failed setup write aborts the run through qFatal, because every later check would then
    // test the wrong bytes.
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
}
} // namespace

class StationPlaceTest : public QObject {
    Q_OBJECT
private slots:
    void readsPositions_data();
    void readsPositions();
    void callSigns_data();
    void callSigns();
    void writesConfIniKeepingItsLines_data();
    void writesConfIniKeepingItsLines();
    void writesOnlyARegularFile();
};

void StationPlaceTest::readsPositions_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::newRow("degrees") << "48.1 11.5" << true << 48.1 << 11.5;
    // Leading and trailing blanks, a comma between the numbers and minus signs are all accepted.
    QTest::newRow("degrees, comma, signs") << " -33.9, -70.7 " << true << -33.9 << -70.7;
    // Locator centres: JN58 spans 10..12 E, 48..49 N.
    QTest::newRow("locator 4") << "JN58" << true << 48.5 << 11.0;
    // Worked: t is letter 19 and d is letter 3, so the subsquare adds 19/12 degree east and 3/24
    // degree north to the square's corner at 10 E, 48 N; the further 0.5 moves to the subsquare's
    // centre.
    QTest::newRow("locator 6, lower case") << "jn58td" << true << 48.0 + 3.5 / 24
                                           << 10.0 + 19.5 / 12;
    // The digit pair 00 splits the subsquare tenfold, and the centre of its first part adds 0.05
    // of a subsquare, giving 19.05/12 and 3.05/24.
    QTest::newRow("locator 8") << "JN58TD00" << true << 48.0 + 3.05 / 24 << 10.0 + 19.05 / 12;
    // G and F put the field corner at 60 W, 40 S; squares 1 and 5 add 2 and 5 degrees, and the
    // centre adds 1 and 0.5, giving -57 and -34.5.
    QTest::newRow("locator south-west") << "GF15" << true << -34.5 << -57.0;
    QTest::newRow("latitude out of range") << "91 11" << false << 0.0 << 0.0;
    QTest::newRow("longitude out of range") << "48 181" << false << 0.0 << 0.0;
    QTest::newRow("locator of 5") << "JN58t" << false << 0.0 << 0.0;
    // Field letters run only from A to R and subsquare letters only to X, so S and Y are refused.
    QTest::newRow("locator field beyond R") << "SN58" << false << 0.0 << 0.0;
    QTest::newRow("locator subsquare beyond X") << "JN58YY" << false << 0.0 << 0.0;
    QTest::newRow("one number") << "48.1" << false << 0.0 << 0.0;
    QTest::newRow("empty") << "  " << false << 0.0 << 0.0;
}

void StationPlaceTest::readsPositions() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, lat);
    QFETCH(double, lon);
    // Starts at 99/99, so a parse that reports success without writing the position fails the
    // comparisons.
    LatLon position{99, 99};
    const QString problem = ReadPosition(text, position);
    // An empty problem string means success; any text is the reason for refusal.
    QCOMPARE(problem.isEmpty(), ok);
    if (!ok) return;
    // The 1e-9 tolerance absorbs rounding in the locator arithmetic; on failure the message prints
    // the value read to nine places.
    QVERIFY2(std::abs(position.latitudeDeg - lat) < 1e-9, qPrintable(QString::number(position.latitudeDeg, 'f', 9)));
    QVERIFY2(std::abs(position.longitudeDeg - lon) < 1e-9, qPrintable(QString::number(position.longitudeDeg, 'f', 9)));
}

void StationPlaceTest::callSigns_data() {
    QTest::addColumn<QString>("callsign");
    QTest::addColumn<bool>("ok");
    QTest::newRow("plain") << "DL1ABC" << true;
    QTest::newRow("lower case") << "dl1abc" << true;
    QTest::newRow("portable") << "DL1ABC/P" << true;
    QTest::newRow("no digit") << "ABCDEF" << false;
    QTest::newRow("too short") << "D1" << false;
    QTest::newRow("blank inside") << "DL1 ABC" << false;
    // A line end or '=' is refused because the call sign is written into conf.ini, where either
    // could start another line or key.
    QTest::newRow("line end") << "DL1ABC\nX" << false;
    QTest::newRow("key injection") << "DL1ABC=QTH_LAT" << false;
}

void StationPlaceTest::callSigns() {
    QFETCH(QString, callsign);
    QFETCH(bool, ok);
    QCOMPARE(CallsignProblem(callsign).isEmpty(), ok);
}

void StationPlaceTest::writesConfIniKeepingItsLines_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // Keys are matched whatever their case and the blanks around '=', then written upper-case
    // without blanks, while the comment and TLEFILE lines stay in place.
    QTest::newRow("LF") << QByteArray("# mine\nCALLSIGN=qq0qq\nTLEFILE=a.tle\nqth_lat = 48.0\n"
                                      "QTH_LONG=11.0\nQTH_HEIGHT=0.5\n")
                        << QByteArray("# mine\nCALLSIGN=DL1ABC\nTLEFILE=a.tle\nQTH_LAT=-33.9\n"
                                      "QTH_LONG=151.25\nQTH_HEIGHT=0.012\n");
    // CR LF endings are kept, and the position keys the file lacks are appended after its last
    // line.
    QTest::newRow("CR LF, keys missing")
        << QByteArray("# mine\r\nTLEFILE=a.tle\r\nCALLSIGN=qq0qq\r\n")
        << QByteArray("# mine\r\nTLEFILE=a.tle\r\nCALLSIGN=DL1ABC\r\nQTH_LAT=-33.9\r\n"
                      "QTH_LONG=151.25\r\nQTH_HEIGHT=0.012\r\n");
    // A last line without an end gets one before the missing keys are appended, each ending in LF.
    QTest::newRow("no line end at the end")
        << QByteArray("TLEFILE=a.tle")
        << QByteArray("TLEFILE=a.tle\nCALLSIGN=DL1ABC\nQTH_LAT=-33.9\nQTH_LONG=151.25\n"
                      "QTH_HEIGHT=0.012\n");
}

void StationPlaceTest::writesConfIniKeepingItsLines() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString conf = dir.filePath(QStringLiteral("conf.ini"));
    WriteAll(conf, before);
    // The lower-case call sign is stored upper-cased and the height 0.012 is written without extra
    // digits; an empty string means success.
    QCOMPARE(WriteStationPlace(conf, {QStringLiteral("dl1abc"), -33.9, 151.25, 0.012}), QString());
    QCOMPARE(ReadAll(conf), after);
}

void StationPlaceTest::writesOnlyARegularFile() {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("conf.ini"));
    // A directory stands where the file should be: the write must fail and leave it a directory.
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(!WriteStationPlace(folder, {QStringLiteral("DL1ABC"), 1, 2, 0}).isEmpty());
    QVERIFY(QFileInfo(folder).isDir());
    // A path that does not exist also fails, and no file is created there.
    QVERIFY(!WriteStationPlace(dir.filePath(QStringLiteral("missing")),
                               {QStringLiteral("DL1ABC"), 1, 2, 0})
                 .isEmpty());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("missing"))));
}

QTEST_GUILESS_MAIN(StationPlaceTest)
#include "StationPlaceTest.moc"
