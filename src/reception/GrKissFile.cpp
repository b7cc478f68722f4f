#include "reception/GrKissFile.h"

#include "reception/CaptureFileFormat.h"
#include "reception/KissEncoder.h"

namespace telmora {

namespace {
constexpr quint8 kTimeCommand = 0x09;
constexpr qsizetype kMillisecondsBytes = 8;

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

bool ParseGrKiss(QByteArrayView bytes, QList<TimedFrame>& frames, QString& error) {
    frames.clear();
    error.clear();
    KissDeframer deframer;
    bool haveTime = false;
    qint64 utcMs = 0;
    qint64 frameNumber = 0;
    deframer.Feed(
        bytes,
        [&](KissFrame&& frame) {
            if (!error.isEmpty()) return;
            if (frame.command == kTimeCommand) {
                if (frame.data.size() != kMillisecondsBytes) {
                    error = QStringLiteral("a time record holds %1 bytes instead of 8")
                                .arg(frame.data.size());
                    return;
                }
                utcMs = BigEndianMs(frame.data);
                haveTime = true;
                return;
            }
            ++frameNumber;
            if (!haveTime) {
                error = QStringLiteral("frame %1 comes before any time record").arg(frameNumber);
                return;
            }
            frames.append({utcMs, std::move(frame)});
        },
        [&](QByteArrayView stray) {
            if (error.isEmpty())
                error = QStringLiteral("%1 bytes outside any frame at the start").arg(stray.size());
        });
    if (error.isEmpty() && deframer.droppedBadEscape + deframer.droppedOversize > 0)
        error = QStringLiteral("%1 damaged frames")
                    .arg(deframer.droppedBadEscape + deframer.droppedOversize);
    if (error.isEmpty() && deframer.PendingBytes() > 0)
        error =
            QStringLiteral("the last frame is cut short (%1 bytes)").arg(deframer.PendingBytes());
    if (error.isEmpty() && frames.isEmpty()) error = QStringLiteral("no frame");
    return error.isEmpty();
}

} // namespace telmora
