/*
 * Keeps the last received frames as ready-made JSON texts with increasing sequence numbers, and
 * hands each new one to a listener. OnFrame builds the object, adds decoded values when a
 * telemetry store is set, appends it and drops the oldest entries past keep_. After serves the
 * frames that follow a sequence number a client has already seen.
 */
#include "web/FrameRing.h"

#include "common/UtcClock.h"
#include "reception/MonitorLine.h"
#include "web/WebStation.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace telmora {

void FrameRing::OnFrame(const FrameEvent& event) {
    const ChunkEvent& chunk = event.chunk;
    // Sequences start at 1, so a request after 0 asks for every kept frame. Each frame takes the
    // next number whether or not it stays kept.
    const quint64 sequence = next_++;
    QJsonObject frame;
    frame[QStringLiteral("seq")] = static_cast<qint64>(sequence);
    frame[QStringLiteral("time")] =
        QString::fromStdString(TimestampText(chunk.received)) + QStringLiteral(" UTC");
    frame[QStringLiteral("packet")] = chunk.packetNumber;
    frame[QStringLiteral("port")] = event.frame.port;
    frame[QStringLiteral("text")] = MonitorText(event.frame);
    frame[QStringLiteral("hex")] = QString::fromLatin1(event.frame.data.toHex(' '));
    frame[QStringLiteral("recorded")] = chunk.written;
    if (!chunk.written) frame[QStringLiteral("notRecordedWhy")] = chunk.notRecordedWhy;
    // Telemetry is tried only for KISS data frames (command 0). The reception time is passed as
    // UTC milliseconds since the epoch.
    if (telemetry_ && event.frame.command == 0) {
        const QJsonObject values = telemetry_->FrameValues(
            station_.CatalogueNumber(), event.frame,
            QDateTime(QDate(chunk.received.year, chunk.received.month, chunk.received.day),
                      QTime(chunk.received.hour, chunk.received.minute, chunk.received.second,
                            chunk.received.millisecond),
                      Qt::UTC)
                .toMSecsSinceEpoch());
        if (!values.isEmpty()) frame[QStringLiteral("values")] = values;
    }
    QByteArray json = QJsonDocument(frame).toJson(QJsonDocument::Compact);
    frames_.push_back({sequence, json});
    // Entries stay in increasing sequence order, which the binary search in After relies on.
    while (frames_.size() > keep_)
        frames_.pop_front();
    if (listener_) listener_(sequence, json);
}

QByteArray FrameRing::After(quint64 sequence, int limit) const {
    // Finds the first kept frame with a sequence above the given one. With frames 5 to 9 kept,
    // After(6, 2) starts at 7, and the limit then moves the start to 8, giving frames 8 and 9.
    auto first = std::upper_bound(frames_.begin(), frames_.end(), sequence,
                                  [](quint64 s, const Entry& e) { return s < e.sequence; });
    const auto available = static_cast<int>(frames_.end() - first);
    if (available > limit) first = frames_.end() - limit;
    QByteArray out = "[";
    for (auto it = first; it != frames_.end(); ++it) {
        if (it != first) out += ',';
        out += it->json;
    }
    out += ']';
    return out;
}

} // namespace telmora
