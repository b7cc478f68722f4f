/*
 * Sends recorded data frames to the SiDS servers through a Forwarder, which is created only by
 * Start. Start refuses when this run is told not to forward, and also when a URL is set but the
 * call sign is still the example's. OnFrame hands each frame that passes its checks to the
 * Forwarder, and Sync lets it flush. Before Start, or after a refusal, OnFrame and Sync do
 * nothing.
 */
#include "app/ForwardingService.h"

#include "app/AppState.h"
#include "common/EventLines.h"
#include "common/Version.h"
#include "config/StationPlace.h"
#include "forwarding/Forwarder.h"
#include "forwarding/SidsForm.h"

namespace telmora {

ForwardingService::ForwardingService(AppState& state, EventLines& events)
    : state_(state), events_(events) {}

ForwardingService::~ForwardingService() = default;

void ForwardingService::Start(bool forThisRun) {
    const StationConfig& c = state_.config;
    // The "off for this run" line appears only when a forwarding URL is configured.
    if (!forThisRun) {
        if (!c.SIDS_URL.isEmpty())
            events_.Tell(QStringLiteral("forwarding: off for this run (--no-forward)"));
        return;
    }
    if (!c.SIDS_URL.isEmpty() && c.CALLSIGN == QLatin1String(kExampleCallsign)) {
        // Frames are never sent in the example station's name.
        events_.Tell(QStringLiteral("forwarding: off while the call sign is the example's %1; "
                                    "set CALLSIGN in conf.ini")
                         .arg(QLatin1String(kExampleCallsign)));
        return;
    }
    // The spool size in conf.ini is given in megabytes and is converted to bytes here.
    const ForwardingSettings settings{c.SIDS_URL,
                                      c.CALLSIGN,
                                      c.QTH_LAT,
                                      c.QTH_LONG,
                                      SpoolBytesFromMegabytes(c.SIDS_SPOOL_MB),
                                      state_.configDir,
                                      QString::fromLatin1(kTelmoraVersion)};
    // Each line the Forwarder reports becomes an event line.
    forwarder_ = std::make_unique<Forwarder>(
        settings, [this](const QString& line) { events_.Tell(line); });
}

void ForwardingService::Sync() {
    if (forwarder_) forwarder_->Sync();
}

void ForwardingService::OnFrame(const FrameEvent& event) {
    // Only what was recorded is forwarded: what the visibility filter held back is not the
    // satellite's.
    if (!forwarder_ || !event.chunk.letThrough || event.frame.command != 0) return;
    // Azimuth and elevation come from the last tracking tick, not from the instant the chunk was
    // received.
    forwarder_->Submit({event.frame.data, UtcMilliseconds(event.chunk.received),
                        state_.chosen.catalogueNumber, state_.tracking.track.AZ,
                        state_.tracking.track.EL});
}

} // namespace telmora
