#pragma once

#include <QString>

namespace telmora {

// What the radio is tuned to for one satellite: the transmitter chosen from transmitters.json
// by the station's rule, or a radio.ini line that overrides it.
struct Downlink {
    bool found = false;     // false: no downlink known; why says what was missing
    double hz = 0;          // nominal downlink frequency, as the satellite sends it
    QString radioMode = QStringLiteral("FM"); // the mode the radio is set to (Hamlib name)
    int passbandHz = 0;     // 0: the radio's own default passband for the mode
    QString transmitterMode; // the transmitter's modulation (AFSK, FSK, GMSK, ...), if known
    double baud = 0;         // 0 when unknown
    QString uuid;            // the transmitter's uuid; empty for a radio.ini line
    QString description;     // the transmitter's description
    QString source;          // where it came from: "radio.ini line 3", "transmitters.json"
    QString why;             // when not found: why, for the user
};

} // namespace telmora
