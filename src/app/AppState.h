#pragma once

#include "catalogue/ChosenSatellite.h"
#include "catalogue/ModemRestart.h"
#include "catalogue/SatelliteTable.h"
#include "config/StationConfig.h"
#include "orbit/Tracking.h"
#include "reception/CaptureState.h"
#include "reception/PacketCounters.h"
#include "reception/Reconnect.h"

#include <QByteArray>
#include <QString>

namespace telmora {

// The program's state from start-up to the end, one struct per subsystem. Each procedure
// takes the few of them that it reads and writes.
struct AppState {
    StationConfig config; // as read from conf.ini
    QString configDir;    // the folder of conf.ini and sat_app.ini
    QString confPath;
    QString satAppPath;

    SatelliteTable satellites;
    int satelliteCount = 0; // records 1..satelliteCount hold the element file's satellites
    ChosenSatellite chosen;
    Tracking tracking;
    CaptureState capture;
    ModemState modem;
    ReconnectState reconnect;

    PacketCounters counters;
    QByteArray LastChunk;
};

} // namespace telmora
