// The shipped descriptions against gr-satellites' parsers on random valid frames, the schema
// check on bad descriptions, and frames that do not fit.
#include "telemetry/DescriptionReader.h"
#include "telemetry/FrameDecoder.h"
#include "telemetry/TelemetryText.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

using namespace telmora;

namespace {

// Returns a pointer into set.descriptions, valid only as long as that set is left unchanged, or
// nullptr when no description names the satellite. initTestCase checks that the four satellites
// used below are present.
const Description* Find(const DescriptionSet& set, const QString& satellite) {
    for (const auto& d : set.descriptions)
        if (d.satellite == satellite) return &d;
    return nullptr;
}

// Pads the call with spaces to six characters and shifts every byte left one bit, as AX.25 address
// fields hold them, then appends the SSID byte unchanged. "CQ" becomes 0x86 0xA2 followed by four
// 0x40. leftJustified does not cut a longer call, which would give a longer field.
QByteArray Address(const char* call, quint8 ssidByte) {
    QByteArray a = QByteArray(call).leftJustified(6, ' ');
    for (auto& c : a)
        c = char(quint8(c) << 1);
    return a + char(ssidByte);
}

// Each byte is uniform in 0..255 and drawn from the caller's generator, so a seeded generator
// gives the same bytes on every run.
QByteArray RandomBytes(QRandomGenerator& random, int n) {
    QByteArray bytes(n, '\0');
    for (auto& b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

const QByteArray kQuetzalHeader = QByteArray::fromHex("404040404040604040404040406103F0");

// 16 bytes: two seven-byte address fields and the bytes 03 F0, placed in front of each MIR-SAT1
// body.
QByteArray MirSatHeader() {
    return Address("3B8MRC", 0x60) + Address("3B8MIR", 0x61) + QByteArray::fromHex("03F0");
}

} // namespace

class TelemetryDecoderTest : public QObject {
    Q_OBJECT
private:
    // Loaded once by initTestCase and shared by every test; pointers returned by Find point into
    // it.
    DescriptionSet shipped_;

private slots:
    void initTestCase() {
        shipped_ = LoadDescriptions(DecoderFolders(QCoreApplication::applicationDirPath(), {}));
        // Any problem with any shipped description fails the run, and all problem lines are
        // printed.
        QVERIFY2(shipped_.problems.isEmpty(), qPrintable(shipped_.problems.join('\n')));
        for (const char* name : {"FUNcube-1", "Quetzal-1", "MIR-SAT1", "AmicalSat"})
            QVERIFY2(Find(shipped_, name), name);
    }

    // Every value gr-satellites gives agrees with ours: integers exactly, converted values
    // within 1e-9 relative. Where it converts a sensor error code, ours is marked an error.
    void agreesWithGrSatellites() {
        // A fixed seed, so a failing case comes back on the next run.
        QRandomGenerator random(20261213);
        struct Case {
            QString parser;
            const Description* d;
            QByteArray frame;
        };
        // One case per parser in each of the 300 rounds, 900 cases in all.
        std::vector<Case> cases;
        for (int i = 0; i < 300; ++i) {
            QByteArray fc = RandomBytes(random, 256);
            // Only 00 or 10 in the top two bits and 0..23 in the low six, so 48 of the 256 values:
            // choosing 2 and 5 gives 0x80 | 5 = 0x85.
            fc[0] = char((random.bounded(2) ? 2 : 0) << 6 | random.bounded(24));
            cases.push_back({QStringLiteral("funcube"), Find(shipped_, "FUNcube-1"), fc});

            QByteArray q = RandomBytes(random, 141);
            // In 100 of the 300 rounds, bytes 30 to 34 of the Quetzal body get error-code values,
            // which lets errorCodes reach the minimum of 100 checked at the end.
            if (i % 3 == 0) { // error codes in the fields that have them
                q[30] = char(255);
                q[32] = char(253 + i % 3);
                q[33] = char(0x0F);
                q[34] = char(0xFD); // 4093
            }
            cases.push_back(
                {QStringLiteral("quetzal1"), Find(shipped_, "Quetzal-1"), kQuetzalHeader + q});

            QByteArray m = RandomBytes(random, 240);
            // Even rounds put 03 19 00 at offsets 13 to 15; odd rounds that drew it by chance get
            // byte 15 changed. The two halves therefore differ in exactly whether those bytes hold
            // 03 19 00.
            if (i % 2 == 0)
                m.replace(13, 3, QByteArray::fromHex("031900"));
            else if (m.mid(13, 3) == QByteArray::fromHex("031900"))
                m[15] = 1;
            cases.push_back(
                {QStringLiteral("mirsat1"), Find(shipped_, "MIR-SAT1"), MirSatHeader() + m});
        }

        // Each case goes to the script as one line, "parser hex". Its answer lines come back in
        // the same order, which is how line i is matched to cases[i] below.
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(TELMORA_SOURCE_DIR "/tests/telemetry/grsat_values.py")});
        QVERIFY(python.waitForStarted());
        QByteArray input;
        for (const auto& c : cases)
            input += c.parser.toLatin1() + ' ' + c.frame.toHex() + '\n';
        python.write(input);
        // Closing the write channel gives the script the end of its input.
        python.closeWriteChannel();
        QVERIFY(python.waitForFinished(60000));
        QCOMPARE(python.exitCode(), 0);
        const QList<QByteArray> lines = python.readAllStandardOutput().split('\n');
        // At least one entry per case; output ending in a newline adds one empty entry when split.
        QVERIFY(lines.size() > int(cases.size()));

        int compared = 0, converted = 0, errorCodes = 0;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            // A line that is not a JSON object gives an empty object, which compares nothing.
            const QJsonObject theirs = QJsonDocument::fromJson(lines[int(i)]).object();
            QVERIFY2(!theirs.contains("__error__"), lines[int(i)].constData());
            DecodedFrame ours;
            QString cause;
            QVERIFY2(DecodeFrame(*cases[i].d, cases[i].frame, ours, cause), qPrintable(cause));
            // Holds pointers into ours.values, valid for this case only.
            QHash<QString, const TelemetryValue*> byName;
            for (const auto& v : ours.values)
                byName.insert(v.name, &v);
            for (auto it = theirs.begin(); it != theirs.end(); ++it) {
                const QString where = cases[i].parser + ' ' + it.key();
                const TelemetryValue* v = byName.value(it.key());
                const QJsonObject value = it.value().toObject();
                // The only values allowed to be missing on our side are FUNcube keys starting with
                // "payload".
                if (!v) {
                    // What we leave undecoded: whole-orbit and high-resolution payloads.
                    QVERIFY2(it.key().startsWith("payload") && cases[i].parser == "funcube",
                             qPrintable(where));
                    continue;
                }
                ++compared;
                if (value.contains("float")) {
                    const double expected = value["float"].toString().toDouble();
                    if (v->error) {
                        ++errorCodes; // gr-satellites converted a sensor error code as data
                        continue;
                    }
                    ++converted;
                    // Relative to the larger magnitude, plus 1e-12 so that an expected 0 works.
                    // For 100 against 100.00000005, the tolerance is about 1e-7 and the difference
                    // 5e-8, which passes.
                    const double tolerance =
                        1e-9 * std::max(std::fabs(expected), std::fabs(v->value)) + 1e-12;
                    QVERIFY2(
                        std::fabs(v->value - expected) <= tolerance,
                        qPrintable(QStringLiteral("%1: ours %2, theirs %3")
                                       .arg(where, ExactNumber(v->value), ExactNumber(expected))));
                } else if (value.contains("int")) {
                    QVERIFY2(!v->error, qPrintable(where));
                    const qint64 expected = value["int"].toInteger();
                    // A value with text is an enumeration: its raw number is compared along with
                    // the text. Other integers are compared after conversion.
                    const bool isEnum = value.contains("text");
                    QVERIFY2(isEnum ? v->raw == expected : v->value == double(expected),
                             qPrintable(QStringLiteral("%1: ours %2, theirs %3")
                                            .arg(where, ValueText(*v))
                                            .arg(expected)));
                    if (isEnum) QCOMPARE(v->text, value["text"].toString());
                } else if (value.contains("hex") || value.contains("bytes")) {
                    if (it.key().endsWith("uvg_message")) continue; // shown as text, not bytes
                    const QString theirsHex =
                        value.contains("hex") ? value["hex"].toString() : value["bytes"].toString();
                    // Leading zeros are dropped but one character is kept, so "00ff" and "ff"
                    // match, and "0" stays "0".
                    auto strip = [](QString s) {
                        while (s.size() > 1 && s.startsWith('0'))
                            s.remove(0, 1);
                        return s;
                    };
                    // Numeric values give raw as lowercase hex via QString::number. The others are
                    // compared through their text.
                    const QString oursHex =
                        v->numeric ? QString::number(quint64(v->raw), 16) : v->text;
                    QCOMPARE(strip(oursHex), strip(theirsHex));
                } else {
                    QFAIL(qPrintable(where + " unexpected value"));
                }
            }
        }
        qInfo("compared %d values, %d converted, %d error codes gr-satellites converts", compared,
              converted, errorCodes);
        // Floors that show the random frames really reached conversions and error codes, not just
        // a few fields.
        QVERIFY(converted > 10000);
        QVERIFY(errorCodes >= 100);
    }

    // Quetzal-1 error codes stay raw and marked; the neighbouring value converts.
    void quetzalErrorCodesAreErrors() {
        // All zero except the two bytes set below, after the same header as in the random cases.
        QByteArray info(141, '\0');
        info[30] = char(255); // EPS.tmp: error code
        info[32] = char(100); // bat_voltage: 100 * 7.9681 + 2492.0319
        DecodedFrame frame;
        QString cause;
        QVERIFY(DecodeFrame(*Find(shipped_, "Quetzal-1"), kQuetzalHeader + info, frame, cause));
        for (const auto& v : frame.values) {
            if (v.name == "payload.EPS.tmp") {
                QVERIFY(v.error);
                QCOMPARE(v.raw, 255);
                QCOMPARE(ValueText(v), QString("error 255"));
            }
            if (v.name == "payload.EPS.bat_voltage") {
                QVERIFY(!v.error);
                // QCOMPARE on doubles allows a tiny relative difference, so the sum computed here
                // matches ours.
                QCOMPARE(v.value, 100 * 7.9681 + 2492.0319);
            }
        }
    }

    void amicalSatRecords_data() {
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        // Each row is a 0x01 byte followed by a semicolon-separated text record, the value to look
        // for and the text ValueText must show.
        QTest::newRow("millivolts to volts")
            << QByteArray("\x01M1;LOG;1234;17;3600;3312;21") << "M1.LOG.cpu_voltage"
            << "3.312";
        QTest::newRow("integer") << QByteArray("\x01M1;LOG;1234;17;3600;3312;-5")
                                 << "M1.LOG.cpu_temperature"
                                 << "-5";
        QTest::newRow("hex flags") << QByteArray("\x01M1;FLAGS;99;0x1F0003") << "M1.FLAGS.flags"
                                   << "0x1F0003";
        // The literal is split so that 'C' is not read as another hex digit of \x01.
        QTest::newRow("record with blank") << QByteArray("\x01"
                                                         "CU_L;ONYX SENSOR T;7;-3")
                                           << "CU_L.ONYX SENSOR T.return_value"
                                           << "-3";
        QTest::newRow("time stamp") << QByteArray("\x01V1;MS;5555;-80;-75;12") << "timestamp"
                                    << "5555";
    }
    void amicalSatRecords() {
        QFETCH(QByteArray, info);
        QFETCH(QString, name);
        QFETCH(QString, shown);
        const QByteArray frame =
            Address("CQ", 0x60) + Address("AMICAL", 0x61) + QByteArray::fromHex("03F0") + info;
        const Description& d = *Find(shipped_, "AmicalSat");
        // The claim depends on the third argument: one value yields Weak, the other None, for the
        // same frame.
        QCOMPARE(ClaimFrame(d, frame, 46287), FrameClaim::Weak);
        QCOMPARE(ClaimFrame(d, frame, 39444), FrameClaim::None);
        DecodedFrame decoded;
        QString cause;
        QVERIFY2(DecodeFrame(d, frame, decoded, cause), qPrintable(cause));
        bool found = false;
        for (const auto& v : decoded.values)
            if (v.name == name) {
                found = true;
                QCOMPARE(ValueText(v), shown);
            }
        QVERIFY2(found, qPrintable(name));
    }

    // Truncated, too long and random frames: never a crash, always a cause.
    void framesThatDoNotFit() {
        // Seeded, so a frame that breaks decoding comes back on the next run.
        QRandomGenerator random(7);
        const QByteArray valid[] = {
            QByteArray(1, char(0x80)) + QByteArray(255, '\x11'),
            kQuetzalHeader + QByteArray(141, '\x22'),
            MirSatHeader() + QByteArray(240, '\x33'),
            Address("CQ", 0x60) + Address("AMICAL", 0x61) + QByteArray::fromHex("03F0") +
                "\x01M1;LOG;1;2;3;4;5",
        };
        int i = 0;
        for (const auto& d : shipped_.descriptions) {
            // Paired by position, not by satellite, so a description may be given another
            // satellite's frame.
            const QByteArray& good = valid[i++ % 4];
            DecodedFrame out;
            QString cause;
            // Prefixes of 0, 7, 14 and so on up to the frame's size. A prefix may decode, but a
            // failure has to carry a cause.
            for (int cut = 0; cut < good.size(); cut += 7) {
                const bool decoded = DecodeFrame(d, good.left(cut), out, cause);
                if (!decoded) QVERIFY(!cause.isEmpty());
            }
            for (int n = 0; n < 300; ++n) {
                // Lengths 0..399; every other frame gets the Quetzal header in front.
                QByteArray frame = RandomBytes(random, random.bounded(400));
                if (n % 2) frame = kQuetzalHeader + frame;
                // The claim's result is ignored: it only has to return.
                ClaimFrame(d, frame, 0);
                if (!DecodeFrame(d, frame, out, cause)) QVERIFY(!cause.isEmpty());
            }
        }
        DecodedFrame out;
        QString cause;
        // 257 bytes, one more than the FUNcube layout allows.
        QVERIFY(!DecodeFrame(*Find(shipped_, "FUNcube-1"), valid[0] + 'x', out, cause));
        QCOMPARE(cause, QString("frame too long (at most 256 bytes expected)"));
        // 16 header bytes plus 100 give 116 bytes, fewer than 143.
        QVERIFY(!DecodeFrame(*Find(shipped_, "MIR-SAT1"), MirSatHeader() + QByteArray(100, '\0'),
                             out, cause));
        QCOMPARE(cause, QString("frame too short (at least 143 bytes expected)"));
        QVERIFY(!DecodeFrame(*Find(shipped_, "Quetzal-1"), kQuetzalHeader + QByteArray(100, '\0'),
                             out, cause));
        QCOMPARE(cause, QString("no layout after section \"csp\" fits the frame"));
    }

    void badDescriptions_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("expected"); // "line: part of the message"
        const QByteArray head = "{\n\"satellite\": \"X\",\n\"match\": {\"length\": "
                                "4},\n\"sections\": [\n{\"name\": \"a\", \"fields\": [\n";
        const QByteArray tail = "\n]}\n]\n}\n";
        QTest::newRow("unknown key") << head + "{\"name\": \"v\", \"byte\": 0, \"scale\": 2}" + tail
                                     << "6: field \"v\": unknown key \"scale\"";
        QTest::newRow("unknown top key")
            << QByteArray("{\n\"satellite\": \"X\",\n\"colour\": 1,\n\"match\": {},\n\"records\": "
                          "{\"types\": {}}\n}")
            << "3: description: unknown key \"colour\"";
        // v covers bits 0..11, and w at byte 1 starts at bit 8, inside v.
        QTest::newRow("overlap")
            << head +
                   "{\"name\": \"v\", \"byte\": 0, \"bits\": 12},\n{\"name\": \"w\", \"byte\": 1}" +
                   tail
            << "7: field \"w\": overlaps field \"v\" (line 6)";
        // Two 4-bit items placed 3 bits apart would share a bit.
        QTest::newRow("array overlap")
            << head + "{\"name\": \"v\", \"byte\": 0, \"bits\": 4, \"count\": 2, \"stride\": 3}" +
                   tail
            << "6: field \"v\".stride: stride 3 is less than the width 4";
        // Byte 3 is bit 24; adding 16 bits ends at bit 40, beyond the 32 bits of a 4-byte frame.
        QTest::newRow("out of frame")
            << head + "{\"name\": \"v\", \"byte\": 3, \"bits\": 16}" + tail
            << "6: field \"v\": ends at bit 40, beyond the 4 bytes";
        QTest::newRow("width 0") << head + "{\"name\": \"v\", \"byte\": 0, \"bits\": 0}" + tail
                                 << "6: field \"v\".bits: width 0 is outside 1..64";
        // The line break inside the field moves the reported line to 7.
        QTest::newRow("width 65") << head + "{\"name\": \"v\", \"byte\": 0,\n \"bits\": 65}" + tail
                                  << "7: field \"v\".bits: width 65 is outside 1..64";
        QTest::newRow("table not rising")
            << head + "{\"name\": \"v\", \"byte\": 0, \"table\": [[0, 1],\n [5, 2],\n [5, 3]]}" +
                   tail
            << "8: field \"v\".table: raw values must rise strictly";
        QTest::newRow("section cycle")
            << QByteArray("{\"satellite\": \"X\", \"match\": {},\n\"sections\": [\n{\"name\": "
                          "\"a\", \"then\": [\"b\"], \"fields\": []},\n{\"name\": \"b\", \"then\": "
                          "[\"a\"], \"fields\": []}\n]}")
            << "4: section \"b\".then: \"a\" leads back to itself";
        QTest::newRow("broken JSON") << QByteArray("{\n\"satellite\": \"X\",\n\"match\": {\n}}}")
                                     << "4: JSON: text after the end";
        QTest::newRow("little endian off bytes")
            << head +
                   "{\"name\": \"v\", \"byte\": 0, \"bit\": 1, \"bits\": 16, \"endian\": "
                   "\"little\"}" +
                   tail
            << "6: field \"v\".endian: little-endian fields must be whole bytes";
    }
    void badDescriptions() {
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        // Each row gets its own folder, removed when the row ends.
        QTemporaryDir dir;
        QFile bad(dir.filePath("bad.json"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(text);
        bad.close();
        // A shipped description placed beside the bad file shows that one broken file does not
        // stop the others from loading.
        QFile::copy(QCoreApplication::applicationDirPath() +
                        "/../share/telmora/decoders/FUNcube-1.json",
                    dir.filePath("FUNcube-1.json"));
        const DescriptionSet set = LoadDescriptions({dir.path()});
        QCOMPARE(set.descriptions.size(), std::size_t(1)); // the good one still loads
        QCOMPARE(set.descriptions[0].satellite, QString("FUNcube-1"));
        // Problems begin with the file name, a colon and the line, as in "bad.json:6: field ...".
        // contains allows a folder before the name.
        QVERIFY2(set.problems.join('\n').contains("bad.json:" + expected),
                 qPrintable(set.problems.join('\n')));
    }

    // A user's file of the same name replaces the shipped one.
    void userDescriptionWins() {
        QTemporaryDir config;
        QDir(config.path()).mkpath("decoders");
        QFile own(config.filePath("decoders/FUNcube-1.json"));
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.write("{\"satellite\": \"FUNcube-1\", \"match\": {\"length\": 256}, \"sections\": "
                  "[{\"name\": \"s\", \"fields\": [{\"name\": \"first\", \"byte\": 0, "
                  "\"polynomial\": [1, 0, 0.5]}]}]}");
        own.close();
        const DescriptionSet set =
            LoadDescriptions(DecoderFolders(QCoreApplication::applicationDirPath(), config.path()));
        const Description* d = Find(set, "FUNcube-1");
        QVERIFY(d && d->file.startsWith(config.path()));
        DecodedFrame out;
        QString cause;
        // Byte 0 is 4, so the polynomial [1, 0, 0.5] gives 1 + 0·4 + 0.5·16 = 9. The shipped
        // FUNcube layout would give another value.
        QVERIFY(DecodeFrame(*d, QByteArray(1, 4) + QByteArray(255, 0), out, cause));
        QCOMPARE(out.values.at(0).value, 1 + 0.5 * 16);
    }

    void conversions_data() {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("error");
        // The first 12 bits of f0 are 0xfff, which is -1 in two's complement.
        QTest::newRow("two's complement") << QByteArray("\"bits\": 12, \"type\": \"signed\"")
                                          << QByteArray::fromHex("fff0") << -1.0 << false;
        QTest::newRow("sign-magnitude") << QByteArray("\"bits\": 8, \"type\": \"sign-magnitude\"")
                                        << QByteArray::fromHex("85") << -5.0 << false;
        QTest::newRow("little endian") << QByteArray("\"bits\": 16, \"endian\": \"little\"")
                                       << QByteArray::fromHex("3412") << double(0x1234) << false;
        QTest::newRow("power law")
            << QByteArray("\"power\": [0.005, 2.0629]") << QByteArray::fromHex("10")
            << 0.005 * std::pow(16.0, 2.0629) << false;
        // 0x96 is 150, halfway between 100 and 200, so 60 + 0.5·(80 − 60) = 70.
        QTest::newRow("table between") << QByteArray("\"table\": [[0, -40], [100, 60], [200, 80]]")
                                       << QByteArray::fromHex("96") << 70.0 << false;
        // 150 lies past the last raw point, 100. The value stays the raw 150 and is marked an
        // error.
        QTest::newRow("table outside") << QByteArray("\"table\": [[0, -40], [100, 60]]")
                                       << QByteArray::fromHex("96") << 150.0 << true;
        // 255 is listed in errors, so it stays raw instead of going through linear.
        QTest::newRow("error value") << QByteArray("\"linear\": [2, 1], \"errors\": [255]")
                                     << QByteArray::fromHex("ff") << 255.0 << true;
        // Skipping the first 4 bits of f1 and reading 64 bits gives 0x123456789abcdef0. Both sides
        // are converted to double the same way.
        QTest::newRow("64 bits across bytes")
            << QByteArray("\"bit\": 4, \"bits\": 64") << QByteArray::fromHex("f123456789abcdef0f")
            << double(0x123456789abcdef0ULL) << false;
    }
    void conversions() {
        QFETCH(QByteArray, field);
        QFETCH(QByteArray, bytes);
        QFETCH(double, value);
        QFETCH(bool, error);
        // The field is placed at byte 0 of the only section, and an empty match places no
        // condition on the frame.
        const QByteArray text = "{\"satellite\": \"T\", \"match\": {}, \"sections\": [{\"name\": "
                                "\"s\", \"fields\": [{\"name\": \"v\", \"byte\": 0, " +
                                field + "}]}]}";
        Description d;
        QStringList problems;
        QVERIFY2(ReadDescription(text, "t.json", d, problems), qPrintable(problems.join('\n')));
        DecodedFrame out;
        QString cause;
        QVERIFY2(DecodeFrame(d, bytes, out, cause), qPrintable(cause));
        QCOMPARE(out.values.at(0).error, error);
        QCOMPARE(out.values.at(0).value, value);
    }
};

// Creates a QCoreApplication without a GUI, which applicationDirPath in initTestCase and
// badDescriptions requires.
QTEST_GUILESS_MAIN(TelemetryDecoderTest)
#include "TelemetryDecoderTest.moc"
