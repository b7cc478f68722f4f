#pragma once

namespace telmora {

struct AppState;
class ProcessControl;
class TcpSocket;

// Releases what the program holds: closes the capture file, deletes the empty capture
// files of the current satellite's folder, closes the connection and ends the modem
// program that this program started. Runs on closing the window, at the program's end and
// on File > Exit; a second run finds everything released and changes nothing. Reports
// nothing.
void RunShutdownSteps(AppState& state, TcpSocket& socket, ProcessControl& processes);

} // namespace telmora
