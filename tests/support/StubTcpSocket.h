#pragma once

#include "reception/TcpSocket.h"

#include <QByteArray>
#include <QString>

namespace telmora::testing {

// A socket without a network: it remembers the address, lets the test set the state and the
// bytes pending, and counts Connect and Close. Close brings the state to 0, as a real one does.
class StubTcpSocket : public TcpSocket {
public:
    void SetRemoteHost(const QString& host) override { host_ = host; }
    QString RemoteHost() const override { return host_; }
    void SetRemotePort(int port) override { port_ = port; }
    int RemotePort() const override { return port_; }
    void Connect() override { ++connects; }
    void Close() override {
        ++closes;
        state = 0;
    }
    int State() const override { return state; }
    QByteArray GetData() override { return pending; }

    int state = 0;
    int connects = 0;
    int closes = 0;
    QByteArray pending; // what every GetData hands over

private:
    QString host_;
    int port_ = 0;
};

} // namespace telmora::testing
