#include "app/AppController.h"

#include "app/StartUp.h"
#include "common/MainView.h"
#include "common/ProcessControl.h"
#include "common/UtcClock.h"
#include "orbit/TrackingTick.h"
#include "reception/TcpSocket.h"

namespace telmora {

AppController::AppController(MainView& view, const Clock& clock, TcpSocket& socket,
                             ProcessControl& processes)
    : view_(view), clock_(clock), socket_(socket), processes_(processes) {
    socket_.DataArrival = [this](qint64) { DataArrival(); };
}

bool AppController::Load() { return RunStartUp(state_, view_, socket_); }

void AppController::Timer1() {
    UpdateTracking(state_.selected, state_.track, state_.orbit, state_.config.QTH_HEIGHT, view_,
                   clock_, QLocale());
    // The connection status line and lamp follow the tracking display.
}

void AppController::Check5Click() {}

void AppController::Combo1Click() {}

void AppController::DataArrival() {}

void AppController::Unload() { RunShutdownSteps(); }

void AppController::Terminate() { RunShutdownSteps(); }

void AppController::MenuFileExit() { RunShutdownSteps(); }

void AppController::RunShutdownSteps() {}

void AppController::MnuInfoClick() { view_.ShowInfoWindow(); }

void AppController::Command1Click() {}

void AppController::Command3Click() {}

} // namespace telmora
