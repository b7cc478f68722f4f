#pragma once

namespace telmora {

// The working values of the orbit and sun model (Plan 13 symbols), all 0 at start.
// LA, LO, ALON and ALAT are set once at start-up; every other field is rewritten by
// each tracking tick. Angles in degrees, distances in km.
struct OrbitModel {
    // Inputs set at start-up.
    double LA = 0, LO = 0;     // station latitude and longitude, degrees
    double ALON = 0, ALAT = 0; // attitude of the antenna axis, degrees

    // InitElements
    double CL = 0, SL = 0, CO = 0, SO = 0;
    double CI = 0, SI = 0;
    double A0 = 0, B0 = 0; // km
    double PC = 0;         // precession constant, degrees per day
    double QD = 0, WD = 0; // node and perigee rates, degrees per day

    // PropagateSatellite
    double T = 0; // days since epoch
    double DC = 0, DT = 0, KD = 0, KDP = 0;
    double RAAN_T = 0, AP = 0;
    double CW = 0, SW = 0, CQ = 0, SQ = 0;
    double M = 0, EA = 0;
    double C = 0, S = 0;
    double A = 0, B = 0, RS = 0; // km
    double GHAA = 0;
    double CG = 0, SG = 0;

    // ComputeLookAngles
    double SATx = 0, SATy = 0, SATz = 0; // km, celestial
    double ANTx = 0, ANTy = 0, ANTz = 0; // unit vector, celestial

    // ComputeSun
    double SUNx = 0, SUNy = 0, SUNz = 0; // unit vector, celestial
};

} // namespace telmora
