#pragma once

#include <QByteArray>
#include <initializer_list>

namespace telmora::testing {

// Builds frames byte by byte, independently of the code under test.

inline QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray bytes;
    for (int v : values)
        bytes += static_cast<char>(v);
    return bytes;
}

// One 7-byte AX.25 address: the call sign padded to six characters and shifted one bit left,
// then the SSID byte (reserved bits set, H bit, SSID, extension bit on the last address).
inline QByteArray Ax25AddressField(const char* call, int ssid, bool last = false,
                                   bool hBit = false) {
    QByteArray padded(call);
    padded.resize(6, ' ');
    QByteArray field;
    for (char c : padded)
        field += static_cast<char>(c << 1);
    field += static_cast<char>(0x60 | (hBit ? 0x80 : 0) | ssid << 1 | (last ? 1 : 0));
    return field;
}

// A UI frame (control 0x03, protocol 0xF0) after the given address field.
inline QByteArray Ax25UiFrame(const QByteArray& addresses, const QByteArray& info) {
    return addresses + Bytes({0x03, 0xF0}) + info;
}

// FEND, type byte, the bytes with FEND and FESC escaped, FEND.
inline QByteArray KissWrap(const QByteArray& bytes, int typeByte = 0x00) {
    QByteArray wire = Bytes({0xC0, typeByte});
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) == 0xC0)
            wire += Bytes({0xDB, 0xDC});
        else if (static_cast<unsigned char>(c) == 0xDB)
            wire += Bytes({0xDB, 0xDD});
        else
            wire += c;
    }
    return wire + Bytes({0xC0});
}

} // namespace telmora::testing
