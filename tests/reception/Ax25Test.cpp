/*
 * Tests the AX.25 decoder through MonitorText and DecodeAx25. MonitorText turns raw frame bytes
 * into one monitor line of the form source>destination,digipeaters:info, or into a bracketed
 * malformed message. DecodeAx25 fills an Ax25Frame with each address, the control byte, the
 * protocol identifier and the info. Frames are built with the support helpers. Table rows pin the
 * exact text for SSIDs, H-bit marks, blank calls and each malformed reason. A seeded random loop
 * checks that any bytes at all give one non-empty line.
 */
#include "reception/Ax25.h"

#include "support/Ax25Frames.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace telmora;
using namespace telmora::testing;

namespace {
// Thin wrapper that keeps the tables short. The 9 bytes row shows each address is seven bytes.
// last ends the address field and hBit sets the repeated flag.
QByteArray Address(const char* call, int ssid, bool last = false, bool hBit = false) {
    return Ax25AddressField(call, ssid, last, hBit);
}
// Adds two bytes after the addresses, control and protocol identifier, so an empty info gives the
// address bytes plus two. The byte counts in the malformed rows rely on this.
QByteArray UiFrame(const QByteArray& addresses, const QByteArray& info) {
    return Ax25UiFrame(addresses, info);
}
} // namespace

class Ax25Test : public QObject {
    Q_OBJECT
private slots:
    void monitorText_data();
    void monitorText();
    void decodesEveryField();
    void controlDecidesWhetherAProtocolIdentifierFollows_data();
    void controlDecidesWhetherAProtocolIdentifierFollows();
    void anyBytesGiveOneLine();
};

void Ax25Test::monitorText_data() {
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("text");

    // Destination comes first and source second in the bytes, but the line prints them reversed,
    // source>destination.
    const QByteArray cqFromN0call = Address("CQ", 0) + Address("N0CALL", 7, true);
    QTest::newRow("UI frame") << UiFrame(cqFromN0call, "hello") << "N0CALL-7>CQ:hello";
    // SSID 0 prints no suffix, while any other SSID prints as -N.
    QTest::newRow("SSID 0 not written, 15 written")
        << UiFrame(Address("APRS", 15) + Address("DL1AB", 0, true), "x") << "DL1AB>APRS-15:x";
    QTest::newRow("empty info") << UiFrame(cqFromN0call, "") << "N0CALL-7>CQ:";
    // Space 0x20 and ~ 0x7E pass through as text. Bytes below the space, 0x7F and everything from
    // 0x80 up become lower-case <0xNN>.
    QTest::newRow("binary info as <0xNN>")
        << UiFrame(cqFromN0call, Bytes({0x00, 0x0D, 0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xC0, 0xFF}))
        << "N0CALL-7>CQ:<0x00><0x0d><0x1f> ~<0x7f><0x80><0xc0><0xff>";
    // RELAY and WIDE1 both have the H bit set, but only the last repeated digipeater, WIDE1-1,
    // gets the asterisk.
    QTest::newRow("digipeaters, the last repeated one marked")
        << UiFrame(Address("CQ", 0) + Address("N0CALL", 7) + Address("RELAY", 0, false, true) +
                       Address("WIDE1", 1, false, true) + Address("WIDE2", 2, true),
                   "x")
        << "N0CALL-7>CQ,RELAY,WIDE1-1*,WIDE2-2:x";
    QTest::newRow("no digipeater repeated")
        << UiFrame(Address("CQ", 0) + Address("N0CALL", 0) + Address("WIDE2", 2, true), "")
        << "N0CALL>CQ,WIDE2-2:";
    // Eight digipeaters is still accepted, for ten addresses in all; only the eighth is marked
    // last and repeated.
    QByteArray eight = Address("CQ", 0) + Address("N0CALL", 0);
    for (int i = 1; i <= 8; ++i)
        eight += Address("DIGI", i, i == 8, i == 8);
    QTest::newRow("eight digipeaters")
        << UiFrame(eight, "8")
        << "N0CALL>CQ,DIGI-1,DIGI-2,DIGI-3,DIGI-4,DIGI-5,DIGI-6,DIGI-7,DIGI-8*:8";
    // The H bit on destination or source never produces an asterisk, since marking applies only to
    // digipeaters.
    QTest::newRow("H bit of destination and source is no mark")
        << UiFrame(Address("CQ", 0, false, true) + Address("N0CALL", 1, true, true), "c")
        << "N0CALL-1>CQ:c";
    // Some satellites fill the calls with blanks: still a frame, the calls shown empty.
    QTest::newRow("blank destination")
        << UiFrame(Address("", 0) + Address("N0CALL", 0, true), "tlm") << "N0CALL>:tlm";
    QTest::newRow("blank source") << UiFrame(Address("CQ", 0) + Address("", 0, true), "tlm")
                                  << ">CQ:tlm";
    QTest::newRow("both calls blank")
        << UiFrame(Address("", 0) + Address("", 0, true), Bytes({0x00, 0x41})) << ">:<0x00>A";
    // A blank call still shows its SSID suffix, giving -15 for the source and -1 for the
    // destination.
    QTest::newRow("blank calls with SSIDs")
        << UiFrame(Address("", 1) + Address("", 15, true), "") << "-15>-1:";
    // A blank repeated digipeater leaves only the asterisk after the comma.
    QTest::newRow("blank digipeater")
        << UiFrame(Address("CQ", 0) + Address("N0CALL", 0) + Address("", 0, true, true), "")
        << "N0CALL>CQ,*:";

    // Nine digipeaters make eleven addresses of 7 bytes, so 77 bytes plus control and identifier
    // give the 79 bytes in the message.
    QByteArray nine = Address("CQ", 0) + Address("N0CALL", 0);
    for (int i = 1; i <= 9; ++i)
        nine += Address("DIGI", i, i == 9);
    QTest::newRow("nine digipeaters")
        << UiFrame(nine, "")
        << QString("[malformed AX.25: %1 bytes, more than 8 digipeaters]").arg(nine.size() + 2);
    // Anything shorter than the 14 bytes of two addresses gets this reason. The one-byte row shows
    // the singular "byte".
    QTest::newRow("empty") << QByteArray()
                           << "[malformed AX.25: 0 bytes, too short for two addresses]";
    QTest::newRow("one byte") << Bytes({0x82})
                              << "[malformed AX.25: 1 byte, too short for two addresses]";
    QTest::newRow("9 bytes") << Address("CQ", 0) + "ab"
                             << "[malformed AX.25: 9 bytes, too short for two addresses]";
    // Three addresses, none marked last, followed by two stray bytes make 23 bytes without a
    // terminating address.
    QTest::newRow("address field not terminated")
        << Address("CQ", 0) + Address("N0CALL", 0) + Address("X", 0) + "ab"
        << "[malformed AX.25: 23 bytes, address field not terminated]";
    // The destination carries the last mark, so the field ends before a source exists.
    QTest::newRow("address field ends after one address")
        << UiFrame(Address("CQ", 0, true) + Address("N0CALL", 0, true), "")
        << "[malformed AX.25: 16 bytes, address field ends after one address]";
    // Exactly the two addresses, 14 bytes, with nothing after them.
    QTest::newRow("no control byte")
        << cqFromN0call << "[malformed AX.25: 14 bytes, no control byte]";
    // Control 0x03 is the UI value from the table further down, which needs a protocol identifier
    // byte that is absent here.
    QTest::newRow("UI frame without protocol identifier")
        << cqFromN0call + Bytes({0x03}) << "[malformed AX.25: 15 bytes, no protocol identifier]";
    // Call signs are counted from 1, so the source is address 2. A blank between characters makes
    // the call invalid.
    QTest::newRow("blank inside a call sign")
        << UiFrame(Address("CQ", 0) + Address("N0 CAL", 0, true), "")
        << "[malformed AX.25: 16 bytes, invalid call sign in address 2]";
    // An all-blank call is accepted, but leading blanks before characters are not.
    QTest::newRow("blank after a blank is no call sign")
        << UiFrame(Address("", 0) + Address("  N0CA", 0, true), "")
        << "[malformed AX.25: 16 bytes, invalid call sign in address 2]";
    QTest::newRow("control character in a call sign")
        << UiFrame(Address("CQ", 0) + Address("N0\x01", 0, true), "")
        << "[malformed AX.25: 16 bytes, invalid call sign in address 2]";
}

void Ax25Test::monitorText() {
    QFETCH(QByteArray, frame);
    QFETCH(QString, text);
    // Each row compares the whole line exactly, so any change in spacing or hex case fails.
    QCOMPARE(MonitorText(QByteArrayView(frame)), text);
}

// The source carries the H bit and the single digipeater is marked last and repeated. DecodeAx25
// reports the source H bit in the struct even though MonitorText never marks it.
void Ax25Test::decodesEveryField() {
    const QByteArray bytes = Address("BEACON", 3) + Address("OSCAR7", 11, false, true) +
                             Address("WIDE1", 1, true, true) + Bytes({0x13, 0xCC}) + "info";
    Ax25Frame frame;
    QString reason;
    QVERIFY(DecodeAx25(bytes, frame, reason));
    QCOMPARE(frame.destination.callsign, "BEACON");
    QCOMPARE(frame.destination.ssid, 3);
    QCOMPARE(frame.destination.hBit, false);
    QCOMPARE(frame.source.callsign, "OSCAR7");
    QCOMPARE(frame.source.ssid, 11);
    QCOMPARE(frame.source.hBit, true);
    QCOMPARE(frame.digipeaters.size(), 1);
    // Text() formats a call with its SSID suffix, as in the monitor line.
    QCOMPARE(frame.digipeaters[0].Text(), "WIDE1-1");
    QCOMPARE(frame.digipeaters[0].hBit, true);
    QCOMPARE(frame.control, 0x13); // UI with the poll bit
    QVERIFY(frame.hasPid);
    QCOMPARE(frame.pid, 0xCC);
    QCOMPARE(frame.info, QByteArray("info"));
}

void Ax25Test::controlDecidesWhetherAProtocolIdentifierFollows_data() {
    QTest::addColumn<int>("control");
    QTest::addColumn<bool>("hasPid");
    QTest::addColumn<QByteArray>("info");
    QTest::newRow("UI") << 0x03 << true << QByteArray("rest");
    QTest::newRow("I frame") << 0x10 << true << QByteArray("rest");
    QTest::newRow("SABM (U frame)") << 0x2F << false << QByteArray("\xF0rest");
    QTest::newRow("RR (S frame)") << 0x01 << false << QByteArray("\xF0rest");
}

void Ax25Test::controlDecidesWhetherAProtocolIdentifierFollows() {
    QFETCH(int, control);
    QFETCH(bool, hasPid);
    QFETCH(QByteArray, info);
    Ax25Frame frame;
    QString reason;
    QVERIFY(
        DecodeAx25(Address("CQ", 0) + Address("N0CALL", 0, true) + Bytes({control, 0xF0}) + "rest",
                   frame, reason));
    QCOMPARE(frame.hasPid, hasPid);
    QCOMPARE(frame.info, info);
}

// Even rounds use 0 to 39 random bytes. Odd rounds cut a valid frame to a random prefix and
// overwrite one byte. The fixed seed 1234 makes any failing round reproducible.
void Ax25Test::anyBytesGiveOneLine() {
    // Random bytes, and random damage to a sound frame, never crash and give one line.
    const QByteArray sound =
        UiFrame(Address("CQ", 0) + Address("N0CALL", 7) + Address("WIDE1", 1, true, true), "hello");
    QRandomGenerator random(1234);
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes;
        if (round % 2 == 0) {
            bytes.resize(random.bounded(40));
            for (char& b : bytes)
                b = static_cast<char>(random.bounded(256));
        } else {
            bytes = sound.left(random.bounded(sound.size() + 1));
            if (!bytes.isEmpty())
                bytes[random.bounded(bytes.size())] = static_cast<char>(random.bounded(256));
        }
        const QString text = MonitorText(QByteArrayView(bytes));
        QVERIFY(!text.isEmpty());
        // A carriage return or line feed would split one frame's output into several lines. The
        // failing text is shown on a mismatch.
        QVERIFY2(!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')),
                 qPrintable(text));
    }
}

QTEST_GUILESS_MAIN(Ax25Test)
#include "Ax25Test.moc"
