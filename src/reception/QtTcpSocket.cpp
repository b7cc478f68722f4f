#include "reception/QtTcpSocket.h"

#include "reception/SocketState.h"

#include <QMetaObject>
#include <algorithm>

namespace telmora {

QtTcpSocket::QtTcpSocket() {
    // Qt stops reading from the system while this much waits unread, so a burst is held
    // back by TCP instead of piling up in memory.
    socket_.setReadBufferSize(kReadBufferBytes);
    QObject::connect(&socket_, &QTcpSocket::readyRead, &socket_, [this] { OnReadyRead(); });
    QObject::connect(&socket_, &QTcpSocket::errorOccurred, &socket_,
                     [this](QAbstractSocket::SocketError error) { OnError(error); });
    QObject::connect(&socket_, &QTcpSocket::disconnected, &socket_, [this] { OnDisconnected(); });
    QObject::connect(&socket_, &QTcpSocket::stateChanged, &socket_, [this] {
        if (StateChanged) StateChanged();
    });
}

QtTcpSocket::~QtTcpSocket() {
    closing_ = true;
    socket_.abort();
}

void QtTcpSocket::Connect() {
    closing_ = true;
    socket_.abort();
    closing_ = false;
    ending_ = Ending::None;
    endReason_.clear();
    // A request that cannot even start (no host, no valid port) fails at once, the same
    // way a refused connection does later.
    if (host_.trimmed().isEmpty() || port_ <= 0 || port_ > 65535) {
        ending_ = Ending::Failed;
        endReason_ = QStringLiteral("no server host or port to connect to");
        return;
    }
    // Receive only: nothing is ever sent to the server.
    socket_.connectToHost(host_.trimmed(), static_cast<quint16>(port_), QIODevice::ReadOnly);
}

void QtTcpSocket::Close() {
    closing_ = true;
    socket_.abort();
    closing_ = false;
    ending_ = Ending::None;
    endReason_.clear();
}

int QtTcpSocket::State() const {
    if (ending_ == Ending::Failed) return SocketState::Error;
    if (ending_ == Ending::PeerClosed) return SocketState::PeerClosing;
    switch (socket_.state()) {
    case QAbstractSocket::HostLookupState:
        return SocketState::ResolvingHost;
    case QAbstractSocket::ConnectingState:
        // The address is known once Qt is connecting; the attempt itself is "connecting".
        return socket_.peerAddress().isNull() ? SocketState::HostResolved : SocketState::Connecting;
    case QAbstractSocket::ConnectedState:
        return SocketState::Connected;
    case QAbstractSocket::ClosingState:
        return SocketState::PeerClosing;
    default:
        return SocketState::Closed;
    }
}

QByteArray QtTcpSocket::GetData() {
    QByteArray data;
    TryGetData(data);
    return data;
}

bool QtTcpSocket::TryGetData(QByteArray& data) {
    data.clear();
    // Bytes that arrived before the peer closed stay readable until Close.
    if (!socket_.isOpen()) return socket_.bytesAvailable() == 0;
    const qint64 pending = std::min(socket_.bytesAvailable(), kMaxChunkBytes);
    if (pending <= 0) return true;
    data = socket_.read(pending);
    bytesRead_ += data.size();
    return data.size() == pending;
}

void QtTcpSocket::OnReadyRead() {
    if (inHandler_) return; // picked up when the running handler returns
    inHandler_ = true;
    const qint64 readBefore = bytesRead_;
    if (DataArrival) DataArrival(socket_.bytesAvailable());
    inHandler_ = false;
    // What is left (more than one chunk's worth, or bytes that arrived while the handler
    // ran, for instance behind a message box) raises no second readyRead: it is handed over
    // as the next chunk once the event loop has served the clock and the user.
    if (bytesRead_ > readBefore && socket_.bytesAvailable() > 0) RaiseDataArrivalLater();
}

void QtTcpSocket::RaiseDataArrivalLater() {
    QMetaObject::invokeMethod(
        &socket_,
        [this] {
            if (socket_.bytesAvailable() > 0) OnReadyRead();
        },
        Qt::QueuedConnection);
}

void QtTcpSocket::OnError(QAbstractSocket::SocketError error) {
    if (closing_) return;
    if (error == QAbstractSocket::RemoteHostClosedError) {
        if (ending_ == Ending::None) {
            ending_ = Ending::PeerClosed;
            endReason_ = socket_.errorString();
        }
        return;
    }
    ending_ = Ending::Failed;
    endReason_ = socket_.errorString();
    if (StateChanged) StateChanged();
}

void QtTcpSocket::OnDisconnected() {
    if (closing_) return;
    if (ending_ == Ending::None) ending_ = Ending::PeerClosed;
}

} // namespace telmora
