/*
 * Maps the socket's numeric state to the status-line text and the lamp colour, and drives the "TCP
 * client" checkbox. Each close or connect is followed by a repaint of Label2 and the lamp through
 * PaintConnectionStatus.
 */
#include "reception/Connection.h"

#include "common/MainView.h"
#include "reception/SocketState.h"
#include "reception/TcpSocket.h"

#include <iterator>

namespace telmora {

namespace {

// Indexed by the socket's state number, so the rows must stay in state order 0 to 9; for example,
// state 7 gives "Connected" with the green lamp.
constexpr SocketStateLook kStateLooks[] = {
    {"Closed", colours::LightGrey},
    {"Open", colours::Yellow},
    {"Listening", colours::Yellow},
    {"Connection pending", colours::Yellow},
    {"Resolving host", colours::Yellow},
    {"Host resolved", colours::Yellow},
    {"Connecting", colours::Yellow},
    {"Connected", colours::Green},
    {"Peer is closing the connection", colours::Yellow},
    {"Error", colours::Red},
};
} // namespace

const SocketStateLook* LookOfSocketState(int state) {
    // Any value outside the table gives nullptr instead of reading past its end.
    if (state < 0 || state >= static_cast<int>(std::size(kStateLooks))) return nullptr;
    return &kStateLooks[state];
}

QString SocketStateText(TcpSocket& socket, MainView& view) {
    const SocketStateLook* look = LookOfSocketState(socket.State());
    // Unknown state: the lamp keeps its previous colour and the caller shows only its prefix.
    if (look == nullptr) return {};
    view.SetLampColor(look->lamp);
    return QString::fromLatin1(look->text);
}

void PaintConnectionStatus(MainView& view, TcpSocket& socket, const QString& prefix) {
    view.SetLabelText(Control::Label2, prefix + SocketStateText(socket, view));
}

void ShowConnectionStatus(MainView& view, const QString& server, int port, TcpSocket& socket) {
    PaintConnectionStatus(
        view, socket, server + QLatin1Char(':') + QString::number(port) + QStringLiteral(" -> "));
}

void CloseConnection(TcpSocket& socket) {
    if (socket.State() != SocketState::Closed) socket.Close();
}

void ConnectToServer(TcpSocket& socket) {
    socket.Connect();
}

void Check5Click(MainView& view, TcpSocket& socket) {
    if (view.IsChecked(Control::Check5)) {
        CloseConnection(socket);
        // Pending events run once between the close and the new connect.
        view.YieldToEventLoop();
        ConnectToServer(socket);
        // No prefix is passed, so Label2 shows the bare state text without server and port.
        PaintConnectionStatus(view, socket);
        // An attempt that has already failed is closed at once; "Error" and the red lamp
        // stay on display until the next tick.
        if (socket.State() == SocketState::Error) socket.Close();
    } else {
        // Closing a socket that is already closed is skipped by CloseConnection, so unticking
        // twice is harmless.
        CloseConnection(socket);
        PaintConnectionStatus(view, socket);
    }
}

} // namespace telmora
