#include "app/StartUp.h"

#include "app/AppState.h"
#include "catalogue/ElementFile.h"
#include "common/MainView.h"
#include "config/StationConfigReader.h"

namespace telmora {

bool RunStartUp(AppState& state, MainView& view, TcpSocket& socket) {
    const QString appDir = view.ApplicationDirectory();
    state.confPath = appDir + QStringLiteral("/conf.ini");
    state.satAppPath = appDir + QStringLiteral("/sat_app.ini");
    if (!ReadStationConfig(state.config, state.confPath, appDir, view, socket)) return false;

    state.orbit.LA = state.config.QTH_LAT;
    state.orbit.LO = state.config.QTH_LONG;
    state.orbit.ALON = 0;
    state.orbit.ALAT = 0;

    LoadElementFile(state.config.TLEFILE, state.satellites, view);
    return true;
}

} // namespace telmora
