#pragma once

namespace telmora {

// Whether the satellite counts as above the horizon at elevation EL (degrees): strictly
// above 0. An elevation that is not a number (damaged elements) is not visible.
inline bool SatelliteVisible(double EL) {
    return EL > 0;
}

} // namespace telmora
