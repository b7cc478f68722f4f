#pragma once

#include "orbit/OrbitModel.h"
#include "orbit/SelectedElements.h"
#include "orbit/TrackState.h"

namespace telmora {

// What the tracking owns: the current satellite's elements, the orbit model's working values
// and the values of the last tick.
struct Tracking {
    SelectedElements selected;
    OrbitModel orbit;
    TrackState track;
};

} // namespace telmora
