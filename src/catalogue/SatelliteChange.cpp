#include "catalogue/SatelliteChange.h"

#include "catalogue/CaptureFolder.h"
#include "catalogue/ElementFile.h"
#include "common/MainView.h"
#include "common/UtcClock.h"
#include "reception/CaptureFile.h"

#include <QDir>

namespace telmora {

namespace {

struct ChangeState {
    const SatelliteTable& satellites;
    const QString& captureRoot;
    SelectedElements& selected;
    QString& compactName;
    QString& capturePath;
    CaptureFile& captureFile;
};

// The steps that make the satellite current; the first failure ends them.
FailureKind RunMainSteps(ChangeState& s, MainView& view, const Clock& clock,
                         const ModemRestartStep& restartModem) {
    const QString name = view.SelectedText();
    if (!SelectElements(s.satellites, name, s.selected, s.compactName)) return FailureKind::Other;
    view.ClearPane();
    CleanupCaptureFolder(s.captureRoot, s.compactName, s.captureFile);
    s.capturePath = CapturePathFor(s.captureRoot, s.compactName, UtcNow(clock));
    // Fails while the satellite folder does not exist yet; the closing steps make it.
    const FailureKind opened = s.captureFile.Open(s.capturePath);
    if (opened != FailureKind::None) return opened;
    if (view.IsChecked(Control::Check2) && restartModem) return restartModem();
    return FailureKind::None;
}

bool HasOrdinaryFiles(const QString& folder) {
    return !QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty();
}

// Run whatever way the main steps ended. Their own failures are not reported: a folder
// that cannot be made or a file that cannot be opened leaves no capture file open, and
// the program goes on without recording.
void RunClosingSteps(ChangeState& s) {
    s.captureFile.Close();
    if (!s.compactName.isEmpty()) {
        const QString folder = SatelliteFolder(s.captureRoot, s.compactName);
        // One level only: a capture root that does not exist is not made.
        if (!HasOrdinaryFiles(folder)) QDir().mkdir(folder);
    }
    if (!s.capturePath.isEmpty()) s.captureFile.Open(s.capturePath);
}

} // namespace

void ChangeSatellite(const SatelliteTable& satellites, const QString& captureRoot,
                     SelectedElements& selected, QString& compactName, QString& capturePath,
                     CaptureFile& captureFile, MainView& view, const Clock& clock,
                     const ModemRestartStep& restartModem) {
    ChangeState state{satellites, captureRoot, selected, compactName, capturePath, captureFile};
    const FailureKind failure = RunMainSteps(state, view, clock, restartModem);
    RunClosingSteps(state);
    ReportFailure(view, failure);
}

} // namespace telmora
