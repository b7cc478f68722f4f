#pragma once

#include "reception/KissDeframer.h"

#include <QString>

namespace telmora {

// What one KISS frame says, in one line: the AX.25 monitor form of a data frame (with
// "[port N] " in front when it came from a port other than 0), or
// "[KISS command C, port P, N bytes]" for any other command.
QString MonitorText(const KissFrame& frame);
// The same text as bytes (it is ASCII).
QByteArray MonitorBytes(const KissFrame& frame);

// "yyyy-MM-dd HH:mm:ss.zzz UTC " and the frame's monitor text, given the 23-character
// timestamp of the chunk in which the frame's closing FEND arrived.
QString MonitorLine(const QString& timestamp23, const KissFrame& frame);

} // namespace telmora
