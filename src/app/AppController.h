#pragma once

#include "app/AppState.h"
#include "app/FollowPlan.h"
#include "app/ModemRestartMachine.h"
#include "app/PassTable.h"
#include "reception/KissDeframer.h"
#include "reception/PacketDisplay.h"
#include "reception/RecordingPause.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

namespace telmora {

class Clock;
class ElementUpdate;
class Forwarder;
struct ElementUpdateSummary;
class MainView;
class ProcessControl;
class TcpSocket;
struct UtcDateTime;

// One chunk as it was handled: its bytes, the clock reading taken when it arrived, its
// number, and what became of it.
struct ReceivedChunk {
    const QByteArray& bytes;
    const UtcDateTime& received;
    std::int32_t packetNumber;
    ChunkOutcome outcome;
};

// The handlers of the station's events, on the shared state. A front-end (the window, the
// headless console) or a test calls them; they act on the front-end only through MainView,
// and tell the front-end what happened through the callbacks below.
class AppController : public QObject {
    Q_OBJECT
public:
    AppController(MainView& view, const Clock& clock, TcpSocket& socket, ProcessControl& processes);
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;
    ~AppController() override;

    AppState& State() { return state_; }
    const AppState& State() const { return state_; }
    ModemRestartMachine& ModemRestart() { return restart_; }

    // The start-up sequence with conf.ini in configDir, then the satellite change of the
    // first satellite. Returns false when the program must end (conf.ini missing, after its
    // message box).
    // initialSatellite: chosen instead of the first when the list has it (told otherwise).
    bool Load(const QString& configDir, const QString& initialSatellite = {});
    void Timer1();       // every 1000 ms once start-up has finished
    void Check5Click();  // "TCP client" changed by the user
    void Combo1Click();  // the satellite choice changed
    void DataArrival();  // bytes arrived on the socket
    void Unload();       // the user closes the main window
    void Terminate();    // the program ends
    void MenuFileExit(); // File > Exit
    void MnuInfoClick();
    void Command1Click(); // check sat_app.ini
    void Command3Click(); // make sat_app.ini

    // Seconds between reconnects while the connection is wanted; 0 never.
    void SetReconnectSeconds(double seconds);
    // Whether the connection is wanted although "TCP client" is not a box here (headless).
    void SetConnectionWanted(std::function<bool()> wanted) {
        connectionWanted_ = std::move(wanted);
    }

    // What the front-end may want to tell the user about.
    std::function<void(const ReceivedChunk&)> chunkHandled;
    std::function<void(const QString& line)>
        event; // one line per event (satellite, modem, connection)
    std::function<void(int state)>
        connectionChanged; // the socket's state changed (seen at a tick or click)
    std::function<void(const QString& text)> recordingStatus; // recording paused or resumed

    // "Update elements": downloads and merges the element sets of TLE_URL without blocking,
    // then reloads the satellite list keeping the current choice (no new capture file).
    void UpdateElements();
    // From now on, updates the elements by themselves every TLE_UPDATE_H hours, and at once
    // when the last success is older than that.
    void StartAutomaticElementUpdates();
    std::function<void(const ElementUpdateSummary&)> elementsUpdated;

    // Every KISS frame cut from the chunks, with the reading of the chunk in which it ended.
    std::function<void(const KissFrame&, const ReceivedChunk&)> frameHandled;

    // Posts every recorded data frame to the SiDS servers of conf.ini (unless told not to
    // for this run); report receives its lines (failing, recovered, rejected, queue length).
    void StartForwarding(bool forThisRun, std::function<void(const QString&)> report);
    Forwarder* Forwarding() const { return forwarder_.get(); }

    // Follow mode: switches to the FOLLOW satellites of conf.ini for their passes.
    void SetFollow(bool follow);
    bool Following() const { return follow_; }
    std::function<void(const QString& text)> followSwitched;
    // "AOS in 12 min 03 s" / "LOS in 4 min 10 s" for the satellite chosen.
    QString PassCountdown();
    // The chosen satellite's coming passes (kept until they run short).
    const PassTable& ChosenPasses();
    double NowUnixSeconds() const;

    // Problems found at start-up (conf.ini, capture folder), one line each.
    const QStringList& StartUpProblems() const { return startUpProblems_; }

private:
    void RunSatelliteChange();
    void OnElementsUpdated(const ElementUpdateSummary& summary);
    void ReloadElements();
    void CheckElementUpdateDue();
    void FollowTick();
    void OnRestartFinished();
    void RunShutdownSteps();
    void NoteConnectionState();
    void Tell(const QString& line);

    MainView& view_;
    const Clock& clock_;
    TcpSocket& socket_;
    ProcessControl& processes_;
    AppState state_;
    ModemRestartMachine restart_;
    bool changePending_ = false; // a choice made during a modem restart, run after it
    bool shutDown_ = false;
    int lastSocketState_ = 0;
    std::function<bool()> connectionWanted_;
    QStringList startUpProblems_;
    ElementUpdate* elementUpdate_ = nullptr;
    bool automaticElementUpdates_ = false;
    int ticksSinceUpdateCheck_ = 0;
    bool follow_ = false;
    std::vector<FollowSatellite> followList_;
    double followListUntil_ = 0;
    ChosenPassCache passCache_;
    KissDeframer deframer_;
    RecordingPause recordingPause_;
    std::unique_ptr<Forwarder> forwarder_;
    int catalogueNumber_ = 0; // of the satellite chosen
};

} // namespace telmora
