/*
 * Decodes raw AX.25 frames into their address list, control byte, optional protocol identifier and
 * information field, and writes them as TNC-2 style monitor lines such as "SRC-1>DEST,DIGI*:text".
 * DecodeAx25 resets the frame, fills it in and, on failure, gives a short reason. MonitorBytes
 * decodes a frame and then either formats it or returns a bracketed description of the failure.
 * The QString variants are Latin-1 wrappers over the byte forms, and non-printable information
 * bytes are always escaped as "<0xNN>".
 */
#include "reception/Ax25.h"

namespace telmora {

namespace {
constexpr qsizetype kAddressBytes = 7;
constexpr qsizetype kCallsignBytes = 6;
constexpr int kMaxAddresses = 2 + kMaxDigipeaters;
constexpr quint8 kUiControlMask = 0xEF; // the P/F bit aside
constexpr quint8 kUiControl = 0x03;

bool IsCallsignCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Reads one 7-byte address; false when its characters are not a call sign padded with
// blanks at the end. Six blanks are a blank call: some satellites send their frames so, and
// the frame is no less sound for it.
bool DecodeAddress(QByteArrayView bytes, Ax25Address& address) {
    QString call;
    bool padding = false;
    for (qsizetype i = 0; i < kCallsignBytes; ++i) {
        // Each call sign character is sent shifted left by one bit, so a set bit 0 in that byte
        // cannot be a character and fails the address below.
        const char c = static_cast<char>(static_cast<quint8>(bytes[i]) >> 1);
        if (c == ' ') {
            padding = true;
        } else if (padding || !IsCallsignCharacter(c) || (bytes[i] & 1)) {
            return false;
        } else {
            call += QLatin1Char(c);
        }
    }
    const auto ssidByte = static_cast<quint8>(bytes[kCallsignBytes]);
    address.callsign = call;
    // The SSID sits in bits 1-4, so an SSID byte of 0x62 gives SSID 1 with the H bit clear.
    address.ssid = (ssidByte >> 1) & 0x0F;
    address.hBit = (ssidByte & 0x80) != 0;
    return true;
}

bool IsIFrame(quint8 control) {
    return (control & 0x01) == 0;
}
bool IsUiFrame(quint8 control) {
    // The mask clears bit 4, so both 0x03 and 0x13 count as UI.
    return (control & kUiControlMask) == kUiControl;
}
} // namespace

QString Ax25Address::Text() const {
    return ssid == 0 ? callsign : callsign + QLatin1Char('-') + QString::number(ssid);
}

bool DecodeAx25(QByteArrayView bytes, Ax25Frame& frame, QString& reason) {
    frame = Ax25Frame{};
    // Addresses follow one another until one has the extension bit (bit 0 of its SSID byte).
    int count = 0;
    qsizetype at = 0;
    bool last = false;
    while (!last) {
        if (count == kMaxAddresses) {
            reason = QStringLiteral("more than %1 digipeaters").arg(kMaxDigipeaters);
            return false;
        }
        if (at + kAddressBytes > bytes.size()) {
            // With 10 bytes, the second address does not fit and fewer than 14 bytes exist, so the
            // reason is "too short for two addresses". With 20 bytes and an unended third address,
            // the reason is "address field not terminated".
            reason = count < 2 && bytes.size() < 2 * kAddressBytes
                         ? QStringLiteral("too short for two addresses")
                         : QStringLiteral("address field not terminated");
            return false;
        }
        Ax25Address address;
        if (!DecodeAddress(bytes.sliced(at, kAddressBytes), address)) {
            reason = QStringLiteral("invalid call sign in address %1").arg(count + 1);
            return false;
        }
        // This reads bit 0 of the SSID byte, which DecodeAddress does not check.
        last = (static_cast<quint8>(bytes[at + kCallsignBytes]) & 0x01) != 0;
        if (last && count == 0) {
            reason = QStringLiteral("address field ends after one address");
            return false;
        }
        if (count == 0)
            frame.destination = address;
        else if (count == 1)
            frame.source = address;
        else
            frame.digipeaters.append(address);
        ++count;
        at += kAddressBytes;
    }
    if (at >= bytes.size()) {
        reason = QStringLiteral("no control byte");
        return false;
    }
    frame.control = static_cast<quint8>(bytes[at++]);
    if (IsIFrame(frame.control) || IsUiFrame(frame.control)) {
        if (at >= bytes.size()) {
            reason = QStringLiteral("no protocol identifier");
            return false;
        }
        frame.hasPid = true;
        frame.pid = static_cast<quint8>(bytes[at++]);
    }
    // An information field that is empty after the control byte or PID is valid.
    frame.info = bytes.sliced(at).toByteArray();
    return true;
}

QByteArray MonitorInfoBytes(QByteArrayView info) {
    static const char kDigits[] = "0123456789abcdef";
    QByteArray text;
    text.reserve(info.size() + 16);
    // Printable runs go in with one append each; other bytes as "<0xNN>".
    qsizetype run = 0;
    for (qsizetype i = 0; i < info.size(); ++i) {
        const auto b = static_cast<quint8>(info[i]);
        if (b >= 0x20 && b <= 0x7E) continue;
        text.append(info.data() + run, i - run);
        // Hex digits are lowercase, so a byte of 13 becomes "<0x0d>".
        const char escaped[] = {'<', '0', 'x', kDigits[b >> 4], kDigits[b & 0x0F], '>'};
        text.append(escaped, sizeof escaped);
        run = i + 1;
    }
    // This flushes the printable run after the last escaped byte, or the whole field when nothing
    // needed escaping.
    text.append(info.data() + run, info.size() - run);
    return text;
}

QString MonitorInfoText(QByteArrayView info) {
    return QString::fromLatin1(MonitorInfoBytes(info));
}

namespace {

void AppendAddress(QByteArray& out, const Ax25Address& address) {
    out += address.callsign.toLatin1();
    if (address.ssid != 0) {
        out += '-';
        out += QByteArray::number(address.ssid);
    }
}

QByteArray MonitorFrameBytes(const Ax25Frame& frame) {
    QByteArray text;
    text.reserve(frame.info.size() + 64);
    AppendAddress(text, frame.source);
    text += '>';
    AppendAddress(text, frame.destination);
    // Only the last digipeater that has repeated the frame is marked, as TNC-2 did.
    qsizetype heard = -1;
    for (qsizetype i = 0; i < frame.digipeaters.size(); ++i)
        if (frame.digipeaters[i].hBit) heard = i;
    for (qsizetype i = 0; i < frame.digipeaters.size(); ++i) {
        text += ',';
        AppendAddress(text, frame.digipeaters[i]);
        if (i == heard) text += '*';
    }
    text += ':';
    text += MonitorInfoBytes(frame.info);
    return text;
}

} // namespace

QByteArray MonitorBytes(QByteArrayView ax25) {
    Ax25Frame frame;
    QString reason;
    if (!DecodeAx25(ax25, frame, reason))
        return QStringLiteral("[malformed AX.25: %1 %2, %3]")
            .arg(ax25.size())
            .arg(ax25.size() == 1 ? "byte" : "bytes", reason)
            .toLatin1();
    return MonitorFrameBytes(frame);
}

QString MonitorText(const Ax25Frame& frame) {
    return QString::fromLatin1(MonitorFrameBytes(frame));
}

QString MonitorText(QByteArrayView ax25) {
    return QString::fromLatin1(MonitorBytes(ax25));
}

} // namespace telmora
