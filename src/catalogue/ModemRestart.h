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
FailureKind RestartModem(const QString& satAppPath, StationConfig& config,
                         std::int64_t& modemProcessId, MainView& view, TcpSocket& socket,
                         ProcessControl& processes);

} // namespace telmora
