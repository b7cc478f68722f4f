#pragma once

#include "FreePort.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <list>
#include <memory>

namespace telmora::testing {

// Hamlib's own daemon with its dummy backend (rigctld -m 1 or rotctld -m 1) on a port of
// 127.0.0.1, ended by its pid when the test is done with it.
class HamlibDaemon {
public:
    explicit HamlibDaemon(QString program, quint16 port = 0)
        : program_(std::move(program)), port_(port ? port : FreeTcpPortForDirewolf()) {}
    ~HamlibDaemon() { Stop(); }

    static bool Installed(const QString& program) {
        return QFileInfo::exists(QStringLiteral("/usr/bin/") + program);
    }

    // Starts it and waits (at most 5 s) until it takes connections.
    bool Start() {
        process_ = std::make_unique<QProcess>();
        process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_->setStandardOutputFile(QProcess::nullDevice());
        process_->start(QStringLiteral("/usr/bin/") + program_,
                        {QStringLiteral("-m"), QStringLiteral("1"), QStringLiteral("-T"),
                         QStringLiteral("127.0.0.1"), QStringLiteral("-t"),
                         QString::number(port_)});
        if (!process_->waitForStarted(5000)) return false;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 5000) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port_);
            if (probe.waitForConnected(200)) {
                probe.abort();
                return true;
            }
            QTest::qWait(50);
        }
        return false;
    }

    // Kills it (by its pid) and waits for the end.
    void Stop() {
        if (!process_) return;
        if (process_->state() != QProcess::NotRunning) {
            process_->kill();
            process_->waitForFinished(5000);
        }
        process_.reset();
    }

    quint16 Port() const { return port_; }
    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

private:
    QString program_;
    quint16 port_;
    std::unique_ptr<QProcess> process_;
};

// A misbehaving daemon for the fault cases: it takes connections and either never answers
// or refuses every command with "RPRT -1".
class BadHamlibDaemon : public QObject {
public:
    enum class Kind { Silent, Refusing };
    explicit BadHamlibDaemon(Kind kind) : kind_(kind) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++connections;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    while (socket->canReadLine()) {
                        socket->readLine();
                        ++commands;
                        if (kind_ == Kind::Refusing) socket->write("RPRT -1\n");
                    }
                });
            }
        });
    }
    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(server_.serverPort()); }

    int connections = 0;
    int commands = 0;

private:
    Kind kind_;
    QTcpServer server_;
};

} // namespace telmora::testing
