#pragma once

#include "web/WebStation.h"

#include <QJsonObject>

namespace telmora {

class TelemetryService;

// What the web page shows of the decoded telemetry: the values of the frame just decoded
// (the decoder sees each frame before the page's frame ring does) and the values over time
// of the satellite a description names by its catalogue number.
class WebTelemetryView final : public WebTelemetry {
public:
    explicit WebTelemetryView(TelemetryService& telemetry);

    QJsonObject FrameValues(int catalogueNumber, const KissFrame& frame,
                            qint64 receivedUtcMs) override;
    QJsonObject History(int catalogueNumber) override;

private:
    TelemetryService& telemetry_;
    QJsonObject lastValues_; // of the frame decoded last
    bool pending_ = false;   // not yet asked for by the frame ring
};

} // namespace telmora
