#pragma once

#include "reception/ReceptionPipeline.h"

#include <QByteArray>
#include <QtGlobal>
#include <deque>
#include <functional>

namespace telmora {

class WebStation;
class WebTelemetry;

// The last frames the station received, each as the JSON object the page shows: sequence
// number, time, packet number, monitor text, hex, whether it was recorded (and why not),
// and the decoded values when a telemetry store knows the frame.
class FrameRing final : public ReceptionSubscriber {
public:
    using Listener = std::function<void(quint64 sequence, const QByteArray& json)>;

    explicit FrameRing(const WebStation& station, std::size_t keep = 500)
        : station_(station), keep_(keep) {}

    void SetTelemetry(WebTelemetry* telemetry) { telemetry_ = telemetry; }
    // Called with every new frame (the streams).
    void SetListener(Listener listener) { listener_ = std::move(listener); }
    // Called once the frames of one received chunk have all been handed on.
    void SetChunkEndListener(std::function<void()> listener) { chunkEnd_ = std::move(listener); }

    void OnFrame(const FrameEvent& event) override;
    void OnChunkEnd(const ChunkEvent&) override {
        if (chunkEnd_) chunkEnd_();
    }

    // A JSON array of the kept frames after the sequence number, oldest first, at most limit
    // of the newest of them.
    QByteArray After(quint64 sequence, int limit) const;
    quint64 LastSequence() const { return next_ - 1; }

private:
    struct Entry {
        quint64 sequence;
        QByteArray json;
    };
    const WebStation& station_;
    WebTelemetry* telemetry_ = nullptr;
    std::size_t keep_;
    quint64 next_ = 1;
    std::deque<Entry> frames_;
    Listener listener_;
    std::function<void()> chunkEnd_;
};

} // namespace telmora
