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
// symbolic links, files another station has open (their lock) and everything outside the
// folder stay; a folder that is itself a symbolic link is not entered. Does nothing more when no satellite was chosen yet
// (empty compactName). Reports nothing: a step that fails is skipped.
void CleanupCaptureFolder(const QString& captureRoot, const QString& compactName,
                          CaptureFile& captureFile);

// A station's hold on its capture root, so that a second station started on the same
// folder learns of the first. Held (an exclusive flock on the folder) until released or
// destroyed; the folder is not changed.
class CaptureRootLock {
public:
    CaptureRootLock() = default;
    ~CaptureRootLock() { Release(); }
    CaptureRootLock(const CaptureRootLock&) = delete;
    CaptureRootLock& operator=(const CaptureRootLock&) = delete;

    // False when another station (another process, or another lock in this one) holds
    // the folder; true otherwise, also when the folder cannot be opened.
    bool Take(const QString& captureRoot);
    void Release();

private:
    int fd_ = -1;
};

} // namespace telmora
