/*
 * Tests the parser for conf.ini, the station settings file of KEY=value lines, and how the parsed
 * settings are applied to the window and the TCP socket. Station writes the given bytes, or no
 * file for a null pointer, to a temporary conf.ini. It reads the file with the temporary folder as
 * base and calls ApplyStationConfig only when the file was found. Each test then inspects the
 * parsed config, the problems list, the FakeView labels and the RecordingTcpSocket. The rows cover
 * key case, blanks, line ends, comments, number parsing, range checks, defaults and hostile input.
 */
#include "config/StationConfigReader.h"

#include "FakeView.h"
#include "RecordingTcpSocket.h"
#include "app/StartUp.h"
#include "reception/TcpSocket.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace telmora;
using telmora::testing::FakeView;

namespace {

struct Station {
    QTemporaryDir dir;
    FakeView view;
    testing::RecordingTcpSocket socket;
    StationConfig config;
    QStringList problems;
    // Stays false only when the read reports FileNotFound.
    bool read = false;

    // A null content pointer writes no conf.ini, which is how the missing-file case is built.
    explicit Station(const QByteArray* content) {
        view.appDir = dir.path();
        if (content != nullptr) {
            QFile file(dir.filePath(QStringLiteral("conf.ini")));
            // qFatal ends the whole test program, since without conf.ini on disk no later check
            // would mean anything.
            if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write conf.ini");
            file.write(*content);
        }
        const StationConfigRead result =
            ReadStationConfigFile(dir.filePath(QStringLiteral("conf.ini")), dir.path());
        config = result.config;
        problems = result.problems;
        // Only a missing file counts as unread; any other failure kind is still applied to the
        // view and socket.
        read = result.failure != FailureKind::FileNotFound;
        if (read) ApplyStationConfig(config, view, socket);
    }
};

} // namespace

class StationConfigReaderTest : public QObject {
    Q_OBJECT
private slots:
    void readsKeys_data();
    void readsKeys();
    void refusesStationCoordinates_data();
    void refusesStationCoordinates();
    void readsStationKeys();
    void orbitModel_data();
    void orbitModel();
    void setsCaptionStatusAndSocket();
    void emptyFileChangesNothing();
    void missingFileEndsTheProgram();
    void hostileContentIsReadSafely_data();
    void hostileContentIsReadSafely();
};

void StationConfigReaderTest::readsKeys_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    // Keys match in any letter case, and blanks around '=' are dropped.
    QTest::newRow("lower-case key, blanks around =")
        << QByteArray("tcp_port = 8100\r\n") << "TCP_PORT" << QVariant(8100);
    // Fractional ports round half to even: 80.5 gives 80 and 81.5 gives 82.
    QTest::newRow("port halves to even, down")
        << QByteArray("TCP_PORT=80.5") << "TCP_PORT" << QVariant(80);
    QTest::newRow("port halves to even, up")
        << QByteArray("TCP_PORT=81.5") << "TCP_PORT" << QVariant(82);
    QTest::newRow("port of letters is 0")
        << QByteArray("TCP_PORT=abc") << "TCP_PORT" << QVariant(0);
    // 99999999999 is above 2147483647, so the value is refused and the earlier 8100 stays.
    QTest::newRow("port out of 32-bit range keeps the previous")
        << QByteArray("TCP_PORT=8100\nTCP_PORT=99999999999") << "TCP_PORT" << QVariant(8100);
    // The line is split at its first '=' only, so later '=' stay in the value.
    QTest::newRow("value keeps its =")
        << QByteArray("TLEFILE=/data/a=b.tle") << "TLEFILE" << QVariant("/data/a=b.tle");
    QTest::newRow("paths keep their letter case")
        << QByteArray("FILE_PATH=/home/Op/Captures\nTLEFILE=Sats/Amateur.tle") << "FILE_PATH"
        << QVariant("/home/Op/Captures");
    QTest::newRow("element file keeps its letter case")
        << QByteArray("tlefile=/Sats/Amateur.tle") << "TLEFILE" << QVariant("/Sats/Amateur.tle");
    // TCP_SERVER is stored in upper case, while paths and the web token keep their case.
    QTest::newRow("server in upper case")
        << QByteArray("TCP_SERVER=localhost") << "TCP_SERVER" << QVariant("LOCALHOST");
    QTest::newRow("second FILE_PATH wins")
        << QByteArray("FILE_PATH=/a\nFILE_PATH=/b") << "FILE_PATH" << QVariant("/b");
    // Number parsing stops at the comma, so "48,5" reads as 48.
    QTest::newRow("decimal comma ends the number")
        << QByteArray("QTH_LAT=48,5") << "QTH_LAT" << QVariant(48.0);
    QTest::newRow("west longitude")
        << QByteArray("QTH_LONG=-11.5") << "QTH_LONG" << QVariant(-11.5);
    QTest::newRow("height") << QByteArray("QTH_HEIGHT=0.5") << "QTH_HEIGHT" << QVariant(0.5);
    // Only '#' in the first column starts a comment. " #QTH_LAT" is a key that matches nothing, so
    // the later QTH_LAT=7 sets the value.
    QTest::newRow("blank then # is a normal line")
        << QByteArray(" #QTH_LAT=12\nQTH_LAT=7") << "QTH_LAT" << QVariant(7.0);
    QTest::newRow("comment line is skipped")
        << QByteArray("QTH_LAT=7\n#QTH_LAT=12") << "QTH_LAT" << QVariant(7.0);
    // Blanks are trimmed from the key but a tab is not, so "QTH_LAT\t" matches no key and the
    // value stays 0.
    QTest::newRow("tab before = matches no key")
        << QByteArray("QTH_LAT\t=12") << "QTH_LAT" << QVariant(0.0);
    QTest::newRow("LF line ends") << QByteArray("QTH_LAT=1\nQTH_LONG=2\n") << "QTH_LONG"
                                  << QVariant(2.0);
    // A CR alone also ends a line.
    QTest::newRow("CR line ends") << QByteArray("QTH_LAT=1\rQTH_LONG=2\r") << "QTH_LONG"
                                  << QVariant(2.0);
    // With no WEB_LISTEN line the page listens on loopback, while an empty value turns the page
    // off.
    QTest::newRow("web page on loopback unless told") << QByteArray("CALLSIGN=X") << "WEB_LISTEN"
                                                      << QVariant("127.0.0.1:8073");
    QTest::newRow("empty WEB_LISTEN turns the page off")
        << QByteArray("WEB_LISTEN=") << "WEB_LISTEN" << QVariant("");
    QTest::newRow("web token keeps its letter case")
        << QByteArray("WEB_TOKEN=AbC-def") << "WEB_TOKEN" << QVariant("AbC-def");
    QTest::newRow("web streams") << QByteArray("WEB_MAX_CLIENTS=4") << "WEB_MAX_CLIENTS"
                                 << QVariant(4);
}

void StationConfigReaderTest::readsKeys() {
    QFETCH(QByteArray, content);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    Station s(&content);
    QVERIFY(s.read);
    const StationConfig& c = s.config;
    // A row names one field, so the check dispatches on that name; an unknown name fails, which
    // catches a mistyped row.
    if (field == "TCP_PORT")
        QCOMPARE(c.TCP_PORT, expected.toInt());
    else if (field == "TLEFILE")
        QCOMPARE(c.TLEFILE, expected.toString());
    else if (field == "FILE_PATH")
        QCOMPARE(c.FILE_PATH, expected.toString());
    else if (field == "TCP_SERVER")
        QCOMPARE(c.TCP_SERVER, expected.toString());
    else if (field == "QTH_LAT")
        QCOMPARE(c.QTH_LAT, expected.toDouble());
    else if (field == "QTH_LONG")
        QCOMPARE(c.QTH_LONG, expected.toDouble());
    else if (field == "QTH_HEIGHT")
        QCOMPARE(c.QTH_HEIGHT, expected.toDouble());
    else if (field == "WEB_LISTEN")
        QCOMPARE(c.WEB_LISTEN, expected.toString());
    else if (field == "WEB_TOKEN")
        QCOMPARE(c.WEB_TOKEN, expected.toString());
    else if (field == "WEB_MAX_CLIENTS")
        QCOMPARE(c.WEB_MAX_CLIENTS, expected.toInt());
    else
        QFAIL("unknown field");
    // None of these rows may open a message box or add a problem.
    QVERIFY(s.view.messages.isEmpty());
    QVERIFY2(s.problems.isEmpty(), qPrintable(s.problems.join('\n')));
}

void StationConfigReaderTest::refusesStationCoordinates_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<QString>("problem");
    QTest::newRow("latitude of letters keeps the previous")
        << QByteArray("QTH_LAT=48\nQTH_LAT=north") << 48.0 << 0.0
        << "QTH_LAT=north is not a number";
    // 1E400 overflows a double to infinity, which is treated like text that is not a number.
    QTest::newRow("infinite latitude")
        << QByteArray("QTH_LAT=1E400") << 0.0 << 0.0 << "QTH_LAT=1E400 is not a number";
    QTest::newRow("latitude beyond the pole")
        << QByteArray("QTH_LAT=90.5") << 0.0 << 0.0 << "QTH_LAT=90.5 is out of range";
    QTest::newRow("longitude beyond -180")
        << QByteArray("QTH_LONG=-181") << 0.0 << 0.0 << "QTH_LONG=-181 is out of range";
    // The limits themselves are accepted: -90 latitude and -180 longitude raise no problem.
    QTest::newRow("poles and date line are fine")
        << QByteArray("QTH_LAT=-90\nQTH_LONG=-180") << -90.0 << -180.0 << "";
}

void StationConfigReaderTest::refusesStationCoordinates() {
    QFETCH(QByteArray, content);
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(QString, problem);
    Station s(&content);
    QCOMPARE(s.config.QTH_LAT, latitude);
    QCOMPARE(s.config.QTH_LONG, longitude);
    if (problem.isEmpty()) {
        QVERIFY(s.problems.isEmpty());
    } else {
        QCOMPARE(s.problems.size(), 1);
        // contains is used so that only the line and its reason are fixed, not the rest of the
        // wording.
        QVERIFY2(s.problems.first().contains(problem), qPrintable(s.problems.first()));
    }
}

void StationConfigReaderTest::readsStationKeys() {
    const QByteArray content("RECONNECT_S=5\nSIDS_URL= http://a/x  https://b/y \nSIDS_SPOOL_MB=20\n"
                             "TLE_URL=http://c/t\nTLE_UPDATE_H=6\nFOLLOW=AO-73; ISS (ZARYA) ;\n"
                             "MIN_EL=5\nPRE_AOS_S=30\nCALLSIGN=qq0qq\nRADIO_MODES=BPSK:1200\n"
                             "TRANSMITTERS_URL=\n");
    Station s(&content);
    // RECONNECT_S is optional, and value_or(-1) makes an absent value fail the comparison.
    QCOMPARE(s.config.RECONNECT_S.value_or(-1), 5.0);
    // URL lists split at blanks, and leading and trailing blanks are dropped.
    QCOMPARE(s.config.SIDS_URL, (QStringList{"http://a/x", "https://b/y"}));
    QCOMPARE(s.config.SIDS_SPOOL_MB, 20.0);
    QCOMPARE(s.config.TLE_URL, QStringList{"http://c/t"});
    QCOMPARE(s.config.TLE_UPDATE_H, 6.0);
    // FOLLOW splits at ';' and trims each name; the empty entry after the last ';' is dropped,
    // while inner blanks such as in "ISS (ZARYA)" stay.
    QCOMPARE(s.config.FOLLOW, (QStringList{"AO-73", "ISS (ZARYA)"}));
    QCOMPARE(s.config.MIN_EL, 5.0);
    QCOMPARE(s.config.PRE_AOS_S, 30.0);
    // CALLSIGN is stored in upper case.
    QCOMPARE(s.config.CALLSIGN, QStringLiteral("QQ0QQ"));
    QCOMPARE(s.config.RADIO_MODES, QStringLiteral("BPSK:1200"));
    QCOMPARE(s.config.TRANSMITTERS_URL, QString()); // empty: the list is not fetched

    const QByteArray none;
    // An empty file shows each default: a built-in element-file URL, a 100 MB spool, three radio
    // modes and a transmitters address, which an explicit empty line turns off.
    Station d(&none);
    QVERIFY(!d.config.RECONNECT_S.has_value()); // the front-end's own default applies
    QCOMPARE(d.config.TLE_URL, QStringList{QString::fromLatin1(kDefaultTleUrl)});
    QCOMPARE(d.config.SIDS_SPOOL_MB, 100.0);
    QCOMPARE(d.config.RADIO_MODES, QStringLiteral("AFSK:1200 FSK:9600 GMSK:9600"));
    QCOMPARE(d.config.TRANSMITTERS_URL,
             QStringLiteral("https://db.satnogs.org/api/transmitters/?format=json"));
}

void StationConfigReaderTest::orbitModel_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("problem");
    // The model defaults to plan13. The value matches in any case and is stored in lower case, and
    // a later line wins.
    QTest::newRow("default") << QByteArray("") << "plan13" << "";
    QTest::newRow("sgp4 in any case") << QByteArray("orbit_model = SGP4\n") << "sgp4" << "";
    QTest::newRow("plan13") << QByteArray("ORBIT_MODEL=sgp4\nORBIT_MODEL=plan13") << "plan13" << "";
    // An unknown model keeps the earlier one, and the problem names the value that stays.
    QTest::newRow("unknown keeps the previous")
        << QByteArray("ORBIT_MODEL=sgp4\nORBIT_MODEL=sdp8") << "sgp4"
        << "ORBIT_MODEL=sdp8 is neither plan13 nor sgp4; ORBIT_MODEL stays sgp4";
}

void StationConfigReaderTest::orbitModel() {
    QFETCH(QByteArray, content);
    QFETCH(QString, model);
    QFETCH(QString, problem);
    Station s(&content);
    QCOMPARE(s.config.ORBIT_MODEL, model);
    if (problem.isEmpty()) {
        QVERIFY(s.problems.isEmpty());
    } else {
        QCOMPARE(s.problems.size(), 1);
        QVERIFY2(s.problems.first().contains(problem), qPrintable(s.problems.first()));
    }
}

void StationConfigReaderTest::setsCaptionStatusAndSocket() {
    // The server line before the port line: the status line is rewritten with the port.
    const QByteArray content("CALLSIGN=qq0qq\r\nTCP_SERVER=localhost\r\nTCP_PORT=8100\r\n");
    Station s(&content);
    // The caption ends with the upper-case call sign, and the status label shows "[HOST:PORT]",
    // the same pair the socket receives.
    QCOMPARE(s.view.labels.value(Control::Frame3), QStringLiteral("Satellite at QTH of QQ0QQ"));
    QCOMPARE(s.view.labels.value(Control::Label2), QStringLiteral("[LOCALHOST:8100]"));
    QCOMPARE(s.socket.RemoteHost(), QStringLiteral("LOCALHOST"));
    QCOMPARE(s.socket.RemotePort(), 8100);
    QCOMPARE(s.config.FILE_PATH, s.dir.path()); // no FILE_PATH line: the program's folder

    // Relative paths lie beside conf.ini, not in the folder the program was started from.
    const QByteArray relative("FILE_PATH=Captures\nTLEFILE=sats/Amateur.tle\n");
    Station r(&relative);
    // FILE_PATH and TLEFILE both resolve against the folder that holds conf.ini.
    QCOMPARE(r.config.FILE_PATH, r.dir.path() + "/Captures");
    QCOMPARE(r.config.TLEFILE, r.dir.path() + "/sats/Amateur.tle");

    const QByteArray empty("CALLSIGN=");
    Station t(&empty);
    // An empty call sign still sets the caption, with nothing after "of ".
    QCOMPARE(t.view.labels.value(Control::Frame3), QStringLiteral("Satellite at QTH of "));
}

void StationConfigReaderTest::emptyFileChangesNothing() {
    const QByteArray content;
    // An empty file is read and applied but sets nothing: labels and socket are changed only by
    // keys present in the file.
    Station s(&content);
    QVERIFY(s.read);
    QVERIFY(s.view.messages.isEmpty());
    QVERIFY(!s.view.labels.contains(Control::Frame3));
    QVERIFY(!s.view.labels.contains(Control::Label2));
    QVERIFY(s.socket.RemoteHost().isEmpty());
    QCOMPARE(s.socket.RemotePort(), 0);
    QCOMPARE(s.config.TCP_PORT, 0);
    QVERIFY(s.config.TLEFILE.isEmpty());
}

void StationConfigReaderTest::missingFileEndsTheProgram() {
    Station s(nullptr);
    QVERIFY(!s.read);
    // A missing file gives read false and adds no problem.
    QVERIFY(s.problems.isEmpty()); // a missing file has its own message box at start-up
}

void StationConfigReaderTest::hostileContentIsReadSafely_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("port");
    QByteArray binary;
    // Since 37 is odd, each run of 256 values of i yields every byte value once, including NUL,
    // CR, LF and '='. The result is 4096 bytes of which no line sets a port.
    for (int i = 0; i < 4096; ++i)
        binary.append(static_cast<char>((i * 37) & 0xFF));
    QTest::newRow("binary") << binary << 0;
    // The length 16 is given so that the embedded NUL bytes are kept. The port still reads 81,
    // because number parsing stops at the first NUL.
    QTest::newRow("NUL bytes") << QByteArray("TCP_PORT=81\0\0=\0\n", 16) << 81;
    // A 4 MiB run of '9' is out of range, so the port keeps its earlier value of 0.
    QTest::newRow("line of megabytes")
        << (QByteArray("TCP_PORT=") + QByteArray(4 * 1024 * 1024, '9')) << 0;
    QTest::newRow("huge exponent") << QByteArray("TCP_PORT=7\nTCP_PORT=1E400") << 7;
    // An empty key matches nothing, so "=8100" does not set the port.
    QTest::newRow("only =") << QByteArray("=\n==\n=8100") << 0;
}

void StationConfigReaderTest::hostileContentIsReadSafely() {
    QFETCH(QByteArray, content);
    QFETCH(int, port);
    Station s(&content);
    // Each hostile input must still count as read, and only the resulting port is compared.
    QVERIFY(s.read);
    QCOMPARE(s.config.TCP_PORT, port);
}

QTEST_GUILESS_MAIN(StationConfigReaderTest)
#include "StationConfigReaderTest.moc"
