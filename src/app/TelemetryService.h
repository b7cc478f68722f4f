#pragma once

#include "common/UtcClock.h"
#include "reception/ReceptionPipeline.h"
#include "telemetry/DescriptionReader.h"
#include "telemetry/FrameDecoder.h"
#include "telemetry/TelemetryCsv.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <vector>

namespace telmora {

struct AppState;
class EventLines;

// The latest value of one field and what it was since the start.
struct FieldHistory {
    TelemetryValue latest;
    UtcDateTime time;
    bool seenNumber = false; // min and max hold numbers (error values are not counted)
    double min = 0, max = 0;
    std::deque<std::pair<qint64, double>> points; // (UTC ms, value), the last kKeptPoints
};

// Decodes every recorded data frame that a telemetry description claims, writes the values
// into the satellite's CSV of the day beside its captures, and keeps the latest values for
// the window. A frame that does not decode is counted and its cause told once.
class TelemetryService final : public ReceptionSubscriber {
public:
    using Listener = std::function<void(const QString& satellite, const UtcDateTime& time,
                                        qint64 packetNumber, const DecodedFrame& frame)>;
    static constexpr std::size_t kKeptPoints = 5000;

    TelemetryService(AppState& state, EventLines& events);

    // The shipped descriptions beside the program and the user's own in configDir/decoders;
    // problems are told.
    void Load(const QString& programDir, const QString& configDir);
    const std::vector<Description>& Descriptions() const { return set_.descriptions; }

    void Listen(Listener listener) { listeners_.push_back(std::move(listener)); }

    void OnFrame(const FrameEvent& event) override;

    qint64 Decoded() const { return decoded_; }
    qint64 Failed() const { return failed_; }
    // Fields of a satellite in the order first seen, and their histories.
    QStringList Fields(const QString& satellite) const;
    const FieldHistory* History(const QString& satellite, const QString& field) const;
    QStringList Satellites() const;

    // The description that decodes this frame for the chosen satellite, or none.
    const Description* Choose(const QByteArray& frame) const;

private:
    struct SatelliteValues {
        QStringList order;
        QHash<QString, FieldHistory> fields;
    };
    void TellOnce(const QString& text);
    void Keep(const QString& satellite, const UtcDateTime& time, DecodedFrame&& frame);
    QString FolderFor(const Description& description) const;

    AppState& state_;
    EventLines& events_;
    DescriptionSet set_;
    TelemetryCsv csv_;
    std::vector<Listener> listeners_;
    std::map<QString, SatelliteValues> values_;
    QStringList told_;
    qint64 decoded_ = 0;
    qint64 failed_ = 0;
};

} // namespace telmora
