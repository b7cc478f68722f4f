#pragma once

#include "reception/ReceptionPipeline.h"

#include <QString>
#include <functional>
#include <memory>

namespace telmora {

struct AppState;
class EventLines;
class Forwarder;

// Posts every recorded data frame to the SiDS servers of conf.ini, with the chosen
// satellite's catalogue number and where it was at the last tracking tick.
class ForwardingService final : public ReceptionSubscriber {
public:
    ForwardingService(AppState& state, EventLines& events);
    ~ForwardingService() override;

    // Starts forwarding unless told not to for this run; its lines become event lines.
    void Start(bool forThisRun);
    Forwarder* Active() const { return forwarder_.get(); }
    // Everything queued is on disk before the program ends.
    void Sync();

    void OnFrame(const FrameEvent& event) override;

private:
    AppState& state_;
    EventLines& events_;
    std::unique_ptr<Forwarder> forwarder_;
};

} // namespace telmora
