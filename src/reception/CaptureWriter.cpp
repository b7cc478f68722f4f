#include "reception/CaptureWriter.h"

#include "common/UtcClock.h"
#include "reception/CaptureFile.h"

namespace telmora {

namespace {
constexpr char kFrameEnd = '\xC0';
constexpr char kTimestampCommand = '\x09';
} // namespace

void WriteTimestampFrame(QByteArray& recording, const Clock& clock) {
    recording += kFrameEnd;
    recording += kTimestampCommand;
    recording += TimestampText(clock).c_str();
    recording += " UTC";
    recording += kFrameEnd;
}

FailureKind RecordChunk(CaptureFile& file, const Clock& clock, const QByteArray& chunk) {
    QByteArray recording;
    recording.reserve(kTimestampRecordSize + chunk.size());
    WriteTimestampFrame(recording, clock);
    recording += chunk;
    return file.Append(recording.constData(), static_cast<std::size_t>(recording.size()));
}

} // namespace telmora
