#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace telmora::testing {

// The peak resident memory of a process, from /proc, in KiB (0 when it has gone).
inline long PeakRssKib(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

} // namespace telmora::testing
