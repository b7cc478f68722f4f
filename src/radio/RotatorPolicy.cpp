#include "radio/RotatorPolicy.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace telmora {

namespace {
constexpr double kLongestLeadS = 120;

double Wrap360(double az) {
    double a = std::fmod(az, 360.0);
    if (a < 0) a += 360;
    return a;
}

// The difference b - a of two azimuths, in -180..180.
double AzDelta(double a, double b) {
    double d = std::fmod(b - a, 360.0);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}
} // namespace

double RotatorPolicy::AxisDistance(double az1, double el1, double az2, double el2) {
    return std::max(std::abs(az2 - az1), std::abs(el2 - el1));
}

RotatorPolicy::Wrap RotatorPolicy::PlanPass(const RotatorPass& pass, const Look& look,
                                            const RotatorLimits& limits, double antennaAz) {
    // The pass's azimuths unwrapped from the AOS azimuth on.
    std::vector<double> track;
    double previous = Wrap360(look(pass.aos).az);
    track.push_back(previous);
    const double step = std::max(1.0, (pass.los - pass.aos) / 200);
    for (double t = pass.aos + step;; t += step) {
        const double at = std::min(t, pass.los);
        previous += AzDelta(previous, look(at).az);
        track.push_back(previous);
        if (at >= pass.los) break;
    }
    const auto [low, high] = std::minmax_element(track.begin(), track.end());
    Wrap wrap;
    // The whole-turn shifts that keep the whole pass within the rotator's range; of those the
    // one that starts nearest to the antenna.
    double nearest = 1e300;
    for (double shift : {0.0, 360.0, -360.0}) {
        if (*low + shift < limits.minAz || *high + shift > limits.maxAz) continue;
        const double travel = std::abs(track.front() + shift - antennaAz);
        if (travel >= nearest) continue;
        nearest = travel;
        wrap.shift = shift;
        wrap.continuous = true;
        wrap.overlap = *low + shift < 0 || *high + shift > 360;
    }
    return wrap; // none: 0..360, with the swing the rotator cannot avoid
}

double RotatorPolicy::MapAz(double rawAz) const {
    double az = Wrap360(rawAz);
    if (wrap_.continuous) {
        // The turn of this azimuth nearest to the one before it.
        az = reference_ + AzDelta(reference_, az);
    }
    return std::clamp(az, limits_.minAz, limits_.maxAz);
}

RotatorPlan RotatorPolicy::Send(double az, double el) {
    RotatorPlan plan;
    el = std::clamp(el, limits_.minEl, limits_.maxEl);
    az = std::clamp(az, limits_.minAz, limits_.maxAz);
    if (hasSent_ && AxisDistance(lastAz_, lastEl_, az, el) <= settings_.thresholdDeg) return plan;
    plan.point = true;
    plan.az = az;
    plan.el = el;
    hasSent_ = true;
    lastAz_ = az;
    lastEl_ = el;
    return plan;
}

RotatorPlan RotatorPolicy::Next(double nowS, const RotatorPass* pass, const Look& look) {
    const bool due = pass && nowS >= pass->aos - settings_.preAosS && nowS <= pass->los;
    if (!due) {
        overlap_ = false;
        if (!settings_.park) return {};
        // Parked once; again only when the line was made anew.
        if (parked_ && hasSent_) return {};
        parked_ = true;
        hasSent_ = false;
        return Send(settings_.parkAz, settings_.parkEl);
    }
    parked_ = false;
    if (plannedPass_ != pass->aos) {
        plannedPass_ = pass->aos;
        wrap_ = PlanPass(*pass, look, limits_,
                         hasAntenna_ ? antennaAz_ : (hasSent_ ? lastAz_ : 0));
        const double aosAz = Wrap360(look(pass->aos).az) + wrap_.shift;
        reference_ = aosAz;
        overlap_ = wrap_.overlap;
    }
    if (nowS < pass->aos) {
        const double az = wrap_.continuous ? Wrap360(look(pass->aos).az) + wrap_.shift
                                           : MapAz(look(pass->aos).az);
        return Send(az, 0);
    }
    // Where the satellite will be once it has moved the threshold on.
    const AzEl here = look(nowS);
    AzEl ahead = here;
    for (double dt = 1; dt <= kLongestLeadS; dt += 1) {
        const double t = std::min(nowS + dt, pass->los);
        ahead = look(t);
        if (std::max(std::abs(AzDelta(here.az, ahead.az)), std::abs(ahead.el - here.el)) >=
                settings_.thresholdDeg ||
            t >= pass->los)
            break;
    }
    const double az = MapAz(ahead.az);
    reference_ = az;
    return Send(az, ahead.el);
}

} // namespace telmora
