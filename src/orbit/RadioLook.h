#pragma once

#include "orbit/PassFinder.h"
#include "orbit/SelectedElements.h"
#include "orbit/Sgp4.h"
#include "orbit/Sgp4Tracking.h"

namespace telmora {

// The speed of light, m/s.
constexpr double SPEED_OF_LIGHT_M_S = 299792458.0;

// What the antenna and the radio need at one instant: where the satellite is and how fast its
// distance to the station changes on the rotating earth (positive while it moves away).
struct RadioLook {
    bool ok = false;        // false when the model refuses the elements at that instant
    double az = 0, el = 0;  // degrees, azimuth from north through east
    double rangeKm = 0;
    double rangeRateKmS = 0;
};

// Looks at one satellite from one observer at many instants, with the orbit model set up
// once. SGP4 gives the range rate from its velocity; Plan 13 from the range half a second
// either side. Keeps references to elements and observer.
class RadioLooker {
public:
    RadioLooker(const SelectedElements& elements, const Observer& observer);
    RadioLook At(double unixS);

private:
    const SelectedElements& elements_;
    const Observer& observer_;
    bool sgp4Ready_ = false;
    Sgp4 sgp4_;
    Sgp4Station station_;
};

// One look of the observer's orbit model.
RadioLook RadioLookAt(const SelectedElements& elements, const Observer& observer, double unixS);

// The frequency heard at the station from a transmitter on nominalHz: nominal·(1 − ṙ/c).
double DopplerShiftedHz(double nominalHz, double rangeRateKmS);

} // namespace telmora
