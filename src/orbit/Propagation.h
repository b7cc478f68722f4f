#pragma once

#include "orbit/SelectedElements.h"
#include "orbit/OrbitModel.h"
#include "orbit/TrackState.h"

namespace telmora {

// Earth and orbit constants of the model.
constexpr double GM_KM3_PER_S2 = 398600;                 // earth's gravitational parameter
constexpr double REV_PER_DAY_TO_RAD_PER_S = 13750.98708; // seconds per day / 2 pi
constexpr double EARTH_EQUATORIAL_RADIUS_KM = 6378.137;
constexpr double J2 = 0.00108263;
constexpr double KEPLER_TOLERANCE_RAD = 0.0001; // on the last Newton correction

// Newton rounds SolveKepler may take. Eccentricities up to 0.97 need at most 7 over the
// whole circle; from 0.98 on some mean anomalies need thousands, close to 1 up to about
// 180000 (bench/TrackingBench). Damaged elements (eccentricity 1 or more, values that
// are not numbers) might never settle, and the tick must not freeze: at about 0.1 us a
// round the bound keeps one solve near 20 ms.
constexpr int KEPLER_MAX_ROUNDS = 200000;

// The orbit's constants from the elements and the station's sines and cosines.
// Changes nothing when MeanMotion is 0.
void InitElements(const SelectedElements& elements, OrbitModel& orbit);

// Carries the orbit from the epoch to the UTC time in track (DAY..SECOND): writes DN and
// TN into track and the propagated values into orbit. MeanMotion must not be 0.
void PropagateSatellite(const SelectedElements& elements, TrackState& track, OrbitModel& orbit);

// The epoch as a day number split into whole days and the fraction its digits show.
struct EpochDays {
    int whole = 0;
    double fraction = 0;
};
EpochDays SplitEpoch(double Epoch);

// PropagateSatellite with the epoch already split (SplitEpoch(elements.Epoch)): the same
// values, without redoing the decimal split at every call.
void PropagateFromEpoch(const SelectedElements& elements, const EpochDays& epoch, TrackState& track,
                        OrbitModel& orbit);

// The day number and day fraction of the UTC time in track (DAY..SECOND).
void ComputeDayNumber(TrackState& track);

struct KeplerSolution {
    double EA = 0;  // eccentric anomaly, degrees
    int rounds = 0; // Newton rounds taken
};

// Eccentric anomaly in degrees for mean anomaly M (degrees) by Newton's method in
// radians, stopping after the first round whose correction is below 0.0001, when a
// correction is not finite, or after KEPLER_MAX_ROUNDS with the last estimate.
KeplerSolution SolveKeplerCounted(double M, double eccentricity);
double SolveKepler(double M, double eccentricity);

} // namespace telmora
