/*
 * Entry point. It parses the arguments and answers a usage error (status 2), the version action
 * and the help action before any Qt application exists. Otherwise it starts a QCoreApplication for
 * the runs without a display, or a QApplication with the main window. The window's run locates
 * conf.ini and sets up a first run just as the console run does. It then starts the form, runs the
 * event loop, and terminates the controller once the loop returns.
 */
#include "app/AppController.h"
#include "app/CommandLine.h"
#include "app/console/ConsoleMain.h"
#include "app/window/Form1.h"
#include "common/PosixProcessControl.h"
#include "common/UtcClock.h"
#include "common/Version.h"
#include "config/ConfigLocation.h"
#include "config/FirstRun.h"
#include "reception/QtTcpSocket.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>

namespace {

int RunWindow(int argc, char* argv[], const telmora::StationOptions& options) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Telmora"));
    telmora::ConfigLocation location =
        telmora::LocateConfig(options.configDir, QCoreApplication::applicationDirPath());
    QString firstRun;
    telmora::SetUpFirstRun(location, QCoreApplication::applicationDirPath(), firstRun);
    if (!firstRun.isEmpty()) std::fprintf(stderr, "telmora: %s\n", qPrintable(firstRun));
    telmora::SystemClock clock;
    telmora::QtTcpSocket socket;
    telmora::PosixProcessControl processes;
    // The form is made after the application, clock, socket and process control it uses, so all of
    // them outlive it.
    telmora::Form1 form(clock, socket, processes);
    // Without conf.ini the start-up shows its message box in the program's own folder.
    form.SetApplicationDirectory(location.dir.isEmpty() ? QCoreApplication::applicationDirPath()
                                                        : location.dir);
    form.ApplyOptions(options);
    // A first-run message goes both to stderr and to a notice in the window.
    if (!firstRun.isEmpty()) form.ShowNotice(firstRun);
    // Without conf.ini the start-up has shown its message and the program ends here.
    if (!form.Start(options.satellite)) return 1;
    form.Controller().StartAutomaticElementUpdates();
    form.show();
    const int status = app.exec();
    // The controller is terminated after the loop ends, while the form still exists.
    form.Controller().Terminate();
    return status;
}

} // namespace

int main(int argc, char* argv[]) {
    QStringList arguments;
    // argv[0] is skipped, and each argument is decoded from the local 8-bit encoding.
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const telmora::StationOptions options = telmora::ParseCommandLine(arguments);
    using Action = telmora::StationOptions::Action;
    switch (options.action) {
    case Action::UsageError:
        std::fprintf(stderr, "telmora: %s\n\n%s", qPrintable(options.error),
                     qPrintable(telmora::UsageText()));
        return 2;
    case Action::Version:
        std::printf("Telmora %s\n", telmora::kTelmoraVersion);
        return 0;
    case Action::Help:
        std::printf("%s", qPrintable(telmora::UsageText()));
        return 0;
    default:
        break;
    }
    if (telmora::NeedsNoDisplay(options)) {
        // Without a window nothing needs the GLib main loop; Qt's own dispatcher wakes for
        // a chunk with fewer system calls and less work.
        if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Telmora"));
        return telmora::RunWithoutDisplay(options);
    }
    // Everything else needs a display and runs the window.
    return RunWindow(argc, argv, options);
}
