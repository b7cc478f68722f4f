#pragma once

#include <QString>

namespace telmora::testing {

// A stand-in modem program: an executable shell script at dir/name that
//   - writes its process id to <path>.started when it starts,
//   - writes "terminated" to <path>.terminated and exits when SIGTERM arrives,
//   - exits by itself when <path>.stop appears, or after about two minutes at most,
//     so a failing test never leaves it behind.
// Returns the script's path.
QString WriteModemScript(const QString& dir, const QString& name);

// Waits (with the event loop running) until the script wrote its .started file and
// returns the pid in it, or 0 when it did not start within the bound.
long WaitForScriptStart(const QString& scriptPath, int timeoutMs = 20000);

// Reads a small text file, trimmed; empty when it does not exist.
QString ReadSmallFile(const QString& path);
bool FileExists(const QString& path);
void TouchFile(const QString& path);

} // namespace telmora::testing
