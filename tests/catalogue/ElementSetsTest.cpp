/*
 * Tests ParseElementDownload, which takes a downloaded body as OMM CSV, OMM JSON or three-line
 * text. It returns ElementSets holding a name, element lines, a catalogue number and an epoch key,
 * plus counts and messages for rejected and too-large sets. The reference sets are real three-line
 * records whose OMM fields appear in the CSV and JSON below, so every format must produce the same
 * text. OmmCsv builds one sound CSV row that each rejection case spoils in a single field. Other
 * tests feed three-line text with broken checksums, missing lines or overlong names, and check how
 * EpochKey orders epochs across the century.
 */
#include "catalogue/ElementSets.h"

#include "catalogue/CatalogueNumber.h"
#include "catalogue/OmmElements.h"

#include <QtTest>

using namespace telmora;

namespace {

// Real three-line sets whose OMM fields are written out below, column by column.
const char* kCosmos = "COSMOS 482 DESCENT CRAFT\n"
                      "1 06073U 72023E   18021.21204673  .00015542  60058-5  75309-4 0  9996\n"
                      "2 06073  52.0573 113.9025 1502179  87.6588 289.4847 12.74206277388737\n";
const char* kMolniya = "MOLNIYA 3-10\n"
                       "1 11057U 78095A   18021.18348580  .00102177 -26516-6  17544-3 0  9991\n"
                       "2 11057  62.4998 306.9510 6145807 276.4738  21.4469  3.94913495318023\n";
const char* kAkebono = "AKEBONO (EXOS-D)\n"
                       "1 19822U 89016A   18020.43164141  .00012496  71396-6  23527-3 0  9997\n"
                       "2 19822  75.0343  39.5426 1869709 219.2312 125.7518 11.78067222934736\n";
const char* kIss = "ISS (ZARYA)\n"
                   "1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992\n"
                   "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614\n";

const QByteArray kCsvHeader =
    "OBJECT_NAME,OBJECT_ID,EPOCH,MEAN_MOTION,ECCENTRICITY,INCLINATION,RA_OF_ASC_NODE,"
    "ARG_OF_PERICENTER,MEAN_ANOMALY,EPHEMERIS_TYPE,CLASSIFICATION_TYPE,NORAD_CAT_ID,"
    "ELEMENT_SET_NO,REV_AT_EPOCH,BSTAR,MEAN_MOTION_DOT,MEAN_MOTION_DDOT\r\n";
// Numbers come in several spellings: a leading dot or zero, e and E exponents, and trimmed
// trailing zeros as in 306.951. The parser must format them back into the fixed columns of the
// three-line text.
const QByteArray kCsvRows =
    "COSMOS 482 DESCENT CRAFT,1972-023E,2018-01-21T05:05:20.837472,12.74206277,.1502179,"
    "52.0573,113.9025,87.6588,289.4847,0,U,6073,999,38873,.75309E-4,.15542E-3,.60058E-5\r\n"
    "MOLNIYA 3-10,1978-095A,2018-01-21T04:24:13.173120,3.94913495,.6145807,62.4998,306.951,"
    "276.4738,21.4469,0,U,11057,999,31802,.00017544,.00102177,-2.6516e-07\r\n"
    "AKEBONO (EXOS-D),1989-016A,2018-01-20T10:21:33.817824,11.78067222,0.1869709,75.0343,"
    "39.5426,219.2312,125.7518,0,U,19822,999,93473,2.3527e-4,1.2496E-4,7.1396e-7\r\n";

// The third object gives every value as a JSON string, so fields must be accepted both quoted and
// bare.
const QByteArray kJson = R"json([
 {"OBJECT_NAME":"COSMOS 482 DESCENT CRAFT","OBJECT_ID":"1972-023E",
  "EPOCH":"2018-01-21T05:05:20.837472","MEAN_MOTION":12.74206277,"ECCENTRICITY":0.1502179,
  "INCLINATION":52.0573,"RA_OF_ASC_NODE":113.9025,"ARG_OF_PERICENTER":87.6588,
  "MEAN_ANOMALY":289.4847,"EPHEMERIS_TYPE":0,"CLASSIFICATION_TYPE":"U","NORAD_CAT_ID":6073,
  "ELEMENT_SET_NO":999,"REV_AT_EPOCH":38873,"BSTAR":7.5309e-5,"MEAN_MOTION_DOT":0.00015542,
  "MEAN_MOTION_DDOT":6.0058e-6},
 {"OBJECT_NAME":"MOLNIYA 3-10","OBJECT_ID":"1978-095A","EPOCH":"2018-01-21T04:24:13.173120",
  "MEAN_MOTION":3.94913495,"ECCENTRICITY":0.6145807,"INCLINATION":62.4998,
  "RA_OF_ASC_NODE":306.951,"ARG_OF_PERICENTER":276.4738,"MEAN_ANOMALY":21.4469,
  "EPHEMERIS_TYPE":0,"CLASSIFICATION_TYPE":"U","NORAD_CAT_ID":11057,"ELEMENT_SET_NO":999,
  "REV_AT_EPOCH":31802,"BSTAR":0.00017544,"MEAN_MOTION_DOT":0.00102177,
  "MEAN_MOTION_DDOT":-2.6516e-7},
 {"OBJECT_NAME":"AKEBONO (EXOS-D)","OBJECT_ID":"1989-016A","EPOCH":"2018-01-20T10:21:33.817824",
  "MEAN_MOTION":"11.78067222","ECCENTRICITY":"0.1869709","INCLINATION":"75.0343",
  "RA_OF_ASC_NODE":"39.5426","ARG_OF_PERICENTER":"219.2312","MEAN_ANOMALY":"125.7518",
  "EPHEMERIS_TYPE":"0","CLASSIFICATION_TYPE":"U","NORAD_CAT_ID":"19822","ELEMENT_SET_NO":"999",
  "REV_AT_EPOCH":"93473","BSTAR":"2.3527e-4","MEAN_MOTION_DOT":"1.2496E-4",
  "MEAN_MOTION_DDOT":"7.1396e-7"}
])json";

// Joins the parsed sets back into three-line text with LF ends, for comparison with the reference
// strings.
QByteArray SetsText(const ParsedElementSets& parsed) {
    QByteArray text;
    for (const ElementSet& set : parsed.sets)
        text += QByteArray::fromStdString(set.name) + '\n' + QByteArray::fromStdString(set.line1) +
                '\n' + QByteArray::fromStdString(set.line2) + '\n';
    return text;
}

// One OMM CSV row of a six-digit (or other) object, fields by name, the rest of a sound set.
QByteArray OmmCsv(const QHash<QByteArray, QByteArray>& changes) {
    // Column names come from the shared header, so the row lines up with it; trimmed removes the
    // trailing CR LF first.
    const QList<QByteArray> names = kCsvHeader.trimmed().split(',');
    QHash<QByteArray, QByteArray> fields{{"OBJECT_NAME", "NEWSAT"},
                                         {"OBJECT_ID", "2026-101C"},
                                         {"EPOCH", "2026-06-01T12:00:00"},
                                         {"MEAN_MOTION", "15.2"},
                                         {"ECCENTRICITY", ".0012"},
                                         {"INCLINATION", "97.5"},
                                         {"RA_OF_ASC_NODE", "10"},
                                         {"ARG_OF_PERICENTER", "20"},
                                         {"MEAN_ANOMALY", "30"},
                                         {"EPHEMERIS_TYPE", "0"},
                                         {"CLASSIFICATION_TYPE", "U"},
                                         {"NORAD_CAT_ID", "100123"},
                                         {"ELEMENT_SET_NO", "999"},
                                         {"REV_AT_EPOCH", "12"},
                                         {"BSTAR", ".0001"},
                                         {"MEAN_MOTION_DOT", ".00001"},
                                         {"MEAN_MOTION_DDOT", "0"}};
    // Changes override the defaults. An empty value leaves its column empty rather than dropping
    // it, which the no-epoch and no-name cases rely on.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        fields[it.key()] = it.value();
    QByteArrayList row;
    for (const QByteArray& name : names)
        row.append(fields.value(name));
    return kCsvHeader + row.join(',') + "\r\n";
}

} // namespace

class ElementSetsTest : public QObject {
    Q_OBJECT
private slots:
    void ommGivesTheRealElementLines_data();
    void ommGivesTheRealElementLines();
    void csvColumnsInAnyOrderAndQuotedNames();
    void sixDigitNumbers();
    void rejectsOmm_data();
    void rejectsOmm();
    void readsThreeLineSets_data();
    void readsThreeLineSets();
    void epochsOrderAcrossTheCentury();
    void downloadedNamesAreTamed_data();
    void downloadedNamesAreTamed();
};

// All four bodies must decode to the same three records, byte for byte.
void ElementSetsTest::ommGivesTheRealElementLines_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("OMM CSV") << (kCsvHeader + kCsvRows);
    // Blank lines before the header and LF-only ends are accepted as well.
    QTest::newRow("OMM CSV after blank lines, LF ends")
        << QByteArray("\n\n" + kCsvHeader + kCsvRows).replace("\r\n", "\n");
    QTest::newRow("OMM JSON") << kJson;
    QTest::newRow("three-line sets") << QByteArray(kCosmos).append(kMolniya).append(kAkebono);
}

void ElementSetsTest::ommGivesTheRealElementLines() {
    QFETCH(QByteArray, body);
    const ParsedElementSets parsed = ParseElementDownload(body);
    QCOMPARE(parsed.messages, QStringList{});
    QCOMPARE(parsed.rejected, 0);
    QCOMPARE(SetsText(parsed), QByteArray(kCosmos).append(kMolniya).append(kAkebono));
    // The epoch key is the full year times 1000 plus the day of year, so 18021.18348580 gives
    // 2018021.18348580.
    QCOMPARE(parsed.sets[1].catalogueNumber, 11057);
    QCOMPARE(parsed.sets[1].epochKey, 2018021.18348580);
}

// Columns may come in any order, and an unknown EXTRA column is ignored. A quoted name may hold a
// comma and doubled quotes, which become single quotes.
void ElementSetsTest::csvColumnsInAnyOrderAndQuotedNames() {
    const QByteArray body =
        "NORAD_CAT_ID,EPOCH,OBJECT_NAME,MEAN_MOTION,ECCENTRICITY,INCLINATION,RA_OF_ASC_NODE,"
        "ARG_OF_PERICENTER,MEAN_ANOMALY,EXTRA,MEAN_MOTION_DOT,BSTAR,OBJECT_ID,REV_AT_EPOCH\n"
        "25544,2018-01-20T21:33:14.841216,\"ISS (ZARYA), \"\"ALPHA\"\"\",15.5419008,.0003646,"
        "51.6424,32.9776,28.7227,39.5332,x,.00002078,.38550E-4,1998-067A,9561\n";
    const ParsedElementSets parsed = ParseElementDownload(body);
    QCOMPARE(parsed.rejected, 0);
    QCOMPARE(parsed.sets.size(), std::size_t{1});
    QCOMPARE(parsed.sets[0].name, std::string("ISS (ZARYA), \"ALPHA\""));
    // A missing ELEMENT_SET_NO is 999, a zero second derivative " 00000+0".
    QCOMPARE(parsed.sets[0].line1,
             std::string("1 25544U 98067A   18020.89808844  .00002078  00000+0  38550-4 0  9991"));
    QCOMPARE(parsed.sets[0].line2, std::string(QByteArray(kIss).split('\n')[2].constData()));
}

// Number 100123 is written in Alpha-5 form as A0123 to fit the five-character column. Both lines
// carry checksums that HasValidChecksum accepts.
void ElementSetsTest::sixDigitNumbers() {
    const ParsedElementSets parsed = ParseElementDownload(OmmCsv({}));
    QCOMPARE(parsed.sets.size(), std::size_t{1});
    const ElementSet& set = parsed.sets[0];
    QCOMPARE(set.catalogueNumber, 100123);
    QCOMPARE(set.line1,
             std::string("1 A0123U 26101C   26152.50000000  .00001000  00000+0  10000-3 0  9991"));
    QCOMPARE(set.line2,
             std::string("2 A0123  97.5000  10.0000 0012000  20.0000  30.0000 15.20000000   129"));
    QVERIFY(HasValidChecksum(set.line1));
    QVERIFY(HasValidChecksum(set.line2));

    // Read back as a three-line download, as the file will hold it.
    const ParsedElementSets again = ParseElementDownload(
        QByteArray::fromStdString(set.name + "\n" + set.line1 + "\n" + set.line2 + "\n"));
    QCOMPARE(again.sets.size(), std::size_t{1});
    QCOMPARE(again.sets[0].catalogueNumber, 100123);

    // 340000 exceeds 339999, the largest Alpha-5 value, so the set is counted in tooLarge rather
    // than rejected, and the message names the number.
    const ParsedElementSets tooLarge = ParseElementDownload(OmmCsv({{"NORAD_CAT_ID", "340000"}}));
    QCOMPARE(tooLarge.sets.size(), std::size_t{0});
    QCOMPARE(tooLarge.tooLarge, 1);
    QCOMPARE(tooLarge.rejected, 0);
    QVERIFY(tooLarge.messages.value(0).contains(QStringLiteral("340000")));
}

// Each row puts one out-of-range or unreadable value into an otherwise sound CSV row. The single
// set must then be rejected with exactly one message.
void ElementSetsTest::rejectsOmm_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("no epoch") << QByteArray("EPOCH") << QByteArray("");
    // 30 February is not a real date, so the epoch fails.
    QTest::newRow("epoch not a date") << QByteArray("EPOCH") << QByteArray("2026-02-30T00:00:00");
    QTest::newRow("epoch in another form") << QByteArray("EPOCH") << QByteArray("26152.5");
    QTest::newRow("epoch beyond 2056") << QByteArray("EPOCH") << QByteArray("2057-01-01T00:00:00");
    QTest::newRow("eccentricity 1") << QByteArray("ECCENTRICITY") << QByteArray("1");
    QTest::newRow("negative eccentricity") << QByteArray("ECCENTRICITY") << QByteArray("-0.1");
    QTest::newRow("inclination 180.5") << QByteArray("INCLINATION") << QByteArray("180.5");
    QTest::newRow("node 361") << QByteArray("RA_OF_ASC_NODE") << QByteArray("361");
    QTest::newRow("negative anomaly") << QByteArray("MEAN_ANOMALY") << QByteArray("-1");
    QTest::newRow("mean motion 0") << QByteArray("MEAN_MOTION") << QByteArray("0");
    QTest::newRow("mean motion 100") << QByteArray("MEAN_MOTION") << QByteArray("100");
    QTest::newRow("mean motion text") << QByteArray("MEAN_MOTION") << QByteArray("fast");
    QTest::newRow("first derivative 1") << QByteArray("MEAN_MOTION_DOT") << QByteArray("1");
    QTest::newRow("drag term 1e10") << QByteArray("BSTAR") << QByteArray("1e10");
    QTest::newRow("drag term infinite") << QByteArray("BSTAR") << QByteArray("inf");
    QTest::newRow("element set 10000") << QByteArray("ELEMENT_SET_NO") << QByteArray("10000");
    QTest::newRow("catalogue number 1.5") << QByteArray("NORAD_CAT_ID") << QByteArray("1.5");
    QTest::newRow("no name") << QByteArray("OBJECT_NAME") << QByteArray("  ");
    QTest::newRow("name read as line 1") << QByteArray("OBJECT_NAME") << QByteArray("1 SAT");
}

void ElementSetsTest::rejectsOmm() {
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, value);
    const ParsedElementSets parsed = ParseElementDownload(OmmCsv({{field, value}}));
    QCOMPARE(parsed.sets.size(), std::size_t{0});
    QCOMPARE(parsed.rejected, 1);
    QCOMPARE(parsed.messages.size(), 1);
}

// Each row gives a three-line body, the names of the sets kept, and the number rejected.
void ElementSetsTest::readsThreeLineSets_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("rejected");

    const QByteArray iss(kIss);
    const QList<QByteArray> lines = iss.split('\n');
    // Trailing blanks and CR LF ends must not spoil the lines or their checksums.
    QTest::newRow("CR LF, trailing blanks")
        << (QByteArray(kIss).replace("\n", "  \r\n")) << QStringList{"ISS (ZARYA)"} << 0;
    QTest::newRow("bad checksum") << (QByteArray(kIss).replace("95614", "95615") + kMolniya)
                                  << QStringList{"MOLNIYA 3-10"} << 1;
    QTest::newRow("element lines without a name")
        << (lines[1] + "\n" + lines[2] + "\n" + kMolniya) << QStringList{"MOLNIYA 3-10"} << 1;
    QTest::newRow("line 1 without line 2")
        << ("ISS (ZARYA)\n" + lines[1] + "\n" + kAkebono) << QStringList{"AKEBONO (EXOS-D)"} << 1;
    QTest::newRow("lines of two satellites")
        << ("MIX\n" + lines[1] + "\n" + QByteArray(kAkebono).split('\n')[2] + "\n") << QStringList{}
        << 1;
    // Without name lines, each line pair counts as one rejected set.
    QTest::newRow("a two-line file")
        << (lines[1] + "\n" + lines[2] + "\n" + lines[1] + "\n" + lines[2] + "\n") << QStringList{}
        << 2;
    // Inclination 251.6424 matches its checksum but lies beyond 180 degrees, so the set is
    // rejected.
    QTest::newRow("inclination out of range, checksum right")
        << QByteArray("BAD\n1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992\n"
                      "2 25544 251.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95616\n")
        << QStringList{} << 1;
    // Text that is neither OMM nor element lines gives no sets and no rejections.
    QTest::newRow("an HTML page is no set")
        << QByteArray("<!DOCTYPE html>\n<html><body>\n<h1>Maintenance</h1>\n</body></html>\n")
        << QStringList{} << 0;
    QTest::newRow("empty") << QByteArray() << QStringList{} << 0;
    QTest::newRow("JSON that does not parse")
        << QByteArray("[{\"OBJECT_NAME\": ") << QStringList{} << 0;
}

void ElementSetsTest::readsThreeLineSets() {
    QFETCH(QByteArray, body);
    QFETCH(QStringList, names);
    QFETCH(int, rejected);
    const ParsedElementSets parsed = ParseElementDownload(body);
    QStringList found;
    for (const ElementSet& set : parsed.sets)
        found.append(QString::fromStdString(set.name));
    QCOMPARE(found, names);
    QCOMPARE(parsed.rejected, rejected);
}

// message holds the expected start of the single message, or is empty when nothing is refused.
// Names longer than 64 characters are refused from both three-line and OMM sources.
void ElementSetsTest::downloadedNamesAreTamed_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("message"); // the start of the one message, or empty
    const QByteArray issLines = QByteArray(kIss).mid(QByteArray(kIss).indexOf('\n') + 1);
    const QString refused = QStringLiteral("satellite %1 refused: its name has %2 characters");
    QTest::newRow("three-line, 64 characters")
        << QByteArray(64, 'A') + "\n" + issLines << QStringList{QString(64, 'A')} << QString();
    QTest::newRow("three-line, 65 characters")
        << QByteArray(65, 'A') + "\n" + issLines + kMolniya << QStringList{"MOLNIYA 3-10"}
        << refused.arg(25544).arg(65);
    QTest::newRow("three-line, 50,000 characters")
        << QByteArray(50000, 'A') + "\n" + issLines << QStringList{} << refused.arg(25544).arg(50000);
    // ESC and BEL become "?", while the text between them stays.
    QTest::newRow("three-line, ESC and BEL")
        << "ISS\x1B]0;owned\x07\n" + issLines << QStringList{"ISS?]0;owned?"} << QString();
    QTest::newRow("OMM CSV, 65 characters")
        << OmmCsv({{"OBJECT_NAME", QByteArray(65, 'C')}}) << QStringList{}
        << refused.arg(100123).arg(65);
    // In the CSV path the ESC is expected as a blank rather than "?", while DEL still becomes "?".
    QTest::newRow("OMM CSV, ESC and BEL")
        << OmmCsv({{"OBJECT_NAME", "NEW\x1B[31mSAT\x7F"}}) << QStringList{"NEW [31mSAT?"}
        << QString();
    QByteArray json = kJson;
    // Gives the second JSON object a 50,000-character name; the other two objects must still be
    // read.
    json.replace("MOLNIYA 3-10", QByteArray(50000, 'J'));
    QTest::newRow("OMM JSON, 50,000 characters")
        << json << QStringList{"COSMOS 482 DESCENT CRAFT", "AKEBONO (EXOS-D)"}
        << refused.arg(11057).arg(50000);
}

// Every downloaded name ends up in the element file: an overlong one is refused with its
// set, said by catalogue number in a short message, and control characters are replaced.
void ElementSetsTest::downloadedNamesAreTamed() {
    QFETCH(QByteArray, body);
    QFETCH(QStringList, names);
    QFETCH(QString, message);
    const ParsedElementSets parsed = ParseElementDownload(body);
    QStringList found;
    for (const ElementSet& set : parsed.sets)
        found.append(QString::fromStdString(set.name));
    QCOMPARE(found, names);
    QCOMPARE(parsed.rejected, message.isEmpty() ? 0 : 1);
    QCOMPARE(parsed.messages.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QVERIFY2(parsed.messages[0].contains(message), qPrintable(parsed.messages[0].left(300)));
        // The message stays under 200 characters, so a huge name is never copied into it whole.
        QVERIFY(parsed.messages[0].size() < 200);
    }
}

void ElementSetsTest::epochsOrderAcrossTheCentury() {
    const auto key = [](const char* epoch) {
        std::string line = "1 25544U 98067A   ";
        line += epoch;
        return EpochKey(line);
    };
    QVERIFY(key("99365.50000000") < key("00001.00000000"));
    QVERIFY(key("56001.00000000") > key("57001.00000000"));
    QVERIFY(key("18020.89808844") < key("18020.89808845"));
    // An epoch with a non-digit in it gives the key -1.
    QCOMPARE(key("18020.8980884x"), -1.0);
}

QTEST_GUILESS_MAIN(ElementSetsTest)
#include "ElementSetsTest.moc"
