#pragma once

#include <string>
#include <string_view>

namespace telmora {

// SGP4 with its deep-space part SDP4 (lunar and solar perturbations, the 12-hour and
// one-day resonances), on the WGS-72 constants the element sets are fitted with, in the
// form of the 2006 revision of the model (Vallado, Crawford, Hujsak, Kelso: "Revisiting
// Spacetrack Report #3", AIAA 2006-6753), improved mode. Positions and velocities come out
// in the TEME frame (true equator, mean equinox of date).

// WGS-72, as the element sets assume.
constexpr double SGP4_EARTH_RADIUS_KM = 6378.135;
constexpr double SGP4_MU_KM3_PER_S2 = 398600.8;
constexpr double SGP4_J2 = 0.001082616;
constexpr double SGP4_J3 = -0.00000253881;
constexpr double SGP4_J4 = -0.00000165597;

// The model's verdicts. The numbers are the ones the reference implementations print.
enum class Sgp4Error {
    None = 0,
    MeanEccentricity = 1,      // mean eccentricity outside 0 <= e < 1 (or below -0.001)
    MeanMotion = 2,            // mean motion not above zero
    PerturbedEccentricity = 3, // eccentricity after the lunar-solar terms outside 0..1
    SemiLatusRectum = 4,       // semi-latus rectum below zero
    Decayed = 6,               // radius below the earth's: the satellite has come down
    BadElements = 7,           // values that are not numbers or out of any sensible range
};

// The readable reason of an error ("" for None).
std::string Sgp4ErrorText(Sgp4Error error);

// The mean elements as SGP4 takes them. Angles in degrees, as element sets give them.
struct Sgp4Elements {
    double epochJd = 0;         // Julian date of the epoch (UTC), whole part ...
    double epochJdFraction = 0; // ... and fraction, kept apart for precision
    double inclinationDeg = 0;
    double raanDeg = 0;
    double eccentricity = 0;
    double argPerigeeDeg = 0;
    double meanAnomalyDeg = 0;
    double meanMotionRevPerDay = 0; // Kozai mean motion
    double meanMotionDot = 0;       // rev/day², the first derivative / 2 as printed
    double meanMotionDdot = 0;      // rev/day³, the second derivative / 6 as printed
    double bstar = 0;               // 1 / earth radii
    long catalogueNumber = 0;
};

// The two lines of an element set read by their columns (checksums are not checked).
// False, with a reason, when a field is not a number.
bool ParseTleForSgp4(std::string_view line1, std::string_view line2, Sgp4Elements& out,
                     std::string* reason = nullptr);

// Julian date of a Gregorian date and time (UTC), split in the whole day (ending in .5)
// and the fraction.
void JulianDate(int year, int month, int day, int hour, int minute, double second, double& jd,
                double& fraction);

// Greenwich mean sidereal time (IAU-82) in radians, 0..2pi, for a UT1 Julian date.
double GmstRadians(double jdUt1);

struct Sgp4State {
    Sgp4Error error = Sgp4Error::None;
    double r[3] = {0, 0, 0}; // TEME position, km
    double v[3] = {0, 0, 0}; // TEME velocity, km/s
};

// One satellite's model. Init once, then Propagate to any number of instants. Propagate
// keeps the resonance integrator's last step, so it is not to be shared between threads.
class Sgp4 {
public:
    // Sets the model up and checks it at the epoch; the error is also kept in InitError().
    Sgp4Error Init(const Sgp4Elements& elements);
    Sgp4Error InitError() const { return initError_; }
    bool DeepSpace() const { return deepSpace_; }
    const Sgp4Elements& Elements() const { return elements_; }

    // Minutes since the epoch. With an error other than Decayed the vectors are zero; with
    // Decayed they are the model's (below the surface).
    Sgp4State Propagate(double minutesSinceEpoch);
    // At a Julian date (whole + fraction).
    Sgp4State PropagateJd(double jd, double fraction);

private:
    Sgp4Elements elements_;
    Sgp4Error initError_ = Sgp4Error::BadElements;
    bool deepSpace_ = false;
    bool simple_ = false; // perigee below 220 km: the shortened drag terms

    // Elements in radians and radians per minute.
    double ecco_ = 0, inclo_ = 0, nodeo_ = 0, argpo_ = 0, mo_ = 0, no_ = 0, bstar_ = 0;
    double gsto_ = 0;

    // Near-earth coefficients.
    double con41_ = 0, x1mth2_ = 0, x7thm1_ = 0;
    double cc1_ = 0, cc4_ = 0, cc5_ = 0, d2_ = 0, d3_ = 0, d4_ = 0;
    double delmo_ = 0, eta_ = 0, omgcof_ = 0, sinmao_ = 0, t2cof_ = 0, t3cof_ = 0, t4cof_ = 0,
           t5cof_ = 0;
    double xlcof_ = 0, aycof_ = 0, xmcof_ = 0, nodecf_ = 0;
    double mdot_ = 0, argpdot_ = 0, nodedot_ = 0;

    // Deep-space: lunar-solar periodics.
    double e3_ = 0, ee2_ = 0, se2_ = 0, se3_ = 0, sgh2_ = 0, sgh3_ = 0, sgh4_ = 0, sh2_ = 0,
           sh3_ = 0, si2_ = 0, si3_ = 0, sl2_ = 0, sl3_ = 0, sl4_ = 0;
    double xgh2_ = 0, xgh3_ = 0, xgh4_ = 0, xh2_ = 0, xh3_ = 0, xi2_ = 0, xi3_ = 0, xl2_ = 0,
           xl3_ = 0, xl4_ = 0;
    double zmol_ = 0, zmos_ = 0;
    // Deep-space: secular rates.
    double dedt_ = 0, didt_ = 0, dmdt_ = 0, dnodt_ = 0, domdt_ = 0;
    // Deep-space: resonances (irez_ 1 one-day, 2 half-day).
    int irez_ = 0;
    double d2201_ = 0, d2211_ = 0, d3210_ = 0, d3222_ = 0, d4410_ = 0, d4422_ = 0, d5220_ = 0,
           d5232_ = 0, d5421_ = 0, d5433_ = 0;
    double del1_ = 0, del2_ = 0, del3_ = 0, xfact_ = 0, xlamo_ = 0;
    // The resonance integrator's state.
    double atime_ = 0, xli_ = 0, xni_ = 0;

    void InitDeepSpace(double epochDs50, double cosio, double sinio, double eccsq, double xpidot);
    void SecularDeepSpace(double t, double& em, double& argpm, double& inclm, double& mm,
                          double& nodem, double& nm);
    void PeriodicDeepSpace(double t, double& ep, double& inclp, double& nodep, double& argpp,
                           double& mp) const;
};

} // namespace telmora
