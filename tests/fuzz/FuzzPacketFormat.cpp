// The display text of a received chunk: hex text, hex dump, character view and the AX.25
// addresses, for any bytes a server may send.
#include "FuzzSupport.h"
#include "reception/PacketFormat.h"

#include <string>
#include <string_view>

using namespace telmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view chunk(reinterpret_cast<const char*>(data), size);

    const std::string hex = HexText(chunk);
    FUZZ_CHECK(hex.size() == 3 * size);

    // One row of at most 16 bytes per line; the row's hex text is the hex text's slice.
    const std::string dump = FormatHexDump(hex);
    std::size_t rows = 0;
    for (std::size_t at = 0; at < dump.size(); ++rows) {
        const std::size_t end = dump.find("\r\n", at);
        FUZZ_CHECK(end != std::string::npos);
        const std::string_view row(dump.data() + at, end - at);
        const std::size_t colon = row.find(": ");
        FUZZ_CHECK(colon != std::string_view::npos && colon >= 4);
        FUZZ_CHECK(row.substr(colon + 2) == std::string_view(hex).substr(rows * 48, 48));
        FUZZ_CHECK(ParseHexNumber(row.substr(0, colon)) == static_cast<std::int32_t>(rows * 16));
        at = end + 2;
    }
    FUZZ_CHECK(rows == (size + 15) / 16);

    // One character per byte: control codes as ".", the rest as their Windows-1252 characters.
    const QString ascii = FormatAsciiView(hex);
    FUZZ_CHECK(ascii.size() == static_cast<qsizetype>(size));
    for (std::size_t i = 0; i < size; ++i)
        if (data[i] < 32) FUZZ_CHECK(ascii[static_cast<qsizetype>(i)] == QLatin1Char('.'));

    const QString addresses = DecodeAddresses(chunk);
    FUZZ_CHECK(addresses.isEmpty() == (size < 18 || data[17] != 0xF0));

    // Texts that are not hex text at all must not upset the formatters either.
    FormatHexDump(chunk);
    FormatAsciiView(chunk);
    ParseHexNumber(chunk);
    for (std::size_t i = 0; i < size; ++i) {
        const int code = AddressCharacterCode(data[i]);
        FUZZ_CHECK(code >= 0 && code <= 128);
    }
    return 0;
}
