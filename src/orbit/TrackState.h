#pragma once

namespace telmora {

// The values of the last tracking tick, all 0 (false) at start. The packet display reads EL:
// the satellite counts as visible when EL > 0.
struct TrackState {
    short DAY = 0, MONTH = 0, YEAR = 0;        // present UTC date
    double HOUR = 0, MINUTE = 0, SECOND = 0;   // present UTC time, whole numbers
    double DN = 0, TN = 0;                     // day number, fraction of the UTC day
    double AZ = 0, EL = 0, SLAT = 0, SLON = 0; // degrees
    double ILL = 0;                            // illumination, percent
    bool ECL = false;                          // in the earth's shadow
    double TLE_AGE = 0;                        // present epoch form minus element epoch
};

} // namespace telmora
