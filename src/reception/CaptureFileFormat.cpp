/*
 * Splits a capture file into recordings at its time records, which come in a text kind and a
 * milliseconds kind, both opened by FEND and the time command. ParseCapture does this over bytes
 * held in memory, while CaptureScanner does it in blocks pulled from a Source and hands out a
 * Recording step followed by Bytes steps per recording; both report a time record cut short at the
 * end as a torn tail rather than as chunk bytes. Both rely on the same record tests (TimeRecordAt,
 * CutTimeRecordIn). CaptureFrameWalk then feeds the chunks through one KissDeframer and reports
 * frames and stray bytes with the time of their recording. The remaining functions build time
 * records and timestamp text for a given instant.
 */
#include "reception/CaptureFileFormat.h"

#include "common/UtcClock.h"
#include "reception/CaptureWriter.h"
#include "reception/KissEncoder.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace telmora {

namespace {
// The byte right after the opening FEND that marks a KISS frame as a time record rather than data.
constexpr char kTimeCommand = 0x09;
// With C0 09 in front and the closing FEND behind, a text record is 2 + 27 + 1 = 30 bytes, which
// TextRecordAt expects as kTimestampRecordSize.
constexpr qsizetype kTextLength = 27; // "yyyy-MM-dd HH:mm:ss.zzz UTC"
// The unescaped value must be exactly this long. A FEND after fewer bytes, or a ninth byte,
// rejects the record.
constexpr qsizetype kMillisecondsBytes = 8;
// The longest escaped milliseconds record: C0 09, every byte escaped, C0.
constexpr qsizetype kLongestMillisecondsRecord = 2 + 2 * kMillisecondsBytes + 1;
// Times outside these years are taken for data that merely looks like a record.
constexpr qint64 kEarliestMs = 315532800000LL; // 1980-01-01
// This is an exclusive bound: a value equal to it is rejected.
constexpr qint64 kLatestMs = 7258118400000LL;  // 2200-01-01
constexpr qint64 kMsPerDay = 86400000LL;
// The bytes from a FEND on that decide whether a time record begins there.
constexpr qsizetype kLookahead = 30;
// Bytes outside any frame kept for one note at most.
constexpr qsizetype kLongestStrayNote = 1024 * 1024;

// "dddd-dd-dd dd:dd:dd.ddd UTC": 'd' a digit, anything else itself.
constexpr char kTextPattern[] = "dddd-dd-dd dd:dd:dd.ddd UTC";

// Compares only the first text.size() characters, so a shorter prefix of a text time also matches,
// as IsCutTimeRecord needs. The text must not be longer than kTextLength.
bool MatchesTextPattern(QByteArrayView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char want = kTextPattern[i];
        const char c = text[i];
        // A 'd' position accepts only an ASCII digit, and every other position accepts only that
        // exact character.
        if (want == 'd' ? (c < '0' || c > '9') : c != want) return false;
    }
    return true;
}

// Does no checking of its own; the caller has matched the pattern first. For example,
// Digits("2020-11-14…", 5, 2) gives 11.
int Digits(QByteArrayView text, qsizetype at, qsizetype count) {
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// Adds the milliseconds of the time of day to whole days. For example, 12:34:56.789 gives
// ((12*60+34)*60+56)*1000+789 = 45296789. The LL constants keep the sums in 64 bits.
qint64 MsOf(int year, int month, int day, int hour, int minute, int second, int ms) {
    return DaysFromCivil(year, month, day) * kMsPerDay +
           ((hour * 60LL + minute) * 60LL + second) * 1000LL + ms;
}

// A text time record at the start of bytes: its time, or -1.
qint64 TextRecordAt(QByteArrayView bytes) {
    // Fewer than 30 bytes cannot hold a whole text record; IsCutTimeRecord decides whether they
    // begin one.
    if (bytes.size() < kTimestampRecordSize) return -1;
    // The closing FEND must sit at index 29, so the record has no escapes and a fixed length.
    if (static_cast<quint8>(bytes[kTimestampRecordSize - 1]) != kFend) return -1;
    const QByteArrayView text = bytes.sliced(2, kTextLength);
    if (!MatchesTextPattern(text)) return -1;
    // The fields are checked only against fixed ranges (day 1..31 in any month, second up to 60),
    // and the year is not checked here.
    const int month = Digits(text, 5, 2), day = Digits(text, 8, 2);
    const int hour = Digits(text, 11, 2), minute = Digits(text, 14, 2),
              second = Digits(text, 17, 2);
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return -1;
    return MsOf(Digits(text, 0, 4), month, day, hour, minute, second, Digits(text, 20, 3));
}

// A milliseconds time record at the start of bytes: its time and length, or -1.
qint64 MillisecondsRecordAt(QByteArrayView bytes, qsizetype& length) {
    // Decodes after C0 09: it undoes the FESC TFEND and FESC TFESC pairs and shifts each byte in
    // big-endian. The length returned includes the closing FEND, so a value without escapes gives
    // 2 + 8 + 1 = 11.
    quint64 value = 0;
    int count = 0;
    // The bound allows indexes up to 18. With all 8 bytes escaped, the FEND sits at 2 + 16 = 18,
    // so the longest record is still found.
    for (qsizetype i = 2; i < bytes.size() && i < kLongestMillisecondsRecord; ++i) {
        auto b = static_cast<quint8>(bytes[i]);
        if (b == kFend) {
            if (count != kMillisecondsBytes) return -1;
            const auto ms = static_cast<qint64>(value);
            if (ms < kEarliestMs || ms >= kLatestMs) return -1;
            length = i + 1;
            return ms;
        }
        if (b == kFesc) {
            // A FESC with nothing after it in the view cannot be decoded, so the bytes are not
            // taken for a record.
            if (++i >= bytes.size()) return -1;
            b = static_cast<quint8>(bytes[i]);
            if (b != kTfend && b != kTfesc) return -1;
            b = b == kTfend ? kFend : kFesc;
        }
        if (++count > kMillisecondsBytes) return -1;
        value = value << 8 | b;
    }
    // Reached when the view ends, or the length bound is passed, before any FEND.
    return -1;
}

// A time record of either kind at the start of bytes: its length (0 when there is none).
qsizetype TimeRecordAt(QByteArrayView bytes, qint64& utcMs, TimeRecordKind& kind) {
    // Text is tried first; only when it fails are the same bytes tried as a milliseconds record.
    if (bytes.size() < 2 || static_cast<quint8>(bytes[0]) != kFend || bytes[1] != kTimeCommand)
        return 0;
    utcMs = TextRecordAt(bytes);
    if (utcMs >= 0) {
        kind = TimeRecordKind::Text;
        return kTimestampRecordSize;
    }
    qsizetype length = 0;
    utcMs = MillisecondsRecordAt(bytes, length);
    if (utcMs >= 0) {
        kind = TimeRecordKind::Milliseconds;
        return length;
    }
    return 0;
}

// Whether bytes, which run to the end of the file, are the beginning of a time record that
// the end cut short.
bool IsCutTimeRecord(QByteArrayView bytes) {
    if (bytes.size() < 2 || static_cast<quint8>(bytes[0]) != kFend || bytes[1] != kTimeCommand)
        return false;
    const QByteArrayView rest = bytes.sliced(2);
    // A rest of at most 27 bytes that matches the pattern so far is a cut text record. This
    // includes C0 09 alone, with an empty rest.
    if (rest.size() <= kTextLength && MatchesTextPattern(rest)) return true;
    // Milliseconds: fewer than 8 bytes (escapes allowed), no FEND, a plausible first byte.
    if (rest.size() > 2 * kMillisecondsBytes || rest.contains(static_cast<char>(kFend)))
        return false;
    // Counts decoded bytes. A final FESC whose pair lies past the end counts as one byte, because
    // the cut may have fallen between the two.
    qsizetype count = 0;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (static_cast<quint8>(rest[i]) == kFesc) {
            if (i + 1 < rest.size() && static_cast<quint8>(rest[i + 1]) != kTfend &&
                static_cast<quint8>(rest[i + 1]) != kTfesc)
                return false;
            ++i;
        }
        ++count;
    }
    // The top byte of any big-endian time below kLatestMs is 0, so a nonzero first byte rules out
    // a milliseconds record.
    return count <= kMillisecondsBytes && (rest.isEmpty() || rest[0] == 0);
}

// The next offset from `from` on where a time record begins, or bytes.size().
qsizetype NextTimeRecord(QByteArrayView bytes, qsizetype from, qint64& utcMs, TimeRecordKind& kind,
                         qsizetype& length) {
    // memchr jumps from FEND to FEND. A FEND that opens no time record, such as a frame boundary,
    // is passed by one byte and the search goes on.
    while (from < bytes.size()) {
        const void* fend = std::memchr(bytes.data() + from, kFend, bytes.size() - from);
        if (!fend) break;
        const qsizetype at = static_cast<const char*>(fend) - bytes.data();
        length = TimeRecordAt(bytes.sliced(at), utcMs, kind);
        if (length > 0) return at;
        from = at + 1;
    }
    // A length of 0 tells callers that no further record exists and that the returned offset is
    // the end.
    length = 0;
    return bytes.size();
}

// Where a time record cut short by the end of the file begins within [from, end), or -1.
qsizetype CutTimeRecordIn(QByteArrayView bytes, qsizetype from) {
    // A cut record is shorter than a whole text record, so only the last 30 bytes, and none before
    // from, need testing. The earliest offset that matches wins.
    const qsizetype start = std::max(from, bytes.size() - kTimestampRecordSize);
    for (qsizetype at = start; at < bytes.size(); ++at)
        if (IsCutTimeRecord(bytes.sliced(at))) return at;
    return -1;
}

// A clock that always reads one UTC instant, so that the writer's own record is reused.
class FixedUtcClock final : public Clock {
public:
    explicit FixedUtcClock(qint64 utcMs) : utcMs_(utcMs) {}
    LocalReading ReadLocal() const override {
        LocalReading reading;
        // Divides with the floor for negative instants. For example, -1 ms gives days -1 and
        // msOfDay 86399999, which is 23:59:59.999 of the day before.
        const qint64 days = utcMs_ >= 0 ? utcMs_ / kMsPerDay : (utcMs_ - kMsPerDay + 1) / kMsPerDay;
        const qint64 msOfDay = utcMs_ - days * kMsPerDay;
        CivilFromDays(days, reading.year, reading.month, reading.day);
        reading.hour = static_cast<int>(msOfDay / 3600000);
        reading.minute = static_cast<int>(msOfDay / 60000 % 60);
        reading.second = static_cast<int>(msOfDay / 1000 % 60);
        reading.millisecond = static_cast<int>(msOfDay % 1000);
        return reading;
    }

private:
    qint64 utcMs_;
};
} // namespace

// Clears contents first, so that no earlier result remains after a failure.
bool ParseCapture(QByteArrayView bytes, CaptureContents& contents, QString& error) {
    contents = CaptureContents{};
    contents.fileBytes = bytes.size();
    if (bytes.isEmpty()) {
        error = QStringLiteral("empty file");
        return false;
    }
    qint64 utcMs = 0;
    TimeRecordKind kind = TimeRecordKind::Text;
    // The first time record must start at offset 0.
    qsizetype length = TimeRecordAt(bytes, utcMs, kind);
    if (length == 0) {
        // A file that holds only a cut record is still a capture: it has no recordings, and its
        // torn tail spans the whole file.
        if (IsCutTimeRecord(bytes)) {
            contents.tornTailOffset = 0;
            contents.tornTailBytes = bytes.size();
            return true;
        }
        error = QStringLiteral("not a capture file (no time record at its start)");
        return false;
    }
    qsizetype at = 0;
    // Each pass stores the record found last and searches on from its end. The search for the next
    // record also gives the end of this chunk.
    while (length > 0) {
        CaptureRecording recording;
        recording.offset = at;
        recording.utcMs = utcMs;
        recording.kind = kind;
        const qsizetype chunkStart = at + length;
        at = NextTimeRecord(bytes, chunkStart, utcMs, kind, length);
        qsizetype chunkEnd = at;
        // A cut record can only follow the last recording, so the check runs only after no further
        // record was found.
        if (length == 0) {
            const qsizetype cut = CutTimeRecordIn(bytes, chunkStart);
            if (cut >= 0) {
                chunkEnd = cut;
                contents.tornTailOffset = cut;
                contents.tornTailBytes = bytes.size() - cut;
            }
        }
        // toByteArray copies, so the contents keep no reference into bytes.
        recording.chunk = bytes.sliced(chunkStart, chunkEnd - chunkStart).toByteArray();
        contents.recordings.append(std::move(recording));
    }
    return true;
}

// Reads the whole file into memory; CaptureFileScanner reads a file in bounded blocks instead.
bool ReadCaptureFile(const QString& path, CaptureContents& contents, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    // The error is checked after readAll, because readAll returns what it got without signalling a
    // failure.
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    return ParseCapture(bytes, contents, error);
}

QString TimestampTextOfMs(qint64 utcMs) {
    return QString::fromStdString(TimestampText(FixedUtcClock(utcMs)));
}

QByteArray TextTimeRecord(qint64 utcMs) {
    QByteArray record;
    WriteTimestampFrame(record, FixedUtcClock(utcMs));
    return record;
}

// Fills the 8 bytes from the last one backwards, low byte first; 1 ms gives seven zero bytes, then
// 01. Only the value is escaped, and the two FENDs stay raw.
QByteArray MillisecondsTimeRecord(qint64 utcMs) {
    QByteArray value(kMillisecondsBytes, '\0');
    auto v = static_cast<quint64>(utcMs);
    for (qsizetype i = kMillisecondsBytes - 1; i >= 0; --i, v >>= 8)
        value[i] = static_cast<char>(v & 0xFF);
    return QByteArray(1, static_cast<char>(kFend)) + kTimeCommand + KissEscape(value) +
           static_cast<char>(kFend);
}

// One walk over all recordings keeps a frame that spans a time record in one piece. It is reported
// with the later recording's time.
void WalkFrames(const CaptureContents& contents, const CaptureWalker& walker) {
    CaptureFrameWalk walk(walker);
    for (const CaptureRecording& recording : contents.recordings) {
        walk.Recording(recording.utcMs);
        walk.Chunk(recording.chunk);
    }
    walk.Finish();
}

CaptureFrameWalk::CaptureFrameWalk(const CaptureWalker& walker) : walker_(walker) {}

// The previous recording's notes go out with its own time before utcMs_ changes. The drop counters
// are sampled so that the notes count only this recording's drops.
void CaptureFrameWalk::Recording(qint64 utcMs) {
    EndRecording();
    utcMs_ = utcMs;
    inRecording_ = true;
    badEscapeBefore_ = deframer_.droppedBadEscape;
    oversizeBefore_ = deframer_.droppedOversize;
}

void CaptureFrameWalk::Chunk(QByteArrayView bytes) {
    // Stray bytes waiting before this frame are reported first, so the notes keep file order.
    const KissDeframer::FrameSink frameSink = [this](KissFrame&& frame) {
        FlushStray();
        if (walker_.frame) walker_.frame(utcMs_, std::move(frame));
    };
    const KissDeframer::StraySink straySink = [this](QByteArrayView stray) {
        // Without an outside callback, stray bytes are not kept at all.
        if (!walker_.outside) return;
        // Flushes before the buffer would exceed 1 MiB, so a note grows past kLongestStrayNote
        // only when one stray piece is larger on its own.
        if (stray_.size() + stray.size() > kLongestStrayNote) FlushStray();
        stray_ += stray;
    };
    deframer_.Feed(bytes, frameSink, straySink);
}

void CaptureFrameWalk::FlushStray() {
    if (stray_.isEmpty()) return;
    const QByteArray stray = std::exchange(stray_, QByteArray());
    walker_.outside(utcMs_, QStringLiteral("outside any frame"), stray);
}

// Drops are counted as the growth since Recording; for example, a counter going from 3 to 5 gives
// "2 frames dropped: invalid escape".
void CaptureFrameWalk::EndRecording() {
    FlushStray();
    // inRecording_ is false before the first Recording and after Finish, so those calls add no
    // drop notes.
    if (!inRecording_ || !walker_.outside) return;
    const auto noteDrops = [this](quint64 before, quint64 after, const char* why) {
        if (after <= before) return;
        walker_.outside(utcMs_,
                        QStringLiteral("%1 dropped: %2")
                            .arg(after - before == 1
                                     ? QStringLiteral("frame")
                                     : QStringLiteral("%1 frames").arg(after - before),
                                 QLatin1String(why)),
                        {});
    };
    noteDrops(badEscapeBefore_, deframer_.droppedBadEscape, "invalid escape");
    noteDrops(oversizeBefore_, deframer_.droppedOversize, "longer than 64 KiB");
}

void CaptureFrameWalk::Finish() {
    EndRecording();
    inRecording_ = false;
    // Bytes still pending in the deframer belong to a frame that never got its closing FEND.
    if (deframer_.PendingBytes() > 0 && walker_.outside)
        walker_.outside(
            utcMs_,
            QStringLiteral("unterminated frame at the end, %1 bytes").arg(deframer_.PendingBytes()),
            {});
}

// A block of at least 1 byte makes sure that every ReadMore asks for something.
CaptureScanner::CaptureScanner(Source source, qint64 blockBytes)
    : source_(std::move(source)), blockBytes_(std::max<qint64>(blockBytes, 1)) {}

// Shifts the buffer so its start is the first byte not yet handed out, and keeps base_ and scan_
// matching file offsets. It then appends up to one block.
bool CaptureScanner::ReadMore() {
    // What was handed out goes; what is left is shorter than a time record.
    if (chunkStart_ > 0) {
        buffer_.remove(0, chunkStart_);
        base_ += chunkStart_;
        scan_ -= chunkStart_;
        chunkStart_ = 0;
    }
    const qsizetype had = buffer_.size();
    buffer_.resize(had + static_cast<qsizetype>(blockBytes_));
    qint64 got = 0;
    for (;;) {
        got = source_(buffer_.data() + had, blockBytes_, error_);
        // A -1 without an error text is retried, which is how the file source reports EINTR.
        if (got >= 0 || !error_.isEmpty()) break;
    }
    buffer_.resize(had + std::max<qint64>(got, 0));
    if (got < 0) return false;
    if (got == 0) eof_ = true;
    // Updated on every read, so at End it holds the file's full size.
    tail_.fileBytes = base_ + buffer_.size();
    return true;
}

CaptureScanner::Step CaptureScanner::Fail(const QString& error) {
    if (error_.isEmpty()) error_ = error;
    state_ = State::Done;
    return Step::Failed;
}

CaptureScanner::Step CaptureScanner::Piece(qsizetype from, qsizetype to) {
    bytes_ = QByteArrayView(buffer_).sliced(from, to - from);
    return Step::Bytes;
}

// The Start state reads at least kLookahead bytes before it judges the first record. After that it
// steps through Recording, then Bytes pieces up to the next record, until the end of the data.
CaptureScanner::Step CaptureScanner::Next() {
    if (state_ == State::Done) return error_.isEmpty() ? Step::End : Step::Failed;
    qint64 utcMs = 0;
    TimeRecordKind kind = TimeRecordKind::Text;
    if (state_ == State::Start) {
        while (!eof_ && buffer_.size() < kLookahead)
            if (!ReadMore()) return Fail({});
        if (buffer_.isEmpty()) return Fail(QStringLiteral("empty file"));
        pendingLength_ = TimeRecordAt(buffer_, utcMs, kind);
        if (pendingLength_ == 0) {
            // As in ParseCapture, a file that is only a cut record ends with a torn tail and no
            // recordings.
            if (eof_ && IsCutTimeRecord(buffer_)) {
                tail_.tornTailOffset = 0;
                tail_.tornTailBytes = buffer_.size();
                state_ = State::Done;
                return Step::End;
            }
            return Fail(QStringLiteral("not a capture file (no time record at its start)"));
        }
        state_ = State::InChunk;
        headPending_ = true;
    }
    if (headPending_) {
        headPending_ = false;
        // The time record itself was read with the one before.
        const QByteArrayView record = QByteArrayView(buffer_).sliced(chunkStart_);
        head_ = CaptureRecording{};
        head_.offset = base_ + chunkStart_;
        // The record was already checked when it was found; this parse fills head_'s time and kind
        // again.
        TimeRecordAt(record, head_.utcMs, head_.kind);
        chunkStart_ += pendingLength_;
        scan_ = chunkStart_;
        return Step::Recording;
    }
    for (;;) {
        const qsizetype size = buffer_.size();
        const void* fend = scan_ < size ? std::memchr(buffer_.constData() + scan_, kFend,
                                                      static_cast<size_t>(size - scan_))
                                        : nullptr;
        if (fend != nullptr) {
            const qsizetype at = static_cast<const char*>(fend) - buffer_.constData();
            // A FEND fewer than 30 bytes before the buffer end cannot be judged yet. Bytes before
            // it go out, and the FEND stays at chunkStart_ until more is read.
            if (size - at < kLookahead && !eof_) {
                // Too few bytes yet to tell whether a time record begins here.
                if (at > chunkStart_) {
                    const qsizetype from = std::exchange(chunkStart_, at);
                    scan_ = at;
                    return Piece(from, at);
                }
                if (!ReadMore()) return Fail({});
                continue;
            }
            pendingLength_ = TimeRecordAt(QByteArrayView(buffer_).sliced(at), utcMs, kind);
            if (pendingLength_ > 0) {
                headPending_ = true;
                const qsizetype from = std::exchange(chunkStart_, at);
                if (at > from) return Piece(from, at);
                // An empty chunk gives no Bytes step. The recursion announces the next recording
                // at once and goes only one level deep, because headPending_ is set.
                return Next();
            }
            scan_ = at + 1;
            continue;
        }
        // With no FEND in the buffer, everything is handed out, so the buffer never grows beyond a
        // block plus a short remainder.
        if (!eof_) {
            if (size > chunkStart_) {
                const qsizetype from = std::exchange(chunkStart_, size);
                scan_ = size;
                return Piece(from, size);
            }
            if (!ReadMore()) return Fail({});
            continue;
        }
        // The end: a time record cut short there is no part of the chunk.
        state_ = State::Done;
        qsizetype end = size;
        // The cut search covers only bytes not yet handed out. base_ turns its offset into a file
        // offset.
        const qsizetype cut = CutTimeRecordIn(buffer_, chunkStart_);
        if (cut >= 0) {
            end = cut;
            tail_.tornTailOffset = base_ + cut;
            tail_.tornTailBytes = size - cut;
        }
        if (end > chunkStart_) return Piece(chunkStart_, end);
        return Step::End;
    }
}

// The scanner's Source uses fd_, so the scanner goes before the descriptor is closed.
CaptureFileScanner::~CaptureFileScanner() {
    scanner_.reset();
    if (fd_ >= 0) ::close(fd_);
}

bool CaptureFileScanner::Open(const QString& path, QString& error, qint64 blockBytes) {
    // Without O_NONBLOCK, opening a fifo would wait for a writer.
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        // When fstat fails, st stays zeroed, so the reason given is "not a regular file".
        error = S_ISDIR(st.st_mode) ? QStringLiteral("a folder, not a capture file")
                                    : QStringLiteral("not a regular file");
        return false;
    }
    // The lambda copies the descriptor, not this.
    const int fd = fd_;
    scanner_ = std::make_unique<CaptureScanner>(
        [fd](char* data, qint64 size, QString& why) -> qint64 {
            const ssize_t got = ::read(fd, data, static_cast<size_t>(size));
            if (got >= 0) return got;
            // EINTR returns -1 with why left empty, and ReadMore retries such a read.
            if (errno != EINTR) why = QString::fromLocal8Bit(std::strerror(errno));
            return -1;
        },
        blockBytes);
    return true;
}

} // namespace telmora
