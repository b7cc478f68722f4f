/*
 * Exercises the reception formatting helpers: hex text for bytes and words, lenient hex parsing, a
 * hex dump and a character view, and address labels decoded from raw KISS chunks. FormatHexDump
 * and FormatAsciiView take HexText output, not raw bytes, so those tests go through HexText first.
 * The local helpers build byte strings and a KISS-wrapped UI frame without calling the code under
 * test. Most tests are data-driven and pair an input with its exact expected text.
 */
#include "reception/PacketFormat.h"

#include <QtTest>
#include <string>

using namespace telmora;

namespace {
// Each int is truncated to a char, so values above 127 keep only their low eight bits.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values)
        bytes += static_cast<char>(v);
    return bytes;
}

// Byte i is i % 256, wrapping every 256 bytes; the dump tests rely on this to predict the contents
// of any row.
std::string Counting(int n) {
    std::string bytes;
    for (int i = 0; i < n; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

// A KISS data frame as a modem sends it: delimiter, command 0, destination and source
// (each character shifted one bit left), control 0x03, protocol 0xF0, information.
std::string KissFrame(const std::string& dest, const std::string& source, const std::string& info) {
    std::string frame = Bytes({0xC0, 0x00});
    // Appends one 7-byte address: the call padded with blanks to six characters, each shifted left
    // one bit, followed by the given SSID byte.
    auto address = [&](const std::string& call, int ssidByte) {
        std::string padded = call;
        padded.resize(6, ' ');
        for (char c : padded)
            frame += static_cast<char>(c << 1);
        frame += static_cast<char>(ssidByte);
    };
    address(dest, 0xE0);
    // The source's SSID byte 0x61 has its low bit set, which ends the address field before control
    // and protocol.
    address(source, 0x61);
    frame += Bytes({0x03, 0xF0});
    frame += info;
    frame += static_cast<char>(0xC0);
    return frame;
}
} // namespace

class PacketFormatTest : public QObject {
    Q_OBJECT
private slots:
    void hexByte_data();
    void hexByte();
    void hexWord_data();
    void hexWord();
    void parseHexNumber_data();
    void parseHexNumber();
    void hexText();
    void hexDump_data();
    void hexDump();
    void hexDumpOfAVeryLargeChunkKeepsEveryRow();
    void asciiView_data();
    void asciiView();
    void addressCharacterRoundsHalfToEven_data();
    void addressCharacterRoundsHalfToEven();
    void decodeAddresses_data();
    void decodeAddresses();
};

void PacketFormatTest::hexByte_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "00";
    QTest::newRow("below 16 gets a zero") << 10 << "0A";
    QTest::newRow("16") << 16 << "10";
    QTest::newRow("delimiter") << 0xC0 << "C0";
    QTest::newRow("255") << 255 << "FF";
}

void PacketFormatTest::hexByte() {
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(HexByte(value)), text);
}

void PacketFormatTest::hexWord_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "0000";
    QTest::newRow("15") << 15 << "000F";
    QTest::newRow("16") << 16 << "0010";
    QTest::newRow("255") << 255 << "00FF";
    QTest::newRow("256") << 256 << "0100";
    QTest::newRow("4095") << 4095 << "0FFF";
    QTest::newRow("4096") << 4096 << "1000";
    QTest::newRow("65535") << 65535 << "FFFF";
    // HexWord pads to at least four digits but never cuts digits off, so 65536 comes out with
    // five.
    QTest::newRow("65536 gives five digits") << 65536 << "10000";
    QTest::newRow("largest") << 0x7FFFFFFF << "7FFFFFFF";
    // A negative value prints all 32 bits, so the value is formatted as unsigned.
    QTest::newRow("negative as two's complement") << -1 << "FFFFFFFF";
}

void PacketFormatTest::hexWord() {
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(HexWord(value)), text);
}

void PacketFormatTest::parseHexNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("two digits") << "C0" << 0xC0;
    QTest::newRow("lower case") << "db" << 0xDB;
    QTest::newRow("0x prefix") << "0x1F" << 0x1F;
    QTest::newRow("0X prefix") << "0X1f" << 0x1F;
    QTest::newRow("&H prefix") << "&HFF" << 255;
    QTest::newRow("&h prefix") << "&h10" << 16;
    // Parsing stops at the first character that is not a hex digit and returns what was read so
    // far; "1G5" stops at G and gives 1.
    QTest::newRow("stops at a non-digit") << "1G5" << 1;
    QTest::newRow("stops at the blank of the hex text") << "41 " << 0x41;
    QTest::newRow("no digit") << "zz" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("prefix alone") << "0x" << 0;
    QTest::newRow("eight digits") << "7FFFFFFF" << 0x7FFFFFFF;
    // Eight F digits fill 32 bits and come back as -1 in an int.
    QTest::newRow("all bits") << "FFFFFFFF" << -1;
    // A ninth significant digit would overflow 32 bits, and the result is then 0 rather than a
    // truncated value.
    QTest::newRow("too many digits fails") << "100000000" << 0;
    // Only significant digits count toward the eight-digit limit, so twelve digits with leading
    // zeros still give 0x41.
    QTest::newRow("leading zeros are no overflow") << "000000000041" << 0x41;
}

void PacketFormatTest::parseHexNumber() {
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(ParseHexNumber(text.toStdString()), value);
}

void PacketFormatTest::hexText() {
    // Each byte becomes two upper-case digits and a blank, including after the last byte; an empty
    // input gives an empty string.
    QCOMPARE(QString::fromStdString(HexText(Bytes({0xC0, 0x00, 0x1F, 0xFF}))),
             QStringLiteral("C0 00 1F FF "));
    QCOMPARE(HexText(""), std::string());
}

void PacketFormatTest::hexDump_data() {
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("dump");
    // A row is a four-digit hex offset, a colon, up to sixteen hex bytes each followed by a blank,
    // and then CR LF.
    const QString row0 =
        QStringLiteral("0000: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \r\n");
    // No bytes give no rows at all, not an empty row.
    QTest::newRow("empty") << 0 << QString();
    QTest::newRow("one byte") << 1 << "0000: 00 \r\n";
    QTest::newRow("15 bytes") << 15 << "0000: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E \r\n";
    QTest::newRow("16 bytes, one row") << 16 << row0;
    // The second row starts at offset 0x10, and a partial row is ended with CR LF like a full one.
    QTest::newRow("17 bytes, second row of one") << 17 << row0 + "0010: 10 \r\n";
    QTest::newRow("33 bytes") << 33
                              << row0 + "0010: 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F \r\n"
                                        "0020: 20 \r\n";
}

void PacketFormatTest::hexDump() {
    QFETCH(int, bytes);
    QFETCH(QString, dump);
    QCOMPARE(QString::fromStdString(FormatHexDump(HexText(Counting(bytes)))), dump);
}

// Chunks far beyond what fits 16-bit positions still show every row and every byte.
void PacketFormatTest::hexDumpOfAVeryLargeChunkKeepsEveryRow() {
    // 70000 bytes need 4375 rows, which goes past offset 0xFFFF.
    const int n = 70000;
    const std::string hex = HexText(Counting(n));
    const std::string dump = FormatHexDump(hex);
    const QStringList rows = QString::fromStdString(dump).split(QStringLiteral("\r\n"));
    // (70000 + 15) / 16 = 4375 rows, and splitting after the final CR LF adds one empty string,
    // giving 4376.
    QCOMPARE(rows.size(), (n + 15) / 16 + 1); // the text ends with a line end
    // Row 4096 starts at 4096 * 16 = 65536 = 0x10000, so the offset grows to five digits, and its
    // bytes restart at 00 because 65536 % 256 = 0.
    QCOMPARE(rows.at(4096),
             QStringLiteral("10000: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F "));
    // The last row is 4374 at offset 69984 = 0x11160; 69984 % 256 = 0x60, and 70000 - 69984 = 16
    // makes it a full row.
    QCOMPARE(rows.at(rows.size() - 2),
             QStringLiteral("11160: 60 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F "));
    const QString view = FormatAsciiView(hex);
    // The view has exactly one character per byte, with no separators or line ends.
    QCOMPARE(view.size(), n);
    QCOMPARE(view.at(n - 1), QChar(u'o')); // 69999 % 256 = 0x6F
}

void PacketFormatTest::asciiView_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("view");
    QTest::newRow("empty") << QByteArray() << QString();
    // Bytes below 0x20 show as dots.
    QTest::newRow("control bytes show as dots") << QByteArray("\x00\x01\x1F", 3) << "...";
    QTest::newRow("blank and letters") << QByteArray("\x20\x41z~") << " Az~";
    QTest::newRow("delimiter is the character 192") << QByteArray("\xC0") << QString(QChar(0xC0));
    QTest::newRow("127 is kept") << QByteArray("\x7F") << QString(QChar(0x7F));
    // Bytes from 0x80 up follow a code page in which 0x80 is the euro sign, as in Windows-1252, so
    // they are not plain Latin-1.
    QTest::newRow("128 is the euro sign") << QByteArray("\x80") << QString(QChar(0x20AC));
    QTest::newRow("255") << QByteArray("\xFF") << QString(QChar(0xFF));
}

void PacketFormatTest::asciiView() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, view);
    QCOMPARE(FormatAsciiView(HexText(bytes.toStdString())), view);
}

void PacketFormatTest::addressCharacterRoundsHalfToEven_data() {
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("code");
    QTest::newRow("even byte halves") << 0x82 << 0x41;
    // AddressCharacterCode halves the byte and rounds a half to the even neighbour: 0x41 = 65
    // gives 32.5 and then 32, 0x43 = 67 gives 33.5 and then 34, and 255 gives 127.5 and then 128.
    QTest::newRow("0x41 gives a blank") << 0x41 << 32;
    QTest::newRow("0x43 gives 34") << 0x43 << 34;
    QTest::newRow("1 gives 0") << 1 << 0;
    QTest::newRow("3 gives 2") << 3 << 2;
    QTest::newRow("255 gives 128") << 255 << 128;
}

void PacketFormatTest::addressCharacterRoundsHalfToEven() {
    QFETCH(int, byte);
    QFETCH(int, code);
    QCOMPARE(AddressCharacterCode(static_cast<unsigned char>(byte)), code);
}

void PacketFormatTest::decodeAddresses_data() {
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QString>("label");
    // The header of this frame is 18 bytes: 2 KISS bytes, two 7-byte addresses, control at index
    // 16 and protocol at index 17.
    const std::string frame = KissFrame("APDW15", "WB2OSZ", "hello");
    QTest::newRow("one frame") << QByteArray::fromStdString(frame) << "AX.25: fm: WB2OSZ -> APDW15";
    // The six-character padding of short calls stays in the label.
    QTest::newRow("short calls keep their padding")
        << QByteArray::fromStdString(KissFrame("CQ", "K2XYZ", "x"))
        << "AX.25: fm: K2XYZ  -> CQ    ";
    QTest::newRow("18 bytes are enough")
        << QByteArray::fromStdString(frame.substr(0, 18)) << "AX.25: fm: WB2OSZ -> APDW15";
    // Without the protocol byte at index 17, DecodeAddresses gives an empty label.
    QTest::newRow("17 bytes are not") << QByteArray::fromStdString(frame.substr(0, 17)) << "";
    std::string otherProtocol = frame;
    // Any protocol byte other than 0xF0 also gives an empty label.
    otherProtocol[17] = static_cast<char>(0xCF);
    QTest::newRow("another protocol byte") << QByteArray::fromStdString(otherProtocol) << "";
    // Only the first frame in the chunk is labelled; the second frame's addresses are ignored.
    QTest::newRow("two frames: the first one's places")
        << QByteArray::fromStdString(frame + KissFrame("BEACON", "N0CALL", "y"))
        << "AX.25: fm: WB2OSZ -> APDW15";
    // Index 2 is the destination's first character, and index 9 is the source's first, after the 2
    // KISS bytes and the destination's 7.
    std::string odd = frame;
    odd[2] = 0x41; // a half rounds to the even neighbour: a blank
    odd[9] = 0x43; // 33.5 -> 34, the double quote
    QTest::newRow("odd bytes") << QByteArray::fromStdString(odd) << "AX.25: fm: \"B2OSZ ->  PDW15";
}

void PacketFormatTest::decodeAddresses() {
    QFETCH(QByteArray, chunk);
    QFETCH(QString, label);
    QCOMPARE(DecodeAddresses(chunk.toStdString()), label);
}

QTEST_GUILESS_MAIN(PacketFormatTest)
#include "PacketFormatTest.moc"
