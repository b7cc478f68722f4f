#include "reception/MonitorLine.h"

#include "reception/Ax25.h"

namespace telmora {

namespace {
constexpr quint8 kDataFrame = 0;
}

QString MonitorText(const KissFrame& frame) {
    if (frame.command != kDataFrame)
        return QStringLiteral("[KISS command %1, port %2, %3 %4]")
            .arg(frame.command)
            .arg(frame.port)
            .arg(frame.data.size())
            .arg(frame.data.size() == 1 ? "byte" : "bytes");
    const QString text = MonitorText(QByteArrayView(frame.data));
    return frame.port == 0 ? text : QStringLiteral("[port %1] ").arg(frame.port) + text;
}

QString MonitorLine(const QString& timestamp23, const KissFrame& frame) {
    return timestamp23 + QStringLiteral(" UTC ") + MonitorText(frame);
}

} // namespace telmora
