/*
 * Derives the sun direction from a low-precision solar theory, then the illumination of the
 * antenna axis and whether the satellite sits in the earth's cylindrical shadow, both from
 * OrbitModel's vectors. Within a tick ComputeIllumination runs before ComputeEclipse.
 */
#include "orbit/SunAndEclipse.h"

#include "orbit/DegreeMath.h"

namespace telmora {

SunTerms SunAt(double DN, double TN) {
    SunTerms sun;
    sun.TS = DN + TN - SUN_EPOCH_DAY_NUMBER;
    sun.MAS = SUN_MEAN_ANOMALY_AT_EPOCH_DEG + SUN_MEAN_ANOMALY_RATE_DEG_PER_DAY * sun.TS;
    sun.MLS = SUN_MEAN_LONGITUDE_AT_EPOCH_DEG + 360 * sun.TS / TROPICAL_YEAR_DAYS;
    // Equation of the centre.
    sun.TLS = sun.MLS + 1.9151 * SinD(sun.MAS) + 0.02 * SinD(2 * sun.MAS);
    sun.x = CosD(sun.TLS);
    // Ecliptic to equatorial by the obliquity, x unchanged; the result has unit length.
    sun.y = SinD(sun.TLS) * CosD(OBLIQUITY_DEG);
    sun.z = SinD(sun.TLS) * SinD(OBLIQUITY_DEG);
    return sun;
}

double SunAngle(const OrbitModel& o) {
    // The dot product is the cosine between the antenna axis and the sun, so the resulting ILL is
    // 100 with the axis perpendicular to the sun.
    return AsinD(-(o.SUNx * o.ANTx + o.SUNy * o.ANTy + o.SUNz * o.ANTz));
}

double AntiSunAngle(const OrbitModel& o) {
    // Divided by RS because only SUN is a unit vector; the negated sun measures against the
    // anti-sun direction.
    return AcosD(-(o.SATx * o.SUNx + o.SATy * o.SUNy + o.SATz * o.SUNz) / o.RS);
}

void ComputeSun(const TrackState& track, OrbitModel& orbit) {
    const SunTerms sun = SunAt(track.DN, track.TN);
    orbit.SUNx = sun.x;
    orbit.SUNy = sun.y;
    orbit.SUNz = sun.z;
}

void ComputeIllumination(TrackState& track, OrbitModel& orbit) {
    ComputeSun(track, orbit);
    const double SA = SunAngle(orbit);
    // ECL is still the previous tick's: the eclipse of this tick is decided after.
    track.ILL = track.ECL ? 0 : CosD(SA) * 100;
}

void ComputeEclipse(const OrbitModel& orbit, TrackState& track) {
    const double UA = AntiSunAngle(orbit);
    // UA < 90 keeps the satellite behind the earth; sin(UA)·RS is its distance from the shadow
    // axis: RS 7000 km at UA 60° gives 6062 km, in shadow.
    track.ECL = UA < 90 && SinD(UA) * orbit.RS < SHADOW_RADIUS_KM;
}

} // namespace telmora
