/*
 * Writes and watches a shell script that plays a modem program, which talks to the test only
 * through marker files beside it. WaitForScriptStart polls for the .started marker with the event
 * loop running and reads the pid from it, and the small file helpers read and create such markers.
 */
#include "ModemScript.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace telmora::testing {

QString WriteModemScript(const QString& dir, const QString& name) {
    const QString path = dir + QLatin1Char('/') + name;
    QFile file(path);
    // If the file cannot be opened, the path is still returned, with no script written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return path;
    const QByteArray me = QFile::encodeName(path);
    // The pid goes to a temporary name and is then moved into place, so a reader never sees a
    // half-written .started file; 2400 rounds of 0.05 s bound the wait at about 120 s.
    QByteArray text =
        "#!/bin/sh\n"
        "me='" +
        me +
        "'\n"
        "trap 'echo terminated > \"$me.terminated\"; exit 1' TERM\n"
        "echo $$ > \"$me.started.tmp\" && mv \"$me.started.tmp\" \"$me.started\"\n"
        "i=0\n"
        "while [ ! -e \"$me.stop\" ] && [ $i -lt 2400 ]; do sleep 0.05; i=$((i+1)); done\n"
        "echo stopped > \"$me.stopped\"\n";
    file.write(text);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                        QFile::ExeGroup);
    return path;
}

long WaitForScriptStart(const QString& scriptPath, int timeoutMs) {
    const QString started = scriptPath + QStringLiteral(".started");
    QDeadlineTimer deadline(timeoutMs);
    while (!QFileInfo::exists(started) && !deadline.hasExpired())
        QTest::qWait(10);
    // On timeout the file is missing, so ReadSmallFile gives an empty string and toLong gives 0.
    return ReadSmallFile(started).toLong();
}

QString ReadSmallFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

bool FileExists(const QString& path) {
    return QFileInfo::exists(path);
}

void TouchFile(const QString& path) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.close();
}

} // namespace telmora::testing
