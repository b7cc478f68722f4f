#pragma once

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

} // namespace telmora
