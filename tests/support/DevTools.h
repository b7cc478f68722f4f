/*
 * Starts the chromium browser headless with a fresh temporary profile and drives one of its pages
 * over the DevTools protocol. Start launches the browser, reads the debugging port it picked from
 * its standard error, asks for the target list until a page appears, then upgrades a TCP socket to
 * a WebSocket on that page's path. Call, Evaluate and Screenshot all go through that one socket,
 * so Start must have returned true first. Outgoing messages are masked single frames. Incoming
 * bytes wait in in_ until NextMessage can cut whole frames from them, and fragments of a message
 * build up in partial_.
 */
#pragma once

// Debian's chromium, headless, driven over its DevTools protocol on 127.0.0.1: a WebSocket
// client just large enough for the protocol's text messages.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include "support/WebStation.h"

namespace telmora::testing {

class HeadlessChromium {
public:
    // Empty when no chromium is on the PATH, so a test can check this before calling Start.
    static QString Program() {
        return QStandardPaths::findExecutable(QStringLiteral("chromium"));
    }

    // The socket is dropped before the browser is stopped. The browser gets 5 s to end after
    // terminate and is killed only if it is still running.
    ~HeadlessChromium() {
        socket_.abort();
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000)) process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // Starts the browser on url and attaches to its page. False (with why) when it cannot.
    bool Start(const QString& url, QString& why, int timeoutMs = 30000) {
        // Port 0 lets the browser choose its own debugging port, which is why Start then has to
        // read it back from standard error. The per-instance profile keeps runs from sharing
        // browser state.
        process_.start(Program(),
                       {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                        QStringLiteral("--disable-gpu"), QStringLiteral("--disable-quic"),
                        QStringLiteral("--no-first-run"),
                        QStringLiteral("--disable-background-networking"),
                        QStringLiteral("--disable-component-update"),
                        QStringLiteral("--disable-sync"), QStringLiteral("--hide-scrollbars"),
                        QStringLiteral("--user-data-dir=") + profile_.path(),
                        QStringLiteral("--remote-debugging-address=127.0.0.1"),
                        QStringLiteral("--remote-debugging-port=0"),
                        QStringLiteral("--window-size=1280,900"), url});
        if (!process_.waitForStarted(timeoutMs)) {
            why = QStringLiteral("chromium did not start");
            return false;
        }
        // One deadline covers every wait that follows, so timeoutMs bounds the whole attach after
        // the process has started, not each step.
        QDeadlineTimer deadline(timeoutMs);
        QByteArray err;
        const QRegularExpression listening(QStringLiteral("ws://127\\.0\\.0\\.1:(\\d+)/"));
        quint16 port = 0;
        while (!deadline.hasExpired() && port == 0) {
            process_.waitForReadyRead(100);
            err += process_.readAllStandardError();
            const QRegularExpressionMatch m = listening.match(QString::fromUtf8(err));
            if (m.hasMatch()) port = static_cast<quint16>(m.captured(1).toUInt());
        }
        if (port == 0) {
            why = QStringLiteral("chromium told no DevTools address: ") + QString::fromUtf8(err);
            return false;
        }
        // The page's target.
        QString path;
        // Polled every 100 ms until the browser lists a page target. If several pages are listed,
        // the last one wins. Only the path of its debugger URL is kept, because the socket reuses
        // the port found above.
        while (!deadline.hasExpired() && path.isEmpty()) {
            const HttpAnswer list = HttpGet(port, "/json/list");
            for (const QJsonValue& target : QJsonDocument::fromJson(list.body).array())
                if (target[QStringLiteral("type")].toString() == QLatin1String("page"))
                    path = QUrl(target[QStringLiteral("webSocketDebuggerUrl")].toString()).path();
            if (path.isEmpty()) QThread::msleep(100);
        }
        if (path.isEmpty()) {
            why = QStringLiteral("chromium shows no page");
            return false;
        }
        socket_.connectToHost(QHostAddress::LocalHost, port);
        if (!socket_.waitForConnected(timeoutMs)) return false;
        // The handshake key is fixed. Only the 101 status line of the answer is checked, not its
        // accept header.
        socket_.write("GET " + path.toUtf8() +
                      " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        while (!deadline.hasExpired() && !in_.contains("\r\n\r\n")) {
            socket_.waitForReadyRead(100);
            in_ += socket_.readAll();
        }
        if (!in_.startsWith("HTTP/1.1 101")) {
            why = QStringLiteral("no WebSocket to the page");
            return false;
        }
        // Bytes read past the blank line already belong to the first frames, so they stay in in_
        // for NextMessage.
        in_ = in_.mid(in_.indexOf("\r\n\r\n") + 4);
        return true;
    }

    // One protocol call; its "result", or an empty object.
    QJsonObject Call(const QString& method, const QJsonObject& params = {}, int timeoutMs = 10000) {
        // Ids rise from 1. Any message with another id, such as an event or a late answer to a
        // timed-out call, is read and discarded while this call waits.
        const int id = ++nextId_;
        SendText(QJsonDocument(QJsonObject{{QStringLiteral("id"), id},
                                           {QStringLiteral("method"), method},
                                           {QStringLiteral("params"), params}})
                     .toJson(QJsonDocument::Compact));
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            QByteArray message;
            // Frames already buffered are drained before the socket is polled again. A closed
            // socket or an expired deadline both give an empty object.
            while (NextMessage(message)) {
                const QJsonObject object = QJsonDocument::fromJson(message).object();
                if (object[QStringLiteral("id")].toInt() == id)
                    return object[QStringLiteral("result")].toObject();
            }
            if (socket_.state() != QAbstractSocket::ConnectedState) return {};
            socket_.waitForReadyRead(50);
            in_ += socket_.readAll();
        }
        return {};
    }

    // The value of a JavaScript expression in the page.
    QJsonValue Evaluate(const QString& expression) {
        // When the call fails or the expression gives no value, the lookups run on empty objects
        // and the result is an undefined QJsonValue.
        return Call(QStringLiteral("Runtime.evaluate"),
                    {{QStringLiteral("expression"), expression},
                     {QStringLiteral("returnByValue"), true}})[QStringLiteral("result")]
            .toObject()[QStringLiteral("value")];
    }

    // A PNG of the page at the given size.
    QByteArray Screenshot(int width, int height, bool mobile) {
        // After the viewport override, the pauses and the synthetic resize event give the page's
        // scripts time to lay out again. A failed capture has no "data", so it decodes to an empty
        // array.
        Call(QStringLiteral("Emulation.setDeviceMetricsOverride"),
             {{QStringLiteral("width"), width}, {QStringLiteral("height"), height},
              {QStringLiteral("deviceScaleFactor"), 1}, {QStringLiteral("mobile"), mobile}});
        QThread::msleep(300);
        Evaluate(QStringLiteral("window.dispatchEvent(new Event('resize'))"));
        QThread::msleep(300);
        return QByteArray::fromBase64(
            Call(QStringLiteral("Page.captureScreenshot"), {{QStringLiteral("format"), "png"}})
                [QStringLiteral("data")]
                    .toString()
                    .toLatin1());
    }

    QProcess& Process() { return process_; }

private:
    // Builds one final text frame (0x81). Client frames are masked, so the length byte carries
    // 0x80 and every payload byte is XORed with a random 4-byte key. Payloads under 126 bytes fit
    // in the length byte. Longer ones use marker 126 plus a 16-bit big-endian length, so 300 bytes
    // become FE 01 2C.
    void SendText(const QByteArray& text) {
        QByteArray frame;
        frame += char(0x81);
        if (text.size() < 126) {
            frame += char(0x80 | text.size());
        } else {
            frame += char(0x80 | 126);
            frame += char((text.size() >> 8) & 0xff);
            frame += char(text.size() & 0xff);
        }
        const quint32 mask = QRandomGenerator::global()->generate();
        const char key[4] = {char(mask >> 24), char(mask >> 16), char(mask >> 8), char(mask)};
        frame.append(key, 4);
        for (qsizetype i = 0; i < text.size(); ++i)
            frame += char(text[i] ^ key[i % 4]);
        socket_.write(frame);
        socket_.flush();
    }

    // Takes one whole text message off the input, if one is there.
    bool NextMessage(QByteArray& message) {
        // Returns false without consuming anything while a header or payload is still incomplete.
        // With length byte 126 the real length is the next two bytes, with 127 the next eight.
        for (;;) {
            if (in_.size() < 2) return false;
            const auto opcode = static_cast<quint8>(in_[0]) & 0x0f;
            qint64 length = static_cast<quint8>(in_[1]) & 0x7f;
            qsizetype header = 2;
            if (length == 126) {
                if (in_.size() < 4) return false;
                length = (qint64(quint8(in_[2])) << 8) | quint8(in_[3]);
                header = 4;
            } else if (length == 127) {
                if (in_.size() < 10) return false;
                length = 0;
                for (int i = 2; i < 10; ++i)
                    length = (length << 8) | quint8(in_[i]);
                header = 10;
            }
            if (in_.size() < header + length) return false;
            const QByteArray payload = in_.mid(header, length);
            const bool final = static_cast<quint8>(in_[0]) & 0x80;
            in_.remove(0, header + length);
            // Text (1) and continuation (0) payloads collect in partial_ until a frame with the
            // FIN bit ends the message. Frames with any other opcode are removed and skipped.
            if (opcode == 0x1 || opcode == 0x0) {
                partial_ += payload;
                if (final) {
                    message = partial_;
                    partial_.clear();
                    return true;
                }
            }
        }
    }

    // Declared before process_, so the profile folder is removed only after the destructor body
    // has stopped the browser.
    QTemporaryDir profile_;
    QProcess process_;
    QTcpSocket socket_;
    // in_ holds received bytes not yet cut into frames; partial_ holds the fragments of an
    // unfinished message.
    QByteArray in_, partial_;
    int nextId_ = 0;
};

} // namespace telmora::testing
