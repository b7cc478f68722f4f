#pragma once

#include "catalogue/Downlink.h"
#include "radio/HamlibClient.h"
#include "radio/RadioPolicy.h"
#include "radio/RadioStatus.h"
#include "radio/RotatorPolicy.h"

#include <QJsonObject>
#include <QString>
#include <functional>
#include <memory>

namespace telmora {

struct AppState;
class Clock;
class EventLines;
class TrackingService;

// Tunes the radio (rigctld, conf.ini RIG=host:port) to the chosen satellite's downlink with
// Doppler and points the antenna (rotctld, ROTATOR=host:port) at it, once a second after the
// tracking. Neither daemon is ever waited for: a slow or absent one only shows in the status
// and as one event line per fault.
class RadioService {
public:
    RadioService(AppState& state, const Clock& clock, EventLines& events,
                 TrackingService& tracking);
    ~RadioService();

    // Opens the lines conf.ini names (none: the service stays idle).
    void Start();
    void Tick();

    // The downlink of a satellite (name, catalogue number); none until one is set.
    std::function<Downlink(const QString& name, int catalogueNumber)> downlinkFor;

    const RadioStatus& Status() const { return status_; }
    HamlibClient& Rig() { return *rig_; }
    HamlibClient& Rotator() { return *rotator_; }
    const RadioPolicy& RadioRules() const { return radio_; }
    const RotatorPolicy& RotatorRules() const { return rotatorPlan_; }

    // The status as the web page shows it: a few words per field.
    QJsonObject RadioJson() const;
    QJsonObject RotatorJson() const;

private:
    void OnRigReply(const HamlibReply& reply);
    void OnRotatorReply(const HamlibReply& reply);
    // "pass begins" / "pass ended" lines; the counts are the commands sent before this tick.
    void TellPassEdges(int frequenciesBefore, int pointingsBefore);

    AppState& state_;
    const Clock& clock_;
    EventLines& events_;
    TrackingService& tracking_;
    std::unique_ptr<HamlibClient> rig_, rotator_;
    RadioPolicy radio_;
    RotatorPolicy rotatorPlan_;
    RadioStatus status_;
    bool started_ = false;
    bool rotatorCaps_ = false; // the rotator's range is known (asked once per connection)
    double downlinkAt_ = -1e300; // when the downlink was last looked up
    double passTold_ = -1;   // the AOS of the pass whose start was told
    bool inPassTold_ = false;
    QString passSatellite_;
    QString downlinkTold_;   // the last "no downlink" told, once per satellite
    int passStartFrequencies_ = 0, passStartPointings_ = 0; // commands sent before the pass
};

} // namespace telmora
