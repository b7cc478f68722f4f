/*
 * Connects the SGP4 model to the tracking chain. It reads the selected element lines into an Sgp4
 * model and turns Unix seconds into a Julian date. It then propagates to TEME, rotates by
 * Greenwich sidereal time into earth-fixed coordinates, and finally takes azimuth, elevation and
 * range from a WGS-84 station. ComputeTrackingSgp4 writes the look into TrackState and fills
 * OrbitModel's satellite and antenna vectors, so the shared sun and eclipse routines run on the
 * SGP4 state. ComputeTrackingWith chooses between this path and the Plan13 chain, and each
 * ComputeTrackingSgp4 call builds its model afresh.
 */
#include "orbit/Sgp4Tracking.h"

#include "common/UtcClock.h"
#include "orbit/DegreeMath.h"
#include "orbit/Propagation.h"
#include "orbit/SunAndEclipse.h"
#include "orbit/TrackingChain.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace telmora {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double RAD = PI / 180;
constexpr double UNIX_EPOCH_JD = 2440587.5;

double Dot(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Cross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

double Norm(const double a[3]) {
    return std::sqrt(Dot(a, a));
}

} // namespace

const char* OrbitModelName(OrbitModelKind model) {
    return model == OrbitModelKind::Sgp4 ? "sgp4" : "plan13";
}

// Each byte goes through unsigned char so tolower never receives a negative value; "SGP4" and
// "Plan13" match as well as the lower-case names.
bool ParseOrbitModelName(std::string_view text, OrbitModelKind& model) {
    std::string lower;
    for (char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "plan13") {
        model = OrbitModelKind::Plan13;
        return true;
    }
    if (lower == "sgp4") {
        model = OrbitModelKind::Sgp4;
        return true;
    }
    return false;
}

bool InitSgp4(const SelectedElements& elements, Sgp4& model, std::string* reason) {
    Sgp4Elements e;
    std::string why;
    if (!ParseTleForSgp4(elements.Line1, elements.Line2, e, &why)) {
        // The model is reset to a default Sgp4, whose InitError stays BadElements, so it keeps
        // nothing of an earlier satellite.
        model = Sgp4();
        if (reason) *reason = "sgp4: " + why;
        return false;
    }
    const Sgp4Error error = model.Init(e);
    // Decayed at the epoch is accepted: the decay then shows only through Propagate at the
    // instants it concerns.
    if (error != Sgp4Error::None && error != Sgp4Error::Decayed) {
        if (reason) *reason = "sgp4: " + Sgp4ErrorText(error);
        return false;
    }
    return true;
}

void JulianDateOfUnix(double unixS, double& jd, double& fraction) {
    // floor rather than truncation keeps the fraction in 0..1 before 1970: unixS = -43200 gives
    // days -1, jd 2440586.5, fraction 0.5.
    const double days = std::floor(unixS / 86400);
    jd = UNIX_EPOCH_JD + days;
    fraction = (unixS - days * 86400) / 86400;
}

void StationEarthFixed(double latDeg, double lonDeg, double heightKm, double out[3]) {
    // First eccentricity squared from the flattening, e² = f(2 − f); n below is the prime vertical
    // radius of curvature at the latitude.
    const double e2 = WGS84_F * (2 - WGS84_F);
    const double sl = std::sin(latDeg * RAD), cl = std::cos(latDeg * RAD);
    const double n = WGS84_A_KM / std::sqrt(1 - e2 * sl * sl);
    out[0] = (n + heightKm) * cl * std::cos(lonDeg * RAD);
    out[1] = (n + heightKm) * cl * std::sin(lonDeg * RAD);
    out[2] = (n * (1 - e2) + heightKm) * sl;
}

void GeodeticOf(const double ecef[3], double& latDeg, double& lonDeg, double& heightKm) {
    const double e2 = WGS84_F * (2 - WGS84_F);
    const double p = std::hypot(ecef[0], ecef[1]);
    // Starts from the height-zero latitude and refines latitude, n and height together over a
    // fixed six rounds.
    double lat = std::atan2(ecef[2], p * (1 - e2));
    double n = WGS84_A_KM, h = 0;
    for (int i = 0; i < 6; ++i) {
        const double s = std::sin(lat);
        n = WGS84_A_KM / std::sqrt(1 - e2 * s * s);
        // Near the poles (|lat| ≥ 1.5 rad, about 86°) cos(lat) nears zero, so the height is taken
        // from z / sin(lat) instead.
        h = std::fabs(lat) < 1.5 ? p / std::cos(lat) - n : ecef[2] / s - n * (1 - e2);
        lat = std::atan2(ecef[2], p * (1 - e2 * n / (n + h)));
    }
    latDeg = lat / RAD;
    lonDeg = std::atan2(ecef[1], ecef[0]) / RAD;
    heightKm = h;
}

Sgp4Station MakeSgp4Station(double latDeg, double lonDeg, double heightKm) {
    Sgp4Station s;
    s.latDeg = latDeg;
    s.lonDeg = lonDeg;
    s.heightKm = heightKm;
    StationEarthFixed(latDeg, lonDeg, heightKm, s.ecef);
    s.sinLat = std::sin(latDeg * RAD);
    s.cosLat = std::cos(latDeg * RAD);
    s.sinLon = std::sin(lonDeg * RAD);
    s.cosLon = std::cos(lonDeg * RAD);
    return s;
}

Sgp4Look Sgp4LookAt(Sgp4& model, double latDeg, double lonDeg, double heightKm, double unixS) {
    return Sgp4LookAt(model, MakeSgp4Station(latDeg, lonDeg, heightKm), unixS);
}

Sgp4Look Sgp4LookAt(Sgp4& model, const Sgp4Station& station, double unixS, bool withSubPoint) {
    Sgp4Look look;
    double jd = 0, fraction = 0;
    JulianDateOfUnix(unixS, jd, fraction);
    const Sgp4State s = model.PropagateJd(jd, fraction);
    look.error = s.error;
    // On any error, Decayed included, the look carries only the error and all vectors and angles
    // stay 0.
    if (s.error != Sgp4Error::None) return look;
    for (int k = 0; k < 3; ++k) {
        look.teme[k] = s.r[k];
        look.temeVelocity[k] = s.v[k];
    }

    // Earth-fixed: turned by the sidereal angle; the velocity loses the earth's rotation.
    const double g = GmstRadians(jd + fraction);
    const double cg = std::cos(g), sg = std::sin(g);
    look.ecef[0] = cg * s.r[0] + sg * s.r[1];
    look.ecef[1] = -sg * s.r[0] + cg * s.r[1];
    look.ecef[2] = s.r[2];
    const double w = EARTH_ROTATION_RAD_PER_S;
    // Subtracting ω × r, which is (−ω·y, ω·x, 0), gives the +w·y and −w·x terms.
    look.ecefVelocity[0] = cg * s.v[0] + sg * s.v[1] + w * look.ecef[1];
    look.ecefVelocity[1] = -sg * s.v[0] + cg * s.v[1] - w * look.ecef[0];
    look.ecefVelocity[2] = s.v[2];

    for (int k = 0; k < 3; ++k)
        look.station[k] = station.ecef[k];
    const double rho[3] = {look.ecef[0] - look.station[0], look.ecef[1] - look.station[1],
                           look.ecef[2] - look.station[2]};
    const double sl = station.sinLat, cl = station.cosLat;
    const double so = station.sinLon, co = station.cosLon;
    // rho rotated into east, north and up at the station.
    const double east = -so * rho[0] + co * rho[1];
    const double north = -sl * co * rho[0] - sl * so * rho[1] + cl * rho[2];
    const double up = cl * co * rho[0] + cl * so * rho[1] + sl * rho[2];
    look.rangeKm = Norm(rho);
    // atan2(east, north) counts from north through east; negative results are shifted into 0..360.
    look.az = std::atan2(east, north) / RAD;
    if (look.az < 0) look.az += 360;
    // The clamp keeps rounding from pushing up / range past ±1, where asin would give NaN.
    look.el = std::asin(std::clamp(up / look.rangeKm, -1.0, 1.0)) / RAD;
    // The station is fixed in the earth frame, so the range rate is the satellite's earth-fixed
    // velocity projected on the line of sight; positive means receding.
    look.rangeRateKmS = Dot(rho, look.ecefVelocity) / look.rangeKm;
    if (withSubPoint) GeodeticOf(look.ecef, look.subLatDeg, look.subLonDeg, look.heightKm);
    return look;
}

void ComputeTrackingSgp4(const SelectedElements& elements, TrackState& track, OrbitModel& orbit,
                         double QTH_HEIGHT, std::string* reason) {
    // DN and TN are refreshed first, so even without a satellite they follow the clock while AZ,
    // EL and the rest keep their old values.
    ComputeDayNumber(track);
    if (elements.MeanMotion == 0) return;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Sgp4 model;
    std::string why;
    Sgp4Look look;
    if (InitSgp4(elements, model, &why)) {
        // The track's civil date, counted in days, becomes seconds, and the whole-number time of
        // day is added.
        const double unixS =
            static_cast<double>(DaysFromCivil(track.YEAR, track.MONTH, track.DAY)) * 86400 +
            track.HOUR * 3600 + track.MINUTE * 60 + track.SECOND;
        look = Sgp4LookAt(model, orbit.LA, orbit.LO, QTH_HEIGHT, unixS);
        // Here any propagation error, Decayed included, becomes a refusal with its reason.
        if (look.error != Sgp4Error::None) why = "sgp4: " + Sgp4ErrorText(look.error);
    }
    // A non-empty why marks both failure paths: unreadable or refused elements, and an error at
    // this instant.
    if (!why.empty()) {
        if (reason) *reason = why;
        // NaN elevation fails EL > 0, so the satellite never counts as visible.
        track.AZ = track.EL = track.SLAT = track.SLON = track.ILL = nan;
        // Clearing ECL lets the next successful tick take ILL from the sun angle instead of
        // forcing 0.
        track.ECL = false;
        return;
    }
    if (reason) reason->clear();
    track.AZ = look.az;
    track.EL = look.el;
    track.SLAT = look.subLatDeg;
    track.SLON = look.subLonDeg;

    // The celestial vectors the sun and eclipse need, in the TEME frame.
    orbit.SATx = look.teme[0];
    orbit.SATy = look.teme[1];
    orbit.SATz = look.teme[2];
    orbit.RS = Norm(look.teme);
    // The antenna axis in the osculating orbit's frame: x towards perigee, z along the
    // angular momentum; with both attitude angles 0 it points from the centre to apogee.
    double h[3], vxh[3], ex[3], ey[3];
    // h = r × v is the angular momentum; (v × h)/μ − r/|r| below is the eccentricity vector,
    // pointing at perigee with length e.
    Cross(look.teme, look.temeVelocity, h);
    Cross(look.temeVelocity, h, vxh);
    const double hn = Norm(h);
    for (int k = 0; k < 3; ++k)
        ex[k] = vxh[k] / SGP4_MU_KM3_PER_S2 - look.teme[k] / orbit.RS;
    double en = Norm(ex);
    // The negated test also catches NaN; below 1e-12 the orbit is treated as circular.
    if (!(en > 1e-12)) { // circular: any direction in the plane; take the satellite's
        for (int k = 0; k < 3; ++k)
            ex[k] = look.teme[k];
        en = orbit.RS;
    }
    double ez[3];
    for (int k = 0; k < 3; ++k) {
        ex[k] /= en;
        ez[k] = h[k] / hn;
    }
    // ey = ez × ex completes a right-handed frame in the orbit plane.
    Cross(ez, ex, ey);
    // The attitude direction is negated: with ALAT and ALON both 0 it is (−1, 0, 0), from perigee
    // back through the centre towards apogee.
    const double ax = -CosD(orbit.ALAT) * CosD(orbit.ALON);
    const double ay = -CosD(orbit.ALAT) * SinD(orbit.ALON);
    const double az = -SinD(orbit.ALAT);
    orbit.ANTx = ax * ex[0] + ay * ey[0] + az * ez[0];
    orbit.ANTy = ax * ex[1] + ay * ey[1] + az * ez[1];
    orbit.ANTz = ax * ex[2] + ay * ey[2] + az * ez[2];

    // Illumination must come before the eclipse test because it reads the ECL of the previous
    // tick.
    ComputeIllumination(track, orbit);
    ComputeEclipse(orbit, track);
}

void ComputeTrackingWith(OrbitModelKind model, const SelectedElements& elements, TrackState& track,
                         OrbitModel& orbit, double QTH_HEIGHT, std::string* reason) {
    if (model == OrbitModelKind::Sgp4) {
        ComputeTrackingSgp4(elements, track, orbit, QTH_HEIGHT, reason);
        return;
    }
    // The Plan13 chain reports no refusals, so the reason is cleared.
    if (reason) reason->clear();
    ComputeTracking(elements, track, orbit, QTH_HEIGHT);
}

} // namespace telmora
