#pragma once

#include "catalogue/Downlink.h"
#include "radio/HamlibClient.h"

#include <QMap>
#include <QString>

namespace telmora {

// One daemon's line as the Radio window and the web page show it.
struct DaemonStatus {
    QString address;           // host:port of conf.ini; empty: not used
    HamlibState state = HamlibState::Off;
    QString lastError;         // empty while all is well
    QMap<QString, int> sent;   // commands written, by kind ("F", "M", "f", "P", "p", ...)
};

// What the station does with the radio and the antenna, for the front-ends to show.
struct RadioStatus {
    QString satellite;         // the chosen satellite
    int catalogueNumber = -1;
    Downlink downlink;         // the transmitter the radio is tuned to (found false: none)
    bool inPass = false;       // a pass of the satellite is under way
    double aosUnixS = 0, losUnixS = 0; // the pass under way or the next one; 0 when none

    // Radio.
    double nominalHz = 0;      // the downlink as the satellite sends it
    double correctedHz = 0;    // as heard here now (Doppler), what the radio should be on
    double sentHz = 0;         // the last frequency sent (offset included); 0 before any
    double readBackHz = 0;     // the last frequency read back; 0 before any
    double offsetHz = 0;       // the user's own tuning, added to every frequency sent
    double tuningStepHz = 0;   // the radio's smallest step
    int frequenciesThisPass = 0;

    // Rotator.
    bool hasTarget = false;
    double targetAz = 0, targetEl = 0; // the last position sent
    bool hasReadBack = false;
    double readAz = 0, readEl = 0;     // where the rotator says the antenna is
    double offTargetDeg = 0;           // how far the antenna is from the target
    bool overlap = false;              // the pass runs on the azimuth overlap
    int pointingsThisPass = 0;

    DaemonStatus rig, rotator;
};

} // namespace telmora
