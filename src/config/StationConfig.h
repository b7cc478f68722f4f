#pragma once

#include <QString>

namespace telmora {

// The settings of one receiving station, read once from conf.ini at start-up.
struct StationConfig {
    QString FILE_PATH;     // root folder of the satellites' capture folders
    QString TCP_SERVER;    // KISS server shown on the status line
    int TCP_PORT = 0;      // its port
    QString TLEFILE;       // two-line element file
    double QTH_LAT = 0;    // station latitude, degrees, north positive
    double QTH_LONG = 0;   // station longitude, degrees, east positive
    double QTH_HEIGHT = 0; // station height, km
};

} // namespace telmora
