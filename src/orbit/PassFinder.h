#pragma once

#include "common/UtcClock.h"
#include "orbit/SelectedElements.h"
#include "orbit/Sgp4Tracking.h"
#include "orbit/TrackState.h"

#include <string>
#include <vector>

namespace telmora {

// Where passes are seen from. The same station values the tracking display uses.
struct Observer {
    double latitudeDeg = 0;     // north positive (QTH_LAT)
    double longitudeDeg = 0;    // east positive (QTH_LONG)
    double heightKm = 0;        // above the ellipsoid (QTH_HEIGHT)
    double minElevationDeg = 0; // a satellite is up while its elevation is strictly above this
    OrbitModelKind model = OrbitModelKind::Plan13; // the orbit model passes are computed on
};

// One pass over the observer. Times are Unix seconds (UTC, with a fraction); angles degrees.
struct Pass {
    double aos = 0;   // first instant up (within 0.1 s)
    double los = 0;   // last instant up (within 0.1 s)
    double tca = 0;   // time of the maximum elevation
    double maxEl = 0; // within 0.01 degrees of the model's maximum
    double aosAz = 0, losAz = 0;
    double durationS = 0; // los - aos
    bool sunlitAtMax = false;
    // Up already a day before the searched window began: no AOS was found, aos is the
    // window's start and aosAz the azimuth there.
    bool risenEarlier = false;
    // Still up a day after the window's end (a satellite that never sets): no LOS was found,
    // los is the window's end and losAz the azimuth there.
    bool open = false;
};

enum class PassSearchStatus {
    Ok,
    NoElements,      // MeanMotion 0: no satellite
    DamagedElements, // values that are not numbers or outside their range
    Decayed,         // the model's perigee is below the earth's surface for part of the window
};

// What a search did, and why it found nothing (more) when it did not finish normally.
struct PassSearchStats {
    long evaluations = 0; // positions computed
    PassSearchStatus status = PassSearchStatus::Ok;
    std::string message; // empty when Ok
};

// Every pass whose AOS lies in [fromUnixS, toUnixS), and the pass under way at fromUnixS
// with its true AOS, in AOS order. The elevation at each instant is exactly the one
// ComputeTracking gives for it. A pass that begins inside the window is followed past its
// end to its LOS. Decayed or damaged elements give no passes (or those before the decay)
// and a message in stats; the search never takes more than a bounded number of steps.
std::vector<Pass> FindPasses(const SelectedElements& elements, const Observer& observer,
                             double fromUnixS, double toUnixS, PassSearchStats* stats = nullptr);

// The track fields (DAY..SECOND) of an instant; SECOND keeps the fraction. A whole second
// gives the very fields the once-per-second tick fills in.
TrackState TrackAtUnixTime(double unixS);

// The tracking chain (ComputeTracking, or ComputeTrackingSgp4 for an SGP4 observer) at an instant: AZ, EL, SLAT, SLON,
// ILL and ECL (ILL as a first tick, with no eclipse left by a previous one).
TrackState TrackingAt(const SelectedElements& elements, const Observer& observer, double unixS);
double ElevationAt(const SelectedElements& elements, const Observer& observer, double unixS);

// Unix seconds of a UTC date and time (milliseconds included).
double UnixTimeOf(const UtcDateTime& utc);
// The UTC date and time of Unix seconds, rounded to the millisecond.
UtcDateTime UtcOfUnixTime(double unixS);

} // namespace telmora
