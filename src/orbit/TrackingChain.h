#pragma once

#include "orbit/OrbitModel.h"
#include "orbit/SelectedElements.h"
#include "orbit/TrackState.h"

namespace telmora {

// The orbit and sun chain for the time in track. Without a satellite (MeanMotion 0) only
// DN and TN are brought up to date. Standard library only, so the pass finder evaluates
// exactly what the tracking display shows.
void ComputeTracking(const SelectedElements& elements, TrackState& track, OrbitModel& orbit,
                     double QTH_HEIGHT);

} // namespace telmora
