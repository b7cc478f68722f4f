// The data handler in the real window (shown on the offscreen platform), with display and
// recording: time per entry early and late in a long run, and resident memory, for 64- and
// 256-byte chunks, in the full and the "suppress output" form. Each configuration runs in
// a process of its own so that its memory figures are its own.
#include "app/AppController.h"
#include "app/window/Form1.h"
#include "common/ProcessControl.h"
#include "common/UtcClock.h"
#include "reception/TcpSocket.h"
#include "support/StubTcpSocket.h"
#include "support/FakeProcessControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

using namespace telmora;

namespace {

// Hands the same chunk to every data event, so the figures are the handler's own.
class RepeatingSocket : public testing::StubTcpSocket {
public:
    explicit RepeatingSocket(QByteArray chunk) {
        pending = std::move(chunk);
        state = 7;
    }
};

long ResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// A KISS data frame of the given size: header of a real frame, then counting bytes.
QByteArray Chunk(int size) {
    QByteArray chunk("\xC0\x00\x82\xA0\x88\xAE\x62\x6A\xE0\xAE\x84\x64\x9E\xA6\xB4\x61\x03\xF0",
                     18);
    for (int i = 0; chunk.size() < size - 1; ++i)
        chunk += static_cast<char>(i);
    chunk += '\xC0';
    return chunk;
}

int RunOne(int chunkSize, bool suppress, int entries) {
    QTemporaryDir dir;
    SystemClock clock;
    RepeatingSocket socket(Chunk(chunkSize));
    testing::IdleProcessControl processes;
    Form1 form(clock, socket, processes);
    form.SetMessageSink([](const QString& text) { std::printf("box: %s\n", qPrintable(text)); });
    qobject_cast<QCheckBox*>(form.Widget(Control::Check1))->setChecked(false); // record all
    qobject_cast<QCheckBox*>(form.Widget(Control::Check3))->setChecked(suppress);
    AppState& state = form.Controller().State();
    state.capture.CapturePath = dir.filePath(QStringLiteral("bench.kss"));
    if (state.capture.file.Open(state.capture.CapturePath) != FailureKind::None) return 1;
    form.resize(1200, 800);
    form.show();
    QCoreApplication::processEvents();

    const long startKiB = ResidentKiB();
    // Milliseconds per entry over entries 1-1000, 9001-10000 and the last 1000.
    double firstMs = 0, middleMs = 0, lastMs = 0;
    long at10kKiB = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 1; i <= entries; ++i) {
        if (i == 9001 || i == entries - 999) timer.restart();
        form.Controller().DataArrival();
        // Between two chunks the window gets its turn, as it does between socket events.
        QCoreApplication::processEvents();
        if (i == 1000) firstMs = timer.nsecsElapsed() / 1e6;
        if (i == 10000) {
            middleMs = timer.nsecsElapsed() / 1e6;
            at10kKiB = ResidentKiB();
        }
    }
    lastMs = timer.nsecsElapsed() / 1e6;
    const long endKiB = ResidentKiB();
    std::printf("%4d-byte chunks, %-8s: ms/entry %.3f over 1-1000, %.3f over 9001-10000, %.3f "
                "over %d-%d; RSS MiB %ld at start, %ld after 10,000, %ld after %d; "
                "pane %d lines, file %lld bytes\n",
                chunkSize, suppress ? "suppress" : "full", firstMs / 1000, middleMs / 1000,
                lastMs / 1000, entries - 999, entries, startKiB / 1024, at10kKiB / 1024,
                endKiB / 1024, entries, form.Pane()->document()->blockCount(),
                static_cast<long long>(QFile(state.capture.CapturePath).size()));
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int entries = qEnvironmentVariableIntValue("BENCH_ENTRIES") > 0
                            ? qEnvironmentVariableIntValue("BENCH_ENTRIES")
                            : 100000;
    if (args.size() == 3)
        return RunOne(args[1].toInt(), args[2] == QLatin1String("suppress"), entries);

    int failures = 0;
    for (const char* size : {"64", "256"})
        for (const char* mode : {"full", "suppress"})
            failures +=
                QProcess::execute(app.applicationFilePath(),
                                  {QString::fromLatin1(size), QString::fromLatin1(mode)}) != 0;
    return failures;
}
