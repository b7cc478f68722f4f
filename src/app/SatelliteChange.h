#pragma once

#include <QString>

namespace telmora {

class Clock;
class MainView;
class SatelliteTable;
struct CaptureState;
struct SelectedElements;

// Makes the satellite name the current one: takes its elements, empties the output
// pane, cleans its capture folder, makes the folder when it is missing and opens the capture
// file of the present UTC minute (created when missing, never truncated). A failing step
// ends those steps; then the capture file is closed, the satellite folder is created when it
// holds no ordinary files, and the file at CapturePath is opened again. Only "File Already
// Open" and "Disk Not Ready" are reported.
// Returns true when the modem restart is due: every step ran through and Check2 ("start
// soundmodem automatically") is ticked. The caller runs it.
bool ChangeSatellite(const SatelliteTable& satellites, const QString& name,
                     const QString& captureRoot, SelectedElements& selected,
                     CaptureState& capture, MainView& view, const Clock& clock);

} // namespace telmora
