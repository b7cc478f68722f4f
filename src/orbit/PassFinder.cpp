#include "orbit/PassFinder.h"

#include "orbit/DegreeMath.h"
#include "orbit/LookAngles.h"
#include "orbit/OrbitModel.h"
#include "orbit/Propagation.h"
#include "orbit/Sgp4Tracking.h"
#include "orbit/TrackingChain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

namespace telmora {

namespace {

constexpr double SECONDS_PER_DAY = 86400;
// Earth's rotation as the sidereal angle of the model turns, degrees per day.
constexpr double EARTH_ROTATION_DEG_PER_DAY = 360.98564736629;

// How far before the window an under-way pass is followed back to its AOS, and after the
// window to its LOS. A satellite up for longer than this never sets as far as we can tell.
constexpr double PASS_REACH_S = SECONDS_PER_DAY;
// No step is shorter: a pass briefer than this may go unseen; it also bounds the steps.
constexpr double MIN_STEP_S = 1;
// Inside a pass, so that a second maximum of a long high-orbit pass is not stepped over.
constexpr double MAX_PASS_STEP_S = 300;
// AOS and LOS are found to within this.
constexpr double CROSSING_TOLERANCE_S = 0.1;
// The maximum elevation is searched until the elevation cannot differ by more than this.
constexpr double MAX_ELEVATION_TOLERANCE_DEG = 0.01;
// Slack on the geometric bounds for the model's rounding and its Kepler tolerance.
constexpr double ANGLE_MARGIN_DEG = 0.01;
constexpr double RATE_SAFETY = 1.05;
// SGP4's orbit departs from the simple model the bounds are drawn from (drag on its own
// terms, short-period terms, the sun and moon, another ellipsoid): wider slack for it.
constexpr double SGP4_RATE_SAFETY = 1.15;
constexpr double SGP4_RADIUS_SAFETY = 1.03;
constexpr double SGP4_ANGLE_MARGIN_DEG = 0.1;
// Bounds on the refinement loops; each ends long before in practice.
constexpr int MAX_CROSSING_ROUNDS = 60;
constexpr int MAX_GOLDEN_ROUNDS = 80;

double Dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

double Length(const Vector3& a) {
    return std::sqrt(Dot(a, a));
}

// Angle between two vectors in degrees, 0..180.
double AngleBetween(const Vector3& a, const Vector3& b) {
    return AcosD(Dot(a, b) / (Length(a) * Length(b)));
}

std::string UtcText(double unixS) {
    const UtcDateTime u = UtcOfUnixTime(unixS);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d UTC", u.year, u.month, u.day, u.hour,
                  u.minute);
    return text;
}

// One position of the satellite as the observer sees it.
struct Sample {
    double t = 0;     // Unix seconds
    double el = 0;    // degrees
    double az = 0;    // degrees
    double range = 0; // km
    double psi = 0;   // angle at the earth's centre between station and satellite, degrees
};

// The tracking chain without the sun, for many instants of one satellite: InitElements and
// the epoch's split are done once, which leaves every value as ComputeTracking has it.
class Evaluator {
public:
    Evaluator(const SelectedElements& elements, const Observer& observer)
        : elements_(elements), heightKm_(observer.heightKm) {
        base_.LA = observer.latitudeDeg;
        base_.LO = observer.longitudeDeg;
        InitElements(elements_, base_);
        epoch_ = SplitEpoch(elements_.Epoch);
        if (observer.model == OrbitModelKind::Sgp4) {
            station_ = MakeSgp4Station(observer.latitudeDeg, observer.longitudeDeg, heightKm_);
            sgp4_.emplace();
            sgp4Usable_ = InitSgp4(elements_, *sgp4_, &sgp4Reason_);
        }
    }

    // SGP4: whether the model took the elements, and why not.
    bool Sgp4Model() const { return sgp4_.has_value(); }
    bool Sgp4Usable() const { return sgp4Usable_; }
    const std::string& Sgp4Reason() const { return sgp4Reason_; }
    Sgp4Error LastSgp4Error() const { return lastSgp4Error_; }

    Sample At(double t) {
        if (sgp4_) return AtSgp4(t);
        ++evaluations_;
        TrackState track = TrackAtUnixTime(t);
        OrbitModel orbit = base_;
        PropagateFromEpoch(elements_, epoch_, track, orbit);
        const LookGeometry g = ComputeLookGeometry(orbit, elements_.Eccentricity, heightKm_);
        lastT_ = orbit.T;
        return {t, g.EL, g.AZ, g.r, AngleBetween(g.O, g.G)};
    }

    // Days since the epoch at the last instant computed, as the model counts them.
    double LastT() const { return lastT_; }
    const OrbitModel& Base() const { return base_; }
    long Evaluations() const { return evaluations_; }
    // A full tracking chain run elsewhere for the same satellite.
    void CountOne() { ++evaluations_; }

private:
    Sample AtSgp4(double t) {
        ++evaluations_;
        const Sgp4Elements& e = sgp4_->Elements();
        double jd = 0, fraction = 0;
        JulianDateOfUnix(t, jd, fraction);
        lastT_ = (jd - e.epochJd) + (fraction - e.epochJdFraction);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        if (!sgp4Usable_) return {t, nan, nan, nan, nan};
        const Sgp4Look look = Sgp4LookAt(*sgp4_, station_, t, false);
        lastSgp4Error_ = look.error;
        if (look.error != Sgp4Error::None) return {t, nan, nan, nan, nan};
        const Vector3 station{look.station[0], look.station[1], look.station[2]};
        const Vector3 satellite{look.ecef[0], look.ecef[1], look.ecef[2]};
        return {t, look.el, look.az, look.rangeKm, AngleBetween(station, satellite)};
    }

    SelectedElements elements_;
    double heightKm_;
    OrbitModel base_;
    EpochDays epoch_;
    double lastT_ = 0;
    long evaluations_ = 0;
    std::optional<Sgp4> sgp4_;
    Sgp4Station station_;
    bool sgp4Usable_ = false;
    std::string sgp4Reason_;
    Sgp4Error lastSgp4Error_ = Sgp4Error::None;
};

// Upper bounds on how fast the satellite can move as the station sees it, over a span of
// the model's days since epoch. They let the search skip time safely.
struct MotionBounds {
    double maxRadiusKm = 0;     // farthest from the earth's centre
    double angularRateDegS = 0; // of the direction from the earth's centre, earth-fixed
    double speedKmS = 0;        // relative to the station
    double stationTiltDeg = 0;  // between the station's up vector and its geocentric radius
    double stationRadiusKm = 0; // of the station from the earth's centre
};

MotionBounds BoundMotion(const SelectedElements& el, const OrbitModel& base, double HT, double T1,
                         double T2, bool sgp4) {
    const double e = el.Eccentricity;
    const double DC = -2 * el.Decay / (3 * el.MeanMotion);
    // The drag terms are linear in T, so their extremes lie at the ends of the span.
    auto maxAbs = [&](double k) {
        return std::max(std::fabs(1 + k * DC * T1 / 2), std::fabs(1 + k * DC * T2 / 2));
    };
    const double maxKD = std::max(1 + 2 * DC * T1, 1 + 2 * DC * T2);
    const double meanRate = 360 * el.MeanMotion * maxAbs(-6); // dM/dT, degrees/day
    const double planeRate = (std::fabs(base.QD) + std::fabs(base.WD)) * maxAbs(-14);
    const double perigeeFactor = std::sqrt((1 + e) / ((1 - e) * (1 - e) * (1 - e)));

    MotionBounds b;
    b.maxRadiusKm = base.A0 * maxKD * (1 + e);
    b.angularRateDegS = RATE_SAFETY *
                        (meanRate * perigeeFactor + planeRate + EARTH_ROTATION_DEG_PER_DAY) /
                        SECONDS_PER_DAY;
    // Perigee speed, the turning of the orbit and of the earth at the largest radius, and
    // the radial shrinking by drag.
    const double meanRateRadS = meanRate / DEG / SECONDS_PER_DAY;
    const double perigeeSpeed = meanRateRadS * base.A0 * maxKD * std::sqrt((1 + e) / (1 - e));
    const double turning = (planeRate + EARTH_ROTATION_DEG_PER_DAY) / DEG / SECONDS_PER_DAY;
    const double shrink = std::fabs(2 * DC * base.A0) * (1 + e) / SECONDS_PER_DAY;
    b.speedKmS = RATE_SAFETY * (perigeeSpeed + turning * b.maxRadiusKm + shrink) + 0.001;

    OrbitModel station = base;
    station.A = station.B = 0; // only the station's vectors are wanted
    const LookGeometry g = ComputeLookGeometry(station, e, HT);
    b.stationTiltDeg = AngleBetween(g.U, g.O);
    b.stationRadiusKm = Length(g.O);
    if (sgp4) {
        b.maxRadiusKm *= SGP4_RADIUS_SAFETY;
        b.angularRateDegS *= SGP4_RATE_SAFETY;
        b.speedKmS *= SGP4_RATE_SAFETY;
        b.stationTiltDeg += SGP4_ANGLE_MARGIN_DEG;
    }
    return b;
}

// The searching itself, for one satellite and observer.
class PassSearch {
public:
    PassSearch(const SelectedElements& elements, const Observer& observer)
        : elements_(elements), observer_(observer), eval_(elements, observer) {}

    PassSearchStatus Run(double from, double to, std::vector<Pass>& passes, std::string& message);
    long Evaluations() const { return eval_.Evaluations(); }

private:
    bool Up(const Sample& s) const { return s.el > observer_.minElevationDeg; }
    bool Usable(const Sample& s) const {
        return std::isfinite(s.el) && std::isfinite(s.az) && std::isfinite(s.psi);
    }

    double PsiLimit() const;
    double StepBelow(const Sample& s) const;
    double StepAbove(const Sample& s) const;
    double ElevationStep(const Sample& s, double gapDeg) const;

    std::optional<Sample> NextAbove(Sample s, double end, Sample& below);
    void Crossing(Sample below, Sample above, Sample& lastBelow, Sample& firstAbove);
    Pass Trace(const Sample& aos, bool risenEarlier, double windowEnd, double reachEnd,
               Sample& after);
    void FindMaximum(std::vector<Sample> samples, Pass& pass);

    SelectedElements elements_;
    Observer observer_;
    Evaluator eval_;
    MotionBounds bounds_;
    double psiLimit_ = 180;
    bool damaged_ = false;
    double damagedAt_ = 0;
};

double PassSearch::PsiLimit() const {
    // The geocentric angle beyond which a satellite at the largest radius is below the
    // minimum elevation, allowing for the tilt of the station's up vector.
    const double E = observer_.minElevationDeg - bounds_.stationTiltDeg - ANGLE_MARGIN_DEG;
    if (E <= -90) return 180;
    const double k = bounds_.stationRadiusKm * CosD(E) / bounds_.maxRadiusKm;
    if (k >= 1) return -1; // the orbit never climbs high enough
    return AcosD(k) - E + ANGLE_MARGIN_DEG;
}

// The time in which the line of sight cannot turn by gapDeg, however the satellite moves:
// its turning rate is at most speed / range, and the range shrinks at most at that speed.
double PassSearch::ElevationStep(const Sample& s, double gapDeg) const {
    if (!(gapDeg > 0)) return 0;
    return s.range * (1 - std::exp(-gapDeg / DEG)) / bounds_.speedKmS;
}

double PassSearch::StepBelow(const Sample& s) const {
    double step = ElevationStep(s, observer_.minElevationDeg - s.el);
    if (s.psi > psiLimit_) step = std::max(step, (s.psi - psiLimit_) / bounds_.angularRateDegS);
    return std::max(step, MIN_STEP_S);
}

double PassSearch::StepAbove(const Sample& s) const {
    const double step = ElevationStep(s, s.el - observer_.minElevationDeg);
    return std::clamp(step, MIN_STEP_S, MAX_PASS_STEP_S);
}

// From a sample below, steps forward to the first sample up no later than end. below
// becomes the last sample below before it.
std::optional<Sample> PassSearch::NextAbove(Sample s, double end, Sample& below) {
    while (s.t < end) {
        const double t = std::min(s.t + StepBelow(s), end);
        const Sample next = eval_.At(t);
        if (!Usable(next)) {
            damaged_ = true;
            damagedAt_ = t;
            return std::nullopt;
        }
        if (Up(next)) {
            below = s;
            return next;
        }
        s = next;
    }
    return std::nullopt;
}

// Narrows a crossing between a sample below and one up (in either order of time) to
// CROSSING_TOLERANCE_S: false position with the Illinois change, a probe just beside each
// new estimate so that the bracket usually closes at once, and halving as a fallback.
void PassSearch::Crossing(Sample below, Sample above, Sample& lastBelow, Sample& firstAbove) {
    const double minEl = observer_.minElevationDeg;
    double weightBelow = 1, weightAbove = 1;
    for (int round = 0; round < MAX_CROSSING_ROUNDS; ++round) {
        const double width = std::fabs(above.t - below.t);
        if (width <= CROSSING_TOLERANCE_S) break;
        const double fb = (below.el - minEl) * weightBelow; // <= 0
        const double fa = (above.el - minEl) * weightAbove; // > 0
        double t;
        if (round % 4 == 3 || !(fa - fb > 0)) {
            t = (below.t + above.t) / 2;
        } else {
            t = below.t + (above.t - below.t) * (-fb) / (fa - fb);
        }
        // Keep clear of the ends so that every round narrows the bracket.
        const double lo = std::min(below.t, above.t) + 0.01 * width;
        const double hi = std::max(below.t, above.t) - 0.01 * width;
        t = std::clamp(t, lo, hi);
        const Sample s = eval_.At(t);
        const bool up = Up(s);
        if (up) {
            above = s;
            weightBelow *= 0.5;
            weightAbove = 1;
        } else {
            below = s;
            weightAbove *= 0.5;
            weightBelow = 1;
        }
        // The crossing most likely lies right beside the new estimate: probe just across.
        if (std::fabs(above.t - below.t) > CROSSING_TOLERANCE_S) {
            const double towards = up ? below.t : above.t;
            const double probeT = t + (towards > t ? 0.9 : -0.9) * CROSSING_TOLERANCE_S;
            const Sample probe = eval_.At(probeT);
            if (Up(probe)) {
                above = probe;
            } else {
                below = probe;
            }
        }
    }
    lastBelow = below;
    firstAbove = above;
}

// Among the samples of a pass, the highest; then a golden-section search between its
// neighbours until the elevation cannot be off by more than MAX_ELEVATION_TOLERANCE_DEG.
void PassSearch::FindMaximum(std::vector<Sample> samples, Pass& pass) {
    std::sort(samples.begin(), samples.end(),
              [](const Sample& a, const Sample& b) { return a.t < b.t; });
    std::size_t best = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        if (samples[i].el > samples[best].el) best = i;
    Sample top = samples[best];

    if (samples.size() >= 2) {
        double a = samples[best > 0 ? best - 1 : 0].t;
        double b = samples[std::min(best + 1, samples.size() - 1)].t;
        const double golden = 0.3819660112501051; // 2 - phi
        Sample x = top;
        if (x.t <= a || x.t >= b) x = eval_.At(a + golden * (b - a));
        for (int round = 0; round < MAX_GOLDEN_ROUNDS; ++round) {
            // Near x the elevation changes at most at speed / range (degrees per second).
            const double rate = DEG * bounds_.speedKmS / std::max(x.range, 1.0);
            if ((b - a) * rate <= MAX_ELEVATION_TOLERANCE_DEG || b - a < 1e-3) break;
            const bool right = (b - x.t) > (x.t - a);
            const double t = right ? x.t + golden * (b - x.t) : x.t - golden * (x.t - a);
            const Sample u = eval_.At(t);
            if (u.el > x.el) {
                (right ? a : b) = x.t;
                x = u;
            } else {
                (right ? b : a) = u.t;
            }
        }
        if (x.el > top.el) top = x;
    }
    pass.tca = top.t;
    pass.maxEl = top.el;
}

// Follows a pass from its first sample up until it sets (or until reachEnd). after becomes
// the first sample below after the pass.
Pass PassSearch::Trace(const Sample& aos, bool risenEarlier, double windowEnd, double reachEnd,
                       Sample& after) {
    Pass pass;
    pass.aos = aos.t;
    pass.aosAz = aos.az;
    pass.risenEarlier = risenEarlier;

    std::vector<Sample> samples{aos};
    Sample s = aos;
    std::optional<Sample> lastUp;
    while (s.t < reachEnd) {
        const Sample next = eval_.At(std::min(s.t + StepAbove(s), reachEnd));
        if (!Usable(next)) {
            damaged_ = true;
            damagedAt_ = next.t;
            break;
        }
        if (!Up(next)) {
            Sample below, above;
            Crossing(next, s, below, above);
            samples.push_back(above);
            lastUp = above;
            after = below;
            break;
        }
        samples.push_back(next);
        s = next;
    }

    if (lastUp) {
        pass.los = lastUp->t;
        pass.losAz = lastUp->az;
    } else {
        // Never set within reach: the pass is open at the window's end.
        pass.open = true;
        const Sample end = eval_.At(windowEnd);
        samples.erase(std::remove_if(samples.begin(), samples.end(),
                                     [&](const Sample& x) { return x.t > windowEnd; }),
                      samples.end());
        samples.push_back(end);
        pass.los = end.t;
        pass.losAz = end.az;
        after = end;
    }
    pass.durationS = pass.los - pass.aos;
    FindMaximum(std::move(samples), pass);

    eval_.CountOne();
    pass.sunlitAtMax = !TrackingAt(elements_, observer_, pass.tca).ECL;
    return pass;
}

PassSearchStatus PassSearch::Run(double from, double to, std::vector<Pass>& passes,
                                 std::string& message) {
    const SelectedElements& el = elements_;
    if (el.MeanMotion == 0) {
        message = "no elements (mean motion 0)";
        return PassSearchStatus::NoElements;
    }
    const double values[] = {el.Epoch,
                             el.Inclination,
                             el.RAAN,
                             el.Eccentricity,
                             el.ArgPerigee,
                             el.MeanAnomaly,
                             el.MeanMotion,
                             el.Decay,
                             observer_.latitudeDeg,
                             observer_.longitudeDeg,
                             observer_.heightKm,
                             observer_.minElevationDeg};
    for (double v : values) {
        if (!std::isfinite(v)) {
            message = "damaged elements: a value is not a number";
            return PassSearchStatus::DamagedElements;
        }
    }
    if (el.MeanMotion < 0 || el.Eccentricity < 0 || el.Eccentricity >= 1) {
        message = "damaged elements: mean motion or eccentricity out of range";
        return PassSearchStatus::DamagedElements;
    }
    if (!std::isfinite(from) || !std::isfinite(to) || !(to > from)) return PassSearchStatus::Ok;

    // The model's days since epoch over the reach, and when its perigee lies above the
    // earth: the drag factor KD = 1 + 2 DC T is linear in T.
    double reachStart = from - PASS_REACH_S;
    double reachEnd = to + PASS_REACH_S;
    eval_.At(from);
    const double TFrom = eval_.LastT();
    auto unixOfT = [&](double T) { return from + (T - TFrom) * SECONDS_PER_DAY; };
    const OrbitModel& base = eval_.Base();
    const double DC = -2 * el.Decay / (3 * el.MeanMotion);
    const double perigee = base.A0 * (1 - el.Eccentricity);
    const double needed = EARTH_EQUATORIAL_RADIUS_KM / perigee; // KD must stay at least this
    PassSearchStatus status = PassSearchStatus::Ok;
    if (eval_.Sgp4Model()) {
        // SGP4 says itself when the elements are unusable or the satellite has come down.
        if (!eval_.Sgp4Usable()) {
            message = eval_.Sgp4Reason();
            return PassSearchStatus::DamagedElements;
        }
    } else if (DC == 0) {
        if (needed > 1) {
            message = "decayed: the orbit's perigee lies below the earth's surface";
            return PassSearchStatus::Decayed;
        }
    } else {
        const double limit = unixOfT((needed - 1) / (2 * DC));
        if (DC < 0 && limit < reachEnd) {
            reachEnd = limit;
            if (limit < to) {
                status = PassSearchStatus::Decayed;
                message = "decayed: the orbit's perigee is below the earth's surface from " +
                          UtcText(limit);
                to = limit;
            }
        } else if (DC > 0 && limit > reachStart) {
            reachStart = limit;
            if (limit > from) {
                status = PassSearchStatus::Decayed;
                message = "decayed: the orbit's perigee is below the earth's surface until " +
                          UtcText(limit);
                from = limit;
            }
        }
        if (!(to > from)) return status;
    }

    bounds_ =
        BoundMotion(el, base, observer_.heightKm, (reachStart - from) / SECONDS_PER_DAY + TFrom,
                    (reachEnd - from) / SECONDS_PER_DAY + TFrom, eval_.Sgp4Model());
    psiLimit_ = PsiLimit();

    Sample s = eval_.At(from);
    if (!Usable(s)) {
        damaged_ = true;
        damagedAt_ = from;
    } else if (Up(s)) {
        // Under way: follow it back to its AOS.
        Sample cur = s;
        std::optional<Sample> aos;
        while (cur.t > reachStart) {
            const Sample prev = eval_.At(std::max(cur.t - StepAbove(cur), reachStart));
            if (!Usable(prev)) break;
            if (!Up(prev)) {
                Sample below, above;
                Crossing(prev, cur, below, above);
                aos = above;
                break;
            }
            cur = prev;
        }
        Sample after;
        passes.push_back(Trace(aos ? *aos : s, !aos, to, reachEnd, after));
        s = after;
    }

    while (!damaged_ && s.t < to) {
        Sample below;
        const std::optional<Sample> up = NextAbove(s, to, below);
        if (!up) break;
        Sample lastBelow, firstAbove;
        Crossing(below, *up, lastBelow, firstAbove);
        if (firstAbove.t >= to) break;
        Sample after;
        passes.push_back(Trace(firstAbove, false, to, reachEnd, after));
        if (!(after.t > s.t)) break;
        s = after;
    }

    if (damaged_ && eval_.Sgp4Model()) {
        const Sgp4Error error = eval_.LastSgp4Error();
        message = "sgp4: " + Sgp4ErrorText(error == Sgp4Error::None ? Sgp4Error::BadElements : error) +
                  " (at " + UtcText(damagedAt_) + ")";
        return error == Sgp4Error::Decayed ? PassSearchStatus::Decayed
                                           : PassSearchStatus::DamagedElements;
    }
    if (damaged_) {
        message = "damaged elements: the orbit gives no position at " + UtcText(damagedAt_);
        return PassSearchStatus::DamagedElements;
    }
    return status;
}

} // namespace

TrackState TrackAtUnixTime(double unixS) {
    double days = std::floor(unixS / SECONDS_PER_DAY);
    double secondOfDay = unixS - days * SECONDS_PER_DAY;
    if (secondOfDay >= SECONDS_PER_DAY) {
        days += 1;
        secondOfDay = 0;
    }
    int year, month, day;
    CivilFromDays(static_cast<long long>(days), year, month, day);
    TrackState track;
    track.YEAR = static_cast<short>(year);
    track.MONTH = static_cast<short>(month);
    track.DAY = static_cast<short>(day);
    track.HOUR = std::floor(secondOfDay / 3600);
    const double rest = secondOfDay - 3600 * track.HOUR;
    track.MINUTE = std::floor(rest / 60);
    track.SECOND = rest - 60 * track.MINUTE;
    return track;
}

TrackState TrackingAt(const SelectedElements& elements, const Observer& observer, double unixS) {
    TrackState track = TrackAtUnixTime(unixS);
    OrbitModel orbit;
    orbit.LA = observer.latitudeDeg;
    orbit.LO = observer.longitudeDeg;
    ComputeTrackingWith(observer.model, elements, track, orbit, observer.heightKm);
    return track;
}

double ElevationAt(const SelectedElements& elements, const Observer& observer, double unixS) {
    return TrackingAt(elements, observer, unixS).EL;
}

double UnixTimeOf(const UtcDateTime& u) {
    return static_cast<double>(DaysFromCivil(u.year, u.month, u.day)) * SECONDS_PER_DAY +
           u.hour * 3600.0 + u.minute * 60.0 + u.second + u.millisecond / 1000.0;
}

UtcDateTime UtcOfUnixTime(double unixS) {
    const long long ms = std::llround(unixS * 1000);
    long long days = ms / 86400000;
    long long msOfDay = ms % 86400000;
    if (msOfDay < 0) {
        msOfDay += 86400000;
        --days;
    }
    UtcDateTime u;
    CivilFromDays(days, u.year, u.month, u.day);
    u.hour = static_cast<int>(msOfDay / 3600000);
    u.minute = static_cast<int>(msOfDay / 60000 % 60);
    u.second = static_cast<int>(msOfDay / 1000 % 60);
    u.millisecond = static_cast<int>(msOfDay % 1000);
    return u;
}

std::vector<Pass> FindPasses(const SelectedElements& elements, const Observer& observer,
                             double fromUnixS, double toUnixS, PassSearchStats* stats) {
    std::vector<Pass> passes;
    PassSearch search(elements, observer);
    std::string message;
    const PassSearchStatus status = search.Run(fromUnixS, toUnixS, passes, message);
    if (stats) {
        stats->evaluations = search.Evaluations();
        stats->status = status;
        stats->message = message;
    }
    return passes;
}

} // namespace telmora
