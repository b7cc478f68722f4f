#pragma once

#include "catalogue/ModemRestart.h"

#include <QObject>
#include <QTimer>
#include <functional>

namespace telmora {

class MainView;
class ProcessControl;
class TcpSocket;

// The modem restart of a satellite change, as a sequence of states advanced by single-shot
// timers: the socket is closed (Closing), after a pause the old modem program is ended
// (Ending), after another the new one is started and shown (Starting), and after a third the
// client connects again. Ticks, chunks and user input run normally during the pauses.
class ModemRestartMachine : public QObject {
    Q_OBJECT
public:
    enum class Step { Idle, Closing, Ending, Starting };

    ModemRestartMachine(ModemState& modem, MainView& view, TcpSocket& socket,
                        ProcessControl& processes, QObject* parent = nullptr);

    // Looks the satellite up in sat_app.ini and starts the restart. A failure to read the
    // file is returned (the caller reports it); without a match the socket is closed and the
    // status line shows no server; both end the restart at once.
    FailureKind Start(const QString& satAppPath, const QString& chosen);
    // Why the last Start found sat_app.ini refused unread (a fifo, too large ...), or empty.
    const QString& Refusal() const { return assignment_.refusal; }
    // Stops a restart under way where it is (the program ends, say).
    void Cancel();
    bool Running() const { return step_ != Step::Idle; }
    Step CurrentStep() const { return step_; }

    void SetPauseMs(int pauseMs) { pauseMs_ = pauseMs; }

    // Told when a restart has come to its end, whichever way.
    std::function<void()> finished;
    // Told of the modem program's start and of the end of the one before.
    std::function<void(const QString& program, std::int64_t pid)> programStarted;
    std::function<void(std::int64_t pid)> programEnded;

private:
    void Advance();
    void WaitThen(Step next);
    void Finish();

    ModemState& modem_;
    MainView& view_;
    TcpSocket& socket_;
    ProcessControl& processes_;
    ModemAssignmentLookup assignment_;
    Step step_ = Step::Idle;
    int pauseMs_ = kModemPauseMinimumMs;
    QTimer timer_;
};

} // namespace telmora
