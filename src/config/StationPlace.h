#pragma once

#include <QString>
#include <optional>

namespace telmora {

// The call sign the example station ships with; nothing is sent under it.
inline constexpr char kExampleCallsign[] = "QQ0QQ";

// Who and where the station is, as the "Station" dialog asks for it.
struct StationPlace {
    QString callsign;    // upper case
    double latitudeDeg = 0;
    double longitudeDeg = 0;
    double heightKm = 0;
};

// The centre of a Maidenhead locator of 4, 6 or 8 characters ("JN58", "JN58td", "JN58td25"),
// letters in either case; nothing for anything else.
struct LatLon {
    double latitudeDeg = 0;
    double longitudeDeg = 0;
};
std::optional<LatLon> MaidenheadCentre(const QString& locator);

// A position as a user writes it: latitude and longitude in degrees ("48.1 11.5",
// "48.1, -11.5"), or a Maidenhead locator. Empty text when it is fine, else why not.
QString ReadPosition(const QString& text, LatLon& position);
// Empty text when the call sign can be one (3 to 10 letters, digits and "/", with a digit
// and a letter), else why not.
QString CallsignProblem(const QString& callsign);

// Writes the place into conf.ini at confPath, atomically: the CALLSIGN, QTH_LAT, QTH_LONG
// and QTH_HEIGHT lines get the new values (keys missing are added at the end), every other
// line stays as it is, and the file keeps its line ends. Only a regular file is written.
// Empty text on success, else why not (the file is then unchanged).
QString WriteStationPlace(const QString& confPath, const StationPlace& place);

// The line end of a text file: CR LF when its first line ends so, else LF.
QByteArray LineEndOf(const QByteArray& text);

} // namespace telmora
