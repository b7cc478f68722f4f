/*
 * Reads and writes gr-satellites timestamped KISS files. GrKissReader passes the bytes through a
 * KissDeframer, keeps the milliseconds of the latest time record and gives each other frame to the
 * sink with that time. The first problem found is stored in error_, and every later step checks it
 * and does nothing. ParseGrKiss is the whole-buffer form: it feeds once, finishes and keeps the
 * frames only when the file is readable.
 */
#include "reception/GrKissFile.h"

#include "reception/CaptureFileFormat.h"
#include "reception/KissEncoder.h"

namespace telmora {

namespace {
constexpr quint8 kTimeCommand = 0x09;
constexpr qsizetype kMillisecondsBytes = 8;

// Folds the bytes most significant first: 00 00 00 00 00 00 01 00 gives 256.
qint64 BigEndianMs(const QByteArray& bytes) {
    quint64 value = 0;
    for (const char b : bytes)
        value = value << 8 | static_cast<quint8>(b);
    return static_cast<qint64>(value);
}
} // namespace

QByteArray GrKissRecord(qint64 utcMs, const KissFrame& frame) {
    return MillisecondsTimeRecord(utcMs) + KissEncode(frame);
}

bool GrKissReader::Feed(QByteArrayView bytes, const FrameSink& sink) {
    if (!error_.isEmpty()) return false;
    deframer_.Feed(
        bytes,
        [&](KissFrame&& frame) {
            // Stray bytes can only come before the first FEND, so they are already counted when
            // any frame closes; no frame reaches the sink once they exist.
            if (!error_.isEmpty() || StrayBytesFound()) return;
            if (frame.command == kTimeCommand) {
                if (frame.data.size() != kMillisecondsBytes) {
                    error_ = QStringLiteral("a time record holds %1 bytes instead of 8")
                                 .arg(frame.data.size());
                    return;
                }
                utcMs_ = BigEndianMs(frame.data);
                haveTime_ = true;
                return;
            }
            if (!haveTime_) {
                // frames_ counts only frames given to the sink, so the first data frame is
                // numbered 1.
                error_ = QStringLiteral("frame %1 comes before any time record").arg(frames_ + 1);
                return;
            }
            ++frames_;
            sink({utcMs_, std::move(frame)});
        },
        // Bytes before the first FEND, which may come in several pieces.
        [&](QByteArrayView stray) { strayBytes_ += stray.size(); });
    // After a FEND no more stray bytes can arrive, so their count is final and is turned into the
    // error now rather than at Finish.
    if (deframer_.InFrameStream()) StrayBytesFound();
    return error_.isEmpty();
}

bool GrKissReader::StrayBytesFound() {
    if (strayBytes_ > 0 && error_.isEmpty())
        error_ = QStringLiteral("%1 bytes outside any frame at the start").arg(strayBytes_);
    return strayBytes_ > 0;
}

bool GrKissReader::Finish() {
    StrayBytesFound();
    // Each check runs only while error_ is still empty, so the first failing check supplies the
    // reason.
    if (error_.isEmpty() && deframer_.droppedBadEscape + deframer_.droppedOversize > 0)
        error_ = QStringLiteral("%1 damaged frames")
                     .arg(deframer_.droppedBadEscape + deframer_.droppedOversize);
    if (error_.isEmpty() && deframer_.PendingBytes() > 0)
        error_ =
            QStringLiteral("the last frame is cut short (%1 bytes)").arg(deframer_.PendingBytes());
    if (error_.isEmpty() && frames_ == 0) error_ = QStringLiteral("no frame");
    return error_.isEmpty();
}

bool ParseGrKiss(QByteArrayView bytes, QList<TimedFrame>& frames, QString& error) {
    frames.clear();
    GrKissReader reader;
    reader.Feed(bytes, [&frames](TimedFrame&& timed) { frames.append(std::move(timed)); });
    const bool readable = reader.Finish();
    error = reader.Error();
    // Frames delivered before the file was found unreadable are dropped: the caller gets all
    // frames or none.
    if (!readable) frames.clear();
    return readable;
}

} // namespace telmora
