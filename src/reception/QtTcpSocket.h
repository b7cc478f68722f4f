#pragma once

#include "reception/TcpSocket.h"

#include <QTcpSocket>

namespace telmora {

// The socket over QTcpSocket, driven by the UI event loop of the thread that made it.
// QTcpSocket forgets why a connection ended once it is unconnected again, so the ending
// (peer closed: 8, any failure: 9) is kept here until Close or the next Connect.
class QtTcpSocket final : public TcpSocket {
public:
    // One data event hands over at most this many bytes; the rest follows in the next.
    static constexpr qint64 kMaxChunkBytes = 64 * 1024;
    static constexpr qint64 kReadBufferBytes = 256 * 1024;

    QtTcpSocket();
    ~QtTcpSocket() override;
    QtTcpSocket(const QtTcpSocket&) = delete;
    QtTcpSocket& operator=(const QtTcpSocket&) = delete;

    void SetRemoteHost(const QString& host) override { host_ = host; }
    QString RemoteHost() const override { return host_; }
    void SetRemotePort(int port) override { port_ = port; }
    int RemotePort() const override { return port_; }

    void Connect() override;
    void Close() override;
    int State() const override;
    QString EndReason() const override { return endReason_; }
    QByteArray GetData() override;
    bool TryGetData(QByteArray& data) override;

private:
    enum class Ending { None, PeerClosed, Failed };

    void OnReadyRead();
    void OnError(QAbstractSocket::SocketError error);
    void OnDisconnected();
    void RaiseDataArrivalLater();

    QTcpSocket socket_;
    QString host_;
    int port_ = 0;
    Ending ending_ = Ending::None;
    QString endReason_;
    bool closing_ = false;   // our own Close or Connect is tearing the connection down
    bool inHandler_ = false; // DataArrival is running (it may open a modal box)
    qint64 bytesRead_ = 0;   // by GetData, since the socket was made
};

} // namespace telmora
