#pragma once

#include <QObject>
#include <functional>

namespace telmora {

struct AppState;
class Clock;
class ElementUpdate;
class EventLines;
class MainView;
class SatelliteService;
class TrackingService;
struct ElementUpdateSummary;

// The element sets: downloaded and merged on request or every TLE_UPDATE_H hours, then
// read anew, keeping the satellite chosen.
class ElementService : public QObject {
    Q_OBJECT
public:
    ElementService(AppState& state, MainView& view, const Clock& clock, EventLines& events,
                   SatelliteService& satellites, TrackingService& tracking);

    // "Update elements": downloads and merges without blocking, then reloads the list.
    void UpdateElements();
    // From now on, updates by itself when the last success is older than TLE_UPDATE_H.
    void StartAutomaticUpdates();
    void Tick(); // once a second; looks whether an update is due once a minute

    std::function<void(const ElementUpdateSummary&)> updated;
    // Runs after every update, before updated: what was downloaded beside the elements is read.
    std::function<void()> afterUpdate;

private:
    void CheckDue();
    void OnFinished(const ElementUpdateSummary& summary);
    void Reload();

    AppState& state_;
    MainView& view_;
    const Clock& clock_;
    EventLines& events_;
    SatelliteService& satellites_;
    TrackingService& tracking_;
    ElementUpdate* update_ = nullptr;
    bool automatic_ = false;
    int ticksSinceCheck_ = 0;
};

} // namespace telmora
