#pragma once

#include "catalogue/Downlink.h"
#include "catalogue/Transmitters.h"

#include <QList>
#include <QSet>
#include <QString>

namespace telmora {

struct AppState;
class EventLines;

// The downlink of each satellite: transmitters.json beside the element file, chosen by the
// station's RADIO_MODES, and the station's own lines of radio.ini beside conf.ini, which win.
// Both files are read at start-up and again after each element update.
class TransmitterService {
public:
    TransmitterService(const AppState& state, EventLines& events);

    // Reads both files anew; problems are told once each.
    void Load();

    // The downlink the radio is tuned to for a satellite (see ChooseDownlink for the rule).
    Downlink DownlinkFor(const QString& satelliteName, int catalogueNumber) const;

    // Where the list is kept: beside the element file (the config folder without one).
    QString TransmittersPath() const;
    QString RadioIniPath() const;
    const TransmitterList& List() const { return list_; }
    const RadioIni& RadioLines() const { return radioIni_; }

private:
    void TellOnce(const QString& text);

    const AppState& state_;
    EventLines& events_;
    TransmitterList list_;
    RadioIni radioIni_;
    QList<ModePreference> modes_;
    QSet<QString> told_;
};

} // namespace telmora
