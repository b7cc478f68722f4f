#pragma once

#include "app/CommandLine.h"

namespace telmora {

// Runs what needs no display (the headless station and the command-line actions) inside a
// QCoreApplication that the caller made. Returns the exit status.
int RunWithoutDisplay(const StationOptions& options);

// The line that says where conf.ini was looked for, when it was found nowhere.
QString NoConfigLine(const QStringList& tried);

} // namespace telmora
