/*
 * Carries each received chunk through counting, recording and hand-off to subscribers, in that
 * order. Receive updates the shared counters and last chunk, records through the capture file when
 * the filter lets the chunk through, and lets the pause decide on a box and status text. It then
 * builds one ChunkEvent that OnChunk, each frame the deframer completes and OnChunkEnd all share.
 * HandOn keeps one subscriber's exception from stopping the others.
 */
#include "reception/ReceptionPipeline.h"

#include "reception/CaptureState.h"
#include "reception/CaptureWriter.h"
#include "reception/PacketCounters.h"

#include <algorithm>
#include <exception>
#include <limits>

namespace telmora {

namespace {

// The counters are 32-bit; an addition that would overflow is skipped like any failing
// step, so they keep their last value instead of turning negative.
void AddCounted(std::int32_t& counter, qint64 amount) {
    const qint64 sum = static_cast<qint64>(counter) + amount;
    // Example: a counter at 2147483647 plus 1 gives a sum above the limit, so the counter stays
    // 2147483647.
    if (sum <= std::numeric_limits<std::int32_t>::max()) counter = static_cast<std::int32_t>(sum);
}

} // namespace

ReceptionPipeline::ReceptionPipeline(PacketCounters& counters, QByteArray& lastChunk,
                                     CaptureState& capture)
    : counters_(counters), lastChunk_(lastChunk), capture_(capture) {}

void ReceptionPipeline::Subscribe(ReceptionSubscriber& subscriber, const QString& name) {
    // Nothing stops the same subscriber from being added twice; it then gets each event twice, and
    // Unsubscribe removes both entries.
    subscribers_.push_back({&subscriber, name});
}

void ReceptionPipeline::Unsubscribe(ReceptionSubscriber& subscriber) {
    subscribers_.erase(std::remove_if(subscribers_.begin(), subscribers_.end(),
                                      [&](const Entry& e) { return e.subscriber == &subscriber; }),
                       subscribers_.end());
}

template <typename Call> void ReceptionPipeline::HandOn(const Call& call) {
    for (Entry& entry : subscribers_) {
        try {
            call(*entry.subscriber);
        } catch (const std::exception& e) {
            // Only exceptions derived from std::exception are caught here; a subscriber that has
            // failed once has its later throws swallowed without another message.
            if (entry.failed) continue;
            entry.failed = true;
            if (problem_)
                problem_(QStringLiteral("%1 failed: %2 (told once; it still gets every chunk)")
                             .arg(entry.name, QString::fromLocal8Bit(e.what())));
        }
    }
}

ReceiveResult ReceptionPipeline::Receive(const QByteArray& chunk, const UtcDateTime& received,
                                         bool filter, bool visible) {
    lastChunk_ = chunk;
    AddCounted(counters_.packets, 1);
    AddCounted(counters_.bytes, chunk.size());

    ReceiveResult result;
    // With the filter unticked every chunk is let through; with it ticked, only chunks that
    // arrived while the satellite was visible.
    result.letThrough = !filter || visible;
    QString why;
    if (result.letThrough) {
        // The recording comes first: nothing below can hold it back.
        result.failure = RecordChunk(capture_.file, received, chunk);
        result.written = result.failure == FailureKind::None;
        // The pause is consulted only while a file is open, so a missing file gives no status text
        // and no box, just the reason set below.
        if (capture_.file.IsOpen()) {
            const RecordingPauseStep step =
                pause_.AfterAppend(result.failure, capture_.file.LastErrorNumber());
            result.showFailure = step.showMessage;
            result.recordingStatus = step.status;
        }
        if (!result.written)
            why = capture_.file.IsOpen()
                      ? RecordingFailureReason(result.failure, capture_.file.LastErrorNumber())
                      : capture_.file.OpenProblem().isEmpty()
                            ? QStringLiteral("no capture file")
                            : QStringLiteral("no capture file, ") + capture_.file.OpenProblem();
    } else {
        why = QStringLiteral("below the horizon");
    }
    result.notRecordedWhy = why;

    // The event holds references to the chunk, the clock reading, the counters and the path, so it
    // is valid only during this call.
    const ChunkEvent event{chunk,          received,       counters_.packets,
                           result.letThrough, result.written, result.failure,
                           why,            counters_,      capture_.CapturePath};
    HandOn([&](ReceptionSubscriber& s) { s.OnChunk(event); });
    // Frames end in the chunk that brings their closing FEND; the chunk's reading and fate
    // are theirs.
    deframer_.Feed(chunk.constData(), static_cast<std::size_t>(chunk.size()),
                   [&](KissFrame&& frame) {
                       const FrameEvent frameEvent{frame, event};
                       HandOn([&](ReceptionSubscriber& s) { s.OnFrame(frameEvent); });
                   });
    // Called after the deframer has delivered every frame this chunk closed, and also when it
    // closed none.
    HandOn([&](ReceptionSubscriber& s) { s.OnChunkEnd(event); });
    return result;
}

} // namespace telmora
