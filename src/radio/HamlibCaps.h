#pragma once

#include "radio/RotatorPolicy.h"

#include <QStringList>

namespace telmora {

// The smallest tuning step of the rig in \dump_caps' "Tuning steps:" list ("\t1.0 Hz: ..."),
// or fallbackHz when it lists none.
double SmallestTuningStepHz(const QStringList& capsLines, double fallbackHz);

// The rotator's range from \dump_caps ("Min Azimuth:\t\t-180.00" ...); what it does not say
// stays as in fallback.
RotatorLimits RotatorLimitsOf(const QStringList& capsLines, RotatorLimits fallback = {});

} // namespace telmora
