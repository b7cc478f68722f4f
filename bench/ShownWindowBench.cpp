// The real window shown on an X server (an Xvfb started here), fed small KISS frames at a
// steady pace by a local server: CPU time per displayed entry of the program and of the X
// server together, with the full entries and with "suppress output (only timestamp)", in the
// same run.
//
//   ShownWindowBench [seconds] [frames per second]   (default 10 s, 1000 frames/s)

#include "app/AppController.h"
#include "app/window/Form1.h"
#include "common/ProcessControl.h"
#include "common/UtcClock.h"
#include "reception/QtTcpSocket.h"
#include "support/FakeProcessControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace telmora;

namespace {

double CpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = stat.readAll().split(')').value(1).trimmed().split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A 60-byte AX.25 UI frame in KISS framing, the size of a typical telemetry beacon.
QByteArray Frame(int n) {
    QByteArray ax25;
    for (char c : QByteArray("CQ    "))
        ax25 += static_cast<char>(c << 1);
    ax25 += '\x60';
    for (char c : QByteArray("QQ1AAA"))
        ax25 += static_cast<char>(c << 1);
    ax25 += '\x61';
    ax25 += "\x03\xF0";
    ax25 += QByteArray("telemetry ") + QByteArray::number(n).rightJustified(8, '0');
    ax25 += QByteArray(57 - ax25.size(), 'x');
    return QByteArray("\xC0\x00", 2) + ax25 + '\xC0';
}

void Run(qint64 xserver, bool suppress, int seconds, int rate) {
    QTemporaryDir dir;
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QDir(dir.path()).mkdir(QStringLiteral("captures"));
    QFile conf(dir.filePath(QStringLiteral("conf.ini")));
    conf.open(QIODevice::WriteOnly);
    conf.write(QStringLiteral("FILE_PATH=captures\nTCP_SERVER=127.0.0.1\nTCP_PORT=%1\nTLEFILE=%2\n")
                   .arg(server.serverPort())
                   .arg(QStringLiteral(TELMORA_SOURCE_DIR "/examples/amateur.tle"))
                   .toLatin1());
    conf.close();

    SystemClock clock;
    QtTcpSocket socket;
    testing::IdleProcessControl processes;
    Form1 form(clock, socket, processes);
    form.SetApplicationDirectory(dir.path());
    form.SetMessageSink([](const QString&) {});
    form.Start();
    form.show();
    qobject_cast<QCheckBox*>(form.Widget(Control::Check1))->setChecked(false);
    qobject_cast<QCheckBox*>(form.Widget(Control::Check3))->setChecked(suppress);
    qobject_cast<QCheckBox*>(form.Widget(Control::Check5))->setChecked(true);
    form.Controller().Check5Click();
    QTcpSocket* peer = nullptr;
    QObject::connect(&server, &QTcpServer::newConnection,
                     [&] { peer = server.nextPendingConnection(); });
    QElapsedTimer settle;
    settle.start();
    while ((peer == nullptr || settle.elapsed() < 1500))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    // Frames go out one by one, every 1000/rate ms on average: each is a chunk of its own.
    const int total = seconds * rate;
    int sent = 0;
    QElapsedTimer elapsed;
    const double ownBefore = CpuSeconds(QCoreApplication::applicationPid());
    const double xBefore = CpuSeconds(xserver);
    elapsed.start();
    QTimer pace;
    QObject::connect(&pace, &QTimer::timeout, [&] {
        const int due = std::min<qint64>(total, elapsed.elapsed() * rate / 1000);
        for (; sent < due; ++sent) {
            peer->write(Frame(sent));
            peer->flush();
        }
    });
    pace.setTimerType(Qt::PreciseTimer);
    pace.start(1);
    const qint64 bytes = static_cast<qint64>(total) * Frame(0).size();
    // Wait in the event loop (not spinning in it): the process's CPU time is the window's.
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (form.Controller().State().counters.bytes >= bytes || elapsed.elapsed() > seconds * 3000)
            loop.quit();
    });
    check.start(50);
    loop.exec();
    pace.stop();
    QTimer::singleShot(200, &loop, &QEventLoop::quit); // the pane's last refresh
    loop.exec();
    const double own = CpuSeconds(QCoreApplication::applicationPid()) - ownBefore;
    const double x = CpuSeconds(xserver) - xBefore;
    const auto& counters = form.Controller().State().counters;
    const std::int64_t notShown = form.Controller().Reception().Pane().NotShownTotal();
    const double entries = counters.packets - notShown;
    std::printf("%-22s %d chunks in %.1f s (%.0f/s), %lld left out: program %.3f ms + X server "
                "%.3f ms = %.3f ms CPU per entry\n",
                suppress ? "suppressed output:" : "full entries:", counters.packets,
                elapsed.elapsed() / 1000.0, counters.packets * 1000.0 / elapsed.elapsed(),
                static_cast<long long>(notShown), 1000 * own / entries, 1000 * x / entries,
                1000 * (own + x) / entries);
    form.close();
}

} // namespace

int main(int argc, char* argv[]) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int rate = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
    const QString display = QStringLiteral(":%1").arg(90 + getpid() % 9);
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"),
               {display, QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!xvfb.waitForStarted(5000)) {
        std::printf("Xvfb is not installed\n");
        return 1;
    }
    QThread::msleep(1000);
    qputenv("DISPLAY", display.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    int status = 0;
    {
        QApplication app(argc, argv);
        std::printf("%d frames a second for %d s, each a chunk of its own, window on Xvfb %s\n",
                    rate, seconds, qPrintable(display));
        Run(xvfb.processId(), false, seconds, rate);
        Run(xvfb.processId(), true, seconds, rate);
    }
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    return status;
}
