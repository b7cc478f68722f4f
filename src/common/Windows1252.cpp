/*
 * Converts between 8-bit Windows-1252 bytes and Qt text, one byte to one QChar. Both directions
 * use the same 32-entry table for codes 0x80..0x9F; every other byte value maps to the Unicode
 * code point of equal value.
 */
#include "common/Windows1252.h"

namespace telmora {

namespace {
// 0x80..0x9F; 0 marks a code without a character (it maps to itself, as in Latin-1).
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};
} // namespace

QChar Windows1252Char(unsigned char code) {
    // Only the 0x80..0x9F range consults the table; an entry of 0 falls through to the byte's own
    // value.
    if (code >= 0x80 && code < 0xA0 && kHighControls[code - 0x80] != 0)
        return QChar(kHighControls[code - 0x80]);
    return QChar(static_cast<char16_t>(code));
}

QString FromWindows1252(std::string_view bytes) {
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (char c : bytes)
        *out++ = Windows1252Char(static_cast<unsigned char>(c));
    return text;
}

QByteArray ToWindows1252(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80 || (u >= 0xA0 && u < 0x100)) {
            bytes.append(static_cast<char>(u));
            continue;
        }
        char out = '?';
        for (int i = 0; i < 32; ++i) {
            // A zero entry stands for the code itself, so such a character maps back to its own
            // byte; the search runs linearly over the 32 entries.
            const char16_t mapped = kHighControls[i] != 0 ? kHighControls[i] : char16_t(0x80 + i);
            if (mapped == u) {
                out = static_cast<char>(0x80 + i);
                break;
            }
        }
        bytes.append(out);
    }
    return bytes;
}

} // namespace telmora
