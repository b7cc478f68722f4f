// Two-line element files: the satellite table filled from any lines, and the selection of
// the satellites it lists.
#include "FuzzSupport.h"
#include "catalogue/ElementFile.h"
#include "common/TextLines.h"

#include <memory>

using namespace telmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The table is large (15000 records): made once, refilled by every input.
    static const auto table = std::make_unique<SatelliteTable>();
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    const QStringList names = FillSatelliteTable(SplitTextLines(content), *table);
    FUZZ_CHECK(names.size() <= SatelliteTable::Capacity);

    for (qsizetype i = 0; i < names.size() && i < 64; ++i) {
        SelectedElements selected;
        QString compactName;
        FUZZ_CHECK(SelectElements(*table, names[i], selected, compactName));
        FUZZ_CHECK(!compactName.contains(QLatin1Char(' ')));
    }
    return 0;
}
