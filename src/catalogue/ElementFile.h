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
// satellites beyond the table's capacity are ignored. A satellite whose name is longer than
// kLongestSatelliteName is refused with its element lines (refusals, when given, receives
// why, naming its catalogue number); control characters in names are replaced (TamedName).
// Returns the names stored, in file order; satellitesInFile, when given, receives the count
// of name lines, stored or not, refused ones left out.
QStringList FillSatelliteTable(std::vector<std::string> lines, SatelliteTable& table,
                               long long* satellitesInFile = nullptr,
                               QStringList* refusals = nullptr);

// The warning for a file that holds more satellites than the list can show, or an empty text.
QString CapacityWarning(long long satellitesInFile);

// Reads the element file at tlePath into the table, fills Combo1 with the names (sorted,
// letter case ignored) and selects the first entry (only selects: the caller runs the
// satellite change). A missing file leaves the list empty and selects nothing. Satellites beyond
// the table's capacity are ignored; warnings, when given, receives a text that says so.
void LoadElementFile(const QString& tlePath, SatelliteTable& table, MainView& view,
                     QStringList* warnings = nullptr);

// Finds the first record named exactly name and copies its elements. Returns false, and
// changes nothing, when no record has that name.
bool SelectElements(const SatelliteTable& table, const QString& name, SelectedElements& selected,
                    QString& compactName);

} // namespace telmora
