#include "app/AppController.h"

#include "app/Shutdown.h"
#include "app/StartUp.h"
#include "catalogue/ModemRestart.h"
#include "catalogue/SatelliteChange.h"
#include "common/MainView.h"
#include "common/ProcessControl.h"
#include "common/UtcClock.h"
#include "config/ModemAssignments.h"
#include "orbit/TrackingTick.h"
#include "reception/Connection.h"
#include "reception/PacketDisplay.h"
#include "reception/TcpSocket.h"

#include <QDir>

namespace telmora {

AppController::AppController(MainView& view, const Clock& clock, TcpSocket& socket,
                             ProcessControl& processes)
    : view_(view), clock_(clock), socket_(socket), processes_(processes) {
    socket_.DataArrival = [this](qint64) { DataArrival(); };
}

bool AppController::Load() {
    return RunStartUp(state_, view_, socket_);
}

void AppController::Timer1() {
    UpdateTracking(state_.selected, state_.track, state_.orbit, state_.config.QTH_HEIGHT, view_,
                   clock_, QLocale());
    // The connection status line and lamp follow the tracking display.
    ShowConnectionStatus(view_, state_.config.TCP_SERVER, state_.config.TCP_PORT, socket_);
}

void AppController::Check5Click() {
    telmora::Check5Click(view_, socket_);
}

void AppController::Combo1Click() {
    // A choice made during a modem-restart pause runs after the change under way, not
    // inside it, so two changes never interleave their capture files and programs.
    const auto turn = combo1Turns_.Begin([this] { Combo1Click(); });
    if (!turn) return;
    ChangeSatellite(state_.satellites, state_.config.FILE_PATH, state_.selected, state_.CompactName,
                    state_.CapturePath, state_.captureFile, view_, clock_, [this] {
                        return RestartModem(state_.satAppPath, state_.config, state_.ModemProcessId,
                                            view_, socket_, processes_);
                    });
}

void AppController::DataArrival() {
    HandleDataArrival({view_, socket_, clock_, state_.counters, state_.LastChunk,
                       state_.captureFile, state_.CapturePath, state_.track.EL});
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

void AppController::RunShutdownSteps() {
    telmora::RunShutdownSteps(state_, socket_, processes_);
}

void AppController::MnuInfoClick() {
    view_.ShowInfoWindow();
}

void AppController::Command1Click() {
    CheckModemAssignments(state_.satAppPath, view_);
}

void AppController::Command3Click() {
    WriteModemAssignments(QDir::currentPath(), view_);
}

} // namespace telmora
