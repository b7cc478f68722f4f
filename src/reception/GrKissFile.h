#pragma once

#include "reception/KissDeframer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <functional>

namespace telmora {

// The timestamped KISS file of gr-satellites: before each frame a record C0 09 + 8 bytes
// big-endian milliseconds since the Unix epoch (KISS-escaped) + C0, then the frame
// C0 <type byte> <escaped frame> C0. A time record holds for every frame up to the next one.
struct TimedFrame {
    qint64 utcMs = 0;
    KissFrame frame;
};

// The time record and the frame, ready to be appended to such a file.
QByteArray GrKissRecord(qint64 utcMs, const KissFrame& frame);

// Reads such a file piece by piece, in bounded memory: Feed the bytes as they come, each
// frame goes to the sink with its time as soon as it closes; Finish at the end of the file.
// The file is judged as ParseGrKiss judges it; once it is found unreadable, Error says why and
// later bytes are not looked at.
class GrKissReader {
public:
    using FrameSink = std::function<void(TimedFrame&&)>;

    // False once the file is found unreadable.
    bool Feed(QByteArrayView bytes, const FrameSink& sink);
    // The end of the file; false when the file is unreadable (or holds no frame).
    bool Finish();
    const QString& Error() const { return error_; }
    // Frames given to the sink so far.
    qint64 Frames() const { return frames_; }

private:
    // Whether bytes came before the first FEND; says so as the error when they did.
    bool StrayBytesFound();

    KissDeframer deframer_;
    bool haveTime_ = false;
    qint64 utcMs_ = 0;
    qint64 frames_ = 0;
    qint64 strayBytes_ = 0;
    QString error_;
};

// The frames of such a file with their times (time records themselves left out). A frame
// before any time record, a time record that is not 8 bytes, or bytes outside any frame make
// the file unreadable: returns false with a one-line reason.
bool ParseGrKiss(QByteArrayView bytes, QList<TimedFrame>& frames, QString& error);

} // namespace telmora
