#pragma once

#include "common/Failure.h"
#include "reception/KissDeframer.h"
#include "reception/RecordingPause.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace telmora {

struct CaptureState;
struct PacketCounters;
struct UtcDateTime;

// One chunk of received bytes after it has been recorded (or not).
struct ChunkEvent {
    const QByteArray& bytes;       // exactly as received
    const UtcDateTime& received;   // the one clock reading of the chunk
    std::int32_t packetNumber;     // chunks counted since start, this one included
    bool letThrough;               // the visibility filter let it through
    bool written;                  // recorded in the capture file
    FailureKind failure;           // how the recording failed, if it was tried and failed
    QString notRecordedWhy;        // empty when written ("below the horizon", "disk full" ...)
    const PacketCounters& counters;
    const QString& capturePath;
};

// One KISS frame, cut from the chunk in which its closing FEND arrived.
struct FrameEvent {
    const KissFrame& frame; // port, command (0: data) and unescaped bytes
    const ChunkEvent& chunk;
};

// A consumer of what the station receives. It sees a chunk only after the chunk has been
// recorded, so it can neither delay nor prevent the recording.
class ReceptionSubscriber {
public:
    virtual ~ReceptionSubscriber() = default;
    virtual void OnChunk(const ChunkEvent&) {}    // before the chunk's frames
    virtual void OnFrame(const FrameEvent&) {}    // each frame the chunk closes
    virtual void OnChunkEnd(const ChunkEvent&) {} // after the chunk's frames
};

// What the caller has to do once the chunk has been handed on.
struct ReceiveResult {
    bool letThrough = false;
    bool written = false;
    FailureKind failure = FailureKind::None;
    bool showFailure = false; // show FailureMessage(failure) in a box (first failure only)
    QString recordingStatus;  // "not recording: ... - recording paused", "recording resumed ..."
    QString notRecordedWhy;   // empty when written ("below the horizon", "disk full" ...)
};

// Everything a received chunk goes through: it is counted, recorded behind its timestamp
// record when the visibility filter lets it through (a full disk pauses recording without
// a storm of messages and resumes at the first chunk that fits again), then handed to every
// subscriber with the frames cut from it. Subscribers are called in the order they were
// registered; one that throws is told once by name and the others still get every event.
class ReceptionPipeline {
public:
    using Problem = std::function<void(const QString& line)>;

    ReceptionPipeline(PacketCounters& counters, QByteArray& lastChunk, CaptureState& capture);
    ReceptionPipeline(const ReceptionPipeline&) = delete;
    ReceptionPipeline& operator=(const ReceptionPipeline&) = delete;

    void Subscribe(ReceptionSubscriber& subscriber, const QString& name);
    void Unsubscribe(ReceptionSubscriber& subscriber);
    // Where a subscriber's failure is told.
    void SetProblemSink(Problem problem) { problem_ = std::move(problem); }

    // filter: "filter if the satellite is not visible" is ticked; visible: the satellite was
    // above the horizon at the last tracking tick.
    ReceiveResult Receive(const QByteArray& chunk, const UtcDateTime& received, bool filter,
                          bool visible);

    const RecordingPause& Pause() const { return pause_; }
    const KissDeframer& Deframer() const { return deframer_; }

private:
    struct Entry {
        ReceptionSubscriber* subscriber;
        QString name;
        bool failed = false;
    };
    template <typename Call> void HandOn(const Call& call);

    PacketCounters& counters_;
    QByteArray& lastChunk_;
    CaptureState& capture_;
    KissDeframer deframer_;
    RecordingPause pause_;
    std::vector<Entry> subscribers_;
    Problem problem_;
};

} // namespace telmora
