/*
 * Turns a SidsReport into the compact little-endian record the spool stores, and back.
 * PackSidsReport sizes the buffer exactly, then writes the fixed numbers, the two length-prefixed
 * texts and the frame in one pass. UnpackSidsReport reads them in the same order and checks bounds
 * before each text.
 */
#include "forwarding/SidsRecord.h"

#include <QtEndian>
#include <cstring>

namespace telmora {

namespace {

constexpr quint8 kFormat = 1;
// Format byte, utcMs, noradId and four doubles: 1 + 8 + 4 + 32 = 45 bytes.
constexpr int kFixedBytes = 1 + 8 + 4 + 4 * 8;

void PutDouble(char*& to, double value) {
    quint64 bits = 0;
    // The double's bit pattern is copied as is, so the record round-trips it exactly.
    std::memcpy(&bits, &value, sizeof bits);
    qToLittleEndian(bits, to);
    to += 8;
}

double TakeDouble(const char*& from) {
    const quint64 bits = qFromLittleEndian<quint64>(from);
    from += 8;
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A short text: its length in one byte, then its bytes (longer texts are cut at 255).
void PutText(char*& to, const QByteArray& text) {
    // Pack sizes the record with the same 255 cap, so the buffer and the bytes written always
    // agree.
    const auto size = static_cast<quint8>(std::min<qsizetype>(text.size(), 255));
    *to++ = static_cast<char>(size);
    std::memcpy(to, text.constData(), size);
    to += size;
}

} // namespace

QByteArray PackSidsReport(const SidsReport& report) {
    const QByteArray callsign = report.callsign.toUtf8();
    const QByteArray version = report.version.toUtf8();
    // The 2 counts the two text length bytes; a text of 300 bytes adds 255.
    QByteArray record(kFixedBytes + 2 + std::min<qsizetype>(callsign.size(), 255) +
                          std::min<qsizetype>(version.size(), 255) + report.ax25.size(),
                      Qt::Uninitialized);
    char* to = record.data();
    *to++ = static_cast<char>(kFormat);
    qToLittleEndian(static_cast<qint64>(report.utcMs), to);
    to += 8;
    qToLittleEndian(static_cast<qint32>(report.noradId), to);
    to += 4;
    PutDouble(to, report.longitudeDeg);
    PutDouble(to, report.latitudeDeg);
    PutDouble(to, report.azimuthDeg);
    PutDouble(to, report.elevationDeg);
    PutText(to, callsign);
    PutText(to, version);
    std::memcpy(to, report.ax25.constData(), report.ax25.size());
    return record;
}

std::optional<SidsReport> UnpackSidsReport(const QByteArray& record) {
    // 47 bytes is the shortest record: both texts empty and no frame.
    if (record.size() < kFixedBytes + 2 || static_cast<quint8>(record[0]) != kFormat)
        return std::nullopt;
    const char* from = record.constData() + 1;
    const char* const end = record.constData() + record.size();
    SidsReport report;
    report.utcMs = qFromLittleEndian<qint64>(from);
    from += 8;
    report.noradId = qFromLittleEndian<qint32>(from);
    from += 4;
    report.longitudeDeg = TakeDouble(from);
    report.latitudeDeg = TakeDouble(from);
    report.azimuthDeg = TakeDouble(from);
    report.elevationDeg = TakeDouble(from);
    for (QString* text : {&report.callsign, &report.version}) {
        if (from >= end) return std::nullopt;
        const auto size = static_cast<quint8>(*from++);
        // A length byte that points past the end means the record was cut short.
        if (end - from < size) return std::nullopt;
        *text = QString::fromUtf8(from, size);
        from += size;
    }
    // Whatever follows the version is the frame, which may be empty.
    report.ax25 = QByteArray(from, end - from);
    return report;
}

} // namespace telmora
