#include "app/AppController.h"

#include "app/StartUp.h"
#include "common/MainView.h"
#include "common/ProcessControl.h"
#include "common/UtcClock.h"
#include "reception/Connection.h"
#include "reception/PacketDisplay.h"
#include "reception/TcpSocket.h"

namespace telmora {

AppController::AppController(MainView& view, const Clock& clock, TcpSocket& socket,
                             ProcessControl& processes)
    : view_(view), clock_(clock), socket_(socket), processes_(processes) {
    socket_.DataArrival = [this](qint64) { DataArrival(); };
}

bool AppController::Load() { return RunStartUp(state_, view_, socket_); }

void AppController::Timer1() {
    ShowConnectionStatus(view_, state_.config.TCP_SERVER, state_.config.TCP_PORT, socket_);
}

void AppController::Check5Click() { telmora::Check5Click(view_, socket_); }

void AppController::Combo1Click() {}

void AppController::DataArrival() {
    HandleDataArrival({view_, socket_, clock_, state_.counters, state_.LastChunk,
                       state_.captureFile, state_.CapturePath, state_.track.EL});
}

void AppController::Unload() { RunShutdownSteps(); }

void AppController::Terminate() { RunShutdownSteps(); }

void AppController::MenuFileExit() { RunShutdownSteps(); }

void AppController::RunShutdownSteps() {}

void AppController::MnuInfoClick() { view_.ShowInfoWindow(); }

void AppController::Command1Click() {}

void AppController::Command3Click() {}

} // namespace telmora
