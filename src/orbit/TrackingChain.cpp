/*
 * Runs the Plan13 chain for one tick: elements into the orbit model, propagation to the track's
 * time, look angles, then illumination before eclipse, since illumination reads the previous ECL.
 */
#include "orbit/TrackingChain.h"

#include "orbit/LookAngles.h"
#include "orbit/Propagation.h"
#include "orbit/SunAndEclipse.h"

namespace telmora {

void ComputeTracking(const SelectedElements& elements, TrackState& track, OrbitModel& orbit,
                     double QTH_HEIGHT) {
    if (elements.MeanMotion == 0) {
        ComputeDayNumber(track);
        return;
    }
    InitElements(elements, orbit);
    PropagateSatellite(elements, track, orbit);
    ComputeLookAngles(elements, QTH_HEIGHT, orbit, track);
    ComputeIllumination(track, orbit);
    ComputeEclipse(orbit, track);
}

} // namespace telmora
