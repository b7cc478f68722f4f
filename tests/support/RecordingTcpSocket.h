#pragma once

#include "reception/TcpSocket.h"

#include <QStringList>
#include <functional>

namespace telmora::testing {

// A socket that records Close and Connect into a shared event log and lets the test set
// the state; for logic tests that must see the order of calls.
class RecordingTcpSocket : public TcpSocket {
public:
    void SetRemoteHost(const QString& host) override { host_ = host; }
    QString RemoteHost() const override { return host_; }
    void SetRemotePort(int port) override { port_ = port; }
    int RemotePort() const override { return port_; }

    void Connect() override {
        Log(QStringLiteral("connect %1:%2").arg(host_).arg(port_));
        state = 6;
    }
    void Close() override {
        Log(QStringLiteral("close"));
        state = 0;
    }
    int State() const override { return state; }
    QByteArray GetData() override { return {}; }

    void Log(const QString& entry) {
        if (log != nullptr) log->append(entry);
    }

    int state = 0;
    QStringList* log = nullptr; // where the calls are recorded, when set

private:
    QString host_;
    int port_ = 0;
};

} // namespace telmora::testing
