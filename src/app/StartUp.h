#pragma once

#include <QString>
#include <QStringList>

namespace telmora {

struct AppState;
struct StationConfig;
class MainView;
class TcpSocket;

// How start-up went.
enum class StartUpResult {
    Ready,    // the window (or the station) can run
    NoConfig, // conf.ini does not exist: its message has been shown; the program must end
};

// The start-up sequence, run before the main window is shown: reads conf.ini from
// state.configDir, applies it to the window and the socket, sets the station position of the
// orbit model, reads the element file and selects the first satellite (the caller then runs
// the satellite change). Problems found on the way (an unreadable conf.ini, refused values,
// a capture root that cannot be written) go to problems, one line each.
StartUpResult RunStartUp(AppState& state, MainView& view, TcpSocket& socket, QStringList& problems);

// Shows conf.ini's settings: the call sign in Frame3's caption, the bracketed server in
// Label2, and the server's address handed to the socket.
void ApplyStationConfig(const StationConfig& config, MainView& view, TcpSocket& socket);

// "not recording: ..." when the capture root does not exist or cannot be written, else empty.
QString CaptureRootProblem(const QString& captureRoot);
// Told at start when another station holds the same capture root.
QString SharedCaptureRootNotice(const QString& captureRoot);

} // namespace telmora
