/*
 * Reads a JSON transmitter list and a radio.ini file of per-satellite downlinks, and picks the
 * downlink a station tunes for one satellite. ReadTransmittersFile and ReadRadioIni read
 * size-bounded regular files and hand the bytes to ParseTransmitters and ParseRadioIni, which keep
 * what parses and count or describe what does not. ChooseDownlink prefers a radio.ini line that
 * matches the satellite by name or catalogue number. Otherwise it takes the best-ranked live
 * transmitter of the satellite by the RADIO_MODES preferences. DownlinkText renders the result in
 * MHz.
 */
#include "catalogue/Transmitters.h"

#include "common/RegularFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <tuple>

namespace telmora {

namespace {

// Only the first five skipped entries are described; any later ones are only counted in skipped.
constexpr int kMostSkipReasons = 5;
// A drift beyond this (1 %) is no drift but a fault of the entry; it is not applied.
constexpr double kLargestDriftPpb = 10'000'000;
// A downlink at or above this counts as no frequency, in transmitters.json and radio.ini alike.
constexpr double kLargestHz = 1e12;
// A radio.ini passband above this is refused together with its line.
constexpr int kLargestPassbandHz = 10'000'000;

// A regular file of at most limit bytes; errno on failure (EINVAL: not a regular file,
// EFBIG: too large).
int ReadFileBytes(const QString& path, qint64 limit, QByteArray& content) {
    std::string bytes;
    const int error = ReadRegularFile(QFile::encodeName(path).toStdString(),
                                      static_cast<std::size_t>(limit), bytes);
    // On failure the content is emptied, so a caller never sees bytes of a failed read.
    content = error == 0 ? QByteArray::fromStdString(bytes) : QByteArray();
    return error;
}

QString ReadErrorText(int error, qint64 limit) {
    if (error == EINVAL) return QStringLiteral("not a regular file");
    if (error == EFBIG) return QStringLiteral("larger than %1 bytes").arg(limit);
    // Any other errno, such as ENOENT, is told by the C library's message text in the local
    // encoding.
    return QString::fromLocal8Bit(std::strerror(error));
}

// Where a parse fault lies, for the user: "line 3, column 7 (offset 41)".
QString PlaceText(const QByteArray& text, int offset) {
    // An offset outside the text is clamped, so an offset past the end reports the last place of
    // the text.
    offset = std::clamp(offset, 0, int(text.size()));
    int line = 1;
    int lineStart = 0;
    for (int i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return QStringLiteral("line %1, column %2 (offset %3)")
        .arg(line)
        .arg(offset - lineStart + 1)
        .arg(offset);
}

// The kinds a field may have: the named kind, or null, or missing.
bool TakeString(const QJsonObject& o, const char* key, QString& out, QString& fault) {
    const QJsonValue v = o.value(QLatin1String(key));
    // Missing and null both leave out untouched, so the field keeps the value it had in the
    // Transmitter.
    if (v.isUndefined() || v.isNull()) return true;
    if (!v.isString()) {
        fault = QStringLiteral("%1 is not a string").arg(QLatin1String(key));
        return false;
    }
    out = v.toString();
    return true;
}

bool TakeBool(const QJsonObject& o, const char* key, bool& out, QString& fault) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return true;
    if (!v.isBool()) {
        fault = QStringLiteral("%1 is not true or false").arg(QLatin1String(key));
        return false;
    }
    out = v.toBool();
    return true;
}

bool TakeNumber(const QJsonObject& o, const char* key, std::optional<double>& out,
                QString& fault) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return true;
    // Qt's JSON values hold every number as a double, so isDouble covers integers too; non-finite
    // values are refused.
    if (!v.isDouble() || !std::isfinite(v.toDouble())) {
        fault = QStringLiteral("%1 is not a number").arg(QLatin1String(key));
        return false;
    }
    out = v.toDouble();
    return true;
}

bool TakeEntry(const QJsonValue& value, Transmitter& t, QString& fault) {
    if (!value.isObject()) {
        fault = QStringLiteral("not an object");
        return false;
    }
    const QJsonObject o = value.toObject();
    std::optional<double> norad, follow;
    // The chain stops at the first faulty field, leaving its message in fault and the later fields
    // unread, so t may be half filled; ParseTransmitters then drops it.
    const bool ok = TakeString(o, "uuid", t.uuid, fault) &&
                    TakeString(o, "description", t.description, fault) &&
                    TakeBool(o, "alive", t.alive, fault) &&
                    TakeString(o, "status", t.status, fault) &&
                    TakeString(o, "type", t.type, fault) &&
                    TakeNumber(o, "downlink_low", t.downlinkLow, fault) &&
                    TakeNumber(o, "downlink_high", t.downlinkHigh, fault) &&
                    TakeNumber(o, "downlink_drift", t.downlinkDrift, fault) &&
                    TakeString(o, "mode", t.mode, fault) &&
                    TakeNumber(o, "baud", t.baud, fault) &&
                    TakeBool(o, "invert", t.invert, fault) &&
                    TakeNumber(o, "norad_cat_id", norad, fault) &&
                    TakeNumber(o, "norad_follow_id", follow, fault);
    if (!ok) return false;
    // Catalogue numbers arrive as doubles: 25544 or 25544.0 is taken, while 25544.5, -1 or
    // anything above nine digits turns the whole entry into a skip.
    const auto number = [&fault](const std::optional<double>& value, const char* key, int& out) {
        if (!value) return true;
        if (*value < 0 || *value > 999999999 || *value != std::floor(*value)) {
            fault = QStringLiteral("%1 is not a catalogue number").arg(QLatin1String(key));
            return false;
        }
        out = static_cast<int>(*value);
        return true;
    };
    return number(norad, "norad_cat_id", t.noradCatId) &&
           number(follow, "norad_follow_id", t.noradFollowId);
}

bool HasDownlink(const Transmitter& t) {
    // A missing, zero, negative or too large low edge means the transmitter cannot be tuned and is
    // passed over.
    return t.downlinkLow && *t.downlinkLow > 0 && *t.downlinkLow < kLargestHz;
}

bool SameBaud(double a, double b) {
    // Baud rates are doubles from JSON; within half a unit counts as equal, so 9600.2 matches
    // 9600.
    return std::fabs(a - b) < 0.5;
}

// The rank of a transmitter by the station's modes: 0.. for a pair of mode and baud,
// modes.size().. for a mode whose baud is not given, 2*modes.size() for no match.
int ModeRank(const Transmitter& t, const QList<ModePreference>& modes) {
    // With modes AFSK:1200 FSK:9600 GMSK:9600 (n = 3): FSK at 9600 baud ranks 1, FSK without a
    // baud ranks 4, and GMSK at 4800 baud ranks 6, the same as an unknown mode.
    const int n = int(modes.size());
    const QString mode = t.mode.trimmed().toUpper();
    const bool baudGiven = t.baud && *t.baud > 0;
    for (int i = 0; i < n; ++i)
        if (mode == modes[i].mode && baudGiven && SameBaud(*t.baud, modes[i].baud)) return i;
    // A transmitter whose baud matches no pair is not rescued by its mode alone; only one whose
    // baud is missing or not positive gets the mode-only ranks.
    if (!baudGiven)
        for (int i = 0; i < n; ++i)
            if (mode == modes[i].mode) return n + i;
    return 2 * n;
}

QString NumberText(double value) {
    // Whole values print without decimals and others with three, for example 9600 and 1.500.
    return QString::number(value, 'f', value == std::floor(value) ? 0 : 3);
}

QString Hz(double hz) {
    return QString::number(hz, 'f', 0) + QStringLiteral(" Hz");
}

} // namespace

TransmitterList ParseTransmitters(const QByteArray& json) {
    TransmitterList list;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        list.error = QStringLiteral("not JSON: %1 at %2")
                         .arg(parseError.errorString(), PlaceText(json, parseError.offset));
        return list;
    }
    if (!document.isArray()) {
        list.error = QStringLiteral("not a JSON array of transmitters (%1)")
                         .arg(document.isObject() ? QStringLiteral("an object")
                                                  : QStringLiteral("a single value"));
        return list;
    }
    const QJsonArray array = document.array();
    // Room is reserved for every array element; skipped ones leave their share unused.
    list.entries.reserve(static_cast<std::size_t>(array.size()));
    int index = 0;
    for (const QJsonValue& value : array) {
        // Entries are counted from 1 in the messages, whether they are taken or skipped.
        ++index;
        Transmitter t;
        QString fault;
        if (TakeEntry(value, t, fault)) {
            list.entries.push_back(std::move(t));
            continue;
        }
        ++list.skipped;
        if (list.skipReasons.size() < kMostSkipReasons)
            list.skipReasons.append(QStringLiteral("entry %1: %2").arg(index).arg(fault));
    }
    return list;
}

TransmitterList ReadTransmittersFile(const QString& path, bool* missing) {
    // missing is set only when the file does not exist, so a caller can tell an absent list from
    // an unreadable one; after a successful read it stays false.
    if (missing) *missing = false;
    QByteArray content;
    const int error = ReadFileBytes(path, kTransmittersFileLimitBytes, content);
    if (error != 0) {
        if (missing) *missing = error == ENOENT;
        TransmitterList list;
        list.error = path + QStringLiteral(": ") + ReadErrorText(error, kTransmittersFileLimitBytes);
        return list;
    }
    TransmitterList list = ParseTransmitters(content);
    // Parse errors get the path in front; skip reasons do not.
    if (!list.Ok()) list.error = path + QStringLiteral(": ") + list.error;
    return list;
}

QList<ModePreference> ParseRadioModes(const QString& text, QStringList* problems) {
    QList<ModePreference> modes;
    // Each word must be MODE:BAUD with a decimal baud, such as FSK:9600 or BPSK:1200.5; the mode
    // is uppercased so it compares with the uppercased transmitter mode in ModeRank.
    static const QRegularExpression pair(QStringLiteral("^([A-Za-z0-9_-]+):([0-9]+(\\.[0-9]+)?)$"));
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = pair.match(word);
        if (!m.hasMatch()) {
            // A word that does not fit is left out and, when problems is given, passed back as
            // written.
            if (problems) problems->append(word);
            continue;
        }
        modes.append(ModePreference{m.captured(1).toUpper(), m.captured(2).toDouble()});
    }
    return modes;
}

QList<ModePreference> DefaultRadioModes() {
    return ParseRadioModes(QStringLiteral("AFSK:1200 FSK:9600 GMSK:9600"));
}

RadioIni ParseRadioIni(const QByteArray& text) {
    RadioIni ini;
    static const QRegularExpression modeForm(QStringLiteral("^[A-Z][A-Z0-9]{0,15}$"));
    static const QRegularExpression numberForm(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression hzForm(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    // Splits on newlines alone; the trimmed() below removes the carriage return that ends each
    // line of a CRLF file.
    const QList<QByteArray> rawLines = text.split('\n');
    for (int i = 0; i < rawLines.size(); ++i) {
        const int lineNumber = i + 1;
        const QString line = QString::fromUtf8(rawLines[i]).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const auto problem = [&](const QString& what) {
            ini.problems.append(QStringLiteral("radio.ini line %1: %2; the line is skipped")
                                    .arg(lineNumber)
                                    .arg(what));
        };
        const QStringList fields = line.split(QLatin1Char(';'));
        if (fields.size() < 3 || fields.size() > 4) {
            problem(QStringLiteral("not satellite;downlink Hz;mode[;passband Hz]"));
            continue;
        }
        RadioIniLine entry;
        entry.lineNumber = lineNumber;
        const QString who = fields[0].trimmed();
        if (who.isEmpty()) {
            problem(QStringLiteral("no satellite"));
            continue;
        }
        // Up to nine digits fit an int and are read as a catalogue number; anything else,
        // including a longer digit string, is a name, uppercased to match the uppercased name in
        // ChooseDownlink.
        if (numberForm.match(who).hasMatch() && who.size() <= 9) {
            entry.catalogueNumber = who.toInt();
        } else {
            entry.satellite = who.toUpper();
        }
        const QString hzText = fields[1].trimmed();
        const double hz = hzText.toDouble();
        if (!hzForm.match(hzText).hasMatch() || hz <= 0 || hz >= kLargestHz) {
            // Quoted values are cut to 40 characters so that one long field cannot swell the
            // message.
            problem(QStringLiteral("the downlink \"%1\" is not a frequency in Hz").arg(hzText.left(40)));
            continue;
        }
        entry.hz = hz;
        // The mode is uppercased before the form check, so "fm" passes as FM.
        const QString mode = fields[2].trimmed().toUpper();
        // The mode goes to the radio's control daemon as it stands: letters and digits only.
        if (!modeForm.match(mode).hasMatch()) {
            problem(QStringLiteral("the mode \"%1\" is not a radio mode (FM, USB, PKTFM, ...)")
                        .arg(fields[2].trimmed().left(40)));
            continue;
        }
        entry.radioMode = mode;
        if (fields.size() == 4) {
            const QString band = fields[3].trimmed();
            // The nine-digit limit keeps toInt in range before the comparison with
            // kLargestPassbandHz.
            if (!numberForm.match(band).hasMatch() || band.size() > 9 ||
                band.toInt() > kLargestPassbandHz) {
                problem(QStringLiteral("the passband \"%1\" is not a width in Hz").arg(band.left(40)));
                continue;
            }
            entry.passbandHz = band.toInt();
        }
        // A number line and a name line for the same satellite are different keys, so both are
        // kept, and ChooseDownlink takes whichever comes first.
        const bool repeated = std::any_of(ini.lines.begin(), ini.lines.end(), [&](const RadioIniLine& l) {
            return l.satellite == entry.satellite && l.catalogueNumber == entry.catalogueNumber;
        });
        if (repeated) {
            problem(QStringLiteral("%1 has a line before").arg(who));
            continue;
        }
        ini.lines.append(entry);
    }
    return ini;
}

RadioIni ReadRadioIni(const QString& path) {
    QByteArray content;
    // The file is read whole up to 1 MiB; a larger one is reported rather than read in part.
    const int error = ReadFileBytes(path, 1024 * 1024, content);
    // A missing radio.ini is no problem: the result has no lines and no problems.
    if (error == ENOENT) return {};
    if (error != 0) {
        RadioIni ini;
        ini.problems.append(path + QStringLiteral(" not read: ") + ReadErrorText(error, 1024 * 1024));
        return ini;
    }
    return ParseRadioIni(content);
}

Downlink ChooseDownlink(const TransmitterList& transmitters, const RadioIni& radioIni,
                        const QList<ModePreference>& modes, const QString& satelliteName,
                        int catalogueNumber) {
    Downlink downlink;
    const QString upperName = satelliteName.trimmed().toUpper();
    // radio.ini overrides transmitters.json: the first matching line ends the search, and the
    // radio mode and passband come only from such a line.
    for (const RadioIniLine& line : radioIni.lines) {
        // A number line never matches a satellite whose catalogue number is not positive.
        const bool byNumber = line.satellite.isEmpty() && catalogueNumber > 0 &&
                              line.catalogueNumber == catalogueNumber;
        const bool byName = !line.satellite.isEmpty() && line.satellite == upperName;
        if (!byNumber && !byName) continue;
        downlink.found = true;
        downlink.hz = line.hz;
        downlink.radioMode = line.radioMode;
        downlink.passbandHz = line.passbandHz;
        downlink.source = QStringLiteral("radio.ini line %1").arg(line.lineNumber);
        return downlink;
    }

    const QString name = satelliteName.isEmpty() ? QString::number(catalogueNumber) : satelliteName;
    // A list that holds entries is still searched even when it carries an error.
    if (!transmitters.Ok() && transmitters.entries.empty()) {
        downlink.why = QStringLiteral("no radio.ini line for %1 and no transmitter list (%2)")
                           .arg(name, transmitters.error);
        return downlink;
    }
    // Without a positive catalogue number transmitters.json cannot be searched, because its
    // entries are matched by number only.
    if (catalogueNumber <= 0) {
        downlink.why = QStringLiteral("%1 has no catalogue number to look up in transmitters.json")
                           .arg(name);
        return downlink;
    }
    const Transmitter* best = nullptr;
    int bestRank = 0;
    int ofSatellite = 0;
    for (const Transmitter& t : transmitters.entries) {
        // An entry whose norad_follow_id equals the number counts as this satellite's as well.
        if (t.noradCatId != catalogueNumber && t.noradFollowId != catalogueNumber) continue;
        ++ofSatellite;
        // Dead or untunable transmitters still count in ofSatellite, which lets the message tell
        // "no transmitter" apart from "none usable".
        if (!t.alive || !HasDownlink(t)) continue;
        const int rank = ModeRank(t, modes);
        if (best) {
            // A transponder relays what others send; the satellite's own transmitter is
            // what a telemetry station wants.
            const auto key = [](int r, const Transmitter& x) {
                // Tuples compare left to right: lower rank first, then active status, then
                // non-transponders, then the lowest downlink, and the uuid last, so equal
                // candidates resolve the same way whatever their order in the file.
                return std::make_tuple(r, x.status == QLatin1String("active") ? 0 : 1,
                                       x.type == QLatin1String("Transponder") ? 1 : 0,
                                       *x.downlinkLow, x.uuid);
            };
            // Only a strictly smaller key replaces best, so among fully equal keys the earlier
            // entry stays.
            if (!(key(rank, t) < key(bestRank, *best))) continue;
        }
        best = &t;
        bestRank = rank;
    }
    if (!best) {
        downlink.why =
            ofSatellite == 0
                ? QStringLiteral("no transmitter of %1 (%2) in transmitters.json")
                      .arg(name)
                      .arg(catalogueNumber)
                : QStringLiteral("no transmitter of %1 in transmitters.json is alive with a "
                                 "downlink")
                      .arg(name);
        return downlink;
    }
    downlink.found = true;
    downlink.hz = *best->downlinkLow;
    downlink.transmitterMode = best->mode;
    // A transmitter without a baud is given baud 0.
    downlink.baud = best->baud ? *best->baud : 0;
    downlink.uuid = best->uuid;
    downlink.description = best->description;
    const int n = int(modes.size());
    QString reason;
    // bestRank is mapped back to the preference that won, using the same bands as ModeRank.
    if (bestRank < n)
        reason = QStringLiteral("RADIO_MODES %1:%2").arg(modes[bestRank].mode, NumberText(modes[bestRank].baud));
    else if (bestRank < 2 * n)
        reason = QStringLiteral("RADIO_MODES %1, baud not given").arg(modes[bestRank - n].mode);
    else
        reason = QStringLiteral("no RADIO_MODES match");
    downlink.source = QStringLiteral("transmitters.json %1 \"%2\" (%3)")
                          .arg(best->uuid, best->description, reason);
    if (best->downlinkDrift && *best->downlinkDrift != 0) {
        // A drift of 1000 ppb on 437800000 Hz adds 437.8 Hz, giving 437800437.8 Hz; the source
        // text records both frequencies.
        if (std::fabs(*best->downlinkDrift) <= kLargestDriftPpb) {
            downlink.hz += downlink.hz * *best->downlinkDrift / 1e9;
            downlink.source += QStringLiteral(", drift %1 ppb applied: %2 -> %3")
                                   .arg(NumberText(*best->downlinkDrift), Hz(*best->downlinkLow),
                                        Hz(downlink.hz));
        } else {
            downlink.source += QStringLiteral(", drift %1 ppb not applied (too large)")
                                   .arg(NumberText(*best->downlinkDrift));
        }
    }
    return downlink;
}

QString DownlinkText(const Downlink& downlink) {
    if (!downlink.found) return {};
    // MHz to the kHz, or to the Hz when the frequency has them.
    QString mhz = QString::number(downlink.hz / 1e6, 'f', 6);
    while (mhz.endsWith(QLatin1Char('0')) && mhz.size() - mhz.indexOf(QLatin1Char('.')) > 4)
        mhz.chop(1);
    // ChooseDownlink sets radioMode only from a radio.ini line.
    return mhz + QStringLiteral(" MHz ") + downlink.radioMode;
}

} // namespace telmora
