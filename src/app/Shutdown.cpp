#include "app/Shutdown.h"

#include "app/AppState.h"
#include "catalogue/CaptureFolder.h"
#include "common/ProcessControl.h"
#include "reception/TcpSocket.h"

namespace telmora {

namespace {

// Closes the connection unless the socket is already closed (state 0).
void CloseSocketIfOpen(TcpSocket& socket) {
    if (socket.State() != 0) socket.Close();
}

} // namespace

void RunShutdownSteps(AppState& state, TcpSocket& socket, ProcessControl& processes) {
    state.captureFile.Close();
    CleanupCaptureFolder(state.config.FILE_PATH, state.CompactName, state.captureFile);
    CloseSocketIfOpen(socket);
    EndModemProcess(processes, state.ModemProcessId);
}

} // namespace telmora
