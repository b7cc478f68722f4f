#pragma once

#include "orbit/OrbitModel.h"
#include "orbit/TrackState.h"

namespace telmora {

// Low-precision solar theory with its epoch at 1990 January 0.0 (day number 4382).
constexpr double SUN_EPOCH_DAY_NUMBER = 4382;
constexpr double SUN_MEAN_ANOMALY_AT_EPOCH_DEG = 356.6349;
constexpr double SUN_MEAN_ANOMALY_RATE_DEG_PER_DAY = 0.98560027;
constexpr double SUN_MEAN_LONGITUDE_AT_EPOCH_DEG = 279.4033;
constexpr double TROPICAL_YEAR_DAYS = 365.242197;
constexpr double OBLIQUITY_DEG = 23.4406;
// Radius of the earth's shadow cylinder.
constexpr double SHADOW_RADIUS_KM = 6378.137;

// The sun's angles for a moment, in the order the theory builds them (degrees, not
// reduced into 0..360), and its unit vector in celestial coordinates.
struct SunTerms {
    double TS = 0;  // days since 1990 January 0.0
    double MAS = 0; // mean anomaly
    double MLS = 0; // mean longitude
    double TLS = 0; // ecliptic longitude
    double x = 0, y = 0, z = 0;
};

SunTerms SunAt(double DN, double TN);

// Angle between the antenna axis and the plane perpendicular to the sun direction.
double SunAngle(const OrbitModel& orbit);
// Angle at the earth's centre between the satellite and the anti-sun direction.
double AntiSunAngle(const OrbitModel& orbit);

// Sun unit vector SUNx..SUNz for DN and TN of track.
void ComputeSun(const TrackState& track, OrbitModel& orbit);
// ComputeSun, then ILL: 0 while the ECL left by the previous tick is set, otherwise from
// the sun angle of the antenna axis.
void ComputeIllumination(TrackState& track, OrbitModel& orbit);
// ECL: the satellite is on the night side inside the shadow cylinder.
void ComputeEclipse(const OrbitModel& orbit, TrackState& track);

} // namespace telmora
