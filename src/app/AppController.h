#pragma once

#include "app/AppState.h"
#include "app/ElementService.h"
#include "app/ForwardingService.h"
#include "app/RadioService.h"
#include "app/ReceptionService.h"
#include "app/SatelliteService.h"
#include "app/TelemetryService.h"
#include "app/TrackingService.h"
#include "app/TransmitterService.h"
#include "app/WebService.h"
#include "app/WebTelemetryView.h"
#include "common/EventLines.h"

#include <QObject>
#include <QStringList>
#include <functional>

namespace telmora {

class Clock;
class Forwarder;
class MainView;
class ProcessControl;
class TcpSocket;

// Routes the front-end's events (the window's, the headless console's, a test's) to the
// services that act on them. The services own their state, act on the front-end only
// through MainView, and tell the user through one stream of event lines.
class AppController : public QObject {
    Q_OBJECT
public:
    AppController(MainView& view, const Clock& clock, TcpSocket& socket, ProcessControl& processes);
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;
    ~AppController() override;

    AppState& State() { return state_; }
    const AppState& State() const { return state_; }
    EventLines& Events() { return events_; }
    ReceptionService& Reception() { return reception_; }
    SatelliteService& Satellites() { return satellites_; }
    TrackingService& Tracking() { return tracking_; }
    ElementService& Elements() { return elements_; }
    ModemRestartMachine& ModemRestart() { return satellites_.Restart(); }
    TelemetryService& Telemetry() { return telemetry_; }
    TransmitterService& Transmitters() { return transmitters_; }
    const TransmitterService& Transmitters() const { return transmitters_; }
    RadioService& Radio() { return radio_; }

    // The start-up sequence with conf.ini in configDir, then the satellite change of the
    // first satellite (or of initialSatellite when the list has it; told otherwise).
    // Returns false when the program must end (conf.ini missing, after its message box).
    bool Load(const QString& configDir, const QString& initialSatellite = {});
    void Timer1();       // every 1000 ms once start-up has finished
    void Check5Click();  // "TCP client" changed by the user
    void Combo1Click();  // the satellite choice changed
    void DataArrival();  // bytes arrived on the socket
    void Unload();       // the user closes the main window
    void Terminate();    // the program ends
    void MenuFileExit(); // File > Exit
    void MnuInfoClick();
    void Command1Click(); // check sat_app.ini
    void Command3Click(); // make sat_app.ini

    // Seconds between reconnects while the connection is wanted; 0 never.
    void SetReconnectSeconds(double seconds) { reception_.SetReconnectSeconds(seconds); }
    // Whether the connection is wanted although "TCP client" is not a box here (headless).
    void SetConnectionWanted(std::function<bool()> wanted) {
        connectionWanted_ = std::move(wanted);
    }

    void UpdateElements() { elements_.UpdateElements(); }
    void StartAutomaticElementUpdates() { elements_.StartAutomaticUpdates(); }

    // Posts every recorded data frame to the SiDS servers of conf.ini, unless told not to
    // for this run.
    void StartForwarding(bool forThisRun) { forwarding_.Start(forThisRun); }
    Forwarder* Forwarding() const { return forwarding_.Active(); }

    // The web page, when conf.ini's WEB_LISTEN asks for it; false when asked for and refused
    // (told as an event line and in error).
    bool StartWeb(QString* error = nullptr) { return web_.Start(reception_.Pipeline(), error); }
    WebService& Web() { return web_; }

    void SetFollow(bool follow) { tracking_.SetFollow(follow); }
    bool Following() const { return tracking_.Following(); }
    QString PassCountdown() { return tracking_.PassCountdown(); }
    const PassTable& ChosenPasses() { return tracking_.ChosenPasses(); }
    double NowUnixSeconds() const { return tracking_.NowUnixSeconds(); }

    // Problems found at start-up (conf.ini, capture folder), one line each.
    const QStringList& StartUpProblems() const { return startUpProblems_; }

private:
    void RunShutdownSteps();

    MainView& view_;
    TcpSocket& socket_;
    ProcessControl& processes_;
    AppState state_;
    EventLines events_;
    ReceptionService reception_;
    SatelliteService satellites_;
    TrackingService tracking_;
    ElementService elements_;
    ForwardingService forwarding_;
    TelemetryService telemetry_;
    WebTelemetryView webTelemetry_{telemetry_};
    WebService web_;
    TransmitterService transmitters_;
    RadioService radio_;
    std::function<bool()> connectionWanted_;
    QStringList startUpProblems_;
};

} // namespace telmora
