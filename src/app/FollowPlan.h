#pragma once

#include "catalogue/SatelliteTable.h"
#include "orbit/PassFinder.h"

#include <QString>
#include <QStringList>
#include <limits>
#include <vector>

namespace telmora {

// One satellite of the follow list (conf.ini FOLLOW=name;name;..., highest priority first)
// and its passes in AOS order.
struct FollowSatellite {
    QString name;
    std::vector<Pass> passes;
};

// Which satellite of the follow list the station should be on, and when that changes.
struct FollowDecision {
    int current = -1; // index into the list; -1: none yet (leave the user's choice)
    double nextSwitchUnixS = std::numeric_limits<double>::infinity(); // none within the passes
    int next = -1; // the satellite chosen at nextSwitchUnixS
};

// The follow rule at nowUnixS. A satellite is due from its AOS minus preAosS until its LOS;
// of the satellites due, the one highest in the list is chosen, so an overlapping pass of a
// higher one takes over, and when that ends a lower one still due gets the station back.
// While none is due the station stays on last (index into the list, -1 for none). The next
// switch is the first later instant at which the choice changes.
FollowDecision PlanFollow(const std::vector<FollowSatellite>& list, double preAosS, double nowUnixS,
                          int last);

// The follow list with the passes of each satellite named in names (priority order) between
// fromUnixS and toUnixS, above the observer's minimum elevation (MIN_EL). Names the element
// file does not hold are left out, with a message each, as are the search's messages.
std::vector<FollowSatellite> FollowPasses(const QStringList& names,
                                          const SatelliteTable& satellites, int satelliteCount,
                                          const Observer& observer, double fromUnixS,
                                          double toUnixS, QStringList* messages = nullptr);

// The index of name in the list, -1 when it is not there.
int FollowIndex(const std::vector<FollowSatellite>& list, const QString& name);

// What a switch to satellite index means, for the console and the window: "Following
// ISS (ZARYA): AOS 00:42:12, LOS 00:52:58 UTC, max 62.3 deg" for its pass due at nowUnixS,
// or "Following ISS (ZARYA)" when none is.
QString FollowSwitchText(const std::vector<FollowSatellite>& list, int index, double preAosS,
                         double nowUnixS);

} // namespace telmora
