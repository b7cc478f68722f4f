/*
 * Advances a satellite from its element set's epoch to one UTC instant. InitElements runs once per
 * element set and observer, turning the mean motion, eccentricity and inclination into semi-axes
 * and the node and perigee drift rates, and caching the station's sines and cosines from LA and
 * LO, so those two must be set first. PropagateFromEpoch reads those values back from the same
 * OrbitModel at each instant. It applies drag and the earth's oblateness to the node, perigee and
 * mean anomaly, then solves Kepler's equation for the eccentric anomaly and the radius RS.
 */
#include "orbit/Propagation.h"

#include "orbit/DegreeMath.h"

#include <cmath>

namespace telmora {

void InitElements(const SelectedElements& elements, OrbitModel& orbit) {
    // With no mean motion, n below would be 0 and A0 infinite, so the orbit is left as it was.
    if (elements.MeanMotion == 0) return;

    orbit.CL = CosD(orbit.LA);
    orbit.SL = SinD(orbit.LA);
    orbit.CO = CosD(orbit.LO);
    orbit.SO = SinD(orbit.LO);
    orbit.CI = CosD(elements.Inclination);
    orbit.SI = SinD(elements.Inclination);

    const double n = elements.MeanMotion / REV_PER_DAY_TO_RAD_PER_S; // radians per second
    // Kepler's third law a = (GM/n²)^(1/3): at 15 rev/day, n ≈ 0.0010908 rad/s and A0 ≈ 6945 km.
    orbit.A0 = Power(GM_KM3_PER_S2 / (n * n), 1.0 / 3.0);
    orbit.B0 = orbit.A0 * std::sqrt(1 - elements.Eccentricity * elements.Eccentricity);

    // The J2 rates scale with (Re/p)² where p = B0²/A0 is the semi-latus rectum; PC is degrees per
    // day.
    const double ratio = EARTH_EQUATORIAL_RADIUS_KM * orbit.A0 / (orbit.B0 * orbit.B0);
    orbit.PC = 360 * elements.MeanMotion * J2 * 1.5 * ratio * ratio;
    orbit.QD = -orbit.PC * orbit.CI;
    orbit.WD = orbit.PC * (5 * orbit.CI * orbit.CI - 1) / 2;
}

void ComputeDayNumber(TrackState& track) {
    track.DN = DayNumber(track.DAY, track.MONTH, track.YEAR);
    track.TN = (track.HOUR + track.MINUTE / 60 + track.SECOND / 3600) / 24;
}

EpochDays SplitEpoch(double Epoch) {
    // Whole days and fraction of the epoch apart, so the fraction is the one its digits show.
    const double DE = EpochToDayNumber(Epoch);
    return {IntPart(DE), FracPart(DE)};
}

void PropagateSatellite(const SelectedElements& elements, TrackState& track, OrbitModel& orbit) {
    PropagateFromEpoch(elements, SplitEpoch(elements.Epoch), track, orbit);
}

void PropagateFromEpoch(const SelectedElements& elements, const EpochDays& epoch, TrackState& track,
                        OrbitModel& orbit) {
    ComputeDayNumber(track);
    // Whole days are subtracted before the fractions are added, so T, in days since the epoch,
    // keeps the fraction's precision.
    orbit.T = (track.DN - epoch.whole) + track.TN - epoch.fraction;

    // Drag.
    orbit.DC = -2 * elements.Decay / (3 * elements.MeanMotion);
    // DT is half the decay term times T; KD grows the axes and KDP slows the node and perigee
    // drift over time.
    orbit.DT = orbit.DC * orbit.T / 2;
    orbit.KD = 1 + 4 * orbit.DT;
    orbit.KDP = 1 - 7 * orbit.DT;

    // Node and perigee under the earth's oblateness.
    orbit.RAAN_T = Norm360(elements.RAAN + orbit.QD * orbit.T * orbit.KDP);
    orbit.AP = Norm360(elements.ArgPerigee + orbit.WD * orbit.T * orbit.KDP);
    orbit.CW = CosD(orbit.AP);
    orbit.SW = SinD(orbit.AP);
    orbit.CQ = CosD(orbit.RAAN_T);
    orbit.SQ = SinD(orbit.RAAN_T);

    orbit.M =
        Norm360(elements.MeanAnomaly + 360 * elements.MeanMotion * orbit.T * (1 - 3 * orbit.DT));
    orbit.A = orbit.A0 * orbit.KD;
    orbit.B = orbit.B0 * orbit.KD;

    orbit.GHAA = SiderealAngle(track.DN, track.TN);
    orbit.CG = CosD(-orbit.GHAA);
    orbit.SG = SinD(-orbit.GHAA);

    orbit.EA = SolveKepler(orbit.M, elements.Eccentricity);
    orbit.S = SinD(orbit.EA);
    orbit.C = CosD(orbit.EA);
    orbit.RS = orbit.A * (1 - elements.Eccentricity * orbit.C);
}

KeplerSolution SolveKeplerCounted(double M, double eccentricity) {
    const double Mr = M / DEG;
    // Newton starts from E = M, close to the root when the eccentricity is small.
    double E = Mr;
    int rounds = 0;
    while (rounds < KEPLER_MAX_ROUNDS) {
        ++rounds;
        const double c = std::cos(E), s = std::sin(E);
        const double DNOM = 1 - eccentricity * c;
        const double D = (E - eccentricity * s - Mr) / DNOM;
        E = E - D;
        // The test is on the correction just applied, not on the residual. A correction
        // that is not finite can never settle.
        if (std::fabs(D) < KEPLER_TOLERANCE_RAD || !std::isfinite(D)) break;
    }
    return {DEG * std::fabs(E), rounds};
}

double SolveKepler(double M, double eccentricity) {
    return SolveKeplerCounted(M, eccentricity).EA;
}

} // namespace telmora
