#pragma once

#include "web/WebStation.h"

#include <QJsonObject>
#include <QString>
#include <functional>
#include <memory>

namespace telmora {

struct AppState;
class EventLines;
class FrameRing;
class ForwardingService;
class ReceptionPipeline;
class TcpSocket;
class TrackingService;
class WebServer;

// The station's web page, served while the station runs when conf.ini's WEB_LISTEN names an
// address (127.0.0.1:8073 unless it says otherwise; empty: no page). The page reads the
// station through this service and changes nothing in it.
class WebService final : public WebStation {
public:
    WebService(AppState& state, EventLines& events, TrackingService& tracking,
               ForwardingService& forwarding, TcpSocket& socket);
    ~WebService() override;

    // Starts the server when conf.ini asks for it, its frames fed by the pipeline. A listening
    // address other than loopback without WEB_TOKEN, or one that cannot be bound, leaves the
    // page off, told as an event line (also in error when given). False when it was asked
    // for and is not served.
    bool Start(ReceptionPipeline& pipeline, QString* error = nullptr);
    // The address the page is served at ("http://127.0.0.1:8073/"); empty when not served.
    QString Url() const { return url_; }
    WebServer* Server() const { return server_.get(); }

    // A telemetry store's decoded values; none until one is set.
    void SetTelemetry(WebTelemetry* telemetry);
    // The radio's and rotator's state for the status, when the station has them.
    std::function<QJsonObject()> radioState;
    std::function<QJsonObject()> rotatorState;

    QJsonObject Status() override;
    QJsonObject Passes(double days) override;
    QString CaptureRoot() const override;
    int CatalogueNumber() const override;

private:
    // Days from the chosen satellite's element epoch to now.
    double ChosenElementAgeDays() const;

    AppState& state_;
    EventLines& events_;
    TrackingService& tracking_;
    ForwardingService& forwarding_;
    TcpSocket& socket_;
    std::unique_ptr<FrameRing> frames_;
    std::unique_ptr<WebServer> server_;
    WebTelemetry* telemetry_ = nullptr;
    const ReceptionPipeline* pipeline_ = nullptr;
    int listener_ = 0;
    QString lastConnectionLine_;
    QString url_;
};

} // namespace telmora
