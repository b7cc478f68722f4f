#pragma once

#include "reception/KissDeframer.h"

#include <QJsonObject>
#include <QString>

namespace telmora {

// What the web page asks of the station, answered by the station's services. Every answer is
// a JSON object as the API returns it.
class WebStation {
public:
    virtual ~WebStation() = default;
    virtual QJsonObject Status() = 0;
    // The chosen satellite's passes in the next days, with the track of the current or next
    // pass for the sky plot and the satellite's position now.
    virtual QJsonObject Passes(double days) = 0;
    // The root folder of the capture files (one folder per satellite below it).
    virtual QString CaptureRoot() const = 0;
    // The chosen satellite's catalogue number; 0 when unknown.
    virtual int CatalogueNumber() const = 0;
};

// Decoded telemetry for the page, filled by a telemetry store when the station has one.
// Without one the page shows frames without values and no charts.
class WebTelemetry {
public:
    virtual ~WebTelemetry() = default;
    // The values one frame of that satellite carries, name to number or text
    // ({"battery_V": 7.92, "mode": "nominal"}); empty when the frame carries none.
    virtual QJsonObject FrameValues(int catalogueNumber, const KissFrame& frame,
                                    qint64 receivedUtcMs) = 0;
    // The values over time: {"names": ["battery_V", ...], "rows": [[utcMs, 7.92, ...], ...]}
    // (both empty before the first decoded frame); an empty object when no description
    // decodes that satellite.
    virtual QJsonObject History(int catalogueNumber) = 0;
};

} // namespace telmora
