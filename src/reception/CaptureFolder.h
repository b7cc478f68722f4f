#pragma once

#include "common/UtcClock.h"

#include <QString>

namespace telmora {

class CaptureFile;

// Turns a satellite name into one safe path component. The name comes from the element
// file, so it must never climb out of the capture root or split into several folders:
// "/" and "\" (the separator here and on the stations that write element files), NUL and
// every other control character become "_", and so does each character of a name that is
// "." or "..". An empty name gives "_". Other characters, letter case included, stay.
QString SafePathComponent(const QString& name);

// The folder of one satellite's capture files: the capture root, "/", the satellite's
// compact name (blanks removed, made safe). The capture root is used as configured.
QString SatelliteFolder(const QString& captureRoot, const QString& compactName);

// "<compact name in lower case>_ddmmyyyy_hhmm.kss" for the UTC minute of utc.
QString CaptureFileName(const QString& compactName, const UtcDateTime& utc);

// The full path of the capture file of that satellite and minute.
QString CapturePathFor(const QString& captureRoot, const QString& compactName,
                       const UtcDateTime& utc);

// Closes the capture file, then deletes exactly the regular files of length 0 in the
// current satellite's folder, found by their real names. Sub-folders, files with data,
// symbolic links and everything outside the folder stay; a folder that is itself a
// symbolic link is not entered. Does nothing more when no satellite was chosen yet
// (empty compactName). Reports nothing: a step that fails is skipped.
void CleanupCaptureFolder(const QString& captureRoot, const QString& compactName,
                          CaptureFile& captureFile);

} // namespace telmora
