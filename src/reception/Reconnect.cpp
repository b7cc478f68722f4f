#include "reception/Reconnect.h"

#include <algorithm>

namespace telmora {

namespace {
constexpr int kClosed = 0;
constexpr int kConnected = 7;
constexpr int kPeerClosing = 8;
constexpr int kError = 9;
} // namespace

bool ReconnectDue(ReconnectState& state, bool wanted, int socketState, std::int64_t nowMs) {
    if (state.waitSeconds <= 0) state.waitSeconds = state.baseSeconds;
    if (!wanted || state.baseSeconds <= 0) {
        state.dueMs = -1;
        return false;
    }
    if (socketState == kConnected) {
        state.waitSeconds = state.baseSeconds;
        state.dueMs = -1;
        state.attempts = 0;
        return false;
    }
    const bool ended =
        socketState == kClosed || socketState == kPeerClosing || socketState == kError;
    if (!ended) return false; // an attempt is under way
    if (state.dueMs < 0) {
        state.dueMs = nowMs + static_cast<std::int64_t>(state.waitSeconds * 1000);
        return false;
    }
    if (nowMs < state.dueMs) return false;
    state.dueMs = -1;
    ++state.attempts;
    const double longest = std::max(kReconnectLongestWaitSeconds, state.baseSeconds);
    state.waitSeconds = std::min(state.waitSeconds * 2, longest);
    return true;
}

} // namespace telmora
