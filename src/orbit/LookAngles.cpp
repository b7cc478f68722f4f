#include "orbit/LookAngles.h"

#include "orbit/DegreeMath.h"

#include <cmath>

namespace telmora {

namespace {

double Dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Rows of the matrix from the orbit plane (x towards perigee) to celestial coordinates.
struct OrbitToCelestial {
    Vector3 X, Y, Z;
};

OrbitToCelestial OrbitMatrix(const OrbitModel& o) {
    OrbitToCelestial m;
    m.X = {o.CW * o.CQ - o.SW * o.CI * o.SQ, -o.SW * o.CQ - o.CW * o.CI * o.SQ, o.SI * o.SQ};
    m.Y = {o.CW * o.SQ + o.SW * o.CI * o.CQ, -o.SW * o.SQ + o.CW * o.CI * o.CQ, -o.SI * o.CQ};
    m.Z = {o.SW * o.SI, o.CW * o.SI, o.CI};
    return m;
}

} // namespace

double SubSatelliteLatitude(double geocentricLatitude) {
    return AtnD(TanD(geocentricLatitude) / LATITUDE_FACTOR);
}

double SubSatelliteLongitude(double Gx, double Gy) {
    // 360 minus the east longitude is the west longitude; Norm360 turns 360 into 0.
    return SignedLongitude(Norm360(360 - Atan2D(Gy, Gx)));
}

LookGeometry ComputeLookGeometry(const OrbitModel& o, double eccentricity, double HT) {
    LookGeometry g;

    // Station on the ellipsoid.
    const double D = std::sqrt(XX_KM2 * o.CL * o.CL + ZZ_KM2 * o.SL * o.SL);
    g.RXO = XX_KM2 / D + HT;
    g.RZO = ZZ_KM2 / D + HT;
    g.U = {o.CL * o.CO, o.CL * o.SO, o.SL};
    g.E = {-o.SO, o.CO, 0};
    g.N = {-o.SL * o.CO, -o.SL * o.SO, o.CL};
    g.O = {g.RXO * g.U.x, g.RXO * g.U.y, g.RZO * g.U.z};

    // Antenna axis in the orbit plane; with both attitude angles 0 it points from the
    // earth's centre towards apogee.
    const Vector3 axis{-CosD(o.ALAT) * CosD(o.ALON), -CosD(o.ALAT) * SinD(o.ALON), -SinD(o.ALAT)};

    // Satellite in the orbit plane, then celestial.
    const double Sx = o.A * (o.C - eccentricity);
    const double Sy = o.B * o.S;
    const OrbitToCelestial m = OrbitMatrix(o);
    g.SAT = {m.X.x * Sx + m.X.y * Sy, m.Y.x * Sx + m.Y.y * Sy, m.Z.x * Sx + m.Z.y * Sy};
    g.ANT = {Dot(m.X, axis), Dot(m.Y, axis), Dot(m.Z, axis)};

    // Earth-fixed: turned by GHAA about the z axis.
    g.G = {g.SAT.x * o.CG - g.SAT.y * o.SG, g.SAT.x * o.SG + g.SAT.y * o.CG, g.SAT.z};

    // Range vector and its components along the station's vectors.
    const Vector3 R{g.G.x - g.O.x, g.G.y - g.O.y, g.G.z - g.O.z};
    g.r = std::sqrt(Dot(R, R));
    const Vector3 unit{R.x / g.r, R.y / g.r, R.z / g.r};
    const double u = Dot(g.U, unit);
    const double e = g.E.x * unit.x + g.E.y * unit.y; // the east vector has no z part
    const double n = Dot(g.N, unit);
    g.AZ = Atan2D(e, n);
    g.EL = AsinD(u);

    g.geocentricLatitude = AsinD(g.G.z / o.RS);
    g.SLAT = SubSatelliteLatitude(g.geocentricLatitude);
    g.SLON = SubSatelliteLongitude(g.G.x, g.G.y);
    return g;
}

void ComputeLookAngles(const SelectedElements& elements, double QTH_HEIGHT, OrbitModel& orbit,
                       TrackState& track) {
    const LookGeometry g = ComputeLookGeometry(orbit, elements.Eccentricity, QTH_HEIGHT);
    orbit.SATx = g.SAT.x;
    orbit.SATy = g.SAT.y;
    orbit.SATz = g.SAT.z;
    orbit.ANTx = g.ANT.x;
    orbit.ANTy = g.ANT.y;
    orbit.ANTz = g.ANT.z;
    track.AZ = g.AZ;
    track.EL = g.EL;
    track.SLAT = g.SLAT;
    track.SLON = g.SLON;
}

} // namespace telmora
