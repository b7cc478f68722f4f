#pragma once

#include "catalogue/Downlink.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace telmora {

// The name of the downloaded transmitter list, kept beside the element file.
inline constexpr const char* kTransmittersFileName = "transmitters.json";
// The name of the station's own downlink lines, beside conf.ini.
inline constexpr const char* kRadioIniFileName = "radio.ini";
// Neither file is read when larger than this.
inline constexpr qint64 kTransmittersFileLimitBytes = 32 * 1024 * 1024;

// One entry of the SatNOGS DB transmitter list, with the fields a station tunes by.
struct Transmitter {
    QString uuid;
    QString description;
    bool alive = false;
    QString status; // active, inactive
    QString type;   // Transmitter, Transceiver, Transponder
    std::optional<double> downlinkLow;   // Hz
    std::optional<double> downlinkHigh;  // Hz; absent for a single frequency
    std::optional<double> downlinkDrift; // ppb
    QString mode;                        // AFSK, FSK, GMSK, BPSK, ... ; may be empty
    std::optional<double> baud;          // absent or 0 when not given
    bool invert = false;
    int noradCatId = 0; // 0 when not given
};

// A transmitter list as read: the entries taken, the ones skipped and why the whole was
// refused, if it was.
struct TransmitterList {
    std::vector<Transmitter> entries;
    int skipped = 0;          // entries with fields of the wrong type
    QStringList skipReasons;  // the first few of them, "entry 12: downlink_low is not a number"
    QString error;            // not empty: the text is no transmitter list; entries is empty

    bool Ok() const { return error.isEmpty(); }
};

// Reads a JSON array of transmitter objects in one parse. Text that is not JSON, or JSON that
// is not an array, is refused whole with the line and offset of the fault. An entry that is
// not an object or has a field of the wrong type is skipped and counted; a field that is
// missing or null counts as not given.
TransmitterList ParseTransmitters(const QByteArray& json);

// Reads a file of ParseTransmitters' form: a regular file only, up to
// kTransmittersFileLimitBytes. A missing file gives an error too; missing is true then.
TransmitterList ReadTransmittersFile(const QString& path, bool* missing = nullptr);

// One mode:baud pair of RADIO_MODES: a transmitter mode the station's modem decodes.
struct ModePreference {
    QString mode; // upper case
    double baud = 0;
};

// "AFSK:1200 FSK:9600 GMSK:9600" into pairs, in the order given. Words that are no
// mode:baud pair are left out and named in problems.
QList<ModePreference> ParseRadioModes(const QString& text, QStringList* problems = nullptr);
QList<ModePreference> DefaultRadioModes();

// One line of radio.ini: `satellite or catalogue number;downlink Hz;mode[;passband Hz]`.
struct RadioIniLine {
    int lineNumber = 0;
    QString satellite;  // upper case; empty when the line names a catalogue number
    int catalogueNumber = 0;
    double hz = 0;
    QString radioMode;  // the radio's mode, upper case letters and digits only
    int passbandHz = 0; // 0: the radio's own default
};

struct RadioIni {
    QList<RadioIniLine> lines;
    QStringList problems; // "radio.ini line 3: ...; the line is skipped"
};

// Reads radio.ini's text. '#' starts a comment line; blank lines are allowed. A line that
// does not parse is named in problems with its number and left out; of two lines for the
// same satellite the first counts.
RadioIni ParseRadioIni(const QByteArray& text);
// The file; a missing file is an empty RadioIni, an unreadable one a problem.
RadioIni ReadRadioIni(const QString& path);

// The downlink a station listens to for a satellite:
//  1. the first radio.ini line naming it (by catalogue number, or by its name with no regard
//     to letter case) wins, with its mode and passband;
//  2. else, of the transmitters of its catalogue number that are alive and have a downlink
//     frequency, the first in this order:
//       a. the earliest RADIO_MODES pair whose mode and baud it has;
//       b. then the earliest pair whose mode it has while its baud is not given;
//       c. then all others;
//     ties broken by status "active" first, then the lowest downlink, then the uuid.
// The frequency is downlink_low, moved by downlink_drift (ppb) when the list gives one; the
// radio mode is FM. Not found: why names what was missing.
Downlink ChooseDownlink(const TransmitterList& transmitters, const RadioIni& radioIni,
                        const QList<ModePreference>& modes, const QString& satelliteName,
                        int catalogueNumber);

// "437.525 MHz FM", for tables; empty when not found.
QString DownlinkText(const Downlink& downlink);

} // namespace telmora
