#include "app/AppController.h"

#include "app/StartUp.h"
#include "common/MainView.h"
#include "common/ProcessControl.h"
#include "common/UtcClock.h"
#include "config/ModemAssignments.h"
#include "reception/TcpSocket.h"

#include <QDir>

namespace telmora {

AppController::AppController(MainView& view, const Clock& clock, TcpSocket& socket,
                             ProcessControl& processes)
    : view_(view), clock_(clock), socket_(socket), processes_(processes) {
    socket_.DataArrival = [this](qint64) { DataArrival(); };
}

bool AppController::Load() { return RunStartUp(state_, view_, socket_); }

void AppController::Timer1() {}

void AppController::Check5Click() {}

void AppController::Combo1Click() {
    // A choice made during a modem-restart pause runs after the change under way, not
    // inside it, so two changes never interleave their capture files and programs.
    const auto turn = combo1Turns_.Begin([this] { Combo1Click(); });
    if (!turn) return;
}

void AppController::DataArrival() {}

void AppController::Unload() { RunShutdownSteps(); }

void AppController::Terminate() { RunShutdownSteps(); }

void AppController::MenuFileExit() { RunShutdownSteps(); }

void AppController::RunShutdownSteps() {}

void AppController::MnuInfoClick() { view_.ShowInfoWindow(); }

void AppController::Command1Click() { CheckModemAssignments(state_.satAppPath, view_); }

void AppController::Command3Click() { WriteModemAssignments(QDir::currentPath(), view_); }

} // namespace telmora
