#pragma once

#include "app/FollowPlan.h"
#include "app/PassTable.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace telmora {

struct AppState;
class Clock;
class EventLines;
class MainView;
class SatelliteService;

// Where the chosen satellite is, once a second, and when it passes next; in follow mode it
// chooses the FOLLOW satellite whose pass is due.
class TrackingService {
public:
    TrackingService(AppState& state, MainView& view, const Clock& clock, EventLines& events,
                    SatelliteService& satellites);

    void Tick();
    // The element file was read anew: passes and the follow list are worked out again.
    void ElementsChanged();

    double NowUnixSeconds() const;
    // The chosen satellite's coming passes (kept until they run short).
    const PassTable& ChosenPasses();
    // "AOS in 12 min 03 s" / "LOS in 4 min 10 s" for the satellite chosen.
    QString PassCountdown();
    // "Elements of ISS (ZARYA): epoch 2018-01-20 21:33 UTC, 3000 days old" and, when they are
    // older than MAX_ELEMENT_AGE_D, the warning with its remedy; empty without a choice.
    QString ChosenElementAge() const;

    void SetFollow(bool follow);
    bool Following() const { return follow_; }
    std::function<void(const QString& text)> followSwitched;

private:
    void FollowTick();
    OrbitModelKind Model() const;

    AppState& state_;
    MainView& view_;
    const Clock& clock_;
    EventLines& events_;
    SatelliteService& satellites_;
    ChosenPassCache passCache_;
    bool follow_ = false;
    std::vector<FollowSatellite> followList_;
    double followListUntil_ = 0;
    QString modelProblemTold_; // the last refusal of the orbit model said as an event
    QStringList staleFollowTold_; // satellites followed on stale elements, told once
};

} // namespace telmora
