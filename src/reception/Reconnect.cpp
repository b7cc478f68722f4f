/*
 * Decides on each call, from the socket state and the clock, whether a reconnect attempt is due,
 * and advances the backoff kept in ReconnectState.
 */
#include "reception/Reconnect.h"

#include "reception/SocketState.h"

#include <algorithm>

namespace telmora {

bool ReconnectDue(ReconnectState& state, bool wanted, int socketState, std::int64_t nowMs) {
    if (state.waitSeconds <= 0) state.waitSeconds = state.baseSeconds;
    if (!wanted || state.baseSeconds <= 0) {
        state.dueMs = -1;
        return false;
    }
    if (socketState == SocketState::Connected) {
        state.waitSeconds = state.baseSeconds;
        state.dueMs = -1;
        state.attempts = 0;
        return false;
    }
    const bool ended = socketState == SocketState::Closed ||
                       socketState == SocketState::PeerClosing || socketState == SocketState::Error;
    if (!ended) return false; // an attempt is under way
    if (state.dueMs < 0) {
        // The wait is counted from the first call that sees the end, not from when the socket
        // actually ended.
        state.dueMs = nowMs + static_cast<std::int64_t>(state.waitSeconds * 1000);
        return false;
    }
    if (nowMs < state.dueMs) return false;
    state.dueMs = -1;
    ++state.attempts;
    const double longest = std::max(kReconnectLongestWaitSeconds, state.baseSeconds);
    // Example with base 5: the waits go 5, 10, 20, 40, 60, 60 seconds; with base 90 the cap is 90.
    state.waitSeconds = std::min(state.waitSeconds * 2, longest);
    return true;
}

} // namespace telmora
