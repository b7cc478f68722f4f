#pragma once

#include "forwarding/SidsForm.h"

#include <QByteArray>
#include <optional>

namespace telmora {

// A report as the spool keeps it: compact, binary, the frame's bytes as they came. The
// form is built from it when it is posted, so queuing a frame costs little more than
// recording it.
//   [1] format (1)  [8] utcMs  [4] noradId  [8 each] longitude, latitude, azimuth, elevation
//   [1 + n] callsign (UTF-8)  [1 + n] version (UTF-8)  the AX.25 frame to the end
// Numbers little-endian, reals as IEEE 754 doubles.
QByteArray PackSidsReport(const SidsReport& report);

// The report back; nothing for bytes of another format or cut short.
std::optional<SidsReport> UnpackSidsReport(const QByteArray& record);

} // namespace telmora
