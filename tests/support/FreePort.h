#pragma once

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QtGlobal>

namespace telmora::testing {

// A TCP port on 127.0.0.1 that nothing listens on, for a server a test starts. direwolf takes
// KISS ports only from 1024 to 49151, below the kernel's range of ephemeral ports (which
// starts at 32768 and may reach 60999), so the port is drawn from 20000..49151.
inline quint16 FreeTcpPortForDirewolf() {
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = static_cast<quint16>(QRandomGenerator::global()->bounded(20000, 49152));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, port)) return port;
    }
    return 0;
}

// A port on 127.0.0.1 on which nothing listens (a connection to it is refused).
inline quint16 RefusedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace telmora::testing
