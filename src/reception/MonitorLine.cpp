/*
 * Turns one KISS frame into a single monitor line: non-data commands get a bracketed summary, and
 * data frames get the monitor text of their payload, with a port prefix when the port is not 0.
 */
#include "reception/MonitorLine.h"

#include "reception/Ax25.h"

namespace telmora {

namespace {
constexpr quint8 kDataFrame = 0;
}

QByteArray MonitorBytes(const KissFrame& frame) {
    // For example, command 1 on port 0 with 1 data byte gives "[KISS command 1, port 0, 1 byte]".
    if (frame.command != kDataFrame)
        return QStringLiteral("[KISS command %1, port %2, %3 %4]")
            .arg(frame.command)
            .arg(frame.port)
            .arg(frame.data.size())
            .arg(frame.data.size() == 1 ? "byte" : "bytes")
            .toLatin1();
    // The view overload formats the payload alone; the port prefix is added around its text.
    if (frame.port == 0) return MonitorBytes(QByteArrayView(frame.data));
    return "[port " + QByteArray::number(frame.port) + "] " + MonitorBytes(QByteArrayView(frame.data));
}

QString MonitorText(const KissFrame& frame) {
    return QString::fromLatin1(MonitorBytes(frame));
}

QString MonitorLine(const QString& timestamp23, const KissFrame& frame) {
    return timestamp23 + QStringLiteral(" UTC ") + MonitorText(frame);
}

} // namespace telmora
