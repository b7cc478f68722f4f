#pragma once

namespace telmora {

// The states of the KISS client's socket, numbered as the status line's table has them.
// Peer closed and error last until the socket is closed.
namespace SocketState {
enum : int {
    Closed = 0,
    Open = 1,
    Listening = 2,
    ConnectionPending = 3,
    ResolvingHost = 4,
    HostResolved = 5,
    Connecting = 6,
    Connected = 7,
    PeerClosing = 8,
    Error = 9,
};
} // namespace SocketState

} // namespace telmora
