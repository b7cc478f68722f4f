/*
 * Builds every service over one shared AppState and one EventLines, wires their callbacks to each
 * other and to the socket, and hands each front-end event to the service that acts on it. Load has
 * to run first: it runs start-up, loads telemetry and transmitters, chooses the first satellite
 * and starts the radio. After that, Timer1 drives tracking, radio, reception and elements once a
 * second, in that order. Unload, Terminate and File > Exit all go through the same shutdown
 * sequence.
 */
#include "app/AppController.h"

#include "app/Shutdown.h"
#include "app/StartUp.h"
#include "catalogue/SatelliteNameMatch.h"
#include "common/MainView.h"
#include "config/ModemAssignments.h"
#include "reception/TcpSocket.h"

#include <QCoreApplication>
#include <QDir>

namespace telmora {

// Members are built in their header declaration order. state_ and events_ come before the services
// that take them, and satellites_ precedes tracking_, which precedes elements_, because each later
// service takes the earlier ones.
AppController::AppController(MainView& view, const Clock& clock, TcpSocket& socket,
                             ProcessControl& processes)
    : view_(view), socket_(socket), processes_(processes), events_(clock),
      reception_(state_, view, clock, socket, events_),
      satellites_(state_, view, clock, socket, processes, events_),
      tracking_(state_, view, clock, events_, satellites_),
      elements_(state_, view, clock, events_, satellites_, tracking_),
      forwarding_(state_, events_), telemetry_(state_, events_),
      web_(state_, events_, tracking_, forwarding_, socket), transmitters_(state_, events_),
      radio_(state_, clock, events_, tracking_) {
    // Each element update reads the transmitter list again, so the downlinks given to the radio
    // follow the new file.
    elements_.afterUpdate = [this] { transmitters_.Load(); };
    // The radio is tuned to the downlink the transmitter list (or radio.ini) gives.
    radio_.downlinkFor = [this](const QString& name, int catalogueNumber) {
        return transmitters_.DownlinkFor(name, catalogueNumber);
    };
    // Forwarding and the telemetry decoder each get the frames that leave the reception pipeline.
    reception_.Pipeline().Subscribe(forwarding_, QStringLiteral("forwarding"));
    reception_.Pipeline().Subscribe(telemetry_, QStringLiteral("the telemetry decoder"));
    web_.SetTelemetry(&webTelemetry_); // the page shows the decoded values
    // These callbacks capture this, which is why the destructor sets both back to nullptr before
    // the services go away.
    socket_.DataArrival = [this](qint64) { DataArrival(); };
    socket_.StateChanged = [this] { reception_.NoteConnectionState(); };
}

AppController::~AppController() {
    socket_.DataArrival = nullptr;
    socket_.StateChanged = nullptr;
}

bool AppController::Load(const QString& configDir, const QString& initialSatellite) {
    state_.configDir = configDir;
    // Only NoConfig stops Load; every other start-up result goes on with loading.
    if (RunStartUp(state_, view_, socket_, startUpProblems_) == StartUpResult::NoConfig)
        return false;
    telemetry_.Load(QCoreApplication::applicationDirPath(), configDir);
    transmitters_.Load();
    // The satellite count is taken from the view's Combo1 list as start-up filled it.
    state_.satelliteCount = view_.ListCount(Control::Combo1);
    QString first = view_.SelectedText();
    if (!initialSatellite.isEmpty()) {
        // A match is used only when the view really shows that name after SelectByText. Otherwise
        // a problem line is added that names the satellite chosen instead, which is the view's
        // current selection.
        const SatelliteNameMatch match =
            MatchSatelliteName(state_.satellites, state_.satelliteCount, initialSatellite);
        const QString name = match.Found() ? state_.satellites[match.index].Name : QString();
        if (!name.isEmpty()) view_.SelectByText(name);
        if (!name.isEmpty() && view_.SelectedText() == name)
            first = name;
        else
            startUpProblems_.append(QStringLiteral("%1 in the element file; %2 is chosen")
                                        .arg(SatelliteNameProblem(match, initialSatellite), first));
    }
    satellites_.Choose(first);
    // The radio and the rotator of conf.ini, and their state on the web page.
    radio_.Start();
    // The web page reports radio or rotator state only when conf.ini names a RIG or a ROTATOR.
    if (!state_.config.RIG.isEmpty()) web_.radioState = [this] { return radio_.RadioJson(); };
    if (!state_.config.ROTATOR.isEmpty())
        web_.rotatorState = [this] { return radio_.RotatorJson(); };
    return true;
}

void AppController::Timer1() {
    tracking_.Tick();
    radio_.Tick();
    // A function set by SetConnectionWanted (headless) overrides the Check5 box.
    const bool wanted = connectionWanted_ ? connectionWanted_() : view_.IsChecked(Control::Check5);
    // Reception is also told whether no modem restart is under way.
    reception_.Tick(wanted, !satellites_.Restart().Running());
    elements_.Tick();
}

void AppController::Check5Click() {
    reception_.Check5Click();
}

void AppController::Combo1Click() {
    satellites_.ChooseShown();
}

void AppController::DataArrival() {
    reception_.DataArrival();
}

void AppController::Unload() {
    RunShutdownSteps();
}

void AppController::Terminate() {
    RunShutdownSteps();
}

void AppController::MenuFileExit() {
    RunShutdownSteps();
}

// The satellite change is cancelled and forwarding synced before the common shutdown steps, which
// take the socket and the processes.
void AppController::RunShutdownSteps() {
    satellites_.Cancel();
    forwarding_.Sync();
    telmora::RunShutdownSteps(state_, socket_, processes_);
}

void AppController::MnuInfoClick() {
    view_.ShowInfoWindow();
}

void AppController::Command1Click() {
    CheckModemAssignments(state_.satAppPath, view_);
    ListAssignmentsOfNoSatellite(state_.satAppPath, view_);
}

// The file is written to the current folder, not to satAppPath, which Command1 checks.
void AppController::Command3Click() {
    WriteModemAssignments(QDir::currentPath(), view_);
}

} // namespace telmora
