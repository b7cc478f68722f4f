#pragma once

#include "StubTcpSocket.h"

#include <QStringList>
#include <functional>

namespace telmora::testing {

// A socket that records Close and Connect into a shared event log and lets the test set
// the state; for logic tests that must see the order of calls.
class RecordingTcpSocket : public StubTcpSocket {
public:
    void Connect() override {
        Log(QStringLiteral("connect %1:%2").arg(RemoteHost()).arg(RemotePort()));
        StubTcpSocket::Connect();
        state = 6;
    }
    void Close() override {
        Log(QStringLiteral("close"));
        StubTcpSocket::Close();
    }

    void Log(const QString& entry) {
        if (log != nullptr) log->append(entry);
    }

    QStringList* log = nullptr; // where the calls are recorded, when set
};

} // namespace telmora::testing
