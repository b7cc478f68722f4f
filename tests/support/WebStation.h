#pragma once

// The station program run headless with its web page on 127.0.0.1 (a port the system picks),
// fed by a KISS server of the test's own, and a raw HTTP/1.1 client to ask it.

#include "support/StationRun.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <memory>

namespace telmora::testing {

struct HttpAnswer {
    int status = 0; // 0: no answer
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    bool closed = false; // the server closed the connection
};

inline HttpAnswer ParseHttpAnswer(const QByteArray& raw) {
    HttpAnswer answer;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0) return answer;
    const QList<QByteArray> lines = raw.left(end).split('\n');
    answer.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            answer.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                  lines[i].mid(colon + 1).trimmed());
    }
    answer.body = raw.mid(end + 4);
    return answer;
}

// Sends the raw request and reads until the server closes (or the time is up).
inline HttpAnswer HttpRaw(quint16 port, const QByteArray& request, int timeoutMs = 10000) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(timeoutMs)) return {};
    socket.write(request);
    QByteArray raw;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && socket.state() == QAbstractSocket::ConnectedState) {
        socket.waitForReadyRead(50);
        raw += socket.readAll();
    }
    raw += socket.readAll();
    HttpAnswer answer = ParseHttpAnswer(raw);
    answer.closed = socket.state() != QAbstractSocket::ConnectedState;
    return answer;
}

inline HttpAnswer HttpGet(quint16 port, const QByteArray& target, const QByteArray& headers = {}) {
    return HttpRaw(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n");
}

class WebStation {
public:
    // extraConf: more conf.ini lines (WEB_TOKEN=..., WEB_LISTEN=... to replace the default).
    explicit WebStation(const QByteArray& extraConf = {}, const QByteArray& listen = "127.0.0.1:0") {
        kiss.listen(QHostAddress::LocalHost, 0);
        QDir(dir.path()).mkdir(QStringLiteral("captures"));
        QFile conf(dir.filePath(QStringLiteral("conf.ini")));
        conf.open(QIODevice::WriteOnly);
        conf.write("FILE_PATH=captures\nTCP_SERVER=127.0.0.1\nTCP_PORT=" +
                   QByteArray::number(kiss.serverPort()) + "\nTLEFILE=" TELMORA_SOURCE_DIR
                   "/examples/amateur.tle\nTLE_URL=\nQTH_LAT=52.0\nQTH_LONG=5.0\n"
                   "WEB_LISTEN=" + listen + "\n" + extraConf);
    }
    ~WebStation() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000)) process.kill();
            process.waitForFinished(5000);
        }
    }

    // Starts the program and waits for its web address (false when none is told in time).
    bool Start(const QString& program, int timeoutMs = 20000) {
        // Its output goes to a file, so that the station never waits for the test to read it.
        process.setStandardOutputFile(dir.filePath(QStringLiteral("station.out")));
        run.Start(program, {QStringLiteral("--headless"), QStringLiteral("--connect"),
                            QStringLiteral("--no-filter"), QStringLiteral("--no-forward"),
                            QStringLiteral("--config-dir"), dir.path()});
        if (!process.waitForStarted(timeoutMs)) return false;
        QDeadlineTimer deadline(timeoutMs);
        const QRegularExpression address(QStringLiteral("web page at http://127\\.0\\.0\\.1:(\\d+)/"));
        while (!deadline.hasExpired()) {
            process.waitForFinished(50);
            Read();
            const QRegularExpressionMatch match = address.match(QString::fromUtf8(output));
            if (match.hasMatch()) {
                port = static_cast<quint16>(match.captured(1).toUInt());
                break;
            }
            if (output.contains("web page not served") || process.state() == QProcess::NotRunning)
                return false;
        }
        if (port == 0) return false;
        if (!kiss.waitForNewConnection(timeoutMs)) return false;
        modem.reset(kiss.nextPendingConnection());
        return modem != nullptr;
    }

    const QByteArray& Read() {
        QFile file(dir.filePath(QStringLiteral("station.out")));
        if (file.open(QIODevice::ReadOnly)) output = file.readAll();
        errors += process.readAllStandardError();
        return output;
    }

    void Send(const QByteArray& bytes) {
        modem->write(bytes);
        modem->flush();
    }

    QTemporaryDir dir;
    QTcpServer kiss;
    std::unique_ptr<QTcpSocket> modem;
    StationRun run;
    QProcess& process = run.Process();
    QByteArray output, errors;
    quint16 port = 0;
};

} // namespace telmora::testing
