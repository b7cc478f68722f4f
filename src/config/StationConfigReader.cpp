#include "config/StationConfigReader.h"

#include "common/MainView.h"
#include "common/ParseLeadingNumber.h"
#include "common/TextLines.h"
#include "common/Windows1252.h"
#include "reception/TcpSocket.h"

#include <QDir>
#include <QFile>
#include <climits>
#include <cmath>

namespace telmora {

namespace {

enum class Key { FilePath, Callsign, TcpServer, TcpPort, TleFile, QthLat, QthLong, QthHeight };

struct KeyEntry {
    const char* name;
    Key key;
};

constexpr KeyEntry kKeys[] = {
    {"FILE_PATH", Key::FilePath}, {"CALLSIGN", Key::Callsign},    {"TCP_SERVER", Key::TcpServer},
    {"TCP_PORT", Key::TcpPort},   {"TLEFILE", Key::TleFile},      {"QTH_LAT", Key::QthLat},
    {"QTH_LONG", Key::QthLong},   {"QTH_HEIGHT", Key::QthHeight},
};

std::string UpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

void ShowServer(const StationConfig& config, MainView& view) {
    view.SetLabelText(Control::Label2,
                      QStringLiteral("[%1:%2]").arg(config.TCP_SERVER).arg(config.TCP_PORT));
}

void ApplyLine(std::string_view line, StationConfig& config, MainView& view, TcpSocket& socket) {
    if (line.empty() || line.front() == '#') return;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return;
    const std::string key = UpperAscii(TrimBlanks(line.substr(0, equals)));
    const std::string_view value = TrimBlanks(line.substr(equals + 1));
    const QString text = FromWindows1252(value);

    for (const KeyEntry& entry : kKeys) {
        if (key != entry.name) continue;
        switch (entry.key) {
        case Key::FilePath:
            config.FILE_PATH = text;
            break;
        case Key::Callsign:
            view.SetFrameCaption(Control::Frame3,
                                 QStringLiteral("Satellite at QTH of ") + text.toUpper());
            break;
        case Key::TcpServer:
            config.TCP_SERVER = text.toUpper();
            ShowServer(config, view);
            socket.SetRemoteHost(config.TCP_SERVER);
            break;
        case Key::TcpPort: {
            const double port = RoundHalfEven(ParseLeadingNumber(value));
            // Out of the 32-bit range: the port stays; the display and socket still follow.
            if (std::isfinite(port) && port >= INT_MIN && port <= INT_MAX)
                config.TCP_PORT = static_cast<int>(port);
            ShowServer(config, view);
            socket.SetRemotePort(config.TCP_PORT);
            break;
        }
        case Key::TleFile:
            config.TLEFILE = text;
            break;
        case Key::QthLat:
            config.QTH_LAT = ParseLeadingNumber(value);
            break;
        case Key::QthLong:
            config.QTH_LONG = ParseLeadingNumber(value);
            break;
        case Key::QthHeight:
            config.QTH_HEIGHT = ParseLeadingNumber(value);
            break;
        }
        return;
    }
}

QString BesideConfig(const QString& path, const QString& applicationDirectory) {
    if (path.isEmpty() || QDir::isAbsolutePath(path) || applicationDirectory.isEmpty()) return path;
    return applicationDirectory + QLatin1Char('/') + path;
}

} // namespace

bool ReadStationConfig(StationConfig& config, const QString& confPath,
                       const QString& applicationDirectory, MainView& view, TcpSocket& socket) {
    config.FILE_PATH = applicationDirectory;
    std::vector<std::string> lines;
    const FailureKind failure = ReadTextLines(QFile::encodeName(confPath).toStdString(), lines);
    if (failure == FailureKind::FileNotFound) {
        view.ShowMessage(QStringLiteral("Config / SAT_APP File Not Found"));
        return false;
    }
    ReportFailure(view, failure);
    for (const std::string& line : lines)
        ApplyLine(line, config, view, socket);
    // A relative path in conf.ini means a path beside conf.ini, wherever the program was
    // started from.
    config.FILE_PATH = BesideConfig(config.FILE_PATH, applicationDirectory);
    config.TLEFILE = BesideConfig(config.TLEFILE, applicationDirectory);
    return true;
}

} // namespace telmora
