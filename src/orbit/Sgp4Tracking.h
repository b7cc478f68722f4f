#pragma once

#include "orbit/OrbitModel.h"
#include "orbit/SelectedElements.h"
#include "orbit/Sgp4.h"
#include "orbit/TrackState.h"

#include <string>
#include <string_view>

namespace telmora {

// Which orbit model tracking and passes use (conf.ini ORBIT_MODEL).
enum class OrbitModelKind { Plan13, Sgp4 };

// "plan13" / "sgp4".
const char* OrbitModelName(OrbitModelKind model);
// The name in any letter case; false for anything else.
bool ParseOrbitModelName(std::string_view text, OrbitModelKind& model);

// Earth rotation rate for the IAU-82 sidereal time, rad/s.
constexpr double EARTH_ROTATION_RAD_PER_S = 7.29211514670698e-5;
// WGS-84, for the station and the sub-satellite point.
constexpr double WGS84_A_KM = 6378.137;
constexpr double WGS84_F = 1 / 298.257223563;

// The model of the selected satellite, from its element lines. False with the reason when
// the lines cannot be read or the model refuses the elements at their epoch (a decay shows
// only at the instants it concerns).
bool InitSgp4(const SelectedElements& elements, Sgp4& model, std::string* reason = nullptr);

// Unix seconds into a Julian date, whole (ending in .5) and fraction.
void JulianDateOfUnix(double unixS, double& jd, double& fraction);

// The station on the WGS-84 ellipsoid, earth-fixed km.
void StationEarthFixed(double latDeg, double lonDeg, double heightKm, double out[3]);
// Geodetic latitude and longitude (-180..180) and height of an earth-fixed point.
void GeodeticOf(const double ecef[3], double& latDeg, double& lonDeg, double& heightKm);

// One look at the satellite from a station: TEME, then earth-fixed by the IAU-82 sidereal
// time (UT1 taken as UTC, no polar motion), then topocentric.
struct Sgp4Look {
    Sgp4Error error = Sgp4Error::None; // the model's verdict; the rest is 0 unless None
    double az = 0, el = 0;             // degrees, azimuth from north through east
    double rangeKm = 0, rangeRateKmS = 0;
    double subLatDeg = 0, subLonDeg = 0, heightKm = 0; // sub-satellite point, geodetic
    double teme[3] = {0, 0, 0}, temeVelocity[3] = {0, 0, 0};
    double ecef[3] = {0, 0, 0}, ecefVelocity[3] = {0, 0, 0};
    double station[3] = {0, 0, 0}; // earth-fixed km
};
Sgp4Look Sgp4LookAt(Sgp4& model, double latDeg, double lonDeg, double heightKm, double unixS);

// The station's values a look needs, worked out once for many looks.
struct Sgp4Station {
    double latDeg = 0, lonDeg = 0, heightKm = 0;
    double ecef[3] = {0, 0, 0};
    double sinLat = 0, cosLat = 0, sinLon = 0, cosLon = 0;
};
Sgp4Station MakeSgp4Station(double latDeg, double lonDeg, double heightKm);
// The same look; without the sub-satellite point (left 0) when withSubPoint is false.
Sgp4Look Sgp4LookAt(Sgp4& model, const Sgp4Station& station, double unixS,
                    bool withSubPoint = true);

// The tracking chain on SGP4 for the UTC time in track (DAY..SECOND): DN, TN, AZ, EL,
// SLAT, SLON, ILL and ECL as ComputeTracking fills them, the sun and eclipse on the same
// theory; orbit's SAT, ANT, SUN and RS from the SGP4 state (the antenna axis from the
// osculating orbit). On a refusal AZ, EL, SLAT, SLON and ILL are not numbers (never visible)
// and the reason goes into *reason.
void ComputeTrackingSgp4(const SelectedElements& elements, TrackState& track, OrbitModel& orbit,
                         double QTH_HEIGHT, std::string* reason = nullptr);

// ComputeTracking of the chosen model.
void ComputeTrackingWith(OrbitModelKind model, const SelectedElements& elements, TrackState& track,
                         OrbitModel& orbit, double QTH_HEIGHT, std::string* reason = nullptr);

} // namespace telmora
