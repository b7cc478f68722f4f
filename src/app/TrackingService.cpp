/*
 * Drives the chosen satellite's tracking on every tick, reports each refusal of the orbit model
 * once, and gives pass tables, a countdown and an element-age text for the chosen satellite. In
 * follow mode each tick also runs FollowTick. FollowTick keeps a three-day list of FOLLOW passes,
 * asks PlanFollow which satellite is due, and switches to it through SatelliteService::Choose,
 * just as a user's choice would. The shared data lives in AppState; the service itself keeps only
 * the pass cache, the follow list and the memory of what it has already told. ElementsChanged
 * makes the next use rebuild both the cache and the follow list.
 */
#include "app/TrackingService.h"

#include "app/AppState.h"
#include "app/SatelliteService.h"
#include "app/TrackingDisplay.h"
#include "common/EventLines.h"
#include "common/UtcClock.h"

#include <QLocale>

namespace telmora {

TrackingService::TrackingService(AppState& state, MainView& view, const Clock& clock,
                                 EventLines& events, SatelliteService& satellites)
    : state_(state), view_(view), clock_(clock), events_(events), satellites_(satellites) {}

// Plan13 stays the answer unless ParseOrbitModelName sets another kind from ORBIT_MODEL.
OrbitModelKind TrackingService::Model() const {
    OrbitModelKind model = OrbitModelKind::Plan13;
    ParseOrbitModelName(state_.config.ORBIT_MODEL.toStdString(), model);
    return model;
}

void TrackingService::Tick() {
    Tracking& t = state_.tracking;
    std::string reason;
    // QLocale() is the default locale. UpdateTracking fills reason when the model gives no
    // position.
    UpdateTracking(t.selected, t.track, t.orbit, state_.config.QTH_HEIGHT, view_, clock_,
                   QLocale(), Model(), &reason);
    // A refusal of the orbit model is said once per satellite and reason.
    const QString problem =
        reason.empty() ? QString() : state_.chosen.name + QStringLiteral(": ") +
                                         QString::fromStdString(reason);
    // Once the model works again, the empty problem clears the memory without telling anything, so
    // a later refusal with the same reason is told again. Because the satellite name is part of
    // the text, the same reason for another satellite also counts as new.
    if (problem != modelProblemTold_) {
        if (!problem.isEmpty()) events_.Tell(problem);
        modelProblemTold_ = problem;
    }
    // Following runs after the position update of the same tick.
    if (follow_) FollowTick();
}

void TrackingService::ElementsChanged() {
    passCache_.Invalidate();
    // Zero makes the test in FollowTick true on its next run, so the follow list is rebuilt from
    // the new elements.
    followListUntil_ = 0;
}

double TrackingService::NowUnixSeconds() const {
    return UnixTimeOf(UtcNowPrecise(clock_));
}

const PassTable& TrackingService::ChosenPasses() {
    return passCache_.Passes(state_.satellites, state_.satelliteCount, state_.chosen.name,
                             ObserverOf(state_.config, state_.config.MIN_EL), NowUnixSeconds());
}

QString TrackingService::PassCountdown() {
    // With no satellite chosen, the pass cache is not touched.
    if (state_.chosen.name.isEmpty()) return {};
    return PassCountdownText(ChosenPasses(), NowUnixSeconds());
}

QString TrackingService::ChosenElementAge() const {
    const double epoch = ElementEpochUnixS(state_.tracking.selected.Epoch);
    // An epoch at or below zero is treated as no elements.
    if (state_.chosen.name.isEmpty() || epoch <= 0) return {};
    const double age = ElementAgeDays(epoch, NowUnixSeconds());
    QString text = QStringLiteral("Elements of %1: epoch %2 UTC, %3 old")
                       .arg(state_.chosen.name, UtcSecondText(epoch).left(16), ElementAgeText(age));
    if (ElementsStale(age, state_.config.MAX_ELEMENT_AGE_D))
        text += QStringLiteral(". ") + StaleElementsWarning(state_.config.MAX_ELEMENT_AGE_D);
    return text;
}

void TrackingService::SetFollow(bool follow) {
    follow_ = follow;
    followListUntil_ = 0;
    staleFollowTold_.clear();
    // An empty FOLLOW is reported, but follow mode is still switched on.
    if (follow_ && state_.config.FOLLOW.isEmpty())
        events_.Tell(
            QStringLiteral("follow: conf.ini names no satellite to follow (FOLLOW=name;name)"));
    // Runs at once so that switching follow on does not wait for the next tick.
    if (follow_) FollowTick();
}

void TrackingService::FollowTick() {
    constexpr double kDay = 86400;
    const double now = NowUnixSeconds();
    // The list spans from one day back to two days ahead. If built at time t it is good until
    // t+172800, and it is rebuilt once now passes t+86400, when less than a day of it remains.
    if (followListUntil_ - now < kDay) {
        QStringList messages;
        followList_ = FollowPasses(state_.config.FOLLOW, state_.satellites, state_.satelliteCount,
                                   ObserverOf(state_.config, state_.config.MIN_EL), now - kDay,
                                   now + 2 * kDay, &messages);
        followListUntil_ = now + 2 * kDay;
        for (const QString& message : messages)
            events_.Tell(QStringLiteral("follow: ") + message);
    }
    const int last = FollowIndex(followList_, state_.chosen.name);
    const FollowDecision decision = PlanFollow(followList_, state_.config.PRE_AOS_S, now, last);
    // Nothing changes if PlanFollow picks no satellite (a negative index) or picks the one already
    // chosen.
    if (decision.current < 0 || decision.current == last) return;
    const QString name = followList_[static_cast<std::size_t>(decision.current)].name;
    const QString text =
        FollowSwitchText(followList_, decision.current, state_.config.PRE_AOS_S, now);
    events_.Tell(text);
    // followSwitched is optional and receives the same text as the event lines.
    if (followSwitched) followSwitched(text);
    // The change runs exactly as a user's choice does.
    satellites_.Choose(name);
    // Passes from stale elements are guesses: said once per satellite while following.
    const double age =
        ElementAgeDays(ElementEpochUnixS(state_.tracking.selected.Epoch), NowUnixSeconds());
    // The warning is given only if the choice actually took effect. staleFollowTold_ makes it once
    // per name, until SetFollow clears the list.
    if (state_.chosen.name == name && ElementsStale(age, state_.config.MAX_ELEMENT_AGE_D) &&
        !staleFollowTold_.contains(name)) {
        staleFollowTold_.append(name);
        events_.Tell(QStringLiteral("follow: %1 is followed on elements %2 old. %3")
                         .arg(name, ElementAgeText(age),
                              StaleElementsWarning(state_.config.MAX_ELEMENT_AGE_D)));
    }
}

} // namespace telmora
