#pragma once

#include "reception/ReceptionPipeline.h"

#include <QByteArray>
#include <functional>

namespace telmora {

// The headless station's view of reception: one monitor line per KISS frame, with the
// chunk's time and packet number and whether it was recorded (and why not). The lines of
// one chunk go out in one write.
class MonitorPrinter final : public ReceptionSubscriber {
public:
    using Write = std::function<void(const QByteArray& lines)>;
    explicit MonitorPrinter(Write write) : write_(std::move(write)) {}

    void OnFrame(const FrameEvent& event) override;
    void OnChunkEnd(const ChunkEvent& chunk) override;

    // "2024-05-01 12:00:00.123 UTC #17 SRC>DST:info (recorded)"
    static QByteArray Line(const FrameEvent& event);

private:
    Write write_;
    QByteArray pending_;
};

} // namespace telmora
