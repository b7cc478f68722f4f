#pragma once

#include <functional>

namespace telmora {

// What the rotator can reach, from rotctld's \dump_caps.
struct RotatorLimits {
    double minAz = 0, maxAz = 360;
    double minEl = 0, maxEl = 90;
};

struct RotatorPolicySettings {
    double thresholdDeg = 5; // ROTATOR_THRESHOLD_DEG
    double preAosS = 60;     // PRE_AOS_S: how long before AOS the antenna goes to the AOS azimuth
    bool park = false;       // ROTATOR_PARK given
    double parkAz = 0, parkEl = 0;
};

struct RotatorPlan {
    bool point = false;
    double az = 0, el = 0; // in the rotator's own range (an azimuth above 360 on the overlap)
};

// One pass as the rotator needs it.
struct RotatorPass {
    double aos = 0, los = 0;
};

// Where the antenna is sent, and when. Before AOS (from preAosS before it) at the AOS azimuth
// and 0 degrees; during the pass at where the satellite will be once it has moved the
// threshold on, sent only when that target moved beyond the threshold from the last one;
// after LOS to the park position if one is set. A pass that crosses north on a rotator that
// turns further than 360 degrees is followed on the overlap, decided once per pass before
// AOS so the antenna never swings round in the middle of it.
class RotatorPolicy {
public:
    struct AzEl {
        double az = 0, el = 0;
    };
    using Look = std::function<AzEl(double unixS)>;

    explicit RotatorPolicy(RotatorPolicySettings settings = {}) : settings_(settings) {}
    void SetLimits(const RotatorLimits& limits) { limits_ = limits; }
    const RotatorLimits& Limits() const { return limits_; }

    // pass: the pass under way or the next one (null when none).
    RotatorPlan Next(double nowS, const RotatorPass* pass, const Look& look);
    // The line to the rotator is (again) ready: the next step sends the target anew.
    void Connected() { hasSent_ = false; }

    // Whether the pass being pointed at runs on the overlap (azimuths beyond 0..360).
    bool OnOverlap() const { return overlap_; }
    bool HasTarget() const { return hasSent_; }
    double TargetAz() const { return lastAz_; }
    double TargetEl() const { return lastEl_; }
    // The plan for a pass: the whole turns added to its azimuths (0 or ±360) and whether the
    // azimuths are followed continuously (false: 0..360 with a swing where it crosses north).
    struct Wrap {
        double shift = 0;
        bool continuous = false;
        bool overlap = false; // azimuths beyond 0..360 are used
    };
    // Of the turns that keep the whole pass in range, the one whose AOS azimuth is nearest to
    // where the antenna is (antennaAz).
    static Wrap PlanPass(const RotatorPass& pass, const Look& look, const RotatorLimits& limits,
                         double antennaAz);
    // Where the rotator says the antenna is, for choosing the turn of the next pass.
    void SetAntenna(double az) {
        antennaAz_ = az;
        hasAntenna_ = true;
    }

    // Degrees between two antenna positions, axis by axis (the larger of the two).
    static double AxisDistance(double az1, double el1, double az2, double el2);

private:
    double MapAz(double rawAz) const;
    RotatorPlan Send(double az, double el);

    RotatorPolicySettings settings_;
    RotatorLimits limits_;
    double plannedPass_ = -1;
    Wrap wrap_;
    bool overlap_ = false;
    bool hasSent_ = false;
    double lastAz_ = 0, lastEl_ = 0;
    double reference_ = 0; // the mapped azimuth the next one is kept continuous with
    bool parked_ = false;
    bool hasAntenna_ = false;
    double antennaAz_ = 0;
};

} // namespace telmora
