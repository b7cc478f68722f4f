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
    TelemetryCsv() = default;
    TelemetryCsv(const TelemetryCsv&) = delete;
    TelemetryCsv& operator=(const TelemetryCsv&) = delete;
    ~TelemetryCsv();

    // Returns false and says why when the row could not be written. The file of the last row
    // stays open for the next one (same satellite, same day).
    bool Append(const QString& root, const QString& satelliteFolder, const UtcDateTime& time,
                qint64 packetNumber, const DecodedFrame& frame, QString& why);
    void Close();
    static QString PathFor(const QString& root, const QString& satelliteFolder,
                           const UtcDateTime& time);

private:
    QString path_;
    int fd_ = -1;
    const Description* description_ = nullptr; // whose header the open file has
};

} // namespace telmora
