#pragma once

#include <QString>
#include <QStringList>

namespace telmora {

// The order of the satellite list: ascending without regard to letter case, equal names in
// the order given (a stable sort). The window and every other front-end use it alike.
bool SatelliteNameLess(const QString& a, const QString& b);
QStringList SortSatelliteNames(const QStringList& names);

} // namespace telmora
