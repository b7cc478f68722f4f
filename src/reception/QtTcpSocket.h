#pragma once

#include "reception/TcpSocket.h"

namespace telmora {

// The socket over QTcpSocket, driven by the UI event loop.
class QtTcpSocket final : public TcpSocket {
public:
    QtTcpSocket();
    ~QtTcpSocket() override;

    void SetRemoteHost(const QString& host) override { host_ = host; }
    QString RemoteHost() const override { return host_; }
    void SetRemotePort(int port) override { port_ = port; }
    int RemotePort() const override { return port_; }

    void Connect() override;
    void Close() override;
    int State() const override;
    QByteArray GetData() override;

private:
    QString host_;
    int port_ = 0;
};

} // namespace telmora
