/*
 * Decides what a run without a display does. It finds conf.ini, setting up a first run when
 * needed, and then does one of three things: answers the passes action, answers the element-update
 * action, or runs the headless station until the event loop ends. For the station, signal handling
 * is set up before start-up. Forwarding, element updates, following and the web page are then
 * started in that order. Problems in conf.ini and in the element file go to stderr with a
 * "telmora:" prefix and do not stop the run.
 */
#include "app/console/ConsoleMain.h"

#include "app/PassesCommand.h"
#include "app/UpdateElementsCommand.h"
#include "app/console/ConsoleView.h"
#include "app/console/HeadlessStation.h"
#include "app/console/TerminationSignals.h"
#include "catalogue/ElementFile.h"
#include "common/PosixProcessControl.h"
#include "common/UtcClock.h"
#include "config/ConfigLocation.h"
#include "config/FirstRun.h"
#include "config/StationConfigReader.h"
#include "reception/QtTcpSocket.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>
#include <memory>

namespace telmora {

namespace {

// The clock, socket and process control are declared before the station, so they are destroyed
// after it. The first termination signal stops the station and ends exec() with status 0. A failed
// start also calls Stop, so whatever Start had set up is shut down, and returns 1.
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
    station.Controller().StartForwarding(!options.noForward);
    station.Controller().StartAutomaticElementUpdates();
    if (options.follow) station.Controller().SetFollow(true);
    QString webError;
    // A page that is not served is only reported; the station runs on without it.
    if (!station.Controller().StartWeb(&webError))
        std::fprintf(stderr, "telmora: %s\n", qPrintable(webError));
    // Stop runs again after the loop; when the signal callback has already stopped the station,
    // stopped_ makes this second call change nothing.
    const int status = QCoreApplication::exec();
    station.Stop();
    return status;
}

// conf.ini for a command-line action, its problems told on err.
StationConfig ReadConfigForAction(const QString& configDir, QTextStream& err) {
    // The problems are printed, but the action still goes on with the config that the reader
    // returned.
    const StationConfigRead read =
        ReadStationConfigFile(configDir + QStringLiteral("/conf.ini"), configDir);
    for (const QString& problem : read.problems)
        err << "telmora: " << problem << Qt::endl;
    return read.config;
}

} // namespace

// Example: tried {"/a", "/b"} gives "telmora: conf.ini not found (looked for /a, /b)".
QString NoConfigLine(const QStringList& tried) {
    return QStringLiteral("telmora: conf.ini not found (looked for %1)")
        .arg(tried.join(QStringLiteral(", ")));
}

int RunWithoutDisplay(const StationOptions& options) {
    ConfigLocation location =
        LocateConfig(options.configDir, QCoreApplication::applicationDirPath());
    QString firstRun;
    SetUpFirstRun(location, QCoreApplication::applicationDirPath(), firstRun);
    // The first-run message is printed before the conf.ini check, so it shows even when the run
    // then ends with status 1.
    if (!firstRun.isEmpty()) std::fprintf(stderr, "telmora: %s\n", qPrintable(firstRun));
    // An empty folder and a folder without conf.ini both end with status 1, naming every place
    // tried.
    if (location.dir.isEmpty() || !QFileInfo::exists(location.dir + QStringLiteral("/conf.ini"))) {
        std::fprintf(stderr, "%s\n", qPrintable(NoConfigLine(location.tried)));
        return 1;
    }
    QTextStream out(stdout);
    QTextStream err(stderr);
    switch (options.action) {
    case StationOptions::Action::Passes: {
        const StationConfig config = ReadConfigForAction(location.dir, err);
        ConsoleView view;
        auto satellites = std::make_unique<SatelliteTable>();
        QStringList warnings;
        // The element file fills the view's Combo1 list, whose count then goes to the passes
        // command; warnings are printed but do not stop it.
        LoadElementFile(config.TLEFILE, *satellites, view, &warnings);
        for (const QString& warning : warnings)
            err << "telmora: " << warning << Qt::endl;
        SystemClock clock;
        return RunPassesCommand(options.actionArguments, config, *satellites,
                                view.ListCount(Control::Combo1), clock, out, err);
    }
    case StationOptions::Action::UpdateElements:
        return RunUpdateElementsCommand(ReadConfigForAction(location.dir, err), location.dir, out,
                                        err);
    default:
        // Any other action runs the headless station in the folder where conf.ini was found.
        return RunHeadless(options, location.dir);
    }
}

} // namespace telmora
