#include "app/AppController.h"

#include "app/Shutdown.h"
#include "app/StartUp.h"
#include "catalogue/SatelliteChange.h"
#include "common/MainView.h"
#include "common/ProcessControl.h"
#include "common/UtcClock.h"
#include "config/ModemAssignments.h"
#include "orbit/TrackingTick.h"
#include "orbit/Visibility.h"
#include "reception/Connection.h"
#include "reception/TcpSocket.h"

#include <QDateTime>
#include <QDir>

namespace telmora {

AppController::AppController(MainView& view, const Clock& clock, TcpSocket& socket,
                             ProcessControl& processes)
    : view_(view), clock_(clock), socket_(socket), processes_(processes),
      restart_(state_.modem, view, socket, processes) {
    socket_.DataArrival = [this](qint64) { DataArrival(); };
    socket_.StateChanged = [this] { NoteConnectionState(); };
    restart_.finished = [this] { OnRestartFinished(); };
    restart_.programStarted = [this](const QString& program, std::int64_t pid) {
        Tell(QStringLiteral("modem program started: %1 (pid %2)").arg(program).arg(pid));
    };
    restart_.programEnded = [this](std::int64_t pid) {
        Tell(QStringLiteral("modem program ended (pid %1)").arg(pid));
    };
}

AppController::~AppController() {
    socket_.DataArrival = nullptr;
    socket_.StateChanged = nullptr;
}

bool AppController::Load(const QString& configDir, const QString& initialSatellite) {
    state_.configDir = configDir;
    if (RunStartUp(state_, view_, socket_, startUpProblems_) == StartUpResult::NoConfig)
        return false;
    if (!initialSatellite.isEmpty()) {
        view_.SelectByText(initialSatellite);
        if (view_.SelectedText() != initialSatellite)
            startUpProblems_.append(
                QStringLiteral("no satellite named \"%1\" in the element file; %2 is chosen")
                    .arg(initialSatellite, view_.SelectedText()));
    }
    if (!view_.SelectedText().isEmpty()) RunSatelliteChange();
    return true;
}

void AppController::SetReconnectSeconds(double seconds) {
    state_.reconnect.baseSeconds = seconds;
    state_.reconnect.waitSeconds = seconds;
}

void AppController::Timer1() {
    Tracking& t = state_.tracking;
    UpdateTracking(t.selected, t.track, t.orbit, state_.config.QTH_HEIGHT, view_, clock_,
                   QLocale());
    // The connection status line and lamp follow the tracking display.
    ShowConnectionStatus(view_, state_.modem.shownServer, state_.modem.shownPort, socket_);
    NoteConnectionState();
    ShowChunksNotShown(view_, state_.counters);

    const bool wanted = connectionWanted_ ? connectionWanted_() : view_.IsChecked(Control::Check5);
    if (!restart_.Running() && ReconnectDue(state_.reconnect, wanted, socket_.State(),
                                            QDateTime::currentMSecsSinceEpoch())) {
        Tell(QStringLiteral("reconnecting to %1:%2")
                 .arg(socket_.RemoteHost())
                 .arg(socket_.RemotePort()));
        CloseConnection(socket_);
        ConnectToServer(socket_);
        NoteConnectionState();
    }
}

void AppController::NoteConnectionState() {
    const int now = socket_.State();
    if (now == lastSocketState_) return;
    lastSocketState_ = now;
    if (connectionChanged) connectionChanged(now);
}

void AppController::Check5Click() {
    telmora::Check5Click(view_, socket_);
    NoteConnectionState();
}

void AppController::Combo1Click() {
    // A choice made during a modem restart runs after it, not inside it, so two changes
    // never interleave their capture files and programs; the last choice wins.
    if (restart_.Running()) {
        changePending_ = true;
        return;
    }
    RunSatelliteChange();
}

void AppController::RunSatelliteChange() {
    changePending_ = false;
    const bool restartDue =
        ChangeSatellite(state_.satellites, state_.config.FILE_PATH, state_.tracking.selected,
                        state_.capture, view_, clock_);
    Tell(QStringLiteral("satellite %1, capturing to %2")
             .arg(view_.SelectedText(), state_.capture.file.IsOpen()
                                            ? state_.capture.CapturePath
                                            : QStringLiteral("nothing (no capture file)")));
    if (!restartDue) return;
    ReportFailure(view_, restart_.Start(state_.satAppPath, view_.SelectedText()));
}

void AppController::OnRestartFinished() {
    if (changePending_ && !shutDown_) RunSatelliteChange();
}

void AppController::DataArrival() {
    QByteArray chunk;
    if (!socket_.TryGetData(chunk)) return;
    // One reading of the clock stamps the record, the entry and every frame of the chunk.
    const UtcDateTime received = UtcNowPrecise(clock_);
    const ChunkOutcome outcome = HandleChunk(
        {view_, state_.counters, state_.LastChunk, state_.capture.file, state_.capture.CapturePath},
        chunk, received, SatelliteVisible(state_.tracking.track.EL));
    if (chunkHandled) chunkHandled({chunk, received, state_.counters.packets, outcome});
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
    shutDown_ = true;
    restart_.Cancel();
    telmora::RunShutdownSteps(state_, socket_, processes_);
}

void AppController::Tell(const QString& line) {
    if (event) event(line);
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
