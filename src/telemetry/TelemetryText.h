#pragma once

#include "telemetry/FrameDecoder.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace telmora {

struct UtcDateTime;

// A number with every digit a double holds: the shortest text that reads back to the same
// double ("4524.0319", "0.1", "1e-07").
QString ExactNumber(double value);

// "2026-12-13T10:08:58.123Z"
QString IsoTime(const UtcDateTime& time);

// What a value shows as: the number (exact), its enum text, or its text; error codes as
// "error <raw>".
QString ValueText(const TelemetryValue& value);

// One line per decoded frame for people: "FUNcube-1 2026-12-13T10:08:58.123Z #12
// realtime.eps.batteryvoltage=8123 mV ...".
QString TelemetryTextLine(const QString& satellite, const UtcDateTime& time, qint64 packetNumber,
                          const DecodedFrame& frame);

// One JSON object per decoded frame for scripts: {"satellite", "time", "packet", "values":
// [{"name","value","unit","raw","text","error"}]}, numbers in full double precision.
QByteArray TelemetryJsonLine(const QString& satellite, const UtcDateTime& time, qint64 packetNumber,
                             const DecodedFrame& frame);

// The CSV header of a description (time, packet, then its columns) and one frame's row;
// both end with "\n". An error value is written "error <raw>".
QByteArray TelemetryCsvHeader(const Description& description);
QByteArray TelemetryCsvRow(const UtcDateTime& time, qint64 packetNumber, const DecodedFrame& frame);

} // namespace telmora
