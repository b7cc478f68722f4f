/*
 * Builds capture-file recordings: a timestamp record for the arrival time of a chunk, followed by
 * the chunk itself, with the whole recording passed to CaptureFile::Append in one call.
 */
#include "reception/CaptureWriter.h"

#include "common/UtcClock.h"
#include "reception/CaptureFile.h"

namespace telmora {

namespace {
constexpr char kFrameEnd = '\xC0';
constexpr char kTimestampCommand = '\x09';
} // namespace

void WriteTimestampFrame(QByteArray& recording, const Clock& clock) {
    WriteTimestampFrame(recording, UtcNowPrecise(clock));
}

void WriteTimestampFrame(QByteArray& recording, const UtcDateTime& received) {
    recording += kFrameEnd;
    recording += kTimestampCommand;
    // TimestampText gives the 23-character "yyyy-MM-dd HH:mm:ss.zzz". Adding C0, 09, " UTC" and
    // the closing C0 makes 1+1+23+4+1 = 30 bytes, which is kTimestampRecordSize.
    recording += TimestampText(received).c_str();
    recording += " UTC";
    recording += kFrameEnd;
}

FailureKind RecordChunk(CaptureFile& file, const Clock& clock, const QByteArray& chunk) {
    return RecordChunk(file, UtcNowPrecise(clock), chunk);
}

FailureKind RecordChunk(CaptureFile& file, const UtcDateTime& received, const QByteArray& chunk) {
    // The recording is built in memory so that the record and the chunk reach the file in a single
    // Append. The reserve covers both parts, so no reallocation happens.
    QByteArray recording;
    recording.reserve(kTimestampRecordSize + chunk.size());
    WriteTimestampFrame(recording, received);
    recording += chunk;
    return file.Append(recording.constData(), static_cast<std::size_t>(recording.size()));
}

} // namespace telmora
