#include "app/ReceptionService.h"

#include "app/AppState.h"
#include "common/EventLines.h"
#include "common/MainView.h"
#include "common/UtcClock.h"
#include "orbit/Visibility.h"
#include "reception/Connection.h"
#include "reception/SocketState.h"
#include "reception/TcpSocket.h"

#include <QDateTime>

namespace telmora {

ReceptionService::ReceptionService(AppState& state, MainView& view, const Clock& clock,
                                   TcpSocket& socket, EventLines& events)
    : state_(state), view_(view), clock_(clock), socket_(socket), events_(events),
      pipeline_(state.counters, state.LastChunk, state.capture), pane_(view) {
    pipeline_.SetProblemSink([this](const QString& line) { events_.Tell(line); });
    ShowInPane(true);
}

void ReceptionService::ShowInPane(bool show) {
    if (show == paneShown_) return;
    paneShown_ = show;
    if (show)
        pipeline_.Subscribe(pane_, QStringLiteral("the output pane"));
    else
        pipeline_.Unsubscribe(pane_);
}

void ReceptionService::DataArrival() {
    QByteArray chunk;
    if (!socket_.TryGetData(chunk)) return;
    // One reading of the clock stamps the record, the entry and every frame of the chunk.
    const UtcDateTime received = UtcNowPrecise(clock_);
    const ReceiveResult result =
        pipeline_.Receive(chunk, received, view_.IsChecked(Control::Check1),
                          SatelliteVisible(state_.tracking.track.EL));
    // The chunk is recorded and handed on before anyone is told: a box waits for its OK
    // button, and reception must not wait with it.
    if (!result.recordingStatus.isEmpty()) {
        events_.Tell(result.recordingStatus);
        if (recordingStatus) recordingStatus(result.recordingStatus);
    }
    // Why chunks are not recorded, once per cause rather than once per chunk.
    if (result.notRecordedWhy != notRecordedWhy_ && !result.notRecordedWhy.isEmpty())
        events_.Tell(QStringLiteral("chunk #%1 not recorded: %2 (said once until it changes)")
                         .arg(state_.counters.packets)
                         .arg(result.notRecordedWhy));
    notRecordedWhy_ = result.notRecordedWhy;
    if (result.showFailure) ReportFailure(view_, result.failure);
}

void ReceptionService::Tick(bool wanted, bool mayReconnect) {
    // The connection status line and lamp follow the tracking display.
    ShowConnectionStatus(view_, state_.modem.shownServer, state_.modem.shownPort, socket_);
    NoteConnectionState();
    if (paneShown_) pane_.ShowChunksNotShown();
    if (!mayReconnect || !ReconnectDue(state_.reconnect, wanted, socket_.State(),
                                       QDateTime::currentMSecsSinceEpoch()))
        return;
    events_.Tell(QStringLiteral("reconnecting to %1:%2")
                     .arg(socket_.RemoteHost())
                     .arg(socket_.RemotePort()));
    CloseConnection(socket_);
    ConnectToServer(socket_);
    NoteConnectionState();
}

void ReceptionService::Check5Click() {
    telmora::Check5Click(view_, socket_);
    NoteConnectionState();
}

void ReceptionService::SetReconnectSeconds(double seconds) {
    state_.reconnect.baseSeconds = seconds;
    state_.reconnect.waitSeconds = seconds;
}

void ReceptionService::NoteConnectionState() {
    const int now = socket_.State();
    if (now == lastSocketState_) return;
    lastSocketState_ = now;
    const SocketStateLook* look = LookOfSocketState(now);
    QString line = QStringLiteral("connection %1:%2 -> %3")
                       .arg(socket_.RemoteHost())
                       .arg(socket_.RemotePort())
                       .arg(look != nullptr ? QLatin1String(look->text) : QLatin1String("?"));
    // The status line says only "Error"; the log says why.
    const QString reason = socket_.EndReason();
    if ((now == SocketState::Error || now == SocketState::PeerClosing) && !reason.isEmpty())
        line += QStringLiteral(" (%1)").arg(reason);
    events_.Tell(line);
    if (connectionChanged) connectionChanged(now);
}

} // namespace telmora
