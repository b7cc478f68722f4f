/*
 * Gives azimuth, elevation, range and range rate for the antenna and the radio from whichever
 * orbit model the observer names. RadioLooker sets up SGP4 and the station once in its constructor
 * and At then only propagates. The other model has nothing to keep, so each At call runs the full
 * tracking chain three times and takes the range rate as the change in range over one second.
 */
#include "orbit/RadioLook.h"

#include "orbit/LookAngles.h"
#include "orbit/Sgp4Tracking.h"
#include "orbit/TrackingChain.h"

#include <cmath>

namespace telmora {

namespace {

// The Plan 13 chain at one instant: the track's angles and the range.
bool Plan13Look(const SelectedElements& elements, const Observer& observer, double unixS,
                double& az, double& el, double& rangeKm) {
    TrackState track = TrackAtUnixTime(unixS);
    OrbitModel orbit;
    orbit.LA = observer.latitudeDeg;
    orbit.LO = observer.longitudeDeg;
    ComputeTracking(elements, track, orbit, observer.heightKm);
    const LookGeometry geometry =
        ComputeLookGeometry(orbit, elements.Eccentricity, observer.heightKm);
    az = track.AZ;
    el = track.EL;
    rangeKm = geometry.r;
    // A zero or non-finite range would make the rate meaningless, so such an instant counts as
    // refused.
    return std::isfinite(az) && std::isfinite(el) && std::isfinite(rangeKm) && rangeKm > 0;
}

RadioLook Plan13RadioLook(const SelectedElements& elements, const Observer& observer,
                          double unixS) {
    RadioLook look;
    if (elements.MeanMotion == 0) return look;
    double az = 0, el = 0, before = 0, after = 0;
    // On any failure ok stays false, even though az, el and range may already hold the first
    // call's values.
    if (!Plan13Look(elements, observer, unixS, look.az, look.el, look.rangeKm) ||
        !Plan13Look(elements, observer, unixS - 0.5, az, el, before) ||
        !Plan13Look(elements, observer, unixS + 0.5, az, el, after))
        return look;
    // The samples are one second apart, so the difference is already km/s: 1200.3 km then 1205.1
    // km gives +4.8, moving away.
    look.rangeRateKmS = after - before;
    look.ok = true;
    return look;
}

} // namespace

RadioLooker::RadioLooker(const SelectedElements& elements, const Observer& observer)
    : elements_(elements), observer_(observer) {
    // For other models sgp4_ stays unset; At never reads it on that path.
    if (observer.model != OrbitModelKind::Sgp4) return;
    sgp4Ready_ = InitSgp4(elements, sgp4_);
    station_ = MakeSgp4Station(observer.latitudeDeg, observer.longitudeDeg, observer.heightKm);
}

RadioLook RadioLooker::At(double unixS) {
    if (observer_.model != OrbitModelKind::Sgp4) return Plan13RadioLook(elements_, observer_, unixS);
    RadioLook look;
    if (!sgp4Ready_) return look;
    const Sgp4Look s = Sgp4LookAt(sgp4_, station_, unixS, false);
    if (s.error != Sgp4Error::None) return look;
    look.ok = true;
    look.az = s.az;
    look.el = s.el;
    look.rangeKm = s.rangeKm;
    look.rangeRateKmS = s.rangeRateKmS;
    return look;
}

RadioLook RadioLookAt(const SelectedElements& elements, const Observer& observer, double unixS) {
    return RadioLooker(elements, observer).At(unixS);
}

double DopplerShiftedHz(double nominalHz, double rangeRateKmS) {
    // At 145.8 MHz and +5 km/s the factor is 1 − 1.668e-5, about 2432 Hz lower.
    return nominalHz * (1 - rangeRateKmS * 1000 / SPEED_OF_LIGHT_M_S);
}

} // namespace telmora
