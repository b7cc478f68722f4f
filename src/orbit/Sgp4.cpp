/*
 * Turns a two-line element set into mean elements and propagates them to position and velocity.
 * ParseTleForSgp4 reads the fixed columns into Sgp4Elements. Sgp4::Init checks those elements once
 * and turns them into coefficients stored on the object. Propagate or PropagateJd then evaluates
 * the model at any offset from the epoch, and for periods of 225 minutes or more it adds the
 * lunar-solar and resonance parts. Init stores initError_, which Propagate checks first, and
 * propagation updates the cached resonance step, so later calls further out in the same direction
 * reuse earlier work.
 */
#include "orbit/Sgp4.h"

#include <cmath>
#include <cstdlib>
#include <string>

// The equations follow the published method: Hoots and Roehrich, Spacetrack Report #3
// (1980), with the corrections and the improved mode of Vallado et al., AIAA 2006-6753.
// Symbol names are those of the papers where they have one.

namespace telmora {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double TWO_PI = 2 * PI;
constexpr double DEG_TO_RAD = PI / 180;
// Exponent of Kepler's third law as used here: a = (xke / n)^(2/3), with a in earth radii and n in
// radians per minute.
constexpr double X2O3 = 2.0 / 3.0;
constexpr double MINUTES_PER_DAY = 1440;
// Julian date of 1949 December 31 0h, the origin of the model's day count.
constexpr double JD_1950 = 2433281.5;
// The resonance integrator's step, minutes, and its half square.
constexpr double RESONANCE_STEP = 720;
constexpr double RESONANCE_STEP2 = 259200;
// Beyond this many minutes from the epoch the integrator would take too many steps and
// the result would mean nothing anyway: 100 years.
constexpr double MAX_MINUTES_FROM_EPOCH = 100 * 365.25 * MINUTES_PER_DAY;

// Earth constants in the model's units, with distances in earth radii and time in minutes. xke is
// chosen so that a mean motion in radians per minute equals xke / a^1.5, the relation Init and
// Propagate rely on.
struct Earth {
    double re = SGP4_EARTH_RADIUS_KM;
    // 60 seconds per minute over the time unit sqrt(re^3 / mu), which is in seconds.
    double xke = 60.0 / std::sqrt(SGP4_EARTH_RADIUS_KM * SGP4_EARTH_RADIUS_KM *
                                  SGP4_EARTH_RADIUS_KM / SGP4_MU_KM3_PER_S2);
    double j2 = SGP4_J2;
    // J3 enters only as its ratio to J2, in the long-period terms.
    double j3oj2 = SGP4_J3 / SGP4_J2;
    double j4 = SGP4_J4;
};
// One shared read-only instance from which every computation takes its constants.
const Earth EARTH;

// Checks the eleven real-valued inputs for NaN or infinity before any arithmetic. The catalogue
// number is not among them.
bool Finite(const Sgp4Elements& e) {
    const double values[] = {e.epochJd,        e.epochJdFraction, e.inclinationDeg,
                             e.raanDeg,        e.eccentricity,    e.argPerigeeDeg,
                             e.meanAnomalyDeg, e.meanMotionRevPerDay, e.meanMotionDot,
                             e.meanMotionDdot, e.bstar};
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

// Lunar-solar coefficients for one body (the sun first, then the moon).
struct BodyTerms {
    // Filled once per body inside InitDeepSpace's loop and read only there, to build the periodic
    // and secular coefficients that are stored on the object.
    double s1, s2, s3, s4, s5, s6, s7;
    double z1, z2, z3, z11, z12, z13, z21, z22, z23, z31, z32, z33;
};

} // namespace

// Maps each error code to a fixed message. A value outside the listed enumerators falls through to
// the final return.
std::string Sgp4ErrorText(Sgp4Error error) {
    switch (error) {
    case Sgp4Error::None:
        return "";
    case Sgp4Error::MeanEccentricity:
        return "mean eccentricity out of range (0 <= e < 1)";
    case Sgp4Error::MeanMotion:
        return "mean motion not above zero";
    case Sgp4Error::PerturbedEccentricity:
        return "perturbed eccentricity out of range (0 <= e <= 1)";
    case Sgp4Error::SemiLatusRectum:
        return "semi-latus rectum below zero";
    case Sgp4Error::Decayed:
        return "decayed: the orbit passes below the earth's surface";
    case Sgp4Error::BadElements:
        return "damaged elements: a value is not a number or out of range";
    }
    return "unknown error";
}

// Julian date of a Gregorian calendar time, split into the date at 0h and the fraction of the day.
// The floor((month + 9) / 12) term is 0 for January and February and 1 for every later month.
void JulianDate(int year, int month, int day, int hour, int minute, double second, double& jd,
                double& fraction) {
    jd = 367.0 * year - std::floor(7 * (year + std::floor((month + 9) / 12.0)) * 0.25) +
         std::floor(275 * month / 9.0) + day + 1721013.5;
    // Seconds, minutes and hours are all expressed as a share of 86400 seconds.
    fraction = (second + minute * 60.0 + hour * 3600.0) / 86400.0;
    // A time of 24:00:00 gives a fraction of 1. The whole days move into jd, so the fraction stays
    // below 1.
    if (fraction >= 1) {
        const double whole = std::floor(fraction);
        jd += whole;
        fraction -= whole;
    }
}

// Greenwich mean sidereal time for a UT1 Julian date, in radians within [0, 2π). t counts Julian
// centuries from 2451545.0.
double GmstRadians(double jdUt1) {
    const double t = (jdUt1 - 2451545.0) / 36525.0;
    // Seconds of time, IAU-82.
    double g = -6.2e-6 * t * t * t + 0.093104 * t * t + (876600.0 * 3600 + 8640184.812866) * t +
               67310.54841;
    // Dividing seconds of time by 240 gives degrees, since 86400 s of time span 360 degrees. For
    // example, 43200 s becomes 180 degrees, or π.
    g = std::fmod(g * DEG_TO_RAD / 240.0, TWO_PI);
    // fmod keeps the sign of its argument, so a negative result needs one turn added.
    if (g < 0) g += TWO_PI;
    return g;
}

namespace {

// A field of a fixed-column line, trimmed; empty when the line is too short.
std::string Field(std::string_view line, std::size_t from, std::size_t length) {
    // A start past the end yields an empty field. substr clips a length that runs past the end, so
    // a short last field is still read.
    if (from >= line.size()) return {};
    std::string f(line.substr(from, length));
    const auto first = f.find_first_not_of(' ');
    // An all-blank field returns empty, which Number then rejects.
    if (first == std::string::npos) return {};
    const auto last = f.find_last_not_of(' ');
    return f.substr(first, last - first + 1);
}

// Parses the whole text as a double. It fails on empty text, on trailing characters such as "12x",
// and on a result that is infinite or NaN. out may already be written when the call fails.
bool Number(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}

// " 12345-3" style: an implied leading decimal point and a power of ten.
bool ImpliedExponent(std::string_view line, std::size_t at, double& out) {
    // Needs eight columns: a sign, five mantissa digits and a two-column exponent. For " 12345-3"
    // the mantissa text becomes "0.12345" and the exponent -3, giving 1.2345e-4.
    if (at + 8 > line.size()) return false;
    // Any character other than '-' in the sign column, including '+' or a blank, is taken as
    // positive.
    const std::string sign = line[at] == '-' ? "-" : "";
    std::string mantissa(line.substr(at + 1, 5));
    // Blanks inside the mantissa read as zeros, so "  123" gives 0.00123.
    for (char& c : mantissa)
        if (c == ' ') c = '0';
    // A blank exponent gives an empty field, and the whole value then fails.
    const std::string exponent = Field(line, at + 6, 2);
    double m = 0, e = 0;
    if (!Number(sign + "0." + mantissa, m) || !Number(exponent, e)) return false;
    out = m * std::pow(10.0, e);
    return true;
}

} // namespace

// Reads the fixed columns of the two element lines into Sgp4Elements. out is written only when
// every required field parses. On failure, reason (when given) names the first field that failed.
bool ParseTleForSgp4(std::string_view line1, std::string_view line2, Sgp4Elements& out,
                     std::string* reason) {
    auto fail = [&](const char* what) {
        if (reason) *reason = std::string("element set: ") + what;
        return false;
    };
    // Only the length and the line number in the first column are checked here. Checksums are not
    // computed, and the two lines' catalogue numbers are not compared.
    if (line1.size() < 61 || line1[0] != '1') return fail("line 1 too short or not line 1");
    if (line2.size() < 63 || line2[0] != '2') return fail("line 2 too short or not line 2");
    // Parsing goes into a local copy, so a failure partway through leaves out untouched.
    Sgp4Elements e;
    double number = 0, yy = 0, days = 0;
    // The catalogue number does not enter the model: Alpha-5 (a letter for the
    // ten-thousands, I and O unused) is decoded, anything else unreadable counts as 0.
    const std::string catalogue = Field(line1, 2, 5);
    if (Number(catalogue, number)) {
        e.catalogueNumber = static_cast<long>(number);
    } else if (catalogue.size() == 5 && catalogue[0] >= 'A' && catalogue[0] <= 'Z' &&
               catalogue[0] != 'I' && catalogue[0] != 'O' &&
               Number(catalogue.substr(1), number)) {
        int high = 10 + (catalogue[0] - 'A');
        if (catalogue[0] > 'I') --high;
        if (catalogue[0] > 'O') --high;
        e.catalogueNumber = high * 10000L + static_cast<long>(number);
    }
    // Columns 19 to 20 hold the two-digit year, and columns 21 to 32 hold the day of the year with
    // its fraction.
    if (!Number(Field(line1, 18, 2), yy) || !Number(Field(line1, 20, 12), days))
        return fail("epoch");
    // The first derivative carries its own decimal point, so it is read as plain text.
    if (!Number(Field(line1, 33, 10), e.meanMotionDot)) return fail("first derivative");
    if (!ImpliedExponent(line1, 44, e.meanMotionDdot)) return fail("second derivative");
    if (!ImpliedExponent(line1, 53, e.bstar)) return fail("drag term");
    if (!Number(Field(line2, 8, 8), e.inclinationDeg)) return fail("inclination");
    if (!Number(Field(line2, 17, 8), e.raanDeg)) return fail("right ascension of the node");
    // Eccentricity has an implied leading decimal point, so "0001234" becomes 0.0001234. Blanks
    // read as zeros, and an all-blank field gives "0.", which parses as 0.
    std::string ecc = Field(line2, 26, 7);
    for (char& c : ecc)
        if (c == ' ') c = '0';
    if (!Number("0." + ecc, e.eccentricity)) return fail("eccentricity");
    if (!Number(Field(line2, 34, 8), e.argPerigeeDeg)) return fail("argument of perigee");
    if (!Number(Field(line2, 43, 8), e.meanAnomalyDeg)) return fail("mean anomaly");
    if (!Number(Field(line2, 52, 11), e.meanMotionRevPerDay)) return fail("mean motion");

    // Two-digit years below 57 count from 2000 and the rest from 1900.
    const int year = static_cast<int>(yy) < 57 ? 2000 + static_cast<int>(yy)
                                                : 1900 + static_cast<int>(yy);
    double jan1 = 0, f = 0;
    // Julian date of January 1 at 0h. The day-of-year count starts at 1 for January 1, hence the
    // minus 1 below.
    JulianDate(year, 1, 1, 0, 0, 0, jan1, f);
    const double whole = std::floor(days);
    // Whole days go into epochJd and the fraction is kept apart for precision. A day value of 1.5
    // gives jan1 and 0.5, which is noon on January 1.
    e.epochJd = jan1 + whole - 1;
    e.epochJdFraction = days - whole;
    out = e;
    return true;
}

// Validates the elements and precomputes every coefficient Propagate needs. The outcome is both
// returned and stored in initError_.
Sgp4Error Sgp4::Init(const Sgp4Elements& elements) {
    // The object is reset to a default Sgp4 and elements_ is stored afresh, so nothing computed
    // for an earlier element set survives into this one.
    elements_ = elements;
    *this = Sgp4();
    elements_ = elements;
    // BadElements is the result of every early return below that does not assign its own code.
    initError_ = Sgp4Error::BadElements;
    if (!Finite(elements)) return initError_;
    if (elements.meanMotionRevPerDay <= 0) return initError_ = Sgp4Error::MeanMotion;
    if (elements.eccentricity < 0 || elements.eccentricity >= 1)
        return initError_ = Sgp4Error::MeanEccentricity;
    // An inclination beyond ±360 degrees, or a drag term above 1e3 in size, is rejected as
    // BadElements.
    if (std::fabs(elements.inclinationDeg) > 360 || std::fabs(elements.bstar) > 1e3)
        return initError_;

    const Earth& k = EARTH;
    // Converts rev/day to rad/min. For example, 15 rev/day divided by 1440 / 2π is about 0.0654
    // rad/min.
    const double xpdotp = MINUTES_PER_DAY / TWO_PI; // rev/day per rad/min
    ecco_ = elements.eccentricity;
    inclo_ = elements.inclinationDeg * DEG_TO_RAD;
    nodeo_ = elements.raanDeg * DEG_TO_RAD;
    argpo_ = elements.argPerigeeDeg * DEG_TO_RAD;
    mo_ = elements.meanAnomalyDeg * DEG_TO_RAD;
    bstar_ = elements.bstar;
    const double noKozai = elements.meanMotionRevPerDay / xpdotp;
    // Days counted from JD_1950. InitDeepSpace shifts the same count by 18261.5 days.
    const double epoch = elements.epochJd + elements.epochJdFraction - JD_1950;

    // Recover the original mean motion and semi-major axis (Brouwer) from the Kozai one.
    const double eccsq = ecco_ * ecco_;
    const double omeosq = 1 - eccsq;
    const double rteosq = std::sqrt(omeosq);
    const double cosio = std::cos(inclo_);
    const double cosio2 = cosio * cosio;
    // First guess of the semi-major axis in earth radii, taken from the Kozai mean motion. del and
    // adel refine it once before the Brouwer mean motion no_ is formed.
    const double ak = std::pow(k.xke / noKozai, X2O3);
    const double d1 = 0.75 * k.j2 * (3 * cosio2 - 1) / (rteosq * omeosq);
    double del = d1 / (ak * ak);
    const double adel = ak * (1 - del * del - del * (1.0 / 3.0 + 134 * del * del / 81));
    del = d1 / (adel * adel);
    no_ = noKozai / (1 + del);
    const double ao = std::pow(k.xke / no_, X2O3);
    const double sinio = std::sin(inclo_);
    const double po = ao * omeosq;
    const double con42 = 1 - 5 * cosio2;
    // con41_ equals 3 cos²i - 1, reached through con42 = 1 - 5 cos²i.
    con41_ = -con42 - cosio2 - cosio2;
    const double posq = po * po;
    // Perigee radius in earth radii. (rp - 1) * re below is the perigee altitude in km.
    const double rp = ao * (1 - ecco_);
    // GMST at the epoch, computed from the Julian date rebuilt from epoch.
    gsto_ = GmstRadians(epoch + JD_1950);

    // The atmosphere's density function: s and (q0 - s)^4, lowered for low perigees.
    const double ss = 78 / k.re + 1;
    // (120 - 78) km in earth radii, raised to the fourth power. sfour and qzms24 start from these
    // defaults.
    const double qzms2t = std::pow((120 - 78) / k.re, 4);
    // A perigee altitude below 220 km selects the simple drag form, which skips the higher-order
    // terms d2_ to t5cof_.
    simple_ = rp < 220 / k.re + 1;
    double sfour = ss, qzms24 = qzms2t;
    const double perigee = (rp - 1) * k.re;
    // Below 156 km the density parameter moves to perigee - 78 km, and below 98 km it is held at
    // 20 km. For example, a 130 km perigee gives 52 km, so qzms24 uses (120 - 52) / re.
    if (perigee < 156) {
        sfour = perigee - 78;
        if (perigee < 98) sfour = 20;
        qzms24 = std::pow((120 - sfour) / k.re, 4);
        sfour = sfour / k.re + 1;
    }
    const double pinvsq = 1 / posq;
    const double tsi = 1 / (ao - sfour);
    eta_ = ao * ecco_ * tsi;
    const double etasq = eta_ * eta_;
    const double eeta = ecco_ * eta_;
    // fabs keeps psisq positive when eta exceeds 1, so the 3.5 power below stays real.
    const double psisq = std::fabs(1 - etasq);
    const double coef = qzms24 * std::pow(tsi, 4);
    const double coef1 = coef / std::pow(psisq, 3.5);
    const double cc2 = coef1 * no_ *
                       (ao * (1 + 1.5 * etasq + eeta * (4 + etasq)) +
                        0.375 * k.j2 * tsi / psisq * con41_ * (8 + 3 * etasq * (8 + etasq)));
    // cc1_ carries bstar into every drag term built from it.
    cc1_ = bstar_ * cc2;
    double cc3 = 0;
    // Skipped at eccentricities of 1e-4 or less, where the division by ecco_ would grow without
    // bound. cc3 then stays 0, and so does omgcof_.
    if (ecco_ > 1.0e-4) cc3 = -2 * coef * tsi * k.j3oj2 * no_ * sinio / ecco_;
    x1mth2_ = 1 - cosio2;
    cc4_ = 2 * no_ * coef1 * ao * omeosq *
           (eta_ * (2 + 0.5 * etasq) + ecco_ * (0.5 + 2 * etasq) -
            k.j2 * tsi / (ao * psisq) *
                (-3 * con41_ * (1 - 2 * eeta + etasq * (1.5 - 0.5 * eeta)) +
                 0.75 * x1mth2_ * (2 * etasq - eeta * (1 + etasq)) * std::cos(2 * argpo_)));
    cc5_ = 2 * coef1 * ao * omeosq * (1 + 2.75 * (etasq + eeta) + eeta * etasq);

    // Secular rates of the mean anomaly, perigee and node under J2 and J4.
    const double cosio4 = cosio2 * cosio2;
    // pinvsq is 1/p², where p is the semi-latus rectum in earth radii.
    const double temp1 = 1.5 * k.j2 * pinvsq * no_;
    const double temp2 = 0.5 * temp1 * k.j2 * pinvsq;
    const double temp3 = -0.46875 * k.j4 * pinvsq * pinvsq * no_;
    mdot_ = no_ + 0.5 * temp1 * rteosq * con41_ +
            0.0625 * temp2 * rteosq * (13 - 78 * cosio2 + 137 * cosio4);
    argpdot_ = -0.5 * temp1 * con42 + 0.0625 * temp2 * (7 - 114 * cosio2 + 395 * cosio4) +
               temp3 * (3 - 36 * cosio2 + 49 * cosio4);
    const double xhdot1 = -temp1 * cosio;
    nodedot_ = xhdot1 + (0.5 * temp2 * (4 - 19 * cosio2) + 2 * temp3 * (3 - 7 * cosio2)) * cosio;
    const double xpidot = argpdot_ + nodedot_;
    // omgcof_ and xmcof_ give the drag change of perigee and mean anomaly. Propagate uses them
    // only in the non-simple form.
    omgcof_ = bstar_ * cc3 * std::cos(argpo_);
    xmcof_ = 0;
    // Same 1e-4 guard as for cc3, since eeta contains ecco_ as a factor.
    if (ecco_ > 1.0e-4) xmcof_ = -X2O3 * coef * bstar_ / eeta;
    nodecf_ = 3.5 * omeosq * xhdot1 * cc1_;
    t2cof_ = 1.5 * cc1_;
    // Long-period J3 terms; the division is kept finite at an inclination of 180 degrees.
    const double onePlusCos = std::fabs(cosio + 1) > 1.5e-12 ? 1 + cosio : 1.5e-12;
    xlcof_ = -0.25 * k.j3oj2 * sinio * (3 + 5 * cosio) / onePlusCos;
    aycof_ = -0.5 * k.j3oj2 * sinio;
    // delmo_ and sinmao_ are epoch values that Propagate subtracts, so those corrections are zero
    // at t = 0.
    delmo_ = std::pow(1 + eta_ * std::cos(mo_), 3);
    sinmao_ = std::sin(mo_);
    x7thm1_ = 7 * cosio2 - 1;

    // Periods of 225 minutes and more: the deep-space part.
    if (TWO_PI / no_ >= 225) {
        // The period in minutes is 2π over no_ in rad/min. 15 rev/day gives about 96 minutes and
        // stays near-earth, while 2 rev/day gives about 720 minutes and goes deep-space.
        deepSpace_ = true;
        // Deep-space orbits always use the simple drag form.
        simple_ = true;
        // Must follow the setting of mdot_, nodedot_ and gsto_, because the resonance setup reads
        // them.
        InitDeepSpace(epoch, cosio, sinio, eccsq, xpidot);
    }

    // Higher powers of t in the drag corrections: d2_ to d4_ for the semi-major axis and t3cof_ to
    // t5cof_ for the mean longitude.
    if (!simple_) {
        const double cc1sq = cc1_ * cc1_;
        d2_ = 4 * ao * tsi * cc1sq;
        const double temp = d2_ * tsi * cc1_ / 3;
        d3_ = (17 * ao + sfour) * temp;
        d4_ = 0.5 * temp * ao * tsi * (221 * ao + 31 * sfour) * cc1_;
        t3cof_ = d2_ + 2 * cc1sq;
        t4cof_ = 0.25 * (3 * d3_ + cc1_ * (12 * d2_ + 10 * cc1sq));
        t5cof_ = 0.2 * (3 * d4_ + 12 * cc1_ * d3_ + 6 * d2_ * d2_ + 15 * cc1sq * (2 * d2_ + cc1sq));
    }

    // Propagate refuses to run unless initError_ is None or Decayed, so it is cleared before the
    // trial at the epoch. Any error there becomes the result, and Decayed still leaves the object
    // usable.
    initError_ = Sgp4Error::None;
    const Sgp4State atEpoch = Propagate(0);
    initError_ = atEpoch.error;
    return initError_;
}

// Computes the lunar-solar periodic and secular coefficients, and for resonant orbits the
// integrator's coefficients and starting state. Init calls it after the near-earth rates are set,
// since it reads no_, ecco_, inclo_, nodeo_, argpo_, mo_, mdot_, nodedot_ and gsto_.
void Sgp4::InitDeepSpace(double epoch, double cosim, double sinim, double eccsq,
                         double xpidot) {
    // Sun and moon: their mean elements at the epoch.
    constexpr double zes = 0.01675, zel = 0.05490;
    constexpr double c1ss = 2.9864797e-6, c1l = 4.7968065e-7;
    constexpr double zsinis = 0.39785416, zcosis = 0.91744867;
    constexpr double zcosgs = 0.1945905, zsings = -0.98088458;

    const double em = ecco_;
    const double snodm = std::sin(nodeo_), cnodm = std::cos(nodeo_);
    const double sinomm = std::sin(argpo_), cosomm = std::cos(argpo_);
    const double emsq = em * em;
    const double betasq = 1 - emsq;
    const double rtemsq = std::sqrt(betasq);
    const double day = epoch + 18261.5; // days since 1900 January 0.5

    // Lunar node longitude from the day count, reduced to one turn. It sets the moon's inclination
    // to the equator and the node terms below.
    const double xnodce = std::fmod(4.5236020 - 9.2422029e-4 * day, TWO_PI);
    const double stem = std::sin(xnodce), ctem = std::cos(xnodce);
    const double zcosil = 0.91375164 - 0.03568096 * ctem;
    const double zsinil = std::sqrt(1 - zcosil * zcosil);
    const double zsinhl = 0.089683511 * stem / zsinil;
    const double zcoshl = std::sqrt(1 - zsinhl * zsinhl);
    // gam and zx give the moon's argument used for its orientation. gam also enters the moon's
    // mean anomaly zmol_.
    const double gam = 5.8351514 + 0.0019443680 * day;
    double zx = 0.39785416 * stem / zsinil;
    const double zy = zcoshl * ctem + 0.91744867 * zsinhl * stem;
    zx = std::atan2(zx, zy);
    zx = gam + zx - xnodce;
    const double zcosgl = std::cos(zx), zsingl = std::sin(zx);

    // The same terms for the sun (first) and the moon (second).
    BodyTerms body[2];
    // The loop starts with the sun's fixed orientation and constant c1ss. The moon's values are
    // swapped in at the end of the first round.
    double zcosg = zcosgs, zsing = zsings, zcosi = zcosis, zsini = zsinis;
    double zcosh = cnodm, zsinh = snodm, cc = c1ss;
    const double xnoi = 1 / no_;
    for (int b = 0; b < 2; ++b) {
        const double a1 = zcosg * zcosh + zsing * zcosi * zsinh;
        const double a3 = -zsing * zcosh + zcosg * zcosi * zsinh;
        const double a7 = -zcosg * zsinh + zsing * zcosi * zcosh;
        const double a8 = zsing * zsini;
        const double a9 = zsing * zsinh + zcosg * zcosi * zcosh;
        const double a10 = zcosg * zsini;
        const double a2 = cosim * a7 + sinim * a8;
        const double a4 = cosim * a9 + sinim * a10;
        const double a5 = -sinim * a7 + cosim * a8;
        const double a6 = -sinim * a9 + cosim * a10;

        // x1 to x8 express the body's direction in the satellite's orbit frame, rotated by the
        // argument of perigee.
        const double x1 = a1 * cosomm + a2 * sinomm;
        const double x2 = a3 * cosomm + a4 * sinomm;
        const double x3 = -a1 * sinomm + a2 * cosomm;
        const double x4 = -a3 * sinomm + a4 * cosomm;
        const double x5 = a5 * sinomm;
        const double x6 = a6 * sinomm;
        const double x7 = a5 * cosomm;
        const double x8 = a6 * cosomm;

        BodyTerms& t = body[b];
        t.z31 = 12 * x1 * x1 - 3 * x3 * x3;
        t.z32 = 24 * x1 * x2 - 6 * x3 * x4;
        t.z33 = 12 * x2 * x2 - 3 * x4 * x4;
        t.z1 = 3 * (a1 * a1 + a2 * a2) + t.z31 * emsq;
        t.z2 = 6 * (a1 * a3 + a2 * a4) + t.z32 * emsq;
        t.z3 = 3 * (a3 * a3 + a4 * a4) + t.z33 * emsq;
        t.z11 = -6 * a1 * a5 + emsq * (-24 * x1 * x7 - 6 * x3 * x5);
        t.z12 = -6 * (a1 * a6 + a3 * a5) + emsq * (-24 * (x2 * x7 + x1 * x8) - 6 * (x3 * x6 + x4 * x5));
        t.z13 = -6 * a3 * a6 + emsq * (-24 * x2 * x8 - 6 * x4 * x6);
        t.z21 = 6 * a2 * a5 + emsq * (24 * x1 * x5 - 6 * x3 * x7);
        t.z22 = 6 * (a4 * a5 + a2 * a6) + emsq * (24 * (x2 * x5 + x1 * x6) - 6 * (x4 * x7 + x3 * x8));
        t.z23 = 6 * a4 * a6 + emsq * (24 * x2 * x6 - 6 * x4 * x8);
        t.z1 = t.z1 + t.z1 + betasq * t.z31;
        t.z2 = t.z2 + t.z2 + betasq * t.z32;
        t.z3 = t.z3 + t.z3 + betasq * t.z33;
        // s3 is the body's strength divided by the mean motion. s1, s2 and s4 scale it by
        // eccentricity factors.
        t.s3 = cc * xnoi;
        t.s2 = -0.5 * t.s3 / rtemsq;
        t.s4 = t.s3 * rtemsq;
        t.s1 = -15 * em * t.s4;
        t.s5 = x1 * x3 + x2 * x4;
        t.s6 = x2 * x3 + x1 * x4;
        t.s7 = x2 * x4 - x1 * x3;

        // The moon's orientation for the second round.
        zcosg = zcosgl;
        zsing = zsingl;
        zcosi = zcosil;
        zsini = zsinil;
        // The moon's node angle combines its own node terms zcoshl and zsinhl with the satellite's
        // node.
        zcosh = zcoshl * cnodm + zsinhl * snodm;
        zsinh = snodm * zcoshl - cnodm * zsinhl;
        cc = c1l;
    }
    // s holds the sun's terms and l the moon's. The amplitudes below are for eccentricity,
    // inclination, mean anomaly, perigee plus node, and node, and PeriodicDeepSpace weights them
    // by f2, f3 and sin zf.
    const BodyTerms& s = body[0];
    const BodyTerms& l = body[1];

    // Mean anomalies of the moon and sun at the epoch. PeriodicDeepSpace advances them by znl and
    // zns per minute.
    zmol_ = std::fmod(4.7199672 + 0.22997150 * day - gam, TWO_PI);
    zmos_ = std::fmod(6.2565837 + 0.017201977 * day, TWO_PI);

    // Solar periodic coefficients.
    se2_ = 2 * s.s1 * s.s6;
    se3_ = 2 * s.s1 * s.s7;
    si2_ = 2 * s.s2 * s.z12;
    si3_ = 2 * s.s2 * (s.z13 - s.z11);
    sl2_ = -2 * s.s3 * s.z2;
    sl3_ = -2 * s.s3 * (s.z3 - s.z1);
    sl4_ = -2 * s.s3 * (-21 - 9 * emsq) * zes;
    sgh2_ = 2 * s.s4 * s.z32;
    sgh3_ = 2 * s.s4 * (s.z33 - s.z31);
    sgh4_ = -18 * s.s4 * zes;
    sh2_ = -2 * s.s2 * s.z22;
    sh3_ = -2 * s.s2 * (s.z23 - s.z21);
    // Lunar periodic coefficients.
    ee2_ = 2 * l.s1 * l.s6;
    e3_ = 2 * l.s1 * l.s7;
    xi2_ = 2 * l.s2 * l.z12;
    xi3_ = 2 * l.s2 * (l.z13 - l.z11);
    xl2_ = -2 * l.s3 * l.z2;
    xl3_ = -2 * l.s3 * (l.z3 - l.z1);
    xl4_ = -2 * l.s3 * (-21 - 9 * emsq) * zel;
    xgh2_ = 2 * l.s4 * l.z32;
    xgh3_ = 2 * l.s4 * (l.z33 - l.z31);
    xgh4_ = -18 * l.s4 * zel;
    xh2_ = -2 * l.s2 * l.z22;
    xh3_ = -2 * l.s2 * (l.z23 - l.z21);

    // Secular rates from the sun and the moon.
    constexpr double znl = 1.5835218e-4, zns = 1.19459e-5;
    // Solar secular rates per minute, each a product of the body's scale factors and the sun's
    // rate zns.
    const double ses = s.s1 * zns * s.s5;
    const double sis = s.s2 * zns * (s.z11 + s.z13);
    const double sls = -zns * s.s3 * (s.z1 + s.z3 - 14 - 6 * emsq);
    const double sghs = s.s4 * zns * (s.z31 + s.z33 - 6);
    double shs = -zns * s.s2 * (s.z21 + s.z23);
    // Near-equatorial orbits: no node rate from the sun or moon.
    const bool equatorial = inclo_ < 5.2359877e-2 || inclo_ > PI - 5.2359877e-2;
    if (equatorial) shs = 0;
    // The node rate is divided by sin i. A zero sine leaves shs unchanged.
    if (sinim != 0) shs = shs / sinim;
    const double sgs = sghs - cosim * shs;

    // Each total rate is the solar part plus the lunar part. SecularDeepSpace applies them
    // linearly in time.
    dedt_ = ses + l.s1 * znl * l.s5;
    didt_ = sis + l.s2 * znl * (l.z11 + l.z13);
    dmdt_ = sls - znl * l.s3 * (l.z1 + l.z3 - 14 - 6 * emsq);
    const double sghl = l.s4 * znl * (l.z31 + l.z33 - 6);
    double shll = -znl * l.s2 * (l.z21 + l.z23);
    if (equatorial) shll = 0;
    domdt_ = sgs + sghl;
    dnodt_ = shs;
    // The lunar node and perigee terms also divide by sin i, and are skipped when it is zero.
    if (sinim != 0) {
        domdt_ = domdt_ - cosim / sinim * shll;
        dnodt_ = dnodt_ + shll / sinim;
    }

    // Resonances: one-day (geosynchronous) and half-day (Molniya-like) orbits.
    constexpr double q22 = 1.7891679e-6, q31 = 2.1460748e-6, q33 = 2.2123015e-7;
    constexpr double root22 = 1.7891679e-6, root44 = 7.3636953e-9, root54 = 2.1765803e-9;
    constexpr double root32 = 3.7393792e-7, root52 = 1.1428639e-7;
    constexpr double rptim = 4.37526908801129966e-3; // earth rotation, rad/min
    const double nm = no_;
    // irez_ 1 marks a band of mean motion, and 2 a second band that also needs an eccentricity of
    // at least 0.5. The two bands do not overlap, and any other orbit returns with no resonance
    // terms.
    irez_ = 0;
    if (nm < 0.0052359877 && nm > 0.0034906585) irez_ = 1;
    if (nm >= 8.26e-3 && nm <= 9.24e-3 && em >= 0.5) irez_ = 2;
    if (irez_ == 0) return;

    const double theta = std::fmod(gsto_, TWO_PI);
    // aonv is 1/a in earth radii, obtained from n = xke / a^1.5.
    const double aonv = std::pow(nm / EARTH.xke, X2O3);
    if (irez_ == 2) {
        const double cosisq = cosim * cosim;
        const double e = ecco_;
        const double esq = eccsq;
        const double eoc = e * esq;
        // Eccentricity polynomials for the half-day terms. The tests against 0.65, 0.715 and 0.7
        // choose between sets of coefficients.
        const double g201 = -0.306 - (e - 0.64) * 0.440;
        double g211, g310, g322, g410, g422, g520, g521, g532, g533;
        if (e <= 0.65) {
            g211 = 3.616 - 13.2470 * e + 16.2900 * esq;
            g310 = -19.302 + 117.3900 * e - 228.4190 * esq + 156.5910 * eoc;
            g322 = -18.9068 + 109.7927 * e - 214.6334 * esq + 146.5816 * eoc;
            g410 = -41.122 + 242.6940 * e - 471.0940 * esq + 313.9530 * eoc;
            g422 = -146.407 + 841.8800 * e - 1629.014 * esq + 1083.4350 * eoc;
            g520 = -532.114 + 3017.977 * e - 5740.032 * esq + 3708.2760 * eoc;
        } else {
            g211 = -72.099 + 331.819 * e - 508.738 * esq + 266.724 * eoc;
            g310 = -346.844 + 1582.851 * e - 2415.925 * esq + 1246.113 * eoc;
            g322 = -342.585 + 1554.908 * e - 2366.899 * esq + 1215.972 * eoc;
            g410 = -1052.797 + 4758.686 * e - 7193.992 * esq + 3651.957 * eoc;
            g422 = -3581.690 + 16178.110 * e - 24462.770 * esq + 12422.520 * eoc;
            if (e > 0.715)
                g520 = -5149.66 + 29936.92 * e - 54087.36 * esq + 31324.56 * eoc;
            else
                g520 = 1464.74 - 4664.75 * e + 3763.64 * esq;
        }
        if (e < 0.7) {
            g533 = -919.22770 + 4988.6100 * e - 9064.7700 * esq + 5542.21 * eoc;
            g521 = -822.71072 + 4568.6173 * e - 8491.4146 * esq + 5337.524 * eoc;
            g532 = -853.66600 + 4690.2500 * e - 8624.7700 * esq + 5341.4 * eoc;
        } else {
            g533 = -37995.780 + 161616.52 * e - 229838.20 * esq + 109377.94 * eoc;
            g521 = -51752.104 + 218913.95 * e - 309468.16 * esq + 146349.42 * eoc;
            g532 = -40023.880 + 170470.89 * e - 242699.48 * esq + 115605.82 * eoc;
        }
        const double sini2 = sinim * sinim;
        // Inclination functions, one for each resonant term.
        const double f220 = 0.75 * (1 + 2 * cosim + cosisq);
        const double f221 = 1.5 * sini2;
        const double f321 = 1.875 * sinim * (1 - 2 * cosim - 3 * cosisq);
        const double f322 = -1.875 * sinim * (1 + 2 * cosim - 3 * cosisq);
        const double f441 = 35 * sini2 * f220;
        const double f442 = 39.3750 * sini2 * sini2;
        const double f522 =
            9.84375 * sinim *
            (sini2 * (1 - 2 * cosim - 5 * cosisq) + 0.33333333 * (-2 + 4 * cosim + 6 * cosisq));
        const double f523 = sinim * (4.92187512 * sini2 * (-2 - 4 * cosim + 10 * cosisq) +
                                     6.56250012 * (1 + 2 * cosim - 3 * cosisq));
        const double f542 =
            29.53125 * sinim * (2 - 8 * cosim + cosisq * (-12 + 8 * cosim + 10 * cosisq));
        const double f543 =
            29.53125 * sinim * (-2 - 8 * cosim + cosisq * (12 + 8 * cosim - 10 * cosisq));
        const double xno2 = nm * nm;
        const double ainv2 = aonv * aonv;
        // Each group picks up one more power of aonv: the d22 terms use 1/a², d32 uses 1/a³, d44
        // uses 1/a⁴, and d52 and d54 use 1/a⁵.
        double temp1 = 3 * xno2 * ainv2;
        double temp = temp1 * root22;
        d2201_ = temp * f220 * g201;
        d2211_ = temp * f221 * g211;
        temp1 = temp1 * aonv;
        temp = temp1 * root32;
        d3210_ = temp * f321 * g310;
        d3222_ = temp * f322 * g322;
        temp1 = temp1 * aonv;
        temp = 2 * temp1 * root44;
        d4410_ = temp * f441 * g410;
        d4422_ = temp * f442 * g422;
        temp1 = temp1 * aonv;
        temp = temp1 * root52;
        d5220_ = temp * f522 * g520;
        d5232_ = temp * f523 * g532;
        temp = 2 * temp1 * root54;
        d5421_ = temp * f542 * g521;
        d5433_ = temp * f543 * g533;
        // Starting resonant longitude M + 2Ω - 2θ. SecularDeepSpace inverts the same combination
        // to recover the mean anomaly.
        xlamo_ = std::fmod(mo_ + nodeo_ + nodeo_ - theta - theta, TWO_PI);
        // Rate of that longitude from the secular rates, minus no_, so that adding the integrated
        // mean motion xni_ gives the full rate.
        xfact_ = mdot_ + dmdt_ + 2 * (nodedot_ + dnodt_ - rptim) - no_;
    } else {
        const double g200 = 1 + emsq * (-2.5 + 0.8125 * emsq);
        const double g310 = 1 + 2 * emsq;
        const double g300 = 1 + emsq * (-6 + 6.60937 * emsq);
        const double f220 = 0.75 * (1 + cosim) * (1 + cosim);
        const double f311 = 0.9375 * sinim * sinim * (1 + 3 * cosim) - 0.75 * (1 + cosim);
        double f330 = 1 + cosim;
        f330 = 1.875 * f330 * f330 * f330;
        // del1_ first holds the shared factor 3n²/a². It is overwritten with its own term only
        // after del2_ and del3_ have used it.
        del1_ = 3 * nm * nm * aonv * aonv;
        del2_ = 2 * del1_ * f220 * g200 * q22;
        del3_ = 3 * del1_ * f330 * g300 * q33 * aonv;
        del1_ = del1_ * f311 * g310 * q31 * aonv;
        // One-day longitude M + Ω + ω - θ, recovered the same way in SecularDeepSpace.
        xlamo_ = std::fmod(mo_ + nodeo_ + argpo_ - theta, TWO_PI);
        xfact_ = mdot_ + xpidot - rptim + dmdt_ + domdt_ + dnodt_ - no_;
    }
    // Integrator state at the epoch: the longitude, the mean motion and the time already
    // integrated.
    xli_ = xlamo_;
    xni_ = no_;
    atime_ = 0;
}

// Adds the lunar-solar secular drift to the mean elements. For resonant orbits it also replaces nm
// and mm with integrated values. It is not const, because xli_, xni_ and atime_ cache the last
// step for the next call.
void Sgp4::SecularDeepSpace(double t, double& em, double& argpm, double& inclm, double& mm,
                            double& nodem, double& nm) {
    constexpr double fasx2 = 0.13130908, fasx4 = 2.8843198, fasx6 = 0.37448087;
    constexpr double g22 = 5.7686396, g32 = 0.95240898, g44 = 1.8014998, g52 = 1.0508330,
                     g54 = 4.4108898;
    constexpr double rptim = 4.37526908801129966e-3;

    // Greenwich angle at time t: the epoch value plus earth rotation.
    const double theta = std::fmod(gsto_ + t * rptim, TWO_PI);
    em = em + dedt_ * t;
    inclm = inclm + didt_ * t;
    argpm = argpm + domdt_ * t;
    nodem = nodem + dnodt_ * t;
    mm = mm + dmdt_ * t;
    if (irez_ == 0) return;

    // Integrate the resonance from the epoch (or from the last step, when t lies beyond
    // it on the same side) in steps of 720 minutes, then up to t by a Taylor step.
    if (atime_ == 0 || t * atime_ <= 0 || std::fabs(t) < std::fabs(atime_)) {
        // Reached when no step is cached, when t is at the epoch or on its other side, or when t
        // is nearer the epoch than the cached step. For example, t = 3000 leaves atime_ at 2880
        // after four steps; t = 5000 then continues from 2880, while t = 1000 restarts here.
        atime_ = 0;
        xni_ = no_;
        xli_ = xlamo_;
    }
    // The step direction follows the sign of t. At t = 0 the loop stops before taking any step.
    const double delt = t > 0 ? RESONANCE_STEP : -RESONANCE_STEP;
    double xndt = 0, xldot = 0, xnddt = 0, ft = 0;
    for (;;) {
        // One-day resonance: three terms in multiples of the longitude.
        if (irez_ != 2) {
            xndt = del1_ * std::sin(xli_ - fasx2) + del2_ * std::sin(2 * (xli_ - fasx4)) +
                   del3_ * std::sin(3 * (xli_ - fasx6));
            xldot = xni_ + xfact_;
            xnddt = del1_ * std::cos(xli_ - fasx2) + 2 * del2_ * std::cos(2 * (xli_ - fasx4)) +
                    3 * del3_ * std::cos(3 * (xli_ - fasx6));
            xnddt = xnddt * xldot;
        } else {
            // Half-day terms also depend on the perigee, advanced to the integrator's own time
            // atime_ rather than to t.
            const double xomi = argpo_ + argpdot_ * atime_;
            const double x2omi = xomi + xomi;
            const double x2li = xli_ + xli_;
            xndt = d2201_ * std::sin(x2omi + xli_ - g22) + d2211_ * std::sin(xli_ - g22) +
                   d3210_ * std::sin(xomi + xli_ - g32) + d3222_ * std::sin(-xomi + xli_ - g32) +
                   d4410_ * std::sin(x2omi + x2li - g44) + d4422_ * std::sin(x2li - g44) +
                   d5220_ * std::sin(xomi + xli_ - g52) + d5232_ * std::sin(-xomi + xli_ - g52) +
                   d5421_ * std::sin(xomi + x2li - g54) + d5433_ * std::sin(-xomi + x2li - g54);
            xldot = xni_ + xfact_;
            xnddt = d2201_ * std::cos(x2omi + xli_ - g22) + d2211_ * std::cos(xli_ - g22) +
                    d3210_ * std::cos(xomi + xli_ - g32) + d3222_ * std::cos(-xomi + xli_ - g32) +
                    d5220_ * std::cos(xomi + xli_ - g52) + d5232_ * std::cos(-xomi + xli_ - g52) +
                    2 * (d4410_ * std::cos(x2omi + x2li - g44) + d4422_ * std::cos(x2li - g44) +
                         d5421_ * std::cos(xomi + x2li - g54) +
                         d5433_ * std::cos(-xomi + x2li - g54));
            xnddt = xnddt * xldot;
        }
        // Stops once less than one step remains, so the leftover time ft is always under 720
        // minutes in size.
        if (!(std::fabs(t - atime_) >= RESONANCE_STEP)) {
            ft = t - atime_;
            break;
        }
        // Second-order Taylor step. Both updates use rates evaluated at the start of the step.
        xli_ = xli_ + xldot * delt + xndt * RESONANCE_STEP2;
        xni_ = xni_ + xndt * delt + xnddt * RESONANCE_STEP2;
        atime_ = atime_ + delt;
    }
    // Final partial step of length ft, using the same second-order expansion.
    nm = xni_ + xndt * ft + xnddt * ft * ft * 0.5;
    const double xl = xli_ + xldot * ft + xndt * ft * ft * 0.5;
    // Recovers the mean anomaly from the resonant longitude by undoing xlamo_'s combination with
    // the current node, perigee and Greenwich angle.
    if (irez_ != 1)
        mm = xl - 2 * nodem + 2 * theta;
    else
        mm = xl - nodem - argpm + theta;
    const double dndt = nm - no_;
    nm = no_ + dndt;
}

// Adds the solar and lunar periodic corrections at time t to eccentricity, inclination, node,
// perigee and mean anomaly, using the amplitudes from InitDeepSpace.
void Sgp4::PeriodicDeepSpace(double t, double& ep, double& inclp, double& nodep, double& argpp,
                             double& mp) const {
    constexpr double zns = 1.19459e-5, zes = 0.01675, znl = 1.5835218e-4, zel = 0.05490;

    // Solar terms.
    double zm = zmos_ + zns * t;
    // zf corrects the body's mean anomaly with a first-order eccentricity term. f2 and f3 are its
    // second-harmonic factors.
    double zf = zm + 2 * zes * std::sin(zm);
    double sinzf = std::sin(zf);
    double f2 = 0.5 * sinzf * sinzf - 0.25;
    double f3 = -0.5 * sinzf * std::cos(zf);
    const double ses = se2_ * f2 + se3_ * f3;
    const double sis = si2_ * f2 + si3_ * f3;
    const double sls = sl2_ * f2 + sl3_ * f3 + sl4_ * sinzf;
    const double sghs = sgh2_ * f2 + sgh3_ * f3 + sgh4_ * sinzf;
    const double shs = sh2_ * f2 + sh3_ * f3;
    // Lunar terms.
    zm = zmol_ + znl * t;
    zf = zm + 2 * zel * std::sin(zm);
    sinzf = std::sin(zf);
    f2 = 0.5 * sinzf * sinzf - 0.25;
    f3 = -0.5 * sinzf * std::cos(zf);
    const double sel = ee2_ * f2 + e3_ * f3;
    const double sil = xi2_ * f2 + xi3_ * f3;
    const double sll = xl2_ * f2 + xl3_ * f3 + xl4_ * sinzf;
    const double sghl = xgh2_ * f2 + xgh3_ * f3 + xgh4_ * sinzf;
    const double shll = xh2_ * f2 + xh3_ * f3;

    const double pe = ses + sel;
    const double pinc = sis + sil;
    const double pl = sls + sll;
    double pgh = sghs + sghl;
    double ph = shs + shll;

    inclp = inclp + pinc;
    ep = ep + pe;
    const double sinip = std::sin(inclp), cosip = std::cos(inclp);
    // From an inclination of 0.2 rad upward, the node and perigee corrections divide by sin i
    // directly.
    if (inclp >= 0.2) {
        ph = ph / sinip;
        pgh = pgh - cosip * ph;
        argpp = argpp + pgh;
        nodep = nodep + ph;
        mp = mp + pl;
    } else {
        // Low inclination: Lyddane's form, free of the division by sin i.
        const double sinop = std::sin(nodep), cosop = std::cos(nodep);
        double alfdp = sinip * sinop;
        double betdp = sinip * cosop;
        const double dalf = ph * cosop + pinc * cosip * sinop;
        const double dbet = -ph * sinop + pinc * cosip * cosop;
        alfdp = alfdp + dalf;
        betdp = betdp + dbet;
        // The node is reduced to one turn before it enters xls and before the atan2 result is
        // compared with it.
        nodep = std::fmod(nodep, TWO_PI);
        double xls = mp + argpp + cosip * nodep;
        const double dls = pl + pgh - pinc * nodep * sinip;
        xls = xls + dls;
        const double xnoh = nodep;
        // atan2 returns a node in (-π, π]. When that is more than half a turn from the old node, a
        // turn is added or removed; for example, an old node of 6.2 and a result of 0.1 give
        // 6.383.
        nodep = std::atan2(alfdp, betdp);
        if (std::fabs(xnoh - nodep) > PI) {
            if (nodep < xnoh)
                nodep = nodep + TWO_PI;
            else
                nodep = nodep - TWO_PI;
        }
        mp = mp + pl;
        // The perigee takes up the rest of the longitude change once the new node and mean anomaly
        // are fixed.
        argpp = xls - mp - cosip * nodep;
    }
}

// Minutes from the epoch for a Julian date given as a whole part and a fraction. Days and
// fractions are subtracted separately, so precision is not lost in one large sum; the epoch's day
// at fraction 0.5, against an epoch fraction of 0.25, gives 360 minutes.
Sgp4State Sgp4::PropagateJd(double jd, double fraction) {
    const double minutes = (jd - elements_.epochJd) * MINUTES_PER_DAY +
                           (fraction - elements_.epochJdFraction) * MINUTES_PER_DAY;
    return Propagate(minutes);
}

// Evaluates the model t minutes from the epoch, where t may be negative. Each early error return
// leaves r and v at their defaults.
Sgp4State Sgp4::Propagate(double t) {
    Sgp4State out;
    // A Decayed result at the epoch still allows propagation, while any other init error is
    // returned for every t.
    if (initError_ != Sgp4Error::None && initError_ != Sgp4Error::Decayed) {
        out.error = initError_;
        return out;
    }
    // A non-finite or out-of-range t reuses the BadElements code.
    if (!std::isfinite(t) || std::fabs(t) > MAX_MINUTES_FROM_EPOCH) {
        out.error = Sgp4Error::BadElements;
        return out;
    }
    const Earth& k = EARTH;

    // Secular gravity and drag.
    const double xmdf = mo_ + mdot_ * t;
    const double argpdf = argpo_ + argpdot_ * t;
    const double nodedf = nodeo_ + nodedot_ * t;
    double argpm = argpdf;
    double mm = xmdf;
    const double t2 = t * t;
    // nodecf_ adds the quadratic drift of the node caused by drag.
    double nodem = nodedf + nodecf_ * t2;
    // tempa, tempe and templ are the drag corrections to semi-major axis, eccentricity and mean
    // longitude. The simple form keeps only their lowest powers of t.
    double tempa = 1 - cc1_ * t;
    double tempe = bstar_ * cc4_ * t;
    double templ = t2cof_ * t2;
    if (!simple_) {
        const double delomg = omgcof_ * t;
        const double delmtemp = 1 + eta_ * std::cos(xmdf);
        // delmo_ is the epoch value of the same cube, so delm is zero at t = 0.
        const double delm = xmcof_ * (delmtemp * delmtemp * delmtemp - delmo_);
        const double temp = delomg + delm;
        mm = xmdf + temp;
        argpm = argpdf - temp;
        const double t3 = t2 * t;
        const double t4 = t3 * t;
        tempa = tempa - d2_ * t2 - d3_ * t3 - d4_ * t4;
        tempe = tempe + bstar_ * cc5_ * (std::sin(mm) - sinmao_);
        templ = templ + t3cof_ * t3 + t4 * (t4cof_ + t * t5cof_);
    }
    double nm = no_;
    double em = ecco_;
    double inclm = inclo_;
    // Deep-space orbits add the lunar-solar drift, and resonant ones replace nm and mm by
    // integration.
    if (deepSpace_) SecularDeepSpace(t, em, argpm, inclm, mm, nodem, nm);

    // Written negated so that a NaN mean motion also fails here, before the power below.
    if (!(nm > 0)) {
        out.error = Sgp4Error::MeanMotion;
        return out;
    }
    // Semi-major axis from the possibly integrated mean motion, shrunk by the drag factor tempa
    // squared. nm is then recomputed from it.
    const double am = std::pow(k.xke / nm, X2O3) * tempa * tempa;
    nm = k.xke / std::pow(am, 1.5);
    em = em - tempe;
    // Drag may push the eccentricity slightly below zero before the floor at 1e-6. Values below
    // -0.001, or at 1 and above, fail.
    if (!(em < 1 && em >= -0.001)) {
        out.error = Sgp4Error::MeanEccentricity;
        return out;
    }
    if (em < 1.0e-6) em = 1.0e-6;
    mm = mm + no_ * templ;
    // The mean longitude is reduced together with node and perigee, and the mean anomaly is
    // rebuilt from them so the three stay consistent. fmod keeps signs, so these values may be
    // negative.
    double xlm = mm + argpm + nodem;
    nodem = std::fmod(nodem, TWO_PI);
    argpm = std::fmod(argpm, TWO_PI);
    xlm = std::fmod(xlm, TWO_PI);
    mm = std::fmod(xlm - argpm - nodem, TWO_PI);

    // Lunar-solar periodics.
    double ep = em, xincp = inclm, argpp = argpm, nodep = nodem, mp = mm;
    double sinip = std::sin(inclm), cosip = std::cos(inclm);
    double aycof = aycof_, xlcof = xlcof_;
    double con41 = con41_, x1mth2 = x1mth2_, x7thm1 = x7thm1_;
    if (deepSpace_) {
        PeriodicDeepSpace(t, ep, xincp, nodep, argpp, mp);
        // A negative inclination from the periodics is flipped, with the node turned by π and the
        // perigee by -π.
        if (xincp < 0) {
            xincp = -xincp;
            nodep = nodep + PI;
            argpp = argpp - PI;
        }
        if (ep < 0 || ep > 1) {
            out.error = Sgp4Error::PerturbedEccentricity;
            return out;
        }
        // Inclination-dependent factors are recomputed from the perturbed inclination. Near-earth
        // orbits keep the epoch values from Init.
        sinip = std::sin(xincp);
        cosip = std::cos(xincp);
        aycof = -0.5 * k.j3oj2 * sinip;
        const double onePlusCos = std::fabs(cosip + 1) > 1.5e-12 ? 1 + cosip : 1.5e-12;
        xlcof = -0.25 * k.j3oj2 * sinip * (3 + 5 * cosip) / onePlusCos;
        const double cosisq = cosip * cosip;
        con41 = 3 * cosisq - 1;
        x1mth2 = 1 - cosisq;
        x7thm1 = 7 * cosisq - 1;
    }

    // Long-period periodics.
    const double axnl = ep * std::cos(argpp);
    double temp = 1 / (am * (1 - ep * ep));
    // The J3 long-period terms enter through aycof in aynl and through xlcof in the mean
    // longitude, both scaled by 1/p.
    const double aynl = ep * std::sin(argpp) + temp * aycof;
    const double xl = mp + argpp + nodep + temp * xlcof * axnl;

    // Kepler's equation in the equinoctial form, at most ten Newton steps of at most 0.95.
    const double u = std::fmod(xl - nodep, TWO_PI);
    // tem5 starts large so the loop runs at least once.
    double eo1 = u, tem5 = 9999.9, sineo1 = 0, coseo1 = 0;
    for (int round = 1; std::fabs(tem5) >= 1.0e-12 && round <= 10; ++round) {
        sineo1 = std::sin(eo1);
        coseo1 = std::cos(eo1);
        tem5 = 1 - coseo1 * axnl - sineo1 * aynl;
        tem5 = (u - aynl * coseo1 + axnl * sineo1 - eo1) / tem5;
        // Capping each correction at 0.95 rad limits how far one Newton step can move at high
        // eccentricity.
        if (std::fabs(tem5) >= 0.95) tem5 = tem5 > 0 ? 0.95 : -0.95;
        eo1 = eo1 + tem5;
    }

    // Short-period periodics.
    const double ecose = axnl * coseo1 + aynl * sineo1;
    const double esine = axnl * sineo1 - aynl * coseo1;
    const double el2 = axnl * axnl + aynl * aynl;
    const double pl = am * (1 - el2);
    // Negated so that NaN also fails.
    if (!(pl >= 0)) {
        out.error = Sgp4Error::SemiLatusRectum;
        return out;
    }
    const double rl = am * (1 - ecose);
    const double rdotl = std::sqrt(am) * esine / rl;
    const double rvdotl = std::sqrt(pl) / rl;
    const double betal = std::sqrt(1 - el2);
    temp = esine / (1 + betal);
    const double sinu = am / rl * (sineo1 - aynl - axnl * temp);
    const double cosu = am / rl * (coseo1 - axnl + aynl * temp);
    double su = std::atan2(sinu, cosu);
    const double sin2u = (cosu + cosu) * sinu;
    const double cos2u = 1 - 2 * sinu * sinu;
    temp = 1 / pl;
    const double temp1 = 0.5 * k.j2 * temp;
    const double temp2 = temp1 * temp;

    // J2 short-period corrections to radius, argument of latitude, node, inclination and the two
    // rates. Deep-space orbits use the factors recomputed above.
    const double mrt = rl * (1 - 1.5 * temp2 * betal * con41) + 0.5 * temp1 * x1mth2 * cos2u;
    su = su - 0.25 * temp2 * x7thm1 * sin2u;
    const double xnode = nodep + 1.5 * temp2 * cosip * sin2u;
    const double xinc = xincp + 1.5 * temp2 * cosip * sinip * cos2u;
    const double mvt = rdotl - nm * temp1 * x1mth2 * sin2u / k.xke;
    const double rvdot = rvdotl + nm * temp1 * (x1mth2 * cos2u + 1.5 * con41) / k.xke;

    // Orientation vectors, then position and velocity.
    const double sinsu = std::sin(su), cossu = std::cos(su);
    const double snod = std::sin(xnode), cnod = std::cos(xnode);
    const double sini = std::sin(xinc), cosi = std::cos(xinc);
    // ux, uy, uz is the unit vector toward the satellite, and vx, vy, vz is the perpendicular
    // direction in the orbit plane.
    const double xmx = -snod * cosi;
    const double xmy = cnod * cosi;
    const double ux = xmx * sinsu + cnod * cossu;
    const double uy = xmy * sinsu + snod * cossu;
    const double uz = sini * sinsu;
    const double vx = xmx * cossu - cnod * sinsu;
    const double vy = xmy * cossu - snod * sinsu;
    const double vz = sini * cossu;
    // Factor from the model's velocity unit to kilometres per second: re km times xke, divided by
    // 60 seconds.
    const double vkmpersec = k.re * k.xke / 60;
    out.r[0] = mrt * ux * k.re;
    out.r[1] = mrt * uy * k.re;
    out.r[2] = mrt * uz * k.re;
    out.v[0] = (mvt * ux + rvdot * vx) * vkmpersec;
    out.v[1] = (mvt * uy + rvdot * vy) * vkmpersec;
    out.v[2] = (mvt * uz + rvdot * vz) * vkmpersec;
    // A radius under one earth radius is flagged Decayed, but the computed state is still
    // returned.
    if (mrt < 1) out.error = Sgp4Error::Decayed;
    // Any non-finite component discards the whole state and reports BadElements.
    if (!std::isfinite(out.r[0] + out.r[1] + out.r[2] + out.v[0] + out.v[1] + out.v[2])) {
        out = Sgp4State();
        out.error = Sgp4Error::BadElements;
    }
    return out;
}

} // namespace telmora
