#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace telmora {

// The settings of one receiving station, read once from conf.ini at start-up and never
// changed afterwards (the host and port that a modem restart shows live in the modem state).
struct StationConfig {
    QString FILE_PATH;     // root folder of the satellites' capture folders
    QString TCP_SERVER;    // KISS server, upper case
    int TCP_PORT = 0;      // its port
    QString TLEFILE;       // two-line element file
    double QTH_LAT = 0;    // station latitude, degrees, north positive
    double QTH_LONG = 0;   // station longitude, degrees, east positive
    double QTH_HEIGHT = 0; // station height, km
    QString CALLSIGN;      // upper case; empty when conf.ini names none
    bool hasCallsign = false;
    bool hasServerLine = false; // a TCP_SERVER or TCP_PORT line was read

    // The unattended station.
    std::optional<double>
        RECONNECT_S;            // seconds between reconnects; absent: the front-end's default
    QStringList SIDS_URL;       // telemetry servers to forward frames to
    double SIDS_SPOOL_MB = 100; // bound of the forwarding queue on disk
    QStringList TLE_URL;        // element sources
    double TLE_UPDATE_H = 24;   // hours between element updates
    QStringList FOLLOW;         // satellites to follow, highest priority first
    double MIN_EL = 0;          // degrees above which a pass counts
    double PRE_AOS_S = 60;      // seconds before AOS at which a followed satellite is chosen

    // Seconds one download URL (elements, transmitters) may take for its whole answer.
    double DOWNLOAD_TIMEOUT_S = 120;
    QString ORBIT_MODEL = QStringLiteral("plan13"); // "plan13" or "sgp4", lower case
    double MAX_ELEMENT_AGE_D = 14; // days after which elements give guesses, not predictions
    // The station's web page.
    QString WEB_LISTEN = QStringLiteral("127.0.0.1:8073"); // address:port; empty: no page
    QString WEB_TOKEN;          // required for any address other than loopback
    int WEB_MAX_CLIENTS = 16;   // live streams served at once
    // The radio's downlink: the transmitter list fetched with the elements (empty: not
    // fetched) and the modes the station's modem decodes, mode:baud, most wanted first.
    QString TRANSMITTERS_URL = QStringLiteral("https://db.satnogs.org/api/transmitters/?format=json");
    QString RADIO_MODES = QStringLiteral("AFSK:1200 FSK:9600 GMSK:9600");
    // The radio and the rotator, through Hamlib's rigctld and rotctld.
    QString RIG;                      // rigctld's host:port; empty: no radio is tuned
    QString ROTATOR;                  // rotctld's host:port; empty: no antenna is pointed
    double ROTATOR_THRESHOLD_DEG = 5; // degrees the target moves before the antenna follows
    bool hasRotatorPark = false;      // ROTATOR_PARK=az el was given
    double ROTATOR_PARK_AZ = 0, ROTATOR_PARK_EL = 0; // where the antenna rests after LOS
    double DOPPLER_STEP_HZ = 10;      // the change of the corrected downlink that is sent
    double RADIO_INTERVAL_MS = 1000;  // the shortest time between two frequencies sent
};

inline const char* const kDefaultTleUrl =
    "https://celestrak.org/NORAD/elements/gp.php?GROUP=amateur&FORMAT=tle";

} // namespace telmora
