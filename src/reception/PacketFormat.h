#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

namespace telmora {

// Two upper-case hexadecimal digits of a byte value 0..255 ("0A", "C0").
std::string HexByte(int value);

// Upper-case hexadecimal digits of value, padded with leading zeros to at least four
// ("0010", "FFFF", "10000"). Negative values give their 32-bit two's complement digits.
std::string HexWord(std::int32_t value);

// The value of hexadecimal digits, after an optional "0x" or "&H" prefix (any letter
// case), read up to the first character that is not a digit. No digit, or more than 32
// bits of them, gives 0.
std::int32_t ParseHexNumber(std::string_view text);

// Each byte as HexByte followed by one blank: 3 characters per byte.
std::string HexText(std::string_view bytes);

// Rows of 16 bytes: HexWord(offset), ": ", up to 48 characters of the hex text, CR LF.
std::string FormatHexDump(std::string_view hexText);

// One character per byte of the hex text: codes below 32 as ".", the others as the
// Windows-1252 character of that code.
QString FormatAsciiView(std::string_view hexText);

// "AX.25: fm: SOURCE -> DEST" read from the fixed places of a chunk that is one KISS data
// frame (delimiter, command byte, AX.25 header); empty when byte 18 (from 1) is not the
// protocol identifier 0xF0 or the chunk is shorter than 18 bytes.
QString DecodeAddresses(std::string_view chunk);

// The character code of an AX.25 address byte: the byte halved (address characters are
// shifted one bit left), a half rounding to the even neighbour.
int AddressCharacterCode(unsigned char byte);

} // namespace telmora
