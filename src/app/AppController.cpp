#include "app/AppController.h"

#include "app/Shutdown.h"
#include "app/StartUp.h"
#include "app/TrackingDisplay.h"
#include "catalogue/ElementFile.h"
#include "catalogue/ElementUpdate.h"
#include "catalogue/SatelliteChange.h"
#include "common/MainView.h"
#include "common/ProcessControl.h"
#include "common/UtcClock.h"
#include "common/Version.h"
#include "config/ModemAssignments.h"
#include "forwarding/Forwarder.h"
#include "forwarding/SidsForm.h"
#include "orbit/PassFinder.h"
#include "orbit/Visibility.h"
#include "reception/Connection.h"
#include "reception/TcpSocket.h"

#include <QDateTime>
#include <QDir>

namespace telmora {

AppController::AppController(MainView& view, const Clock& clock, TcpSocket& socket,
                             ProcessControl& processes)
    : view_(view), clock_(clock), socket_(socket), processes_(processes),
      restart_(state_.modem, view, socket, processes) {
    socket_.DataArrival = [this](qint64) { DataArrival(); };
    socket_.StateChanged = [this] { NoteConnectionState(); };
    restart_.finished = [this] { OnRestartFinished(); };
    restart_.programStarted = [this](const QString& program, std::int64_t pid) {
        Tell(QStringLiteral("modem program started: %1 (pid %2)").arg(program).arg(pid));
    };
    restart_.programEnded = [this](std::int64_t pid) {
        Tell(QStringLiteral("modem program ended (pid %1)").arg(pid));
    };
}

void AppController::StartForwarding(bool forThisRun, std::function<void(const QString&)> report) {
    if (!forThisRun) {
        if (!state_.config.SIDS_URL.isEmpty() && report)
            report(QStringLiteral("forwarding: off for this run (--no-forward)"));
        return;
    }
    const StationConfig& c = state_.config;
    const ForwardingSettings settings{c.SIDS_URL,
                                      c.CALLSIGN,
                                      c.QTH_LAT,
                                      c.QTH_LONG,
                                      SpoolBytesFromMegabytes(c.SIDS_SPOOL_MB),
                                      state_.configDir,
                                      QString::fromLatin1(kTelmoraVersion)};
    forwarder_ = std::make_unique<Forwarder>(settings, std::move(report));
}

AppController::~AppController() {
    socket_.DataArrival = nullptr;
    socket_.StateChanged = nullptr;
}

bool AppController::Load(const QString& configDir, const QString& initialSatellite) {
    state_.configDir = configDir;
    if (RunStartUp(state_, view_, socket_, startUpProblems_) == StartUpResult::NoConfig)
        return false;
    if (!initialSatellite.isEmpty()) {
        view_.SelectByText(initialSatellite);
        if (view_.SelectedText() != initialSatellite)
            startUpProblems_.append(
                QStringLiteral("no satellite named \"%1\" in the element file; %2 is chosen")
                    .arg(initialSatellite, view_.SelectedText()));
    }
    state_.satelliteCount = view_.ListCount(Control::Combo1);
    if (!view_.SelectedText().isEmpty()) RunSatelliteChange();
    return true;
}

void AppController::SetReconnectSeconds(double seconds) {
    state_.reconnect.baseSeconds = seconds;
    state_.reconnect.waitSeconds = seconds;
}

void AppController::Timer1() {
    Tracking& t = state_.tracking;
    UpdateTracking(t.selected, t.track, t.orbit, state_.config.QTH_HEIGHT, view_, clock_,
                   QLocale());
    // The connection status line and lamp follow the tracking display.
    ShowConnectionStatus(view_, state_.modem.shownServer, state_.modem.shownPort, socket_);
    NoteConnectionState();
    ShowChunksNotShown(view_, state_.counters);
    if (automaticElementUpdates_ && ++ticksSinceUpdateCheck_ >= 60) CheckElementUpdateDue();
    if (follow_) FollowTick();

    const bool wanted = connectionWanted_ ? connectionWanted_() : view_.IsChecked(Control::Check5);
    if (!restart_.Running() && ReconnectDue(state_.reconnect, wanted, socket_.State(),
                                            QDateTime::currentMSecsSinceEpoch())) {
        Tell(QStringLiteral("reconnecting to %1:%2")
                 .arg(socket_.RemoteHost())
                 .arg(socket_.RemotePort()));
        CloseConnection(socket_);
        ConnectToServer(socket_);
        NoteConnectionState();
    }
}

void AppController::UpdateElements() {
    if (elementUpdate_ == nullptr) {
        elementUpdate_ = new ElementUpdate(
            ElementUpdateSettingsFor(state_.config.TLEFILE, state_.configDir, state_.config.TLE_URL,
                                     state_.config.TLE_UPDATE_H),
            clock_, this);
        connect(elementUpdate_, &ElementUpdate::Finished, this,
                [this](const ElementUpdateSummary& summary) { OnElementsUpdated(summary); });
    }
    if (elementUpdate_->IsRunning()) return;
    Tell(QStringLiteral("updating elements from %1").arg(state_.config.TLE_URL.join(' ')));
    elementUpdate_->Start();
}

void AppController::StartAutomaticElementUpdates() {
    automaticElementUpdates_ = true;
    CheckElementUpdateDue();
}

void AppController::CheckElementUpdateDue() {
    ticksSinceUpdateCheck_ = 0;
    if (!automaticElementUpdates_ || state_.config.TLE_URL.isEmpty()) return;
    if (elementUpdate_ != nullptr && elementUpdate_->IsRunning()) return;
    const ElementUpdateSettings settings = ElementUpdateSettingsFor(
        state_.config.TLEFILE, state_.configDir, state_.config.TLE_URL, state_.config.TLE_UPDATE_H);
    const QDateTime due = ElementUpdateDueAt(ReadElementUpdateTimes(settings.stateFile),
                                             settings.urls, settings.updateHours);
    if (!due.isValid() || due <= QDateTime::currentDateTimeUtc()) UpdateElements();
}

void AppController::OnElementsUpdated(const ElementUpdateSummary& summary) {
    for (const QString& line : SummaryLines(summary))
        Tell(QStringLiteral("elements: ") + line);
    if (summary.written) ReloadElements();
    if (elementsUpdated) elementsUpdated(summary);
}

void AppController::ReloadElements() {
    // The list is filled anew; the satellite chosen stays chosen, with its new elements and
    // the capture file it has.
    const QString chosen = view_.SelectedText();
    QStringList warnings;
    LoadElementFile(state_.config.TLEFILE, state_.satellites, view_, &warnings);
    state_.satelliteCount = view_.ListCount(Control::Combo1);
    passCache_.Invalidate();
    followListUntil_ = 0;
    for (const QString& warning : warnings)
        Tell(warning);
    if (!chosen.isEmpty()) view_.SelectByText(chosen);
    if (view_.SelectedText() == chosen && !chosen.isEmpty()) {
        QString compactName = state_.capture.CompactName;
        SelectElements(state_.satellites, chosen, state_.tracking.selected, compactName);
    } else if (!view_.SelectedText().isEmpty()) {
        Combo1Click(); // the satellite chosen is gone: the first one takes its place
    }
}

double AppController::NowUnixSeconds() const {
    return UnixTimeOf(UtcNowPrecise(clock_));
}

const PassTable& AppController::ChosenPasses() {
    return passCache_.Passes(state_.satellites, state_.satelliteCount, view_.SelectedText(),
                             ObserverOf(state_.config, state_.config.MIN_EL), NowUnixSeconds());
}

QString AppController::PassCountdown() {
    if (view_.SelectedText().isEmpty()) return {};
    return PassCountdownText(ChosenPasses(), NowUnixSeconds());
}

void AppController::SetFollow(bool follow) {
    follow_ = follow;
    followListUntil_ = 0;
    if (follow_ && state_.config.FOLLOW.isEmpty())
        Tell(QStringLiteral("follow: conf.ini names no satellite to follow (FOLLOW=name;name)"));
    if (follow_) FollowTick();
}

void AppController::FollowTick() {
    constexpr double kDay = 86400;
    const double now = NowUnixSeconds();
    if (followListUntil_ - now < kDay) {
        QStringList messages;
        followList_ = FollowPasses(state_.config.FOLLOW, state_.satellites, state_.satelliteCount,
                                   ObserverOf(state_.config, state_.config.MIN_EL), now - kDay,
                                   now + 2 * kDay, &messages);
        followListUntil_ = now + 2 * kDay;
        for (const QString& message : messages)
            Tell(QStringLiteral("follow: ") + message);
    }
    const int last = FollowIndex(followList_, view_.SelectedText());
    const FollowDecision decision = PlanFollow(followList_, state_.config.PRE_AOS_S, now, last);
    if (decision.current < 0 || decision.current == last) return;
    const QString name = followList_[static_cast<std::size_t>(decision.current)].name;
    view_.SelectByText(name);
    if (view_.SelectedText() != name) return;
    const QString text =
        FollowSwitchText(followList_, decision.current, state_.config.PRE_AOS_S, now);
    Tell(text);
    if (followSwitched) followSwitched(text);
    // The change runs exactly as a user's choice does.
    Combo1Click();
}

void AppController::NoteConnectionState() {
    const int now = socket_.State();
    if (now == lastSocketState_) return;
    lastSocketState_ = now;
    if (connectionChanged) connectionChanged(now);
}

void AppController::Check5Click() {
    telmora::Check5Click(view_, socket_);
    NoteConnectionState();
}

void AppController::Combo1Click() {
    // A choice made during a modem restart runs after it, not inside it, so two changes
    // never interleave their capture files and programs; the last choice wins.
    if (restart_.Running()) {
        changePending_ = true;
        return;
    }
    RunSatelliteChange();
}

void AppController::RunSatelliteChange() {
    changePending_ = false;
    const bool restartDue =
        ChangeSatellite(state_.satellites, state_.config.FILE_PATH, state_.tracking.selected,
                        state_.capture, view_, clock_);
    catalogueNumber_ = 0;
    for (int i = 1; i <= state_.satelliteCount; ++i)
        if (state_.satellites[i].Name == view_.SelectedText()) {
            catalogueNumber_ = state_.satellites[i].CatalogueNumber;
            break;
        }
    Tell(QStringLiteral("satellite %1, capturing to %2")
             .arg(view_.SelectedText(), state_.capture.file.IsOpen()
                                            ? state_.capture.CapturePath
                                            : QStringLiteral("nothing (no capture file)")));
    if (!restartDue) return;
    ReportFailure(view_, restart_.Start(state_.satAppPath, view_.SelectedText()));
}

void AppController::OnRestartFinished() {
    if (changePending_ && !shutDown_) RunSatelliteChange();
}

void AppController::DataArrival() {
    QByteArray chunk;
    if (!socket_.TryGetData(chunk)) return;
    // One reading of the clock stamps the record, the entry and every frame of the chunk.
    const UtcDateTime received = UtcNowPrecise(clock_);
    const ChunkOutcome outcome = HandleChunk(
        {view_, state_.counters, state_.LastChunk, state_.capture.file, state_.capture.CapturePath},
        chunk, received, SatelliteVisible(state_.tracking.track.EL));
    const ReceivedChunk handled{chunk, received, state_.counters.packets, outcome};
    if (chunkHandled) chunkHandled(handled);
    // Frames end in the chunk that brings their closing FEND; the chunk's reading and its
    // fate (let through by the visibility filter or not) are theirs.
    deframer_.Feed(
        chunk.constData(), static_cast<std::size_t>(chunk.size()), [&](KissFrame&& frame) {
            if (frameHandled) frameHandled(frame, handled);
            if (forwarder_ && outcome.letThrough && frame.command == 0)
                forwarder_->Submit({frame.data, UtcMilliseconds(received), catalogueNumber_,
                                    state_.tracking.track.AZ, state_.tracking.track.EL});
        });
}

void AppController::Unload() {
    RunShutdownSteps();
}

void AppController::Terminate() {
    RunShutdownSteps();
}

void AppController::MenuFileExit() {
    RunShutdownSteps();
}

void AppController::RunShutdownSteps() {
    shutDown_ = true;
    restart_.Cancel();
    if (forwarder_) forwarder_->Sync();
    telmora::RunShutdownSteps(state_, socket_, processes_);
}

void AppController::Tell(const QString& line) {
    if (event) event(line);
}

void AppController::MnuInfoClick() {
    view_.ShowInfoWindow();
}

void AppController::Command1Click() {
    CheckModemAssignments(state_.satAppPath, view_);
}

void AppController::Command3Click() {
    WriteModemAssignments(QDir::currentPath(), view_);
}

} // namespace telmora
