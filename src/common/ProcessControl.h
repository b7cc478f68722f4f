#pragma once

#include <QString>
#include <cstdint>

namespace telmora {

// Starting and ending the modem programs, an adapter so tests can observe the calls.
class ProcessControl {
public:
    virtual ~ProcessControl() = default;
    // Starts the program file at path directly (no shell, no splitting into words) and
    // returns its process id, or 0 when it could not be started.
    virtual std::int64_t Start(const QString& programPath) = 0;
    // Ends the process pid with SIGTERM, but only when it is a child that this adapter
    // started and that is still running; anything else is left alone.
    virtual void End(std::int64_t pid) = 0;
};

} // namespace telmora

namespace telmora {

// Ends the modem program started last. With pid 0 (nothing started yet), a program that
// has ended, or an id that is not our child, nothing happens and nothing is reported.
inline void EndModemProcess(ProcessControl& processes, std::int64_t modemProcessId) {
    if (modemProcessId != 0) processes.End(modemProcessId);
}

} // namespace telmora
