#pragma once

#include "config/ConfigLocation.h"

#include <QString>

namespace telmora {

// First run of an installed program: with no conf.ini anywhere, the example station that
// the package ships is copied into the user's configuration folder so that the program can
// go on without any set-up.

// The example station shipped with the program: <prefix>/share/telmora/examples beside
// <prefix>/bin, the program's folder. Empty when that folder does not exist or holds no
// conf.ini (a program run from its build folder).
QString PackagedExampleDir(const QString& programDir);

// Where first-run captures go: $XDG_DATA_HOME/telmora/captures, or
// ~/.local/share/telmora/captures when XDG_DATA_HOME is unset or relative.
QString UserCapturesDir();

// Copies the example's conf.ini, its element file (TLEFILE) and sat_app.ini into configDir
// (created), with FILE_PATH set to capturesDir (created). Files already in configDir are
// never replaced: a conf.ini there makes it fail. On success message says what was done,
// in one line; on failure why not, and nothing has been left half-written.
bool InstallExampleStation(const QString& exampleDir, const QString& configDir,
                           const QString& capturesDir, QString& message);

// The first-run rule as start-up applies it, in the window and on the command line alike:
// when no conf.ini was found (location.dir empty), no --config-dir was given and the program
// is an installed one (PackagedExampleDir finds the example beside it), the example station
// is installed into location.userDir with its captures in UserCapturesDir(), and
// location.dir becomes location.userDir. Returns whether it did so; message then says what
// was done, or, when the copy failed, why (location stays without a folder). With nothing
// to do message stays empty.
bool SetUpFirstRun(ConfigLocation& location, const QString& programDir, QString& message);

} // namespace telmora
