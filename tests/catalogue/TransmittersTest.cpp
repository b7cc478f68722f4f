/*
 * Checks parsing of a JSON transmitter list, of radio.ini lines and of RADIO_MODES text, and how
 * ChooseDownlink picks a downlink from them. Entry and List build list text by hand; Chooses runs
 * each table row through ParseTransmitters and ChooseDownlink with the default modes and no
 * radio.ini. The other slots cover input that is no list, radio.ini taking precedence over the
 * list, radio.ini line errors, a station's own mode order, and reading only regular files.
 */
#include "catalogue/Transmitters.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using namespace telmora;

namespace {

// Entries written by hand in the form of the DB's transmitter list.
QByteArray Entry(const char* uuid, int norad, const char* mode, const char* baud,
                 const char* low, bool alive = true, const char* status = "active",
                 const char* drift = "null") {
    // baud, low and drift are inserted unquoted, so "null" gives a JSON null and "1200" a number.
    return QByteArrayLiteral("{\"uuid\": \"") + uuid +
           "\", \"description\": \"" + mode + " downlink\", \"alive\": " +
           (alive ? "true" : "false") + ", \"status\": \"" + status +
           "\", \"type\": \"Transmitter\", \"uplink_low\": null, \"downlink_low\": " + low +
           ", \"downlink_high\": null, \"downlink_drift\": " + drift + ", \"mode\": \"" + mode +
           "\", \"invert\": false, \"baud\": " + baud + ", \"norad_cat_id\": " +
           QByteArray::number(norad) + "}";
}

QByteArray List(const QList<QByteArray>& entries) {
    // Each entry sits on its own line inside the brackets, and the result is a JSON array for any
    // entry count.
    return "[\n" + entries.join(",\n") + "\n]\n";
}

} // namespace

class TransmittersTest : public QObject {
    Q_OBJECT
private slots:
    void Chooses_data();
    void Chooses();
    void RefusesWhatIsNoList_data();
    void RefusesWhatIsNoList();
    void RadioIniWins();
    void RadioIniBadLinesAreToldWithTheirNumber();
    void RadioModesParse();
    void ReadsOnlyRegularFiles();
};

void TransmittersTest::Chooses_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("norad");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<double>("hz");
    QTest::addColumn<QString>("text"); // a part of source or why

    // Found rows expect source to contain text; rows with nothing found expect why to equal it.
    QTest::newRow("one live AFSK") << List({Entry("a1", 7530, "AFSK", "1200", "145825000")})
                                   << 7530 << true << "a1" << 145825000.0
                                   << "RADIO_MODES AFSK:1200";
    // The null downlink_low makes n1 no downlink; n2 is taken although its baud is null, reported
    // as baud not given.
    QTest::newRow("null numbers are no downlink")
        << List({Entry("n1", 7530, "AFSK", "null", "null"),
                 Entry("n2", 7530, "FSK", "null", "435800000")})
        << 7530 << true << "n2" << 435800000.0 << "RADIO_MODES FSK, baud not given";
    // d1 is dropped as dead; CW at baud 0 fits no mode pair yet is still chosen as the only live
    // downlink.
    QTest::newRow("dead transmitter not taken")
        << List({Entry("d1", 7530, "AFSK", "1200", "145800000", false, "inactive"),
                 Entry("d2", 7530, "CW", "0", "145900000")})
        << 7530 << true << "d2" << 145900000.0 << "no RADIO_MODES match";
    // With only dead entries nothing is found, and why says none is alive.
    QTest::newRow("only dead ones")
        << List({Entry("d1", 7530, "AFSK", "1200", "145800000", false, "inactive")}) << 7530
        << false << "" << 0.0 << "no transmitter of SAT in transmitters.json is alive with a downlink";
    QTest::newRow("none of that satellite")
        << List({Entry("o1", 25544, "AFSK", "1200", "145825000")}) << 7530 << false << "" << 0.0
        << "no transmitter of SAT (7530) in transmitters.json";
    // Two candidates: the earlier RADIO_MODES pair wins over a lower frequency.
    QTest::newRow("earlier mode wins")
        << List({Entry("g1", 43017, "GMSK", "9600", "435000000"),
                 Entry("f1", 43017, "FSK", "9600", "437000000"),
                 Entry("a1", 43017, "AFSK", "1200", "438000000")})
        << 43017 << true << "a1" << 438000000.0 << "RADIO_MODES AFSK:1200";
    // FSK at the wrong baud ranks below the full FSK:9600 pair, even at a lower frequency.
    QTest::newRow("baud must match the pair")
        << List({Entry("f4", 43017, "FSK", "4800", "435000000"),
                 Entry("f9", 43017, "FSK", "9600", "437000000")})
        << 43017 << true << "f9" << 437000000.0 << "RADIO_MODES FSK:9600";
    // AFSK at baud 0 matches on mode alone, which ranks after GMSK's full pair.
    QTest::newRow("mode without baud after full pairs")
        << List({Entry("a0", 25544, "AFSK", "0", "145825000"),
                 Entry("g9", 25544, "GMSK", "9600", "437800000")})
        << 25544 << true << "g9" << 437800000.0 << "GMSK:9600";
    // BPSK matches nothing in the default modes, so the mode-only AFSK entry still ranks above it.
    QTest::newRow("mode without baud before no match")
        << List({Entry("a0", 25544, "AFSK", "0", "145825000"),
                 Entry("b1", 25544, "BPSK", "1200", "145000000")})
        << 25544 << true << "a0" << 145825000.0 << "RADIO_MODES AFSK, baud not given";
    // Equal rank falls back to the lower frequency, 436 MHz over 437 MHz.
    QTest::newRow("same rank: lowest frequency")
        << List({Entry("zz", 1, "FSK", "9600", "437000000"),
                 Entry("yy", 1, "FSK", "9600", "436000000")})
        << 1 << true << "yy" << 436000000.0 << "FSK:9600";
    // Equal rank and frequency fall back to the uuid, aa before zz.
    QTest::newRow("same rank and frequency: uuid")
        << List({Entry("zz", 1, "FSK", "9600", "437000000"),
                 Entry("aa", 1, "FSK", "9600", "437000000")})
        << 1 << true << "aa" << 437000000.0 << "FSK:9600";
    // 2000 ppb of 437000000 Hz is 874 Hz, so the expected frequency is 437000874, and source
    // states both values.
    QTest::newRow("drift applied and said")
        << List({Entry("dr", 1, "FSK", "9600", "437000000", true, "active", "2000")}) << 1
        << true << "dr" << 437000874.0 << "drift 2000 ppb applied: 437000000 Hz -> 437000874 Hz";
    // Four entries fail: uuid as a number, alive as a string, downlink_low as a string, and a bare
    // string; only the fifth is kept.
    QTest::newRow("wrong types skipped, good entry kept")
        << List({"{\"uuid\": 5, \"alive\": true, \"downlink_low\": 1, \"norad_cat_id\": 1}",
                 "{\"uuid\": \"s\", \"alive\": \"yes\", \"downlink_low\": 1, \"norad_cat_id\": 1}",
                 "{\"uuid\": \"t\", \"alive\": true, \"downlink_low\": \"145.8\", \"norad_cat_id\": 1}",
                 "\"a string\"",
                 Entry("ok", 1, "FSK", "9600", "437000000")})
        << 1 << true << "ok" << 437000000.0 << "FSK:9600";
    // The first entry lacks downlink_low and is no downlink; the second lacks uuid, so the
    // expected uuid is empty.
    QTest::newRow("missing fields count as not given")
        << List({"{\"norad_cat_id\": 1, \"alive\": true}",
                 "{\"norad_cat_id\": 1, \"alive\": true, \"downlink_low\": 436500000}"})
        << 1 << true << "" << 436500000.0 << "no RADIO_MODES match";
}

void TransmittersTest::Chooses() {
    QFETCH(QByteArray, json);
    QFETCH(int, norad);
    QFETCH(bool, found);
    QFETCH(QString, uuid);
    QFETCH(double, hz);
    QFETCH(QString, text);
    const TransmitterList list = ParseTransmitters(json);
    QVERIFY2(list.Ok(), qPrintable(list.error));
    // With an empty radio.ini the choice comes from the list alone; SAT is the name used in the
    // why texts.
    const Downlink d = ChooseDownlink(list, {}, DefaultRadioModes(), QStringLiteral("SAT"), norad);
    QCOMPARE(d.found, found);
    if (found) {
        QCOMPARE(d.uuid, uuid);
        QCOMPARE(d.hz, hz);
        // Every found row expects FM, whatever mode string the list entry carries.
        QCOMPARE(d.radioMode, QStringLiteral("FM"));
        QVERIFY2(d.source.contains(text), qPrintable(d.source));
        QVERIFY(d.source.startsWith(QLatin1String("transmitters.json")));
    } else {
        QCOMPARE(d.why, text);
    }
    // Skip details are checked only on the wrong-types row, where four of the five entries fail.
    if (QByteArray(QTest::currentDataTag()).startsWith("wrong types")) {
        QCOMPARE(list.skipped, 4);
        QCOMPARE(list.entries.size(), std::size_t(1));
        // Entries are numbered from 1, so reason 0 is entry 1 and reason 2 is entry 3.
        QCOMPARE(list.skipReasons.first(), QStringLiteral("entry 1: uuid is not a string"));
        QCOMPARE(list.skipReasons.at(2), QStringLiteral("entry 3: downlink_low is not a number"));
    }
}

void TransmittersTest::RefusesWhatIsNoList_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("html") << QByteArray("<html>\n<body>busy</body></html>")
                          << "not JSON: illegal value at line 1";
    // The input breaks off in mid-word on its third line, so the error points there.
    QTest::newRow("cut short") << QByteArray("[\n{\"uuid\": \"a\",\n \"alive\": tr")
                               << "at line 3";
    QTest::newRow("object") << QByteArray("{\"detail\": \"throttled\"}")
                            << "not a JSON array of transmitters (an object)";
    // Empty input is refused as not JSON rather than read as an empty list.
    QTest::newRow("empty") << QByteArray() << "not JSON";
}

void TransmittersTest::RefusesWhatIsNoList() {
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    const TransmitterList list = ParseTransmitters(text);
    QVERIFY(!list.Ok());
    QVERIFY(list.entries.empty());
    QVERIFY2(list.error.contains(error), qPrintable(list.error));
    // A failed list and no radio.ini leave nothing to choose, and why names both sources.
    const Downlink d = ChooseDownlink(list, {}, DefaultRadioModes(), QStringLiteral("AO-7"), 7530);
    QVERIFY(!d.found);
    QVERIFY2(d.why.startsWith(QLatin1String("no radio.ini line for AO-7 and no transmitter list")),
             qPrintable(d.why));
}

void TransmittersTest::RadioIniWins() {
    const TransmitterList list = ParseTransmitters(
        List({Entry("a1", 7530, "AFSK", "1200", "145825000"),
              Entry("i1", 25544, "AFSK", "1200", "145825000")}));
    const RadioIni ini = ParseRadioIni("# my radio\n\n"
                                       "7530;145977500;usb;2400\n"
                                       "iss (zarya);145800000;FM\n");
    QVERIFY2(ini.problems.isEmpty(), qPrintable(ini.problems.join('\n')));
    const auto modes = DefaultRadioModes();

    Downlink d = ChooseDownlink(list, ini, modes, QStringLiteral("AO-7"), 7530);
    QVERIFY(d.found);
    QCOMPARE(d.hz, 145977500.0);
    // The mode is upper-cased, and the fourth field becomes the passband.
    QCOMPARE(d.radioMode, QStringLiteral("USB"));
    QCOMPARE(d.passbandHz, 2400);
    QCOMPARE(d.source, QStringLiteral("radio.ini line 3"));
    // A radio.ini answer carries no uuid.
    QVERIFY(d.uuid.isEmpty());

    // The name line matches the satellite name regardless of case.
    d = ChooseDownlink(list, ini, modes, QStringLiteral("ISS (ZARYA)"), 25544);
    QCOMPARE(d.source, QStringLiteral("radio.ini line 4"));
    QCOMPARE(d.hz, 145800000.0);
    // With no fourth field the passband is 0.
    QCOMPARE(d.passbandHz, 0);

    // A name line needs the whole name; the list speaks for the rest.
    d = ChooseDownlink(list, ParseRadioIni("ISS;1;FM\n"), modes, QStringLiteral("ISS (ZARYA)"), 25544);
    QCOMPARE(d.uuid, QStringLiteral("i1"));
    // radio.ini serves without any list.
    d = ChooseDownlink(ParseTransmitters("junk"), ini, modes, QStringLiteral("AO-7"), 7530);
    QVERIFY(d.found);
    // 145977500 Hz is shown as 145.9775 MHz, followed by the mode.
    QCOMPARE(DownlinkText(d), QStringLiteral("145.9775 MHz USB"));
}

void TransmittersTest::RadioIniBadLinesAreToldWithTheirNumber() {
    const RadioIni ini = ParseRadioIni("AO-7;145977500;USB\n"
                                       "AO-7;145000000;FM\n"        // 2: repeated
                                       "FO-29;435.8 MHz;FM\n"       // 3: not Hz
                                       "FO-29;435850000;F M\n"      // 4: mode with a blank
                                       "FO-29;435850000;FM\\nQ\n"   // 5: mode with a backslash
                                       "FO-29;435850000\n"          // 6: too few fields
                                       "FO-29;435850000;FM;-5\n"    // 7: passband
                                       ";435850000;FM\n"            // 8: no satellite
                                       "FO-29;0;FM\n"               // 9: zero
                                       "  # indented comment\n"
                                       "FO-29;435850000;fm;15000\n"); // 11: good
    QCOMPARE(ini.lines.size(), 2);
    QCOMPARE(ini.lines[1].lineNumber, 11);
    QCOMPARE(ini.lines[1].radioMode, QStringLiteral("FM"));
    QStringList numbers;
    for (const QString& p : ini.problems) {
        QVERIFY2(p.endsWith(QLatin1String("; the line is skipped")), qPrintable(p));
        // The text before the first colon is the line label, gathered to check numbers and order.
        numbers << p.section(QLatin1Char(':'), 0, 0);
    }
    QCOMPARE(numbers, (QStringList{"radio.ini line 2", "radio.ini line 3", "radio.ini line 4",
                                   "radio.ini line 5", "radio.ini line 6", "radio.ini line 7",
                                   "radio.ini line 8", "radio.ini line 9"}));
}

void TransmittersTest::RadioModesParse() {
    QStringList problems;
    // Pairs are split on runs of blanks; FSK lacks a baud and 9k6:x has a baud that is no number,
    // so both go to problems.
    const auto modes = ParseRadioModes(QStringLiteral("gmsk:4800  BPSK:1200 FSK 9k6:x"), &problems);
    QCOMPARE(modes.size(), 2);
    // Mode names are upper-cased.
    QCOMPARE(modes[0].mode, QStringLiteral("GMSK"));
    QCOMPARE(modes[0].baud, 4800.0);
    QCOMPARE(problems, (QStringList{"FSK", "9k6:x"}));
    // The station's own order decides.
    const TransmitterList list = ParseTransmitters(
        List({Entry("a1", 1, "AFSK", "1200", "145825000"), Entry("g4", 1, "GMSK", "4800", "437000000")}));
    // With GMSK:4800 listed first the station's modes pick g4, while the defaults pick a1.
    QCOMPARE(ChooseDownlink(list, {}, modes, "X", 1).uuid, QStringLiteral("g4"));
    QCOMPARE(ChooseDownlink(list, {}, DefaultRadioModes(), "X", 1).uuid, QStringLiteral("a1"));
}

void TransmittersTest::ReadsOnlyRegularFiles() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    bool missing = false;
    // A missing file sets missing and gives a list that is not Ok.
    TransmitterList list = ReadTransmittersFile(dir.filePath("transmitters.json"), &missing);
    QVERIFY(missing);
    QVERIFY(!list.Ok());

    const QString fifo = dir.filePath("fifo.json");
    // A FIFO exists but is no regular file; opening it for reading would block until a writer
    // appears.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    list = ReadTransmittersFile(fifo, &missing); // returns at once, never waits on a writer
    QVERIFY(!missing);
    QVERIFY2(list.error.endsWith(QLatin1String("not a regular file")), qPrintable(list.error));
    // A directory is refused as well.
    list = ReadTransmittersFile(dir.path(), &missing);
    QVERIFY(!list.Ok());
    QVERIFY(ReadRadioIni(dir.filePath("radio.ini")).problems.isEmpty()); // missing: nothing said
    // A FIFO given as radio.ini yields exactly one problem rather than being treated as missing.
    QCOMPARE(ReadRadioIni(fifo).problems.size(), 1);

    QFile file(dir.filePath("transmitters.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(List({Entry("a1", 7530, "AFSK", "1200", "145825000")}));
    file.close();
    // A regular file with one entry reads back as exactly one entry.
    list = ReadTransmittersFile(file.fileName(), &missing);
    QVERIFY(list.Ok());
    QCOMPARE(list.entries.size(), std::size_t(1));
}

QTEST_GUILESS_MAIN(TransmittersTest)
#include "TransmittersTest.moc"
