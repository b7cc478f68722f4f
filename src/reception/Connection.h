#pragma once

#include "common/Colours.h"

#include <QString>

namespace telmora {

class MainView;
class TcpSocket;

// What the status line and the lamp show for one socket state.
struct SocketStateLook {
    const char* text;
    Bgr lamp;
};

// The look of states 0 to 9; nullptr for any other value.
const SocketStateLook* LookOfSocketState(int state);

// Reads the socket's state once, sets the lamp to its colour and returns its text. A
// state outside 0..9 gives empty text and leaves the lamp as it is.
QString SocketStateText(TcpSocket& socket, MainView& view);

// The one place that paints the status line and the lamp: Label2 = prefix and the state
// text, the lamp in the state's colour.
void PaintConnectionStatus(MainView& view, TcpSocket& socket, const QString& prefix = {});

// Label2 = server ":" port " -> " state text, e.g. "LOCALHOST:8100 -> Connected".
void ShowConnectionStatus(MainView& view, const QString& server, int port, TcpSocket& socket);

// Closes the socket unless it is already closed (state 0).
void CloseConnection(TcpSocket& socket);

// Starts connecting to the socket's own remote host and port; returns at once.
void ConnectToServer(TcpSocket& socket);

// Click of "TCP client": ticked connects anew (after letting pending events run once),
// unticked disconnects. Label2 shows the bare state text until the next tick.
void Check5Click(MainView& view, TcpSocket& socket);

} // namespace telmora
