/*
 * Does the reverse of KissDeframer: it escapes FEND and FESC, and wraps a frame's type byte and
 * data between two FENDs.
 */
#include "reception/KissEncoder.h"

namespace telmora {

QByteArray KissEscape(QByteArrayView bytes) {
    QByteArray escaped;
    // Reserves room for one escape in eight bytes plus two; more escapes only make the array grow.
    escaped.reserve(bytes.size() + bytes.size() / 8 + 2);
    for (const char byte : bytes) {
        const auto b = static_cast<quint8>(byte);
        if (b == kFend)
            escaped.append(static_cast<char>(kFesc)).append(static_cast<char>(kTfend));
        else if (b == kFesc)
            escaped.append(static_cast<char>(kFesc)).append(static_cast<char>(kTfesc));
        else
            escaped.append(byte);
    }
    return escaped;
}

QByteArray KissEncode(const KissFrame& frame) {
    QByteArray encoded(1, static_cast<char>(kFend));
    // The type byte is escaped too: port 12 with command 0 gives 0xC0, which is sent as FESC
    // TFEND.
    encoded += KissEscape(QByteArray(1, static_cast<char>(frame.TypeByte())));
    encoded += KissEscape(frame.data);
    encoded += static_cast<char>(kFend);
    return encoded;
}

} // namespace telmora
