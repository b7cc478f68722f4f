#pragma once

#include "common/Failure.h"

#include <QByteArray>

namespace telmora {

class CaptureFile;
class Clock;
struct UtcDateTime;

// A capture file is a plain run of recordings: a 30-byte timestamp record
//   C0 09 "yyyy-MM-dd HH:mm:ss.zzz UTC" C0
// followed by the chunk's bytes exactly as received.
constexpr int kTimestampRecordSize = 30;

// Appends one timestamp record of the instant received to a recording being built.
void WriteTimestampFrame(QByteArray& recording, const UtcDateTime& received);
void WriteTimestampFrame(QByteArray& recording, const Clock& clock); // the clock read now

// Appends one recording (timestamp record and chunk) at the end of the capture file, as a
// single write handed to the operating system before it returns: a program killed at any
// moment leaves whole recordings only. Returns how the write failed, if it did.
// received is the reading taken when the chunk arrived.
FailureKind RecordChunk(CaptureFile& file, const UtcDateTime& received, const QByteArray& chunk);
FailureKind RecordChunk(CaptureFile& file, const Clock& clock, const QByteArray& chunk);

} // namespace telmora
