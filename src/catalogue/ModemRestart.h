#pragma once

#include "common/Failure.h"

#include <QString>
#include <cstdint>

namespace telmora {

class MainView;
class ProcessControl;
class TcpSocket;
struct StationConfig;

// Restarts the modem program of the chosen satellite (Combo1's choice) from sat_app.ini:
// on a match closes the socket, ends the program started before, starts the assigned one
// and reconnects to the conf.ini server, while the status line shows the line's host and
// port. Returns the failure that ended it early (None when it ran to the end).
//
// Each of its three pauses lets pending events run 10000 times in a row and lasts at least
// minimumPauseMs, events running all the while: on a present-day machine 10000 yields take
// about 10 ms, too little for a modem program to let go of the sound card or to open its
// KISS port before the next step.
inline constexpr int kModemPauseMinimumMs = 1000;
FailureKind RestartModem(const QString& satAppPath, StationConfig& config,
                         std::int64_t& modemProcessId, MainView& view, TcpSocket& socket,
                         ProcessControl& processes, int minimumPauseMs = kModemPauseMinimumMs);

} // namespace telmora
