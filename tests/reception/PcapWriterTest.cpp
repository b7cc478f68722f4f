/*
 * Checks the exact pcap bytes produced for a capture: the fixed 24-byte file header, and one
 * record per KISS frame. A record is a 16-byte little-endian header (seconds, microseconds,
 * captured length, original length) followed by the KISS type byte and the frame data. Each row
 * gives a millisecond UTC time, a type byte and data, and lists every expected byte.
 */
#include "reception/PcapWriter.h"

#include "support/Ax25Frames.h"

#include <QtTest>

using namespace telmora;
using namespace telmora::testing;

class PcapWriterTest : public QObject {
    Q_OBJECT
private slots:
    void fileHeaderNamesLinkType202();
    void record_data();
    void record();
};

void PcapWriterTest::fileHeaderNamesLinkType202() {
    // Magic (microseconds), version 2.4, zone 0, accuracy 0, snap length 262144, link 202.
    QCOMPARE(PcapFileHeader().toHex(' '),
             QByteArray("d4 c3 b2 a1 02 00 04 00 00 00 00 00 00 00 00 00 00 00 04 00 ca 00 00 00"));
}

void PcapWriterTest::record_data() {
    QTest::addColumn<qint64>("utcMs");
    QTest::addColumn<int>("typeByte");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("record");
    // 1605357296 s = 0x5FAFCEF0, 789000 us = 0x000C0A08.
    QTest::newRow("data frame") << 1605357296789LL << 0x00 << Bytes({0xC0, 0x41})
                                << Bytes({0xF0, 0xCE, 0xAF, 0x5F, 0x08, 0x0A, 0x0C, 0x00, 3, 0, 0,
                                          0, 3, 0, 0, 0, 0x00, 0xC0, 0x41});
    // 1000 ms gives 1 s and 0 us, and both lengths are 1 because they count the type byte even
    // when there is no data.
    QTest::newRow("port 1, command 6, no data")
        << 1000LL << 0x16 << QByteArray()
        << Bytes({1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x16});
    // 2000 ms is exactly 2 s with 0 us; the length 2 is the type byte plus 'x'.
    QTest::newRow("whole second") << 2000LL << 0x00 << QByteArray("x")
                                  << Bytes({2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0x00,
                                            'x'});
}

void PcapWriterTest::record() {
    QFETCH(qint64, utcMs);
    QFETCH(int, typeByte);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, record);
    // The high nibble of the type byte is the port and the low nibble is the command, so 0x16 is
    // port 1, command 6; PcapRecord has to join them back into 0x16.
    const KissFrame frame{static_cast<quint8>(typeByte >> 4), static_cast<quint8>(typeByte & 0xF),
                          data};
    // Comparing hex text makes a mismatch print readably.
    QCOMPARE(PcapRecord(utcMs, frame).toHex(' '), record.toHex(' '));
}

QTEST_GUILESS_MAIN(PcapWriterTest)
#include "PcapWriterTest.moc"
