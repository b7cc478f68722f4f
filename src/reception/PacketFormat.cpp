/*
 * Turns received bytes into the text the station shows: hex pairs, dump rows headed by offsets, a
 * character view and the AX.25 call signs of a KISS data frame. HexText is the hub: FormatHexDump
 * and FormatAsciiView take its output (three characters per byte) rather than raw bytes, and
 * FormatAsciiView reads each pair back through ParseHexNumber. DecodeAddresses works on the raw
 * chunk and shares AddressCharacterCode and the Windows-1252 mapping with the character view.
 */
#include "reception/PacketFormat.h"

#include "common/Windows1252.h"

namespace telmora {

namespace {
constexpr char kDigits[] = "0123456789ABCDEF";
constexpr std::size_t kBytesPerRow = 16;
constexpr std::size_t kHexCharsPerByte = 3;
// 48 characters is the hex text of one dump row, since each byte takes two digits and a blank.
constexpr std::size_t kHexCharsPerRow = kBytesPerRow * kHexCharsPerByte;

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool StartsWithPrefix(std::string_view text, char first, char second) {
    // Adding 32 to an upper-case ASCII letter gives its lower-case form, so 'X' also accepts 'x'
    // and 'H' accepts 'h'; the first character is compared exactly.
    return text.size() >= 2 && text[0] == first && (text[1] == second || text[1] == second + 32);
}
} // namespace

std::string HexByte(int value) {
    const unsigned v = static_cast<unsigned>(value) & 0xFFu;
    return {kDigits[v >> 4], kDigits[v & 0xF]};
}

std::string HexWord(std::int32_t value) {
    std::uint32_t v = static_cast<std::uint32_t>(value);
    std::string digits;
    do {
        digits.insert(digits.begin(), kDigits[v & 0xF]);
        v >>= 4;
    } while (v != 0);
    // The loop gives only the digits needed, so 16 gives "10", padded here to "0010"; longer
    // results are left as they are.
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    return digits;
}

std::int32_t ParseHexNumber(std::string_view text) {
    if (StartsWithPrefix(text, '0', 'X') || StartsWithPrefix(text, '&', 'H')) text.remove_prefix(2);
    std::uint64_t value = 0;
    for (char c : text) {
        const int digit = HexDigitValue(c);
        // Reading stops at the first character that is not a digit, so "1F " gives 31 and the
        // blank after a hex pair is ignored.
        if (digit < 0) break;
        value = value * 16 + static_cast<unsigned>(digit);
        if (value > 0xFFFFFFFFu) return 0; // does not fit: the conversion fails
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

std::string HexText(std::string_view bytes) {
    std::string text(bytes.size() * kHexCharsPerByte, ' ');
    std::size_t at = 0;
    for (char byte : bytes) {
        const auto v = static_cast<unsigned char>(byte);
        text[at] = kDigits[v >> 4];
        text[at + 1] = kDigits[v & 0xF];
        at += kHexCharsPerByte;
    }
    return text;
}

std::string FormatHexDump(std::string_view hexText) {
    std::string dump;
    // Rounds up so that a partial last row is kept: 20 bytes give 60 characters and 2 rows, the
    // second at offset "0010" with 12 characters.
    const std::size_t rows = (hexText.size() + kHexCharsPerRow - 1) / kHexCharsPerRow;
    dump.reserve(rows * (4 + 2 + kHexCharsPerRow + 2) + 8);
    for (std::size_t r = 0; r < rows; ++r) {
        dump += HexWord(static_cast<std::int32_t>(r * kBytesPerRow));
        dump += ": ";
        dump += hexText.substr(r * kHexCharsPerRow, kHexCharsPerRow);
        dump += "\r\n";
    }
    return dump;
}

QString FormatAsciiView(std::string_view hexText) {
    QString view;
    view.reserve(static_cast<qsizetype>(hexText.size() / kHexCharsPerByte + 1));
    for (std::size_t at = 0; at < hexText.size(); at += kHexCharsPerByte) {
        // Only the two digits of the pair are read; the blank at at+2 is left out.
        const std::int32_t v = ParseHexNumber(hexText.substr(at, 2));
        view += (v >= 32 && v < 256) ? Windows1252Char(static_cast<unsigned char>(v))
                                     : QLatin1Char('.');
    }
    return view;
}

int AddressCharacterCode(unsigned char byte) {
    const int half = byte >> 1;
    if ((byte & 1) == 0) return half;
    // Example: 0x83 halves to 65.5 and gives 66, while 0x81 halves to 64.5 and gives 64.
    return (half % 2 == 0) ? half : half + 1; // x.5 goes to the even neighbour
}

QString DecodeAddresses(std::string_view chunk) {
    // 1-based places in a KISS data frame: 1 delimiter, 2 command, 3..8 destination,
    // 9 its SSID, 10..15 source, 16 its SSID, 17 control, 18 protocol identifier.
    constexpr std::size_t kMinimumLength = 18;
    constexpr unsigned char kNoLayer3 = 0xF0;
    if (chunk.size() < kMinimumLength) return {};
    if (static_cast<unsigned char>(chunk[17]) != kNoLayer3) return {};
    // Indexes are 0-based, so call(9) reads the source at places 10..15 and call(2) the
    // destination at places 3..8; the SSID bytes are not read.
    auto call = [&](std::size_t first) {
        QString text;
        for (std::size_t i = first; i < first + 6; ++i) {
            const int code = AddressCharacterCode(static_cast<unsigned char>(chunk[i]));
            text += Windows1252Char(static_cast<unsigned char>(code));
        }
        return text;
    };
    return QStringLiteral("AX.25: fm: ") + call(9) + QStringLiteral(" -> ") + call(2);
}

} // namespace telmora
