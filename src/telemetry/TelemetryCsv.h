#pragma once

#include "telemetry/FrameDecoder.h"

#include <QString>

namespace telmora {

struct UtcDateTime;

// Appends decoded frames to <root>/<satellite>/telemetry_yyyymmdd.csv (the UTC day of the
// frame), with the description's header when a file starts. Each row goes out in one
// write() on a file opened for appending, so a crash never leaves half a row; only a
// regular file is written (no symlink is followed, no device or fifo is opened).
class TelemetryCsv {
public:
    // Returns false and says why when the row could not be written.
    static bool Append(const QString& root, const QString& satelliteFolder, const UtcDateTime& time,
                       qint64 packetNumber, const DecodedFrame& frame, QString& why);
    static QString PathFor(const QString& root, const QString& satelliteFolder, const UtcDateTime& time);
};

} // namespace telmora
