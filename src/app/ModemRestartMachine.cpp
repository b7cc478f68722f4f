/*
 * Runs the modem program restart for a satellite change as a timed sequence on a single-shot
 * QTimer. Start looks up the assignment, closes the socket and arms the timer. Each timeout calls
 * Advance, which does the work of the current step and arms the next one: it ends the old process,
 * then starts the new one and records its pid and port, then reconnects. Every exit path goes
 * through Finish, which stops the timer, returns to Idle and tells finished. Cancel stops the
 * sequence without telling anyone.
 */
#include "app/ModemRestartMachine.h"

#include "common/MainView.h"
#include "common/ProcessControl.h"
#include "config/ModemAssignments.h"
#include "reception/Connection.h"
#include "reception/TcpSocket.h"

namespace telmora {

ModemRestartMachine::ModemRestartMachine(ModemState& modem, MainView& view, TcpSocket& socket,
                                         ProcessControl& processes, QObject* parent)
    : QObject(parent), modem_(modem), view_(view), socket_(socket), processes_(processes) {
    // Single-shot means each step has to arm the timer again through WaitThen, so nothing advances
    // on its own.
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer); // a pause lasts at least its length
    connect(&timer_, &QTimer::timeout, this, &ModemRestartMachine::Advance);
}

FailureKind ModemRestartMachine::Start(const QString& satAppPath, const QString& chosen) {
    // A restart already under way is dropped before the new lookup.
    Cancel();
    assignment_ = LookUpModemAssignment(satAppPath, chosen);
    if (assignment_.failure != FailureKind::None) {
        Finish();
        return assignment_.failure;
    }
    // When the file was read but no entry matched, the old program keeps running, and only the
    // socket and the shown server are cleared.
    if (!assignment_.matched) {
        // No program for this satellite: the one started before keeps running.
        socket_.Close();
        modem_.shownServer.clear();
        modem_.shownPort = 0;
        Finish();
        return FailureKind::None;
    }
    // The socket is closed at once, and the old program is ended only after the first pause.
    socket_.Close();
    WaitThen(Step::Closing);
    return FailureKind::None;
}

void ModemRestartMachine::Cancel() {
    timer_.stop();
    step_ = Step::Idle;
}

void ModemRestartMachine::WaitThen(Step next) {
    step_ = next;
    timer_.start(pauseMs_);
}

void ModemRestartMachine::Advance() {
    switch (step_) {
    case Step::Idle:
        return;
    case Step::Closing: {
        const std::int64_t ended = modem_.ModemProcessId;
        EndModemProcess(processes_, ended);
        // programEnded is told only when a pid was actually recorded.
        if (ended != 0 && programEnded) programEnded(ended);
        WaitThen(Step::Ending);
        return;
    }
    case Step::Ending: {
        // An assignment with fewer fields than required ends the restart with no program started.
        if (assignment_.fieldCount < ModemAssignmentFields::Count) return Finish();
        const std::int64_t pid = processes_.Start(assignment_.program);
        // A pid of 0 means the start failed, and the restart ends there.
        if (pid == 0) return Finish();
        modem_.ModemProcessId = pid;
        if (programStarted) programStarted(assignment_.program, pid);
        // Host and port are only shown: the socket keeps the conf.ini server.
        modem_.shownServer = assignment_.host;
        int port = 0;
        // When the port field does not parse, the program stays started and shownServer is set,
        // but shownPort and the label keep their old values.
        if (!DisplayedPort(assignment_.portField, port)) return Finish();
        modem_.shownPort = port;
        view_.SetLabelText(Control::Label5, assignment_.program);
        WaitThen(Step::Starting);
        return;
    }
    case Step::Starting:
        // Reconnecting uses the conf.ini server, and the restart finishes right after that call.
        ConnectToServer(socket_);
        Finish();
        return;
    }
}

// Finish is shared by every ending, so finished fires exactly once per restart that reaches an
// end.
void ModemRestartMachine::Finish() {
    timer_.stop();
    step_ = Step::Idle;
    if (finished) finished();
}

} // namespace telmora
