#pragma once

#include <QString>
#include <QStringList>

namespace telmora {

// What the command line asks for.
struct StationOptions {
    enum class Action {
        Run,            // the station: the window, or headless
        Version,        // print the version and end
        Help,           // print the usage and end
        Passes,         // --passes: print the coming passes and end
        UpdateElements, // --update-elements: bring the element file up to date and end
        UsageError,     // an unknown or incomplete option: usage on stderr, exit status 2
    };
    Action action = Action::Run;
    bool headless = false;       // no window, no display needed
    bool connect = false;        // as ticking "TCP client"
    bool noFilter = false;       // as unticking "filter if the satellite is not visible"
    bool modem = false;          // as ticking "start soundmodem automatically"
    bool follow = false;         // follow the passes of the FOLLOW satellites
    bool noForward = false;      // post no frame to the telemetry servers in this run
    QString telemetry = QStringLiteral("text"); // headless lines of decoded frames: text, json, off
    QString satellite;           // chosen at start instead of the first
    QString configDir;           // --config-dir
    QStringList actionArguments; // the words that belong to --passes
    QString error;               // what was wrong, for UsageError
};

// Reads the arguments (without the program name).
StationOptions ParseCommandLine(const QStringList& arguments);

// The usage text of --help and of usage errors.
QString UsageText();

// True when the options can be served without a display.
bool NeedsNoDisplay(const StationOptions& options);

} // namespace telmora
