#pragma once

#include <QString>
#include <functional>

namespace telmora {

// When and what the radio is told: the mode once per pass or change of satellite or
// downlink, the Doppler-corrected downlink only when it moved by a step and never more often
// than the interval, and the user's own tuning kept as an offset.
struct RadioPolicySettings {
    double stepHz = 10;     // DOPPLER_STEP_HZ
    double intervalS = 1;   // RADIO_INTERVAL_MS / 1000
};

struct RadioPlan {
    bool setMode = false;
    bool setFrequency = false;
    double hz = 0; // the frequency to send, offset included, whole hertz
};

class RadioPolicy {
public:
    explicit RadioPolicy(RadioPolicySettings settings = {}) : settings_(settings) {}

    // heard(t): the downlink as heard at the station at t (nominal with Doppler). While a pass
    // is under way the radio follows it; between passes it rests on parkHz (the next pass's
    // frequency at AOS). modeKey names satellite, downlink and mode; passKey the pass: the
    // mode goes again when either changes; the user's offset is dropped when modeKey changes.
    RadioPlan Next(double nowS, bool inPass, const std::function<double(double)>& heard,
                   double parkHz, const QString& modeKey, double passKey);

    // The line to the radio is (again) ready: its frequency and mode are unknown, so both are
    // sent at the next step and no read-back counts until a frequency was acknowledged.
    void Connected();
    // The radio acknowledged a frequency sent.
    void Acknowledged(double hz);
    // The frequency read back from the radio. One that differs from the last acknowledged by
    // more than toleranceHz is the user's hand on the dial: kept as the offset; returns true
    // when the offset changed.
    bool ReadBack(double hz, double toleranceHz);

    // The value standing with the offset as it is now (after ReadBack changed it), to send.
    double Reaim();

    double OffsetHz() const { return offsetHz_; }
    double LastSentHz() const { return lastSentHz_; }
    bool HasSent() const { return hasSent_; }
    // The value aimed at for nowS: the curve where it will be when it has moved half a step
    // on (or half an interval on, where it moves faster than a step per interval), so the
    // error while the value stands is centred on zero.
    double AimHz(double nowS, const std::function<double(double)>& heard) const;

private:
    RadioPolicySettings settings_;
    QString modeKey_;
    double passKey_ = -1;
    bool modeSent_ = false;
    bool hasSent_ = false;
    double lastSentHz_ = 0;   // sent, offset included
    double lastAimHz_ = 0;    // sent, without the offset
    double lastSentAt_ = -1e300;
    bool hasAcknowledged_ = false;
    double acknowledgedHz_ = 0;
    double offsetHz_ = 0;
};

} // namespace telmora
