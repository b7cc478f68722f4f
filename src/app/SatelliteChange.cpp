#include "app/SatelliteChange.h"

#include "catalogue/ElementFile.h"
#include "reception/CaptureFolder.h"
#include "common/MainView.h"
#include "common/UtcClock.h"
#include "reception/CaptureState.h"

#include <QDir>

namespace telmora {

namespace {

bool HasOrdinaryFiles(const QString& folder) {
    return !QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty();
}

// One level only: a capture root that does not exist is not made.
void MakeSatelliteFolder(const QString& captureRoot, const QString& compactName) {
    if (compactName.isEmpty()) return;
    const QString folder = SatelliteFolder(captureRoot, compactName);
    if (!HasOrdinaryFiles(folder)) QDir().mkdir(folder);
}

// The steps that make the satellite current; the first failure ends them.
FailureKind RunMainSteps(const SatelliteTable& satellites, const QString& name,
                         const QString& captureRoot, SelectedElements& selected,
                         CaptureState& capture, MainView& view, const Clock& clock) {
    if (!SelectElements(satellites, name, selected, capture.CompactName)) return FailureKind::Other;
    view.ClearPane();
    CleanupCaptureFolder(captureRoot, capture.CompactName, capture.file);
    capture.CapturePath = CapturePathFor(captureRoot, capture.CompactName, UtcNow(clock));
    // A new satellite's folder is made first, so that its first choice records and runs
    // the modem restart like every later one.
    MakeSatelliteFolder(captureRoot, capture.CompactName);
    return capture.file.Open(capture.CapturePath);
}

// Run whatever way the main steps ended. Their own failures are not reported: a folder
// that cannot be made or a file that cannot be opened leaves no capture file open, and
// the program goes on without recording.
void RunClosingSteps(const QString& captureRoot, CaptureState& capture) {
    capture.file.Close();
    MakeSatelliteFolder(captureRoot, capture.CompactName);
    if (!capture.CapturePath.isEmpty()) capture.file.Open(capture.CapturePath);
}

} // namespace

bool ChangeSatellite(const SatelliteTable& satellites, const QString& name,
                     const QString& captureRoot, SelectedElements& selected,
                     CaptureState& capture, MainView& view, const Clock& clock) {
    const FailureKind failure =
        RunMainSteps(satellites, name, captureRoot, selected, capture, view, clock);
    RunClosingSteps(captureRoot, capture);
    ReportFailure(view, failure);
    return failure == FailureKind::None && view.IsChecked(Control::Check2);
}

} // namespace telmora
