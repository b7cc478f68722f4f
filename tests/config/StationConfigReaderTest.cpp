#include "config/StationConfigReader.h"

#include "FakeView.h"
#include "RecordingTcpSocket.h"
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
    bool read = false;

    explicit Station(const QByteArray* content) {
        view.appDir = dir.path();
        if (content != nullptr) {
            QFile file(dir.filePath(QStringLiteral("conf.ini")));
            if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write conf.ini");
            file.write(*content);
        }
        read = ReadStationConfig(config, dir.filePath(QStringLiteral("conf.ini")), dir.path(), view,
                                 socket);
    }
};

} // namespace

class StationConfigReaderTest : public QObject {
    Q_OBJECT
private slots:
    void readsKeys_data();
    void readsKeys();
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

    QTest::newRow("lower-case key, blanks around =")
        << QByteArray("tcp_port = 8100\r\n") << "TCP_PORT" << QVariant(8100);
    QTest::newRow("port halves to even, down")
        << QByteArray("TCP_PORT=80.5") << "TCP_PORT" << QVariant(80);
    QTest::newRow("port halves to even, up")
        << QByteArray("TCP_PORT=81.5") << "TCP_PORT" << QVariant(82);
    QTest::newRow("port of letters is 0")
        << QByteArray("TCP_PORT=abc") << "TCP_PORT" << QVariant(0);
    QTest::newRow("port out of 32-bit range keeps the previous")
        << QByteArray("TCP_PORT=8100\nTCP_PORT=99999999999") << "TCP_PORT" << QVariant(8100);
    QTest::newRow("value keeps its =")
        << QByteArray("TLEFILE=/data/a=b.tle") << "TLEFILE" << QVariant("/data/a=b.tle");
    QTest::newRow("paths keep their letter case")
        << QByteArray("FILE_PATH=/home/Op/Captures\nTLEFILE=Sats/Amateur.tle") << "FILE_PATH"
        << QVariant("/home/Op/Captures");
    QTest::newRow("element file keeps its letter case")
        << QByteArray("tlefile=/Sats/Amateur.tle") << "TLEFILE" << QVariant("/Sats/Amateur.tle");
    QTest::newRow("server in upper case")
        << QByteArray("TCP_SERVER=localhost") << "TCP_SERVER" << QVariant("LOCALHOST");
    QTest::newRow("second FILE_PATH wins")
        << QByteArray("FILE_PATH=/a\nFILE_PATH=/b") << "FILE_PATH" << QVariant("/b");
    QTest::newRow("decimal comma ends the number")
        << QByteArray("QTH_LAT=48,5") << "QTH_LAT" << QVariant(48.0);
    QTest::newRow("west longitude")
        << QByteArray("QTH_LONG=-11.5") << "QTH_LONG" << QVariant(-11.5);
    QTest::newRow("height") << QByteArray("QTH_HEIGHT=0.5") << "QTH_HEIGHT" << QVariant(0.5);
    QTest::newRow("blank then # is a normal line")
        << QByteArray(" #QTH_LAT=12\nQTH_LAT=7") << "QTH_LAT" << QVariant(7.0);
    QTest::newRow("comment line is skipped")
        << QByteArray("QTH_LAT=7\n#QTH_LAT=12") << "QTH_LAT" << QVariant(7.0);
    QTest::newRow("tab before = matches no key")
        << QByteArray("QTH_LAT\t=12") << "QTH_LAT" << QVariant(0.0);
    QTest::newRow("LF line ends") << QByteArray("QTH_LAT=1\nQTH_LONG=2\n") << "QTH_LONG"
                                  << QVariant(2.0);
    QTest::newRow("CR line ends") << QByteArray("QTH_LAT=1\rQTH_LONG=2\r") << "QTH_LONG"
                                  << QVariant(2.0);
}

void StationConfigReaderTest::readsKeys() {
    QFETCH(QByteArray, content);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    Station s(&content);
    QVERIFY(s.read);
    const StationConfig& c = s.config;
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
    else
        QFAIL("unknown field");
    QVERIFY(s.view.messages.isEmpty());
}

void StationConfigReaderTest::setsCaptionStatusAndSocket() {
    // The server line before the port line: the status line is rewritten with the port.
    const QByteArray content("CALLSIGN=qq0qq\r\nTCP_SERVER=localhost\r\nTCP_PORT=8100\r\n");
    Station s(&content);
    QCOMPARE(s.view.labels.value(Control::Frame3), QStringLiteral("Satellite at QTH of QQ0QQ"));
    QCOMPARE(s.view.labels.value(Control::Label2), QStringLiteral("[LOCALHOST:8100]"));
    QCOMPARE(s.socket.RemoteHost(), QStringLiteral("LOCALHOST"));
    QCOMPARE(s.socket.RemotePort(), 8100);
    QCOMPARE(s.config.FILE_PATH, s.dir.path()); // no FILE_PATH line: the program's folder

    // Relative paths lie beside conf.ini, not in the folder the program was started from.
    const QByteArray relative("FILE_PATH=Captures\nTLEFILE=sats/Amateur.tle\n");
    Station r(&relative);
    QCOMPARE(r.config.FILE_PATH, r.dir.path() + "/Captures");
    QCOMPARE(r.config.TLEFILE, r.dir.path() + "/sats/Amateur.tle");

    const QByteArray empty("CALLSIGN=");
    Station t(&empty);
    QCOMPARE(t.view.labels.value(Control::Frame3), QStringLiteral("Satellite at QTH of "));
}

void StationConfigReaderTest::emptyFileChangesNothing() {
    const QByteArray content;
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
    QCOMPARE(s.view.messages, QStringList{QStringLiteral("Config / SAT_APP File Not Found")});
}

void StationConfigReaderTest::hostileContentIsReadSafely_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("port");
    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary.append(static_cast<char>((i * 37) & 0xFF));
    QTest::newRow("binary") << binary << 0;
    QTest::newRow("NUL bytes") << QByteArray("TCP_PORT=81\0\0=\0\n", 16) << 81;
    QTest::newRow("line of megabytes")
        << (QByteArray("TCP_PORT=") + QByteArray(4 * 1024 * 1024, '9')) << 0;
    QTest::newRow("huge exponent") << QByteArray("TCP_PORT=7\nTCP_PORT=1E400") << 7;
    QTest::newRow("only =") << QByteArray("=\n==\n=8100") << 0;
}

void StationConfigReaderTest::hostileContentIsReadSafely() {
    QFETCH(QByteArray, content);
    QFETCH(int, port);
    Station s(&content);
    QVERIFY(s.read);
    QCOMPARE(s.config.TCP_PORT, port);
}

QTEST_GUILESS_MAIN(StationConfigReaderTest)
#include "StationConfigReaderTest.moc"
