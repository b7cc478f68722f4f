#pragma once

#include <QString>

namespace telmora {

// The satellite the station works on: set by a satellite change, read by every service.
// Its elements are the tracking's (Tracking::selected).
struct ChosenSatellite {
    QString name;             // as in the element file; empty until the first choice
    int catalogueNumber = 0;  // 0 when the element file gives none
};

} // namespace telmora
