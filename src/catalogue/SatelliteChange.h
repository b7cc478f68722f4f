#pragma once

#include "common/Failure.h"

#include <QString>
#include <functional>

namespace telmora {

class CaptureFile;
class Clock;
class MainView;
class SatelliteTable;
struct SelectedElements;

// The modem restart that a satellite change runs while "start soundmodem automatically" is
// ticked; its failure counts as a failure of the change.
using ModemRestartStep = std::function<FailureKind()>;

// Makes Combo1's chosen satellite the current one: takes its elements, empties the output
// pane, cleans its capture folder, opens the capture file of the present UTC minute (created
// when missing, never truncated) and, with Check2 ticked, restarts its modem program.
// A failing step ends those steps; then the capture file is closed, the satellite folder is
// created when it holds no ordinary files, and the file at capturePath is opened again.
// Only "File Already Open" and "Disk Not Ready" are reported.
void ChangeSatellite(const SatelliteTable& satellites, const QString& captureRoot,
                     SelectedElements& selected, QString& compactName, QString& capturePath,
                     CaptureFile& captureFile, MainView& view, const Clock& clock,
                     const ModemRestartStep& restartModem);

} // namespace telmora
