#pragma once

#include "reception/CaptureFile.h"
#include "reception/CaptureFolder.h"

#include <QString>

namespace telmora {

// What the recorder holds: the current satellite's folder name and the one open capture file.
struct CaptureState {
    QString CompactName; // current satellite's name without blanks; empty until chosen
    QString CapturePath; // current capture file; empty until the first satellite change
    CaptureFile file;
    CaptureRootLock rootLock; // held from start-up: tells a second station on the folder
};

} // namespace telmora
