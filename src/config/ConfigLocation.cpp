/*
 * Chooses the folder holding conf.ini and records every conf.ini path looked at, so a caller can
 * report where it searched. An explicit folder wins outright; otherwise the program folder and
 * then the per-user folder are tried, in that order.
 */
#include "config/ConfigLocation.h"

#include <QDir>
#include <QFileInfo>

namespace telmora {

namespace {

bool HoldsConf(const QString& dir) {
    return QFileInfo::exists(dir + QStringLiteral("/conf.ini"));
}

} // namespace

QString UserConfigDir() {
    // A relative XDG_CONFIG_HOME is invalid and to be ignored.
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString base = !xdg.isEmpty() && QDir::isAbsolutePath(xdg)
                             ? xdg
                             : QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/telmora"));
}

ConfigLocation LocateConfig(const QString& explicitDir, const QString& programDir) {
    ConfigLocation location;
    location.userDir = UserConfigDir();
    if (!explicitDir.isEmpty()) {
        location.explicitDir = true;
        // The folder is made absolute without checking for conf.ini; the one tried path is
        // recorded for reporting.
        location.dir = QDir(explicitDir).absolutePath();
        location.tried.append(location.dir + QStringLiteral("/conf.ini"));
        return location;
    }
    for (const QString& candidate : {programDir, location.userDir}) {
        // An empty programDir is skipped and is not recorded in tried.
        if (candidate.isEmpty()) continue;
        location.tried.append(candidate + QStringLiteral("/conf.ini"));
        if (HoldsConf(candidate)) {
            location.dir = candidate;
            return location;
        }
    }
    return location;
}

} // namespace telmora
