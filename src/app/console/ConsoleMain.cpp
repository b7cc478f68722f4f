#include "app/console/ConsoleMain.h"

#include "app/UpdateElementsCommand.h"
#include "app/console/HeadlessStation.h"
#include "app/console/TerminationSignals.h"
#include "common/PosixProcessControl.h"
#include "common/UtcClock.h"
#include "config/ConfigLocation.h"
#include "config/StationConfigReader.h"
#include "reception/QtTcpSocket.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>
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
    station.Controller().StartAutomaticElementUpdates();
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
        std::fprintf(stderr, "telmora: this action is not available in this build\n");
        return 1;
    case StationOptions::Action::UpdateElements: {
        const StationConfigRead read =
            ReadStationConfigFile(location.dir + QStringLiteral("/conf.ini"), location.dir);
        QTextStream out(stdout);
        QTextStream err(stderr);
        for (const QString& problem : read.problems)
            err << "telmora: " << problem << Qt::endl;
        return RunUpdateElementsCommand(read.config, location.dir, out, err);
    }
    default:
        return RunHeadless(options, location.dir);
    }
}

} // namespace telmora
