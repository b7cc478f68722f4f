/*
 * Builds the bytes of a libpcap capture: one 24-byte file header, then one record per KISS frame,
 * each record a 16-byte header of seconds, microseconds and two equal lengths followed by the
 * packet. Every field is appended little-endian, and readers take the byte order from the magic
 * number written first.
 */
#include "reception/PcapWriter.h"

#include <QtEndian>

namespace telmora {

namespace {
constexpr quint32 kMagicMicroseconds = 0xA1B2C3D4;
constexpr quint16 kVersionMajor = 2;
constexpr quint16 kVersionMinor = 4;
// Room for the longest frame the deframer keeps.
constexpr quint32 kSnapLength = 262144;

template <typename T> void AppendLittleEndian(QByteArray& bytes, T value) {
    const T le = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&le), sizeof le);
}

qint64 FloorDiv(qint64 a, qint64 b) {
    // Rounds toward minus infinity: -1500 / 1000 gives -2 rather than -1, so the microsecond part
    // stays within 0..999999 (here 500000).
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}
} // namespace

QByteArray PcapFileHeader() {
    QByteArray header;
    AppendLittleEndian<quint32>(header, kMagicMicroseconds);
    AppendLittleEndian<quint16>(header, kVersionMajor);
    AppendLittleEndian<quint16>(header, kVersionMinor);
    AppendLittleEndian<qint32>(header, 0);  // time zone: UTC
    AppendLittleEndian<quint32>(header, 0); // accuracy of timestamps
    AppendLittleEndian<quint32>(header, kSnapLength);
    AppendLittleEndian<quint32>(header, kLinkTypeAx25Kiss);
    return header;
}

QByteArray PcapRecord(qint64 utcMs, const KissFrame& frame) {
    // One extra byte for the KISS type byte that is written before the frame data.
    const auto length = static_cast<quint32>(1 + frame.data.size());
    const qint64 seconds = FloorDiv(utcMs, 1000);
    QByteArray record;
    record.reserve(16 + static_cast<qsizetype>(length));
    AppendLittleEndian<quint32>(record, static_cast<quint32>(seconds));
    AppendLittleEndian<quint32>(record, static_cast<quint32>((utcMs - seconds * 1000) * 1000));
    AppendLittleEndian<quint32>(record, length); // bytes kept
    AppendLittleEndian<quint32>(record, length); // bytes on the wire
    record += static_cast<char>(frame.TypeByte());
    record += frame.data;
    return record;
}

} // namespace telmora
