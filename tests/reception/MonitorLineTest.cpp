/*
 * Checks that MonitorLine turns one received KISS frame into a single monitor line with a
 * timestamp. Each data row gives a port, a command, a payload and the expected line. The test
 * builds a KissFrame from the first three and compares MonitorLine's result, called with a fixed
 * time text, to that line. The rows cover data frames from port 0 and from another port, blank
 * call signs, a payload too short for two addresses, and command frames.
 */
#include "reception/MonitorLine.h"

#include <QtTest>

using namespace telmora;

namespace {
// A UI frame from N0CALL-7 to CQ, protocol 0xF0.
QByteArray UiFrame(const QByteArray& info) {
    QByteArray bytes;
    // Each character of the call is shifted left one bit, and blanks pad CQ to six characters.
    for (char c : QByteArray("CQ    "))
        bytes += static_cast<char>(c << 1);
    // The destination's SSID byte is 0x60: SSID 0 with the low bit clear, because another address
    // follows.
    bytes += '\x60';
    for (char c : QByteArray("N0CALL"))
        bytes += static_cast<char>(c << 1);
    // 0x61 sets the low bit that ends the address list, and 7 << 1 puts SSID 7 above it, so the
    // byte is 0x6F.
    bytes += static_cast<char>(0x61 | 7 << 1);
    return bytes + "\x03\xF0" + info;
}
} // namespace

class MonitorLineTest : public QObject {
    Q_OBJECT
private slots:
    void line_data();
    void line();
};

void MonitorLineTest::line_data() {
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("line");
    const QString at = QStringLiteral("2020-11-14 12:34:56.789 UTC ");
    // The carriage return in the info is printed as <0x0d>, so control bytes appear in the line as
    // hex.
    QTest::newRow("data frame") << 0 << 0 << UiFrame("hi\r") << at + "N0CALL-7>CQ:hi<0x0d>";
    QTest::newRow("data frame from port 2")
        << 2 << 0 << UiFrame("x") << at + "[port 2] N0CALL-7>CQ:x";
    QByteArray blankCalls = UiFrame("tlm");
    // A shifted blank is 0x40; filling both six-character calls with it makes them decode as
    // empty, so only the source's -7 and the info remain.
    blankCalls.replace(0, 6, QByteArray(6, ' ' << 1));
    blankCalls.replace(7, 6, QByteArray(6, ' ' << 1));
    // The separators stay in place even with empty calls: "-7", ">", nothing, ":", then the info.
    QTest::newRow("data frame with blank calls") << 0 << 0 << blankCalls << at + "-7>:tlm";
    QTest::newRow("malformed data frame")
        << 0 << 0 << QByteArray("short")
        << at + "[malformed AX.25: 5 bytes, too short for two addresses]";
    QTest::newRow("command frame")
        << 0 << 9 << QByteArray(8, 'x') << at + "[KISS command 9, port 0, 8 bytes]";
    QTest::newRow("command frame of one byte")
        << 3 << 1 << QByteArray(1, '\x20') << at + "[KISS command 1, port 3, 1 byte]";
    QTest::newRow("return command")
        << 15 << 15 << QByteArray() << at + "[KISS command 15, port 15, 0 bytes]";
}

void MonitorLineTest::line() {
    QFETCH(int, port);
    QFETCH(int, command);
    QFETCH(QByteArray, data);
    QFETCH(QString, line);
    // The int columns are narrowed to quint8, and every row keeps port and command within 0..15.
    const KissFrame frame{static_cast<quint8>(port), static_cast<quint8>(command), data};
    QCOMPARE(MonitorLine(QStringLiteral("2020-11-14 12:34:56.789"), frame), line);
}

QTEST_GUILESS_MAIN(MonitorLineTest)
#include "MonitorLineTest.moc"
