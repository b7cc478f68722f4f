/*
 * Turns a satellite choice into a satellite change. Choose checks the name against the element
 * table, shows it in the view, and either runs the change at once or, while the modem restart
 * machine is running, keeps it in pending_. RunChange records the choice in the state, lets
 * ChangeSatellite set the elements and the capture file, tells where capture goes and starts the
 * restart when one is due. The restart's finished callback then runs the pending choice, so a
 * later choice replaces an earlier one that has not run yet.
 */
#include "app/SatelliteService.h"

#include "app/AppState.h"
#include "app/SatelliteChange.h"
#include "catalogue/ElementFile.h"
#include "common/EventLines.h"
#include "common/MainView.h"

#include <utility>

namespace telmora {

namespace {

// Only slots 1 through satelliteCount are searched, so slot 0 is never read. The first entry with
// the name gives its number, and 0 is returned for a name not in the table.
int CatalogueNumberOf(const AppState& state, const QString& name) {
    for (int i = 1; i <= state.satelliteCount; ++i)
        if (state.satellites[i].Name == name) return state.satellites[i].CatalogueNumber;
    return 0;
}

bool InTable(const AppState& state, const QString& name) {
    for (int i = 1; i <= state.satelliteCount; ++i)
        if (state.satellites[i].Name == name) return true;
    return false;
}

} // namespace

SatelliteService::SatelliteService(AppState& state, MainView& view, const Clock& clock,
                                   TcpSocket& socket, ProcessControl& processes,
                                   EventLines& events)
    : state_(state), view_(view), clock_(clock), events_(events),
      restart_(state.modem, view, socket, processes) {
    // The restart machine reports through these callbacks. Finished is the only path by which a
    // choice held in pending_ gets run.
    restart_.finished = [this] { OnRestartFinished(); };
    restart_.programStarted = [this](const QString& program, std::int64_t pid) {
        events_.Tell(QStringLiteral("modem program started: %1 (pid %2)").arg(program).arg(pid));
    };
    restart_.programEnded = [this](std::int64_t pid) {
        events_.Tell(QStringLiteral("modem program ended (pid %1)").arg(pid));
    };
}

bool SatelliteService::Choose(const QString& name) {
    // An empty or unknown name changes nothing, not even the view's selection.
    if (name.isEmpty() || !InTable(state_, name)) return false;
    if (view_.SelectedText() != name) view_.SelectByText(name);
    // While a restart runs, only the latest name is kept: a third choice overwrites the second,
    // which then never runs.
    if (restart_.Running()) {
        pending_ = name;
        return true;
    }
    RunChange(name);
    return true;
}

void SatelliteService::ChooseShown() {
    const QString shown = view_.SelectedText();
    if (!shown.isEmpty()) Choose(shown);
}

// Only the elements and the catalogue number are refreshed. SelectElements writes the compact name
// into a local copy, so the capture state's CompactName and its open file stay as they were.
void SatelliteService::KeepChoiceAfterReload() {
    const QString chosen = state_.chosen.name;
    if (!chosen.isEmpty() && InTable(state_, chosen)) {
        view_.SelectByText(chosen);
        QString compactName = state_.capture.CompactName;
        SelectElements(state_.satellites, chosen, state_.tracking.selected, compactName);
        state_.chosen.catalogueNumber = CatalogueNumberOf(state_, chosen);
        return;
    }
    ChooseShown(); // the satellite chosen is gone: the first one takes its place
}

// cancelled_ is never set back to false. After Cancel, OnRestartFinished runs no pending choice,
// while a direct Choose with no restart running still changes the satellite.
void SatelliteService::Cancel() {
    cancelled_ = true;
    pending_.clear();
    restart_.Cancel();
}

void SatelliteService::RunChange(const QString& name) {
    pending_.clear();
    state_.chosen.name = name;
    state_.chosen.catalogueNumber = CatalogueNumberOf(state_, name);
    const bool restartDue =
        ChangeSatellite(state_.satellites, name, state_.config.FILE_PATH,
                        state_.tracking.selected, state_.capture, view_, clock_);
    const CaptureFile& file = state_.capture.file;
    // With an empty OpenProblem the reason is just "no capture file". Otherwise the problem text
    // is appended after a colon, and the result is both told and passed to problem.
    const QString why = file.OpenProblem().isEmpty() ? QStringLiteral("no capture file")
                                                     : QStringLiteral("no capture file: ") +
                                                           file.OpenProblem();
    events_.Tell(QStringLiteral("satellite %1, capturing to %2")
                     .arg(name, file.IsOpen() ? state_.capture.CapturePath
                                              : QStringLiteral("nothing (%1)").arg(why)));
    if (!file.IsOpen() && problem) problem(QStringLiteral("not recording: ") + why);
    if (changed) changed();
    if (!restartDue) return;
    // The failure kind returned by Start is shown in the view. A refusal read back from the
    // machine is separate and goes to the event lines and to problem.
    ReportFailure(view_, restart_.Start(state_.satAppPath, name));
    if (!restart_.Refusal().isEmpty()) {
        const QString text = restart_.Refusal() + QStringLiteral("; no modem program started");
        events_.Tell(text);
        if (problem) problem(text);
    }
}

void SatelliteService::OnRestartFinished() {
    if (pending_.isEmpty() || cancelled_) return;
    // std::exchange takes the name and empties pending_ in one step. A choice arriving during the
    // restart that this change may start is then kept afresh.
    const QString name = std::exchange(pending_, QString());
    RunChange(name);
}

} // namespace telmora
