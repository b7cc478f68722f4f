#pragma once

#include "common/Failure.h"

#include <QString>
#include <cstdint>

namespace telmora {

class ProcessControl;

// The modem program this program started, and the server that the status line shows: the
// host and port of conf.ini at first, those of the last sat_app.ini line that a restart
// acted on afterwards (the socket itself always keeps the conf.ini server).
struct ModemState {
    std::int64_t ModemProcessId = 0; // modem program started last; 0 until the first start
    QString shownServer;
    int shownPort = 0;
};

// What sat_app.ini says about the chosen satellite.
struct ModemAssignmentLookup {
    FailureKind failure = FailureKind::None; // reading failed, or an empty line ended the search
    bool matched = false;
    int fieldCount = 0;
    QString host;      // field 2
    QString portField; // field 3 as written
    QString program;   // field 4, the program path
    QString refusal;   // the file was refused unread: why ("sat_app.ini ... is a fifo, ...")
};

// Searches sat_app.ini (at satAppPath) for the first line whose name is exactly chosen
// (case-sensitive, with its blanks). An empty line, or a file without any line, ends the
// search as a failure: such a line has no name to compare. Lines after the match are not read.
ModemAssignmentLookup LookUpModemAssignment(const QString& satAppPath, const QString& chosen);

// The port shown on the status line: the leading number, rounded half to even; false
// when it does not fit an int.
bool DisplayedPort(const QString& portField, int& port);

// The old modem program needs time to let go of the sound card and its port, and the new
// one to open them, before the next step of a restart.
inline constexpr int kModemPauseMinimumMs = 1000;

} // namespace telmora
