#pragma once

#include "catalogue/ElementFile.h"
#include "catalogue/SatelliteTable.h"
#include "common/TextLines.h"
#include "orbit/SelectedElements.h"

#include <QString>
#include <memory>
#include <string>
#include <vector>

namespace telmora::testing {

#ifdef TELMORA_TEST_DATA_DIR
// The element file of the pass tests: a low, a higher circular and a sun-synchronous orbit
// (ISS, AO-7, FUNCUBE-1), a decayed one (OSNSAT), two eccentric ones (MOLNIYA 1-29,
// MOLNIYA 3-10) and two geostationary ones (METEOSAT-11 at 3.5 E, HIMAWARI-8 at 140.7 E),
// all with epochs in January 2018.
inline std::string PassesElementFile() {
    return std::string(TELMORA_TEST_DATA_DIR) + "/passes.tle";
}
#endif

// The satellite table of an element file and the number of satellites in it.
struct LoadedTable {
    std::unique_ptr<SatelliteTable> table = std::make_unique<SatelliteTable>();
    int count = 0;
};

inline LoadedTable LoadTable(const std::string& path) {
    LoadedTable loaded;
    std::vector<std::string> lines;
    ReadTextLines(path, lines);
    loaded.count = static_cast<int>(FillSatelliteTable(std::move(lines), *loaded.table).size());
    return loaded;
}

// The elements of the satellite called name in a table; all 0 when missing.
inline SelectedElements ElementsNamed(const LoadedTable& loaded, const QString& name) {
    SelectedElements elements;
    QString compactName;
    SelectElements(*loaded.table, name, elements, compactName);
    return elements;
}

#ifdef TELMORA_TEST_DATA_DIR
// The elements of the satellite called name in the pass tests' file.
inline SelectedElements PassElements(const QString& name) {
    static const LoadedTable loaded = LoadTable(PassesElementFile());
    return ElementsNamed(loaded, name);
}
#endif

} // namespace telmora::testing
