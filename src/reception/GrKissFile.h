#pragma once

#include "reception/KissDeframer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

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

// The frames of such a file with their times (time records themselves left out). A frame
// before any time record, a time record that is not 8 bytes, or bytes outside any frame make
// the file unreadable: returns false with a one-line reason.
bool ParseGrKiss(QByteArrayView bytes, QList<TimedFrame>& frames, QString& error);

} // namespace telmora
