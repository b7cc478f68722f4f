// What an element server answers: OMM JSON, OMM CSV or three-line sets, and the checks of
// single element lines.
#include "FuzzSupport.h"
#include "catalogue/ElementSets.h"

#include <string_view>

using namespace telmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    ParseElementDownload(body);

    // The first two lines as a pair of element lines.
    const std::string_view text(body.constData(), size);
    const std::size_t end1 = text.find('\n');
    const std::string_view line1 = text.substr(0, end1);
    const std::string_view rest =
        end1 == std::string_view::npos ? std::string_view() : text.substr(end1 + 1);
    const std::string_view line2 = rest.substr(0, rest.find('\n'));
    int catalogueNumber = -1;
    if (CheckElementLines(line1, line2, catalogueNumber).isEmpty())
        FUZZ_CHECK(catalogueNumber >= 0 && HasValidChecksum(line1) && HasValidChecksum(line2));
    const int checksum = ElementLineChecksum(line1);
    FUZZ_CHECK(checksum >= 0 && checksum <= 9);
    EpochKey(line1);
    return 0;
}
