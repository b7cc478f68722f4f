#pragma once

#include "reception/KissDeframer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>

namespace telmora {

// A capture file read back. Recordings are found by their time records, of either kind:
//  - text: C0 09 "yyyy-MM-dd HH:mm:ss.zzz UTC" C0, 30 bytes, as this program writes them;
//  - milliseconds: C0 09, 8 bytes big-endian milliseconds since the Unix epoch, KISS-escaped,
//    C0, as gr-satellites writes its timestamped KISS files.
// Each recording's chunk runs from behind its time record up to the next time record.
enum class TimeRecordKind { Text, Milliseconds };

struct CaptureRecording {
    qint64 offset = 0; // of the time record in the file
    qint64 utcMs = 0;  // milliseconds since 1970-01-01 00:00 UTC
    TimeRecordKind kind = TimeRecordKind::Text;
    QByteArray chunk;
};

struct CaptureContents {
    QList<CaptureRecording> recordings;
    // A time record cut short at the end of the file (a write interrupted by a crash):
    // where it begins, and -1 when the file ends soundly.
    qint64 tornTailOffset = -1;
    qint64 tornTailBytes = 0;
    qint64 fileBytes = 0;

    bool HasTornTail() const { return tornTailOffset >= 0; }
};

// Splits the bytes of a capture file into recordings. An empty file, or one that does not
// begin with a time record (nor with one cut short), is no capture: returns false with a
// one-line reason. A torn tail is no failure here; the caller decides what it means.
bool ParseCapture(QByteArrayView bytes, CaptureContents& contents, QString& error);

// Reads and parses a file; the reason names no path.
bool ReadCaptureFile(const QString& path, CaptureContents& contents, QString& error);

// The 23-character UTC text of an instant ("2020-11-14 12:34:56.789").
QString TimestampTextOfMs(qint64 utcMs);

// The time record of either kind for an instant.
QByteArray TextTimeRecord(qint64 utcMs);
QByteArray MillisecondsTimeRecord(qint64 utcMs);

// What a walk through a capture's chunks finds: whole frames, and bytes that are in no frame.
struct CaptureWalker {
    // A frame, with the time of the recording in which its closing FEND arrived.
    std::function<void(qint64 utcMs, KissFrame&& frame)> frame;
    // A note on bytes that belong to no frame, with the recording's time: bytes before the
    // first FEND ("outside any frame"), frames dropped by the deframer, and an unterminated
    // frame at the end of the file. bytes may be empty when only a count is known.
    std::function<void(qint64 utcMs, const QString& what, QByteArrayView bytes)> outside;
};

// Feeds the chunks of all recordings, in order, through one KISS deframer.
void WalkFrames(const CaptureContents& contents, const CaptureWalker& walker);

} // namespace telmora
