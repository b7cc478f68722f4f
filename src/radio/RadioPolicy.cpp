#include "radio/RadioPolicy.h"

#include <algorithm>
#include <cmath>

namespace telmora {

namespace {
constexpr double kLongestLookAheadS = 60;
}

double RadioPolicy::AimHz(double nowS, const std::function<double(double)>& heard) const {
    const double slope = (heard(nowS + 0.5) - heard(nowS - 0.5)); // Hz per second
    const double speed = std::abs(slope);
    if (speed < 1e-9) return heard(nowS);
    const double ahead =
        std::min(kLongestLookAheadS,
                 std::max(settings_.stepHz / 2 / speed, settings_.intervalS / 2));
    return heard(nowS + ahead);
}

RadioPlan RadioPolicy::Next(double nowS, bool inPass, const std::function<double(double)>& heard,
                            double parkHz, const QString& modeKey, double passKey) {
    RadioPlan plan;
    if (modeKey != modeKey_) {
        modeKey_ = modeKey;
        offsetHz_ = 0;
        modeSent_ = false;
    }
    if (passKey != passKey_) {
        passKey_ = passKey;
        modeSent_ = false;
    }
    if (!modeSent_) {
        plan.setMode = true;
        modeSent_ = true;
    }
    const double now = inPass ? heard(nowS) : parkHz;
    const double aim = inPass ? AimHz(nowS, heard) : parkHz;
    // The curve left the half step either side of the value standing (or the rest moved).
    const bool moved = !hasSent_ || std::abs(now - lastAimHz_) >= settings_.stepHz / 2;
    const bool due = nowS - lastSentAt_ >= settings_.intervalS - 1e-6 || !hasSent_;
    if (moved && due) {
        plan.setFrequency = true;
        plan.hz = std::round(aim + offsetHz_);
        hasSent_ = true;
        lastAimHz_ = aim;
        lastSentHz_ = plan.hz;
        lastSentAt_ = nowS;
    }
    return plan;
}

void RadioPolicy::Connected() {
    hasSent_ = false;
    modeSent_ = false;
    hasAcknowledged_ = false;
}

void RadioPolicy::Acknowledged(double hz) {
    hasAcknowledged_ = true;
    acknowledgedHz_ = hz;
}

bool RadioPolicy::ReadBack(double hz, double toleranceHz) {
    if (!hasAcknowledged_ || std::abs(hz - acknowledgedHz_) <= toleranceHz) return false;
    // The dial moved from what was acknowledged: what the user added is kept.
    offsetHz_ += hz - acknowledgedHz_;
    acknowledgedHz_ = hz;
    lastSentHz_ = hz;
    return true;
}

} // namespace telmora
