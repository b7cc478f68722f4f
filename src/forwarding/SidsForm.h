#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

namespace telmora {

struct UtcDateTime;

// What a telemetry post says about one received frame and the station that heard it.
struct SidsReport {
    int noradId = 0;
    QString callsign;
    qint64 utcMs = 0;        // reception instant, milliseconds since 1970-01-01 UTC
    QByteArray ax25;         // the AX.25 frame, no KISS framing or type byte
    double longitudeDeg = 0; // station, east positive
    double latitudeDeg = 0;  // station, north positive
    double azimuthDeg = 0;   // tracking at reception
    double elevationDeg = 0;
    QString version;
};

using FormFields = QList<QPair<QString, QString>>;

// The form fields of a telemetry post, in the order servers document them.
FormFields SidsFormFields(const SidsReport& report);

// application/x-www-form-urlencoded: name=value joined by "&"; bytes other than
// A-Z a-z 0-9 * - . _ as %XX (upper case), a blank as "+".
QByteArray EncodeForm(const FormFields& fields);

// The field texts.
QString SidsTimestamp(qint64 utcMs);           // "2020-11-14T12:34:56.789Z"
QString SidsLongitude(double degrees);         // "11.5000W" for -11.5
QString SidsLatitude(double degrees);          // "48.1250N"
QString SidsFrameHex(const QByteArray& frame); // "A0B1..." upper case, no blanks

// Milliseconds since 1970-01-01 UTC of a UTC date and time (the reception reading).
qint64 UtcMilliseconds(const UtcDateTime& utc);

} // namespace telmora
