#pragma once

#include "app/ModemRestartMachine.h"

#include <QObject>
#include <QString>
#include <functional>

namespace telmora {

struct AppState;
class Clock;
class EventLines;
class MainView;
class ProcessControl;
class TcpSocket;

// The satellite the station works on. A choice (the user's, follow mode's, the command
// line's) is shown in the view and changes the satellite: elements, capture file and, when
// sat_app.ini names one, the modem program. A choice made during a modem restart runs
// after it, never inside it, so two changes never interleave their capture files and
// programs; the last choice wins.
class SatelliteService : public QObject {
    Q_OBJECT
public:
    SatelliteService(AppState& state, MainView& view, const Clock& clock, TcpSocket& socket,
                     ProcessControl& processes, EventLines& events);

    ModemRestartMachine& Restart() { return restart_; }

    // False when the element file has no satellite of that name (nothing changes).
    bool Choose(const QString& name);
    // The user picked an entry of the satellite list.
    void ChooseShown();
    // The element file was read anew: the chosen satellite keeps its capture file and takes
    // its new elements; when it is gone, the first of the list takes its place.
    void KeepChoiceAfterReload();
    // The program ends: a restart under way stops where it is.
    void Cancel();

    // Told after each satellite change.
    std::function<void()> changed;
    // Told after a satellite change that left no capture file open, or found sat_app.ini
    // refused, with why.
    std::function<void(const QString&)> problem;

private:
    void RunChange(const QString& name);
    void OnRestartFinished();

    AppState& state_;
    MainView& view_;
    const Clock& clock_;
    EventLines& events_;
    ModemRestartMachine restart_;
    QString pending_; // a choice made during a modem restart, run after it
    bool cancelled_ = false;
};

} // namespace telmora
