#pragma once

#include "app/PaneEntries.h"
#include "reception/ReceptionPipeline.h"

#include <functional>

namespace telmora {

struct AppState;
class Clock;
class EventLines;
class MainView;
class TcpSocket;

// The connection to the modem's KISS server and what arrives on it: every chunk is read
// with one clock reading and goes through the reception pipeline; the connection's state
// is painted and told; a lost connection is tried again while it is wanted.
class ReceptionService {
public:
    ReceptionService(AppState& state, MainView& view, const Clock& clock, TcpSocket& socket,
                     EventLines& events);
    ReceptionService(const ReceptionService&) = delete;
    ReceptionService& operator=(const ReceptionService&) = delete;

    ReceptionPipeline& Pipeline() { return pipeline_; }
    // The window's pane entries are a subscriber like any other; a station without a pane
    // leaves them out, and no display text is built.
    void ShowInPane(bool show);
    const PaneEntries& Pane() const { return pane_; }

    void DataArrival();
    // Once a second: the status line and lamp, and a reconnect when one is due.
    void Tick(bool wanted, bool mayReconnect);
    void Check5Click();
    void SetReconnectSeconds(double seconds);
    // Tells a change of the socket's state, with the server and the socket's reason.
    void NoteConnectionState();

    std::function<void(int state)> connectionChanged;
    std::function<void(const QString& text)> recordingStatus; // paused or resumed

private:
    AppState& state_;
    MainView& view_;
    const Clock& clock_;
    TcpSocket& socket_;
    EventLines& events_;
    ReceptionPipeline pipeline_;
    PaneEntries pane_;
    bool paneShown_ = false;
    int lastSocketState_ = 0;
    QString notRecordedWhy_; // the cause last told of a chunk not recorded
};

} // namespace telmora
