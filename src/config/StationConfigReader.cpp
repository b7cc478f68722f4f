/*
 * Turns the lines of conf.ini into a StationConfig, starting from the struct's defaults with
 * FILE_PATH set to the config folder and TLE_URL set to the default element source. Each line goes
 * through Reader::Apply, which splits it at its first '=', finds the upper-cased key in kKeys and
 * stores the trimmed value, decoded from Windows-1252, in its field. Numbers pass through
 * Coordinate or Setting, which keep the earlier value and add a line to problems when they refuse
 * one. Lines are applied in file order, so a later line with the same key wins. Relative FILE_PATH
 * and TLEFILE are resolved last, against confDir.
 */
#include "config/StationConfigReader.h"

#include "common/ParseLeadingNumber.h"
#include "common/TextLines.h"
#include "common/Windows1252.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <climits>
#include <cmath>

namespace telmora {

namespace {

// One value per key the reader knows. The switch in Reader::Apply handles each of them, and kKeys
// gives each its conf.ini name.
enum class Key {
    FilePath,
    Callsign,
    TcpServer,
    TcpPort,
    TleFile,
    QthLat,
    QthLong,
    QthHeight,
    ReconnectS,
    SidsUrl,
    SidsSpoolMb,
    TleUrl,
    TleUpdateH,
    Follow,
    MinEl,
    PreAosS,
    DownloadTimeoutS,
    OrbitModel,
    MaxElementAgeD,
    WebListen,
    WebToken,
    WebMaxClients,
    TransmittersUrl,
    RadioModes,
    Rig,
    Rotator,
    RotatorThresholdDeg,
    RotatorPark,
    DopplerStepHz,
    RadioIntervalMs,
};

struct KeyEntry {
    const char* name;
    Key key;
};

// Apply searches this table linearly and compares each name exactly with the upper-cased key, so
// every name here must be written in upper case. A key that is not listed is ignored without a
// problem line.
constexpr KeyEntry kKeys[] = {
    {"FILE_PATH", Key::FilePath},
    {"CALLSIGN", Key::Callsign},
    {"TCP_SERVER", Key::TcpServer},
    {"TCP_PORT", Key::TcpPort},
    {"TLEFILE", Key::TleFile},
    {"QTH_LAT", Key::QthLat},
    {"QTH_LONG", Key::QthLong},
    {"QTH_HEIGHT", Key::QthHeight},
    {"RECONNECT_S", Key::ReconnectS},
    {"SIDS_URL", Key::SidsUrl},
    {"SIDS_SPOOL_MB", Key::SidsSpoolMb},
    {"TLE_URL", Key::TleUrl},
    {"TLE_UPDATE_H", Key::TleUpdateH},
    {"FOLLOW", Key::Follow},
    {"MIN_EL", Key::MinEl},
    {"PRE_AOS_S", Key::PreAosS},
    {"DOWNLOAD_TIMEOUT_S", Key::DownloadTimeoutS},
    {"ORBIT_MODEL", Key::OrbitModel},
    {"MAX_ELEMENT_AGE_D", Key::MaxElementAgeD},
    {"WEB_LISTEN", Key::WebListen},
    {"WEB_TOKEN", Key::WebToken},
    {"WEB_MAX_CLIENTS", Key::WebMaxClients},
    {"TRANSMITTERS_URL", Key::TransmittersUrl},
    {"RADIO_MODES", Key::RadioModes},
    {"RIG", Key::Rig},
    {"ROTATOR", Key::Rotator},
    {"ROTATOR_THRESHOLD_DEG", Key::RotatorThresholdDeg},
    {"ROTATOR_PARK", Key::RotatorPark},
    {"DOPPLER_STEP_HZ", Key::DopplerStepHz},
    {"RADIO_INTERVAL_MS", Key::RadioIntervalMs},
};

// Only a to z are changed; every other byte stays as it is, Windows-1252 letters included, so a
// key containing such letters can never match the ASCII names of kKeys.
std::string UpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// True when the value begins with a number the way the station's numbers are read
// (blanks ignored, a sign, digits or a point followed by a digit).
bool BeginsWithNumber(std::string_view value) {
    std::size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t' || value[i] == '\n'))
            ++i;
    };
    // Blanks are allowed before and after the sign and after the point, so " - .5" and "+7" count
    // while ".", "-" and "abc" do not. A carriage return is not a blank here.
    skipBlanks();
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) ++i;
    skipBlanks();
    if (i < value.size() && value[i] == '.') ++i;
    skipBlanks();
    return i < value.size() && value[i] >= '0' && value[i] <= '9';
}

// Splits at separator, trims each piece and drops pieces that are empty or only blanks: FOLLOW="
// AO-7 ;; FO-29 ;" gives AO-7 and FO-29, in that order.
QStringList Words(const QString& text, QChar separator) {
    QStringList words;
    for (const QString& word : text.split(separator, Qt::SkipEmptyParts)) {
        const QString trimmed = word.trimmed();
        if (!trimmed.isEmpty()) words.append(trimmed);
    }
    return words;
}

// Applies lines to the StationConfigRead it refers to, which must outlive it. Settings go into
// read.config and refusals into read.problems.
struct Reader {
    StationConfigRead& read;

    // A station coordinate: a finite number within [low, high], else refused.
    void Coordinate(const char* key, std::string_view value, double low, double high,
                    double& field) {
        const double number = ParseLeadingNumber(value);
        const QString shown = ShortenedValue(FromWindows1252(value));
        // BeginsWithNumber refuses a value that does not start like a number, and isfinite refuses
        // one whose parse is infinite or NaN. In both cases field keeps its value, and the message
        // names that current value.
        if (!BeginsWithNumber(value) || !std::isfinite(number)) {
            read.problems.append(QStringLiteral("conf.ini: %1=%2 is not a number; %1 stays %3")
                                     .arg(QLatin1String(key), shown)
                                     .arg(field));
            return;
        }
        // Bounds are inclusive: QTH_LAT=90 is taken, while QTH_LAT=95 gives "out of range (-90 to
        // 90); QTH_LAT stays 0" when no earlier line set it.
        if (number < low || number > high) {
            read.problems.append(
                QStringLiteral("conf.ini: %1=%2 is out of range (%3 to %4); %1 stays %5")
                    .arg(QLatin1String(key), shown)
                    .arg(low)
                    .arg(high)
                    .arg(field));
            return;
        }
        field = number;
    }

    // A setting of the unattended station: a finite number not below low.
    void Setting(const char* key, std::string_view value, double low, double& field) {
        // Same tests as Coordinate, but with only a lower, inclusive bound. RADIO_INTERVAL_MS=50
        // is refused against 100 and 1000 stays, while 100 is taken.
        const double number = ParseLeadingNumber(value);
        if (!BeginsWithNumber(value) || !std::isfinite(number) || number < low) {
            read.problems.append(
                QStringLiteral("conf.ini: %1=%2 is not a usable number; %1 stays %3")
                    .arg(QLatin1String(key), ShortenedValue(FromWindows1252(value)))
                    .arg(field));
            return;
        }
        field = number;
    }

    void Apply(std::string_view line) {
        // Only a '#' in the first column makes a comment. A line without '=' is skipped without a
        // message.
        if (line.empty() || line.front() == '#') return;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return;
        // Key and value are both trimmed. Only the value is decoded, since keys are compared as
        // ASCII.
        const std::string key = UpperAscii(TrimBlanks(line.substr(0, equals)));
        const std::string_view value = TrimBlanks(line.substr(equals + 1));
        const QString text = FromWindows1252(value);
        StationConfig& config = read.config;

        for (const KeyEntry& entry : kKeys) {
            if (key != entry.name) continue;
            switch (entry.key) {
            case Key::FilePath:
                config.FILE_PATH = text;
                break;
            case Key::Callsign:
                config.CALLSIGN = text.toUpper();
                config.hasCallsign = true;
                break;
            case Key::TcpServer:
                config.TCP_SERVER = text.toUpper();
                config.hasServerLine = true;
                break;
            case Key::TcpPort: {
                // Unlike the other numbers, the port is rounded half to even and is not checked
                // with BeginsWithNumber. hasServerLine is set even when the value is not stored.
                const double port = RoundHalfEven(ParseLeadingNumber(value));
                // Out of the 32-bit range: the port stays; the display and socket still follow.
                if (std::isfinite(port) && port >= INT_MIN && port <= INT_MAX)
                    config.TCP_PORT = static_cast<int>(port);
                config.hasServerLine = true;
                break;
            }
            case Key::TleFile:
                config.TLEFILE = text;
                break;
            case Key::QthLat:
                Coordinate(entry.name, value, -90, 90, config.QTH_LAT);
                break;
            case Key::QthLong:
                Coordinate(entry.name, value, -180, 360, config.QTH_LONG);
                break;
            case Key::QthHeight:
                Coordinate(entry.name, value, -1e5, 1e5, config.QTH_HEIGHT);
                break;
            case Key::ReconnectS: {
                // Once a RECONNECT_S line is read, the setting is present even if its value is
                // refused: it holds the earlier value, or 0 when there was none.
                double seconds = config.RECONNECT_S.value_or(0);
                Setting(entry.name, value, 0, seconds);
                config.RECONNECT_S = seconds;
                break;
            }
            case Key::SidsUrl:
                // Several URLs may share one line, separated by blanks. A later SIDS_URL line
                // replaces the whole list rather than adding to it; TLE_URL works the same way.
                config.SIDS_URL = Words(text, QLatin1Char(' '));
                break;
            case Key::SidsSpoolMb:
                Setting(entry.name, value, 1, config.SIDS_SPOOL_MB);
                break;
            case Key::TleUrl:
                config.TLE_URL = Words(text, QLatin1Char(' '));
                break;
            case Key::TleUpdateH:
                Setting(entry.name, value, 0, config.TLE_UPDATE_H);
                break;
            case Key::Follow:
                // FOLLOW is split at ';', so names may contain blanks. The order kept is the
                // priority order.
                config.FOLLOW = Words(text, QLatin1Char(';'));
                break;
            case Key::MinEl:
                Coordinate(entry.name, value, -90, 90, config.MIN_EL);
                break;
            case Key::PreAosS:
                Setting(entry.name, value, 0, config.PRE_AOS_S);
                break;
            case Key::DownloadTimeoutS:
                Setting(entry.name, value, 0.1, config.DOWNLOAD_TIMEOUT_S);
                break;
            case Key::OrbitModel: {
                // Compared after trimming and lowering, so " SGP4" selects sgp4. Anything else
                // keeps the current model and is reported.
                const QString model = text.trimmed().toLower();
                if (model == QLatin1String("plan13") || model == QLatin1String("sgp4")) {
                    config.ORBIT_MODEL = model;
                } else {
                    read.problems.append(
                        QStringLiteral("conf.ini: ORBIT_MODEL=%1 is neither plan13 nor sgp4; "
                                       "ORBIT_MODEL stays %2")
                            .arg(ShortenedValue(text), config.ORBIT_MODEL));
                }
                break;
            }
            case Key::MaxElementAgeD:
                Setting(entry.name, value, 0, config.MAX_ELEMENT_AGE_D);
                break;
            case Key::WebListen:
                config.WEB_LISTEN = text;
                break;
            case Key::WebToken:
                // Case kept: a token is a secret, not a name.
                config.WEB_TOKEN = text;
                break;
            case Key::WebMaxClients: {
                // Checked as a double, then capped at 1000 and cut toward zero: 2.9 gives 2, 5000
                // gives 1000, and 0 is refused so 16 or the earlier value stays.
                double clients = config.WEB_MAX_CLIENTS;
                Setting(entry.name, value, 1, clients);
                config.WEB_MAX_CLIENTS = static_cast<int>(std::min(clients, 1000.0));
                break;
            }
            case Key::TransmittersUrl:
                config.TRANSMITTERS_URL = text;
                break;
            case Key::RadioModes:
                config.RADIO_MODES = text;
                break;
            case Key::Rig:
                config.RIG = text.trimmed();
                break;
            case Key::Rotator:
                config.ROTATOR = text.trimmed();
                break;
            case Key::RotatorThresholdDeg:
                Setting(entry.name, value, 0.1, config.ROTATOR_THRESHOLD_DEG);
                break;
            case Key::RotatorPark: {
                // "az el", blanks or a comma between.
                const QStringList words =
                    text.simplified().replace(QLatin1Char(','), QLatin1Char(' ')).split(
                        QLatin1Char(' '), Qt::SkipEmptyParts);
                // Exactly two words must parse as numbers: "180, 0" becomes "180  0" and splits
                // into 180 and 0, while "180" or "180 0 0" are refused. Azimuths from -360 to 720
                // and elevations from -90 to 180 are accepted, bounds included.
                bool azOk = false, elOk = false;
                const double az = words.size() == 2 ? words[0].toDouble(&azOk) : 0;
                const double el = words.size() == 2 ? words[1].toDouble(&elOk) : 0;
                if (azOk && elOk && std::isfinite(az) && std::isfinite(el) && az >= -360 &&
                    az <= 720 && el >= -90 && el <= 180) {
                    config.hasRotatorPark = true;
                    config.ROTATOR_PARK_AZ = az;
                    config.ROTATOR_PARK_EL = el;
                } else {
                    read.problems.append(
                        QStringLiteral("conf.ini: ROTATOR_PARK=%1 is not an azimuth and an "
                                       "elevation in degrees (ROTATOR_PARK=180 0); the antenna "
                                       "is not parked")
                            .arg(ShortenedValue(text)));
                }
                break;
            }
            case Key::DopplerStepHz:
                Setting(entry.name, value, 1, config.DOPPLER_STEP_HZ);
                break;
            case Key::RadioIntervalMs:
                Setting(entry.name, value, 100, config.RADIO_INTERVAL_MS);
                break;
            }
            // The first matching entry ends the search, whether or not its value was taken.
            return;
        }
    }
};

// Joins a relative path to confDir with '/': "tle/amateur.txt" with confDir "/home/station" gives
// "/home/station/tle/amateur.txt". An empty path, an absolute path or an empty confDir leaves the
// path unchanged.
QString BesideConfig(const QString& path, const QString& confDir) {
    if (path.isEmpty() || QDir::isAbsolutePath(path) || confDir.isEmpty()) return path;
    return confDir + QLatin1Char('/') + path;
}

} // namespace

// Values of up to 60 characters come back unchanged. A 75-character value becomes its first 60
// characters followed by "... (75 characters)".
QString ShortenedValue(const QString& value) {
    constexpr int kShownCharacters = 60;
    if (value.size() <= kShownCharacters) return value;
    return value.left(kShownCharacters) + QStringLiteral("... (%1 characters)").arg(value.size());
}

StationConfigRead ReadStationConfigFile(const QString& confPath, const QString& confDir) {
    StationConfigRead read;
    read.config.FILE_PATH = confDir;
    read.config.TLE_URL = QStringList{QString::fromLatin1(kDefaultTleUrl)};
    std::vector<std::string> lines;
    std::string problem;
    // Reading is bounded by kConfigFileLimitBytes. A missing file is not reported and leaves the
    // defaults; any other failure is reported, and the loop below still applies whatever lines
    // holds.
    read.failure = ReadTextLines(QFile::encodeName(confPath).toStdString(), lines,
                                 kConfigFileLimitBytes, &problem);
    if (read.failure != FailureKind::None && read.failure != FailureKind::FileNotFound)
        read.problems.append(QStringLiteral("conf.ini cannot be read: %1 %2; the defaults are used")
                                 .arg(confPath, QString::fromStdString(problem)));
    Reader reader{read};
    for (const std::string& line : lines)
        reader.Apply(line);
    // A relative path in conf.ini means a path beside conf.ini, wherever the program was
    // started from.
    read.config.FILE_PATH = BesideConfig(read.config.FILE_PATH, confDir);
    read.config.TLEFILE = BesideConfig(read.config.TLEFILE, confDir);
    return read;
}

} // namespace telmora
