#include "radio/RadioPolicy.h"

#include <algorithm>
#include <cmath>

namespace telmora {

double RadioPolicy::AimHz(double nowS, const std::function<double(double)>& heard) const {
    const double here = heard(nowS);
    const double slope = heard(nowS + 0.5) - heard(nowS - 0.5); // Hz per second
    if (std::abs(slope) < 1e-9) return here;
    // Where the curve moves more than a step per interval, the value of half an interval on;
    // elsewhere half a step on in the direction it moves.
    const double halfInterval = heard(nowS + settings_.intervalS / 2);
    if (std::abs(halfInterval - here) > settings_.stepHz / 2) return halfInterval;
    return here + std::copysign(settings_.stepHz / 2, slope);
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
    // Where the curve will be when the next value can go at the earliest: once that is half a
    // step or more from the value standing, a new one goes now (the rest: when it moved).
    const double next = inPass ? heard(nowS + settings_.intervalS) : parkHz;
    const double aim = inPass ? AimHz(nowS, heard) : parkHz;
    const bool moved = !hasSent_ || std::abs(next - lastAimHz_) > settings_.stepHz / 2;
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

double RadioPolicy::Reaim() {
    lastSentHz_ = std::round(lastAimHz_ + offsetHz_);
    return lastSentHz_;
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
