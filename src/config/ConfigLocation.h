#pragma once

#include <QString>
#include <QStringList>

namespace telmora {

// Where the station's files (conf.ini, sat_app.ini) live. In order: the folder given on the
// command line; else the program's own folder when it holds conf.ini; else
// $XDG_CONFIG_HOME/telmora (~/.config/telmora when XDG_CONFIG_HOME is unset or relative).
struct ConfigLocation {
    QString dir;              // the folder chosen; empty when none holds conf.ini
    QStringList tried;        // every conf.ini path looked at, in order
    bool explicitDir = false; // chosen by --config-dir
    QString userDir;          // the per-user folder of the last rule
};

// explicitDir: the --config-dir argument (empty when not given); programDir: the folder of
// the program file. With an explicit folder, dir is that folder even without conf.ini.
ConfigLocation LocateConfig(const QString& explicitDir, const QString& programDir);

// The per-user configuration folder: $XDG_CONFIG_HOME/telmora or ~/.config/telmora.
QString UserConfigDir();

} // namespace telmora
