#pragma once

#include <cstdint>

namespace telmora {

// Reconnecting by itself while the connection is wanted ("TCP client" ticked, --connect)
// and has ended (closed, peer closed, error). The first attempt comes baseSeconds after the
// end was seen; the wait doubles after each attempt that fails, up to a minute (or the base
// when that is longer), and starts again from the base once a connection is made.
// baseSeconds 0 never reconnects.
struct ReconnectState {
    double baseSeconds = 0;
    double waitSeconds = 0;  // the wait before the next attempt
    std::int64_t dueMs = -1; // when the next attempt is due; -1: none planned
    int attempts = 0;        // attempts made since the last connection
};

inline constexpr double kReconnectLongestWaitSeconds = 60;

// Called with the socket's state (0..9) and the present time; true when an attempt is due now.
bool ReconnectDue(ReconnectState& state, bool wanted, int socketState, std::int64_t nowMs);

} // namespace telmora
