#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace telmora {

// The receive-only TCP client of the KISS server.
// States: 0 closed, 1 open, 2 listening, 3 connection pending, 4 resolving host,
// 5 host resolved, 6 connecting, 7 connected, 8 peer is closing the connection, 9 error.
// 8 and 9 last until Close.
class TcpSocket {
public:
    virtual ~TcpSocket() = default;

    virtual void SetRemoteHost(const QString& host) = 0;
    virtual QString RemoteHost() const = 0;
    virtual void SetRemotePort(int port) = 0;
    virtual int RemotePort() const = 0;

    // Starts connecting to RemoteHost:RemotePort and returns without waiting.
    virtual void Connect() = 0;
    // Ends the connection; State becomes 0. Does nothing on a closed socket.
    virtual void Close() = 0;
    virtual int State() const = 0;
    // Why the last connection failed or ended (the system's words); empty when not known.
    virtual QString EndReason() const { return {}; }
    // All received bytes not read before, in arrival order; they count as read afterwards.
    virtual QByteArray GetData() = 0;
    // The same as GetData, but tells a failed read (false, data empty) from a read that
    // found nothing pending (true, data empty).
    virtual bool TryGetData(QByteArray& data) {
        data = GetData();
        return true;
    }

    // Raised on the UI thread after bytes have arrived, with the number pending.
    std::function<void(qint64 pendingBytes)> DataArrival;
    // Raised on the UI thread when State may have changed (for logs; the display polls).
    std::function<void()> StateChanged;
};

} // namespace telmora
