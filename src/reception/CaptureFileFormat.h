#pragma once

#include "reception/KissDeframer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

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

// How a capture ends, and its size.
struct CaptureTail {
    // A time record cut short at the end of the file (a write interrupted by a crash):
    // where it begins, and -1 when the file ends soundly.
    qint64 tornTailOffset = -1;
    qint64 tornTailBytes = 0;
    qint64 fileBytes = 0;

    bool HasTornTail() const { return tornTailOffset >= 0; }
};

struct CaptureContents : CaptureTail {
    QList<CaptureRecording> recordings;
};

// Splits the bytes of a capture file into recordings. An empty file, or one that does not
// begin with a time record (nor with one cut short), is no capture: returns false with a
// one-line reason. A torn tail is no failure here; the caller decides what it means.
bool ParseCapture(QByteArrayView bytes, CaptureContents& contents, QString& error);

// Reads and parses a file; the reason names no path.
bool ReadCaptureFile(const QString& path, CaptureContents& contents, QString& error);

// Reads a capture of any size piece by piece, in memory bounded by the block size: the same
// recordings as ParseCapture, each announced by its time record and followed by its chunk's
// bytes in one or more pieces.
class CaptureScanner {
public:
    // Fills data with up to size bytes: the count, 0 at the end, -1 on an error (then says why).
    using Source = std::function<qint64(char* data, qint64 size, QString& error)>;
    static constexpr qint64 kDefaultBlockBytes = 1024 * 1024;

    explicit CaptureScanner(Source source, qint64 blockBytes = kDefaultBlockBytes);

    enum class Step {
        Recording, // a recording begins: Head() (its chunk empty)
        Bytes,     // the next bytes of its chunk: Bytes(), valid up to the next call
        End,       // the end; Tail() says how the file ends
        Failed,    // no capture, or the source failed: Error()
    };
    Step Next();

    const CaptureRecording& Head() const { return head_; }
    QByteArrayView Bytes() const { return bytes_; }
    const CaptureTail& Tail() const { return tail_; }
    const QString& Error() const { return error_; }

private:
    enum class State { Start, InChunk, Done };
    bool ReadMore();
    Step Fail(const QString& error);
    Step Piece(qsizetype from, qsizetype to);

    Source source_;
    qint64 blockBytes_;
    State state_ = State::Start;
    QByteArray buffer_;
    qint64 base_ = 0; // file offset of buffer_[0]
    bool eof_ = false;
    qsizetype chunkStart_ = 0; // of the bytes of the chunk not yet handed out
    qsizetype scan_ = 0;       // where the search for the next time record goes on
    bool headPending_ = false; // the next call announces the recording at chunkStart_
    qsizetype pendingLength_ = 0;
    CaptureRecording head_;
    QByteArrayView bytes_;
    CaptureTail tail_;
    QString error_;
};

// A scanner over a file, refused unless it is a regular file (a fifo or a device would
// never end); the reason names no path.
class CaptureFileScanner {
public:
    CaptureFileScanner() = default;
    ~CaptureFileScanner();
    CaptureFileScanner(const CaptureFileScanner&) = delete;
    CaptureFileScanner& operator=(const CaptureFileScanner&) = delete;

    bool Open(const QString& path, QString& error,
              qint64 blockBytes = CaptureScanner::kDefaultBlockBytes);
    CaptureScanner& Scanner() { return *scanner_; }

private:
    int fd_ = -1;
    std::unique_ptr<CaptureScanner> scanner_;
};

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

// The same walk, fed piece by piece (from a CaptureScanner).
class CaptureFrameWalk {
public:
    explicit CaptureFrameWalk(const CaptureWalker& walker);
    void Recording(qint64 utcMs); // a new recording begins
    void Chunk(QByteArrayView bytes);
    void Finish(); // the end of the file

private:
    void EndRecording();
    void FlushStray();

    const CaptureWalker& walker_;
    KissDeframer deframer_;
    qint64 utcMs_ = 0;
    bool inRecording_ = false;
    quint64 badEscapeBefore_ = 0;
    quint64 oversizeBefore_ = 0;
    QByteArray stray_; // bytes outside any frame, told in one note per recording
};

} // namespace telmora
