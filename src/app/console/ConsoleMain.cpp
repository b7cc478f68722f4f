#include "app/console/ConsoleMain.h"

#include "app/console/HeadlessStation.h"
#include "app/console/TerminationSignals.h"
#include "common/PosixProcessControl.h"
#include "common/UtcClock.h"
#include "config/ConfigLocation.h"
#include "reception/QtTcpSocket.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

namespace telmora {

namespace {

int RunHeadless(const StationOptions& options, const QString& configDir) {
    SystemClock clock;
    QtTcpSocket socket;
    PosixProcessControl processes;
    HeadlessStation station(options, clock, socket, processes);
    TerminationSignals termination([&station](int) {
        station.Stop();
        QCoreApplication::exit(0);
    });
    if (!station.Start(configDir)) {
        station.Stop();
        return 1;
    }
    const int status = QCoreApplication::exec();
    station.Stop();
    return status;
}

} // namespace

QString NoConfigLine(const QStringList& tried) {
    return QStringLiteral("telmora: conf.ini not found (looked for %1)")
        .arg(tried.join(QStringLiteral(", ")));
}

int RunWithoutDisplay(const StationOptions& options) {
    const ConfigLocation location =
        LocateConfig(options.configDir, QCoreApplication::applicationDirPath());
    if (location.dir.isEmpty() || !QFileInfo::exists(location.dir + QStringLiteral("/conf.ini"))) {
        std::fprintf(stderr, "%s\n", qPrintable(NoConfigLine(location.tried)));
        return 1;
    }
    switch (options.action) {
    case StationOptions::Action::Passes:
    case StationOptions::Action::UpdateElements:
        std::fprintf(stderr, "telmora: this action is not available in this build\n");
        return 1;
    default:
        return RunHeadless(options, location.dir);
    }
}

} // namespace telmora
