/*
 * Decides which satellite of a priority-ordered follow list the station should be on, and when
 * that decision next changes. DuePass finds the pass that covers an instant, counting a lead of
 * preAosS before AOS. Choose takes the first list entry with such a pass. PlanFollow applies
 * Choose at now and then at each later pass boundary until the result differs. FollowPasses builds
 * the list from names by searching passes per satellite, and FollowSwitchText describes the chosen
 * satellite's current pass.
 */
#include "app/FollowPlan.h"

#include "app/PassTable.h"
#include "catalogue/SatelliteNameMatch.h"

#include <algorithm>

namespace telmora {

namespace {

// The pass of a satellite due at t: from AOS - preAosS up to (not including) its LOS.
const Pass* DuePass(const FollowSatellite& satellite, double preAosS, double t) {
    // The first pass that covers t is returned, which is the earliest one when passes are in AOS
    // order.
    for (const Pass& p : satellite.passes)
        if (p.aos - preAosS <= t && t < p.los) return &p;
    return nullptr;
}

// List order is priority, so the lowest due index wins. When nothing is due, the caller's last
// choice stands.
int Choose(const std::vector<FollowSatellite>& list, double preAosS, double t, int last) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (DuePass(list[i], preAosS, t)) return static_cast<int>(i);
    return last;
}

} // namespace

FollowDecision PlanFollow(const std::vector<FollowSatellite>& list, double preAosS, double nowUnixS,
                          int last) {
    FollowDecision decision;
    // An out-of-range last is treated as "none yet".
    if (last < -1 || last >= static_cast<int>(list.size())) last = -1;
    decision.current = Choose(list, preAosS, nowUnixS, last);

    // The choice can change only where a satellite becomes due or stops being due.
    std::vector<double> events;
    for (const FollowSatellite& satellite : list) {
        for (const Pass& p : satellite.passes) {
            // Only instants after now are collected. Suppose A (index 0) is due 100..200, B (index
            // 1) is due 150..300, now is 120 and last is -1: current is 0, and the events are 150,
            // 200 and 300.
            if (p.aos - preAosS > nowUnixS) events.push_back(p.aos - preAosS);
            if (p.los > nowUnixS) events.push_back(p.los);
        }
    }
    // The events are sorted so that the first change found is the earliest. In the example, the
    // choice at 150 is still A, and at 200 A's LOS has passed and B is chosen, giving next 1 at
    // 200.
    std::sort(events.begin(), events.end());
    for (double t : events) {
        // Passing the current choice as the fallback means an instant where nothing is due does
        // not count as a change.
        const int chosen = Choose(list, preAosS, t, decision.current);
        if (chosen != decision.current) {
            decision.nextSwitchUnixS = t;
            decision.next = chosen;
            break;
        }
    }
    return decision;
}

std::vector<FollowSatellite> FollowPasses(const QStringList& names,
                                          const SatelliteTable& satellites, int satelliteCount,
                                          const Observer& observer, double fromUnixS,
                                          double toUnixS, QStringList* messages) {
    std::vector<FollowSatellite> list;
    for (const QString& raw : names) {
        const QString name = raw.trimmed();
        // Blank entries, such as those from a trailing ';', are skipped without a message.
        if (name.isEmpty()) continue;
        const SatelliteNameMatch match = MatchSatelliteName(satellites, satelliteCount, name);
        const int index = match.index;
        if (!match.Found()) {
            // The messages list is optional, and when it is null the problems are dropped.
            if (messages)
                messages->append(QStringLiteral("%1 in the element file")
                                     .arg(SatelliteNameProblem(match, name)));
            continue;
        }
        PassTable table = SatellitePasses(satellites, index, observer, fromUnixS, toUnixS);
        if (messages) *messages += table.messages;
        FollowSatellite satellite;
        satellite.name = satellites[index].Name;
        for (const PassRow& row : table.rows)
            satellite.passes.push_back(row.pass);
        list.push_back(std::move(satellite));
    }
    return list;
}

int FollowIndex(const std::vector<FollowSatellite>& list, const QString& name) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name) return static_cast<int>(i);
    return -1;
}

QString FollowSwitchText(const std::vector<FollowSatellite>& list, int index, double preAosS,
                         double nowUnixS) {
    // An index outside the list gives an empty string.
    if (index < 0 || index >= static_cast<int>(list.size())) return QString();
    const FollowSatellite& satellite = list[static_cast<std::size_t>(index)];
    QString text = QStringLiteral("Following ") + satellite.name;
    const Pass* p = DuePass(satellite, preAosS, nowUnixS);
    if (!p) return text;
    // mid(11) drops the "YYYY-MM-DD " date part of the text, leaving HH:MM:SS.
    const QString aos = p->risenEarlier ? QStringLiteral("up") : UtcSecondText(p->aos).mid(11);
    const QString los = p->open ? QStringLiteral("does not set") : UtcSecondText(p->los).mid(11);
    return text + QStringLiteral(": AOS %1, LOS %2 UTC, max %3 deg")
                      .arg(aos, los, QString::number(p->maxEl, 'f', 1));
}

} // namespace telmora
