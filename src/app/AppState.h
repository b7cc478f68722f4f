#pragma once

#include "catalogue/SatelliteTable.h"
#include "orbit/SelectedElements.h"
#include "config/StationConfig.h"
#include "orbit/OrbitModel.h"
#include "orbit/TrackState.h"
#include "reception/CaptureFile.h"
#include "reception/PacketCounters.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace telmora {

// The one process-wide state block: exists from start-up to the end of the program.
struct AppState {
    StationConfig config;
    QString confPath;   // conf.ini in the application directory
    QString satAppPath; // sat_app.ini in the application directory

    SatelliteTable satellites;
    SelectedElements selected;
    QString CompactName; // current satellite's name without blanks; empty until chosen
    QString CapturePath; // current capture file; empty until the first satellite change
    CaptureFile captureFile;

    std::int64_t ModemProcessId = 0; // modem program started last; 0 until the first start

    PacketCounters counters;
    QByteArray LastChunk;

    TrackState track;
    OrbitModel orbit;
};

} // namespace telmora
