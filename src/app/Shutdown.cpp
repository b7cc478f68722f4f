#include "app/Shutdown.h"

#include "app/AppState.h"
#include "catalogue/CaptureFolder.h"
#include "common/ProcessControl.h"
#include "reception/Connection.h"

namespace telmora {

void RunShutdownSteps(AppState& state, TcpSocket& socket, ProcessControl& processes) {
    state.captureFile.Close();
    CleanupCaptureFolder(state.config.FILE_PATH, state.CompactName, state.captureFile);
    CloseConnection(socket);
    EndModemProcess(processes, state.ModemProcessId);
}

} // namespace telmora
