#pragma once

namespace telmora {

struct AppState;
class MainView;
class TcpSocket;

// The start-up sequence, run before the main window is shown: reads conf.ini, sets the
// station position of the orbit model, reads the element file and selects the first
// satellite (which runs the satellite change before this returns). Returns false when
// conf.ini does not exist: its message box has been shown and the program must end.
bool RunStartUp(AppState& state, MainView& view, TcpSocket& socket);

} // namespace telmora
