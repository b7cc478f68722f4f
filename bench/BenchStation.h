#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

// A station folder for the benchmarks that run the program: conf.ini with a capture root,
// the example station's elements and the KISS server on 127.0.0.1 at port, no downloads.
inline bool WriteBenchStation(const QString& folder, quint16 port) {
    QDir(folder).mkdir(QStringLiteral("captures"));
    QFile conf(QDir(folder).filePath(QStringLiteral("conf.ini")));
    if (!conf.open(QIODevice::WriteOnly)) return false;
    conf.write(QStringLiteral("FILE_PATH=captures\nTCP_SERVER=127.0.0.1\nTCP_PORT=%1\n"
                              "TLEFILE=%2\nTLE_URL=\n")
                   .arg(port)
                   .arg(QStringLiteral(TELMORA_SOURCE_DIR "/examples/amateur.tle"))
                   .toLatin1());
    return true;
}

// Starts the program on that folder, connecting at once and recording everything; headless
// without a display, or the window on the offscreen platform. Its output goes nowhere.
inline void StartBenchStation(QProcess& station, const QString& program, const QString& folder,
                              bool headless) {
    station.setStandardOutputFile(QProcess::nullDevice());
    QStringList arguments{QStringLiteral("--connect"), QStringLiteral("--no-filter"),
                          QStringLiteral("--config-dir"), folder};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (headless) {
        arguments.prepend(QStringLiteral("--headless"));
        environment.remove(QStringLiteral("DISPLAY"));
    } else {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    station.setProcessEnvironment(environment);
    station.start(program, arguments);
    station.waitForStarted();
}
