// FUNcube-1 frames served as gr-satellites serves them (one KISS data frame per 256-byte
// block) reach the real headless station: it prints their values, writes the day's CSV
// beside the captures, and telmora-kss decode gives the same values from the capture.
#include "reception/KissEncoder.h"
#include "support/WebStation.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <charconv>
#include <csignal>

namespace {

// Bounds every wait on the station, its connection and the decoder runs, in milliseconds.
constexpr int kTimeoutMs = 20000;

// A KISS data frame on port 0, as a modem sends it.
QByteArray KissData(const QByteArray& frame) {
    // Frames are sent through the library's own KissEncode, so the station's KISS reader sees them
    // as a modem would deliver them.
    return telmora::KissEncode(telmora::KissFrame{0, 0, frame});
}

// A real-time block with a known battery voltage and RF receiver current; the rest random,
// with FEND and FESC bytes among them.
QByteArray FuncubeFrame(QRandomGenerator& random, quint16 batteryMv, quint8 rxCurrentRaw) {
    // Exactly 256 bytes; the 100-byte frame sent later is reported as too short.
    QByteArray frame(256, '\0');
    for (auto& b : frame)
        b = char(random.bounded(256));
    frame[0] = char(0x80 | 5); // FC1FM, whole-orbit chunk WO6
    // Big-endian battery voltage in millivolts: 8096 becomes 0x1F in byte 9 and 0xA0 in byte 10.
    frame[9] = char(batteryMv >> 8);
    frame[10] = char(batteryMv & 0xFF);
    // rf.rxcurrent: 8 bits from byte 40, bit 4
    frame[40] = char((quint8(frame[40]) & 0xF0) | (rxCurrentRaw >> 4));
    frame[41] = char((quint8(frame[41]) & 0x0F) | quint8(rxCurrentRaw << 4));
    // A FEND byte followed by a FESC byte in the data means the frame arrives intact only if the
    // escaping on both sides agrees.
    frame[100] = '\xC0';
    frame[101] = '\xDB';
    return frame;
}

// Prints the shortest decimal that std::to_chars produces that reads back to the same double, the
// form the text lines are checked against.
QString Shortest(double value) {
    char text[40];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return QString::fromLatin1(text, int(end - text));
}

// Drops the second cell of every line (the packet column in the header) so the station's CSV and
// the decoder's CSV are compared on everything else; skipping empty lines keeps a trailing newline
// from adding a row.
QStringList WithoutPacketColumn(const QByteArray& csv) {
    QStringList rows;
    for (const QString& line : QString::fromUtf8(csv).split('\n', Qt::SkipEmptyParts)) {
        QStringList cells = line.split(',');
        cells.removeAt(1);
        rows << cells.join(',');
    }
    return rows;
}

} // namespace

class TelemetryStationTest : public QObject {
    Q_OBJECT
private slots:
    void decodesPrintsWritesAndReplays_data();
    void decodesPrintsWritesAndReplays();
};

// The whole test runs once with text lines and once with JSON lines on the station's output.
void TelemetryStationTest::decodesPrintsWritesAndReplays_data() {
    QTest::addColumn<QString>("form");
    QTest::newRow("text lines") << "text";
    QTest::newRow("JSON lines") << "json";
}

void TelemetryStationTest::decodesPrintsWritesAndReplays() {
    QFETCH(QString, form);
    QTemporaryDir dir;
    QTcpServer server;
    // Port 0 lets the system choose a free port, which the station is given through TCP_PORT and
    // connects to as its KISS modem.
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QVERIFY(QDir(dir.path()).mkdir("captures"));
    QFile conf(dir.filePath("conf.ini"));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    // WEB_LISTEN with port 0 makes the station choose its web port, which is read back from its
    // "web page at" line.
    conf.write(QStringLiteral("FILE_PATH=captures\nTCP_SERVER=127.0.0.1\nTCP_PORT=%1\nTLEFILE=%"
                              "2\nRECONNECT_S=1\nTLE_URL=\nWEB_LISTEN=127.0.0.1:0\n")
                   .arg(server.serverPort())
                   .arg(TELMORA_TEST_DATA_DIR "/four-satellites.tle")
                   .toLatin1());
    conf.close();

    QProcess station;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With no display variables the process cannot reach a display, so the run shows that
    // --headless needs none.
    environment.remove("DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    station.setProcessEnvironment(environment);
    station.start(TELMORA_PROGRAM,
                  {"--headless", "--connect", "--no-filter", "--no-forward", "--satellite",
                   "FUNCUBE-1 (AO-73)", "--telemetry", form, "--config-dir", dir.path()});
    QVERIFY(station.waitForStarted(kTimeoutMs));
    QVERIFY(server.waitForNewConnection(kTimeoutMs));
    QTcpSocket* client = server.nextPendingConnection();

    // A fixed seed makes the random bytes, and so the CSV and the capture, the same on every run.
    QRandomGenerator random(73);
    const quint16 battery[] = {8096, 8123, 7999};
    const quint8 rx[] = {10, 200, 255};
    for (int i = 0; i < 3; ++i) {
        client->write(KissData(FuncubeFrame(random, battery[i], rx[i])));
        client->flush();
        QTest::qWait(100);
    }
    // A frame of the wrong length: counted and told once, never a crash.
    client->write(KissData(QByteArray(100, '\x01')));
    client->flush();

    QByteArray output;
    // Appends what the station has printed since the last call and returns everything so far, so
    // each check sees the whole output.
    const auto read = [&] { return output += station.readAllStandardOutput(); };
    const QByteArray marker =
        form == "text" ? "telemetry FUNcube-1 " : "{\"satellite\":\"FUNcube-1\"";
    // Waits for the three decoded frames and the single complaint about the fourth.
    QTRY_VERIFY_WITH_TIMEOUT(read().count(marker) == 3 && output.contains("did not decode"),
                             kTimeoutMs);

    // The station's web page shows each frame's values and the values over time.
    const QRegularExpressionMatch at =
        QRegularExpression("web page at http://127\\.0\\.0\\.1:(\\d+)/").match(QString::fromUtf8(output));
    QVERIFY2(at.hasMatch(), output.constData());
    const auto port = static_cast<quint16>(at.captured(1).toUInt());
    // after=0 asks for every frame from the start, in the order received; that order is what lets
    // withValues index battery.
    const telmora::testing::HttpAnswer frames = telmora::testing::HttpGet(port, "/api/frames?after=0");
    QCOMPARE(frames.status, 200);
    int withValues = 0;
    for (const QJsonValue& frame : QJsonDocument::fromJson(frames.body).object()["frames"].toArray()) {
        const QJsonObject values = frame["values"].toObject();
        if (values.isEmpty()) continue;
        QCOMPARE(values["realtime.eps.batteryvoltage"].toDouble(), double(battery[withValues]));
        ++withValues;
    }
    QCOMPARE(withValues, 3); // the frame of the wrong length has none
    const telmora::testing::HttpAnswer history = telmora::testing::HttpGet(port, "/api/telemetry/39444");
    QCOMPARE(history.status, 200);
    const QJsonObject table = QJsonDocument::fromJson(history.body).object();
    // The battery column is found by name; each row has one extra leading cell before the named
    // columns, hence column + 1, and the last row belongs to the third frame.
    const int column = static_cast<int>(
        table["names"].toVariant().toStringList().indexOf("realtime.eps.batteryvoltage"));
    QVERIFY2(column >= 0, history.body.constData());
    const QJsonArray overTime = table["rows"].toArray();
    QVERIFY2(!overTime.isEmpty(), history.body.constData());
    QCOMPARE(overTime.last().toArray()[column + 1].toDouble(), double(battery[2]));

    ::kill(static_cast<pid_t>(station.processId()), SIGTERM);
    QVERIFY(station.waitForFinished(kTimeoutMs));
    read();

    const QStringList lines =
        QString::fromUtf8(output).split('\n').filter(QString::fromUtf8(marker));
    QCOMPARE(lines.size(), 3);
    // Only one of the two loops runs, chosen by form; JSON values are compared exactly, e.g. raw
    // 200 against 200 × 0.636, because the line carries the full double.
    for (int i = 0; form == "json" && i < 3; ++i) {
        const QJsonObject object = QJsonDocument::fromJson(lines[i].toUtf8()).object();
        QHash<QString, QJsonObject> values;
        for (const QJsonValue& v : object["values"].toArray())
            values.insert(v["name"].toString(), v.toObject());
        QCOMPARE(values["realtime.eps.batteryvoltage"]["value"].toDouble(), double(battery[i]));
        QCOMPARE(values["realtime.eps.batteryvoltage"]["unit"].toString(), QString("mV"));
        QCOMPARE(values["realtime.rf.rxcurrent"]["value"].toDouble(), rx[i] * 0.636);
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$")
                    .match(object["time"].toString())
                    .hasMatch());
    }
    // Text lines print scaled values in the shortest round-trip form, so the expectation goes
    // through Shortest.
    for (int i = 0; form == "text" && i < 3; ++i) {
        QVERIFY2(lines[i].contains(
                     QStringLiteral(" realtime.eps.batteryvoltage=%1 mV ").arg(battery[i])),
                 qPrintable(lines[i]));
        QVERIFY2(lines[i].contains(
                     QStringLiteral(" realtime.rf.rxcurrent=%1 mA ").arg(Shortest(rx[i] * 0.636))),
                 qPrintable(lines[i]));
        QVERIFY2(lines[i].contains(" header.satid=FC1FM "), qPrintable(lines[i]));
    }
    QVERIFY(output.contains("telemetry: a FUNcube-1 frame did not decode: frame too short (at "
                            "least 256 bytes expected)"));

    // The day's CSV beside the captures: a header and one row per frame.
    const QDir folder(dir.filePath("captures/FUNCUBE-1(AO-73)"));
    // Exactly one CSV for the day, named telemetry_ followed by eight digits.
    const QStringList csvs = folder.entryList({"telemetry_*.csv"}, QDir::Files);
    QCOMPARE(csvs.size(), 1);
    QVERIFY(QRegularExpression("^telemetry_\\d{8}\\.csv$").match(csvs[0]).hasMatch());
    QFile csv(folder.filePath(csvs[0]));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray csvBytes = csv.readAll();
    const QStringList rows = WithoutPacketColumn(csvBytes);
    // Four rows: the header and one for each decoded frame; the frame of the wrong length adds
    // none.
    QCOMPARE(rows.size(), 4);
    QVERIFY(csvBytes.startsWith(
        "time,packet,header.satid,header.frametype,realtime.eps.photovoltage[0],"));

    // The same values from the capture.
    const QStringList captures = folder.entryList({"*.kss"}, QDir::Files);
    QCOMPARE(captures.size(), 1);
    QProcess kss;
    // Replays the capture through the decoder; its CSV must equal the station's apart from the
    // packet column, and its summary counts the fourth frame as not decoded.
    kss.start(TELMORA_KSS_PROGRAM, {"decode", "--csv", folder.filePath(captures[0])});
    QVERIFY(kss.waitForFinished(kTimeoutMs));
    QCOMPARE(kss.exitCode(), 0);
    QCOMPARE(WithoutPacketColumn(kss.readAllStandardOutput()), rows);
    QVERIFY(kss.readAllStandardError().contains("4 frames, 3 decoded, 1 not decoded"));

    // JSON lines for scripts carry every digit of the double.
    kss.start(TELMORA_KSS_PROGRAM,
              {"decode", "--json", "--satellite", "FUNcube-1", folder.filePath(captures[0])});
    QVERIFY(kss.waitForFinished(kTimeoutMs));
    const QList<QByteArray> json = kss.readAllStandardOutput().split('\n');
    QCOMPARE(json.size(), 4); // three lines and the end
    for (int i = 0; i < 3; ++i) {
        const QJsonObject object = QJsonDocument::fromJson(json[i]).object();
        QCOMPARE(object["satellite"].toString(), QString("FUNcube-1"));
        QHash<QString, QJsonObject> values;
        for (const QJsonValue& v : object["values"].toArray())
            values.insert(v["name"].toString(), v.toObject());
        QCOMPARE(values["realtime.eps.batteryvoltage"]["value"].toDouble(), double(battery[i]));
        QCOMPARE(values["realtime.rf.rxcurrent"]["value"].toDouble(), rx[i] * 0.636);
        // raw keeps the unscaled integer next to the scaled value.
        QCOMPARE(values["realtime.rf.rxcurrent"]["raw"].toInt(), int(rx[i]));
        QCOMPARE(values["header.satid"]["text"].toString(), QString("FC1FM"));
    }
}

QTEST_GUILESS_MAIN(TelemetryStationTest)
#include "TelemetryStationTest.moc"
