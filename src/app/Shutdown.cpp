/*
 * Closes the capture file before the folder cleanup, then drops the connection and ends the modem
 * process whose id the state holds.
 */
#include "app/Shutdown.h"

#include "app/AppState.h"
#include "reception/CaptureFolder.h"
#include "common/ProcessControl.h"
#include "reception/Connection.h"

namespace telmora {

void RunShutdownSteps(AppState& state, TcpSocket& socket, ProcessControl& processes) {
    state.capture.file.Close();
    CleanupCaptureFolder(state.config.FILE_PATH, state.capture.CompactName, state.capture.file);
    CloseConnection(socket);
    EndModemProcess(processes, state.modem.ModemProcessId);
}

} // namespace telmora
