#pragma once

#include "catalogue/SatelliteTable.h"
#include "orbit/SelectedElements.h"

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace telmora {

class MainView;

// Fills the table from the lines of a two-line element file (name line, line 1, line 2).
// Element lines belong to the last name line before them; lines before the first name and
// satellites beyond the table's capacity are ignored. Returns the names stored, in file
// order.
QStringList FillSatelliteTable(std::vector<std::string> lines, SatelliteTable& table);

// Reads the element file at tlePath into the table, fills Combo1 with the names (sorted,
// letter case ignored) and selects the first entry, which runs the satellite change before
// this returns. A missing file leaves the list empty and selects nothing.
void LoadElementFile(const QString& tlePath, SatelliteTable& table, MainView& view);

// Finds the first record named exactly name and copies its elements. Returns false, and
// changes nothing, when no record has that name.
bool SelectElements(const SatelliteTable& table, const QString& name, SelectedElements& selected,
                    QString& compactName);

} // namespace telmora
