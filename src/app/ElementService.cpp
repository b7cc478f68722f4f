/*
 * Downloads and merges element sets on request or, once automatic updates are on, whenever the
 * stored update times say one is due, then refreshes the satellite list. The first UpdateElements
 * builds one ElementUpdate from the configuration, including the transmitter download, and wires
 * its Finished signal to OnFinished. Tick counts calls and runs CheckDue every sixtieth one.
 * OnFinished reports the summary, reloads only when something was written, and then runs
 * afterUpdate and updated in that order.
 */
#include "app/ElementService.h"

#include "app/AppState.h"
#include "app/SatelliteService.h"
#include "app/TrackingService.h"
#include "catalogue/ElementFile.h"
#include "catalogue/ElementUpdate.h"
#include "common/EventLines.h"
#include "common/MainView.h"

#include <QDateTime>

namespace telmora {

ElementService::ElementService(AppState& state, MainView& view, const Clock& clock,
                               EventLines& events, SatelliteService& satellites,
                               TrackingService& tracking)
    : state_(state), view_(view), clock_(clock), events_(events), satellites_(satellites),
      tracking_(tracking) {}

void ElementService::UpdateElements() {
    // The update object is built once, on the first request, and is reused after that, so the
    // configuration is read into its settings only here.
    if (update_ == nullptr) {
        ElementUpdateSettings settings = ElementUpdateSettingsFor(
            state_.config.TLEFILE, state_.configDir, state_.config.TLE_URL,
            state_.config.TLE_UPDATE_H, state_.config.DOWNLOAD_TIMEOUT_S);
        AddTransmitterDownload(settings, state_.config.TRANSMITTERS_URL);
        update_ = new ElementUpdate(settings, clock_, this);
        connect(update_, &ElementUpdate::Finished, this,
                [this](const ElementUpdateSummary& summary) { OnFinished(summary); });
    }
    // A request made while an update is already running is dropped rather than queued.
    if (update_->IsRunning()) return;
    events_.Tell(QStringLiteral("updating elements from %1").arg(state_.config.TLE_URL.join(' ')));
    update_->Start();
}

void ElementService::StartAutomaticUpdates() {
    automatic_ = true;
    CheckDue();
}

void ElementService::Tick() {
    // CheckDue sets the counter back to zero, so with one Tick a second the due time is checked
    // once a minute.
    if (automatic_ && ++ticksSinceCheck_ >= 60) CheckDue();
}

void ElementService::CheckDue() {
    ticksSinceCheck_ = 0;
    if (!automatic_ || state_.config.TLE_URL.isEmpty()) return;
    if (update_ != nullptr && update_->IsRunning()) return;
    // These settings serve only to find the state file, the URLs and the interval, so they leave
    // out the timeout and the transmitter download.
    const ElementUpdateSettings settings = ElementUpdateSettingsFor(
        state_.config.TLEFILE, state_.configDir, state_.config.TLE_URL, state_.config.TLE_UPDATE_H);
    const QDateTime due = ElementUpdateDueAt(ReadElementUpdateTimes(settings.stateFile),
                                             settings.urls, settings.updateHours);
    // A due time that is not valid counts as overdue and starts an update at once.
    if (!due.isValid() || due <= QDateTime::currentDateTimeUtc()) UpdateElements();
}

void ElementService::OnFinished(const ElementUpdateSummary& summary) {
    // "Elements: " is ten characters, so mid(10) swaps that prefix for the lower-case one. Lines
    // starting with "Transmitter" only get their first letter lowered, and all other lines are
    // trimmed and prefixed.
    for (const QString& line : SummaryLines(summary))
        events_.Tell(line.startsWith(QLatin1String("Elements: "))
                         ? QStringLiteral("elements: ") + line.mid(10)
                     : line.startsWith(QLatin1String("Transmitter"))
                         ? line.left(1).toLower() + line.mid(1)
                         : QStringLiteral("elements: ") + line.trimmed());
    // The reload runs before both callbacks, so afterUpdate and updated already see the new list.
    if (summary.written) Reload();
    if (afterUpdate) afterUpdate();
    if (updated) updated(summary);
}

void ElementService::Reload() {
    // The list is filled anew; the satellite chosen stays chosen, with its new elements and
    // the capture file it has.
    QStringList warnings;
    LoadElementFile(state_.config.TLEFILE, state_.satellites, view_, &warnings);
    // The count is taken from the view's list after loading, which is where LoadElementFile put
    // the entries.
    state_.satelliteCount = view_.ListCount(Control::Combo1);
    tracking_.ElementsChanged();
    for (const QString& warning : warnings)
        events_.Tell(warning);
    // The choice is restored last, after tracking has been told that the elements changed.
    satellites_.KeepChoiceAfterReload();
}

} // namespace telmora
