// The two costs of a modem restart that depend on the machine: the yielding part of a
// pause (10000 yields to the event loop of the real window, idle and with a busy socket;
// the restart tops each pause up to its minimum length) and starting and ending a modem
// program through PosixProcessControl.
#include "app/window/Form1.h"
#include "common/PosixProcessControl.h"
#include "common/UtcClock.h"
#include "reception/QtTcpSocket.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sys/wait.h>
#include <vector>

using namespace telmora;

namespace {

// Yields timed as one pause; the topping up to the minimum pause length is not part of the figure.
constexpr int kPauseYields = 10000;

double PauseMs(MainView& view) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kPauseYields; ++i)
        view.YieldToEventLoop();
    return timer.nsecsElapsed() / 1e6;
}

// Takes a copy to sort; with five runs, index 5 / 2 = 2 is the middle value.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BenchPauses(Form1& form) {
    std::vector<double> idle;
    for (int i = 0; i < 5; ++i)
        idle.push_back(PauseMs(form));
    std::printf("pause of %d yields, idle window:          median %8.2f ms (5 runs)\n",
                kPauseYields, Median(idle));

    // A peer sending 20 chunks a second while the window pauses.
    QTcpServer server;
    // Port 0 lets the system choose a free local port, read back with serverPort.
    server.listen(QHostAddress::LocalHost, 0);
    QtTcpSocket socket;
    socket.SetRemoteHost(QStringLiteral("127.0.0.1"));
    socket.SetRemotePort(server.serverPort());
    // Draining each arrival with GetData keeps the incoming bytes handled inside the timed yields.
    socket.DataArrival = [&](qint64) { socket.GetData(); };
    socket.Connect();
    server.waitForNewConnection(5000);
    QTcpSocket* peer = server.nextPendingConnection();
    // Pumps events until the client reports state 7, before the busy runs.
    while (socket.State() != 7)
        QCoreApplication::processEvents();
    QTimer sender;
    // A 100-byte chunk every 50 ms gives 20 chunks a second; the timer only fires while events are
    // processed, which during the runs means inside the yields.
    QObject::connect(&sender, &QTimer::timeout, [&] { peer->write(QByteArray(100, '\x55')); });
    sender.start(50);
    std::vector<double> busy;
    for (int i = 0; i < 5; ++i)
        busy.push_back(PauseMs(form));
    std::printf("pause of %d yields, 20 chunks/s arriving: median %8.2f ms (5 runs)\n",
                kPauseYields, Median(busy));
}

void BenchStartAndEnd() {
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("modem.sh"));
    QFile file(program);
    file.open(QIODevice::WriteOnly);
    // exec replaces the shell with sleep, so the pid is the sleeping process itself and it lives
    // until ended.
    file.write("#!/bin/sh\nexec sleep 30\n");
    file.close();
    // Owner execute permission is needed for the script to be started directly as a program.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    PosixProcessControl processes;
    std::vector<double> starts;
    std::vector<double> ends;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer timer;
        timer.start();
        const std::int64_t pid = processes.Start(program);
        starts.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        EndModemProcess(processes, pid);
        ends.push_back(timer.nsecsElapsed() / 1e6);
        // Waits, untimed, for the child to go before the next round.
        while (processes.IsRunningChild(pid))
            ::usleep(1000);
    }
    std::printf("Start (posix_spawn of a script):         median %8.3f ms (50 runs)\n",
                Median(starts));
    std::printf("EndModemProcess (reap check + SIGTERM):  median %8.3f ms (50 runs)\n",
                Median(ends));
}

} // namespace

int main(int argc, char* argv[]) {
    // Without a display the window is shown on the offscreen platform; a platform already set is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SystemClock clock;
    QtTcpSocket socket;
    PosixProcessControl processes;
    Form1 form(clock, socket, processes);
    form.show();
    BenchPauses(form);
    BenchStartAndEnd();
    return 0;
}
