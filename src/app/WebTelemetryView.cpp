#include "app/WebTelemetryView.h"

#include "app/TelemetryService.h"

#include <QJsonArray>
#include <map>

namespace telmora {

WebTelemetryView::WebTelemetryView(TelemetryService& telemetry) : telemetry_(telemetry) {
    telemetry_.Listen([this](const QString&, const UtcDateTime&, qint64, const DecodedFrame& frame) {
        lastValues_ = QJsonObject();
        for (const TelemetryValue& v : frame.values) {
            if (v.error)
                lastValues_.insert(v.name, QStringLiteral("error %1").arg(v.raw));
            else if (v.numeric)
                lastValues_.insert(v.name, v.value);
            else
                lastValues_.insert(v.name, v.text);
        }
        pending_ = true; // for the frame ring's question about this frame, which follows
    });
}

QJsonObject WebTelemetryView::FrameValues(int, const KissFrame&, qint64) {
    // The decoder is a subscriber before the frame ring: when it decoded this frame, it has
    // just said so; a frame it did not decode has no values.
    if (!pending_) return {};
    pending_ = false;
    return lastValues_;
}

QJsonObject WebTelemetryView::History(int catalogueNumber) {
    QString satellite;
    for (const Description& d : telemetry_.Descriptions())
        if (d.match.catalogueNumber == catalogueNumber && catalogueNumber != 0) satellite = d.satellite;
    if (satellite.isEmpty()) return {};
    const QJsonObject none{{QStringLiteral("names"), QJsonArray()}, {QStringLiteral("rows"), QJsonArray()}};
    const QStringList fields = telemetry_.Fields(satellite);
    // One row per instant, a column per numeric field (null where it has no value then).
    QStringList names;
    std::map<qint64, QJsonArray> rows;
    for (const QString& field : fields) {
        const FieldHistory* history = telemetry_.History(satellite, field);
        if (history == nullptr || !history->seenNumber) continue;
        const int column = static_cast<int>(names.size());
        names << field;
        for (const auto& [ms, value] : history->points) {
            QJsonArray& row = rows[ms];
            while (row.size() < column) row.append(QJsonValue());
            row.append(value);
        }
    }
    if (names.isEmpty()) return none;
    QJsonArray table;
    for (auto& [ms, values] : rows) {
        while (values.size() < names.size()) values.append(QJsonValue());
        QJsonArray row{static_cast<double>(ms)};
        for (const QJsonValue& v : values) row.append(v);
        table.append(row);
    }
    return {{QStringLiteral("names"), QJsonArray::fromStringList(names)},
            {QStringLiteral("rows"), table}};
}

} // namespace telmora
