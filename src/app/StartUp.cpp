/*
 * Reads conf.ini from the config folder and applies it: the call sign and server go to the window
 * and the socket, the shown server to the modem state, and the station latitude and longitude to
 * the orbit model. It then checks the capture root, takes its lock and loads the element file.
 * Problems collect in the caller's list instead of being shown one by one. The exception is a
 * missing conf.ini, which ends start-up with a message.
 */
#include "app/StartUp.h"

#include "app/AppState.h"
#include "catalogue/ElementFile.h"
#include "common/MainView.h"
#include "config/StationConfigReader.h"
#include "reception/TcpSocket.h"

#include <QFileInfo>

namespace telmora {

// Each part is applied only when conf.ini had it; otherwise the window and the socket keep what
// they already held.
void ApplyStationConfig(const StationConfig& config, MainView& view, TcpSocket& socket) {
    if (config.hasCallsign)
        view.SetFrameCaption(Control::Frame3,
                             QStringLiteral("Satellite at QTH of ") + config.CALLSIGN);
    if (config.hasServerLine) {
        view.SetLabelText(Control::Label2,
                          QStringLiteral("[%1:%2]").arg(config.TCP_SERVER).arg(config.TCP_PORT));
        socket.SetRemoteHost(config.TCP_SERVER);
        socket.SetRemotePort(config.TCP_PORT);
    }
}

// Checks run in order: missing, not a folder, not writable, and the first one met gives the line.
// An empty root counts as missing.
QString CaptureRootProblem(const QString& captureRoot) {
    const QFileInfo root(captureRoot);
    if (captureRoot.isEmpty() || !root.exists())
        return QStringLiteral("not recording: the capture folder FILE_PATH %1 does not exist")
            .arg(captureRoot);
    if (!root.isDir())
        return QStringLiteral("not recording: FILE_PATH %1 is not a folder").arg(captureRoot);
    if (!root.isWritable())
        return QStringLiteral("not recording: the capture folder FILE_PATH %1 cannot be written")
            .arg(captureRoot);
    return {};
}

QString SharedCaptureRootNotice(const QString& captureRoot) {
    return QStringLiteral("another station records into the capture folder FILE_PATH %1; "
                          "the capture files it has open are left alone")
        .arg(captureRoot);
}

StartUpResult RunStartUp(AppState& state, MainView& view, TcpSocket& socket,
                         QStringList& problems) {
    state.confPath = state.configDir + QStringLiteral("/conf.ini");
    state.satAppPath = state.configDir + QStringLiteral("/sat_app.ini");
    StationConfigRead read = ReadStationConfigFile(state.confPath, state.configDir);
    // Only a missing conf.ini stops start-up. Other read failures are reported, and the values
    // that were read are still used.
    if (read.failure == FailureKind::FileNotFound) {
        view.ShowMessage(QStringLiteral("Config / SAT_APP File Not Found"));
        return StartUpResult::NoConfig;
    }
    ReportFailure(view, read.failure);
    problems += read.problems;
    state.config = read.config;
    ApplyStationConfig(state.config, view, socket);
    state.modem.shownServer = state.config.TCP_SERVER;
    state.modem.shownPort = state.config.TCP_PORT;
    // The root lock is tried only when the root is usable. If another station already holds it, a
    // notice goes to problems and start-up carries on.
    const QString rootProblem = CaptureRootProblem(state.config.FILE_PATH);
    if (!rootProblem.isEmpty()) problems.append(rootProblem);
    else if (!state.capture.rootLock.Take(state.config.FILE_PATH))
        problems.append(SharedCaptureRootNotice(state.config.FILE_PATH));

    state.tracking.orbit.LA = state.config.QTH_LAT;
    state.tracking.orbit.LO = state.config.QTH_LONG;
    state.tracking.orbit.ALON = 0;
    state.tracking.orbit.ALAT = 0;

    // Element file problems join the same list, and Ready is returned whether or not the file
    // loaded.
    LoadElementFile(state.config.TLEFILE, state.satellites, view, &problems);
    return StartUpResult::Ready;
}

} // namespace telmora
