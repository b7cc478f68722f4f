// Start-up with a large element file: LoadElementFile (table filled, Combo1 filled in the real
// window, first satellite selected) against a bare read of the same file's lines.
#include "app/AppController.h"
#include "app/window/Form1.h"
#include "catalogue/ElementFile.h"
#include "common/ProcessControl.h"
#include "common/TextLines.h"
#include "common/UtcClock.h"
#include "reception/QtTcpSocket.h"
#include "support/FakeProcessControl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace telmora;

namespace {

// Every satellite repeats the same two element lines; only the name line differs, and all lines
// end in CR LF.
QByteArray MakeElementFile(int satellites) {
    const char* line1 = "1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992\r\n";
    const char* line2 = "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614\r\n";
    QByteArray content;
    for (int i = 0; i < satellites; ++i) {
        // Names in no particular order, mixed letter case, so the sort has work to do.
        const unsigned key = (static_cast<unsigned>(i) * 2654435761u) % 1000003u;
        content += (i % 2 ? "sat " : "SAT ") + QByteArray::number(key) + " (" +
                   QByteArray::number(i) + ")\r\n";
        content += line1;
        content += line2;
    }
    return content;
}

// Takes a copy so the caller's order is kept; with 15 rounds it returns index 7, the true middle.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    // A platform the caller set is kept; otherwise offscreen, so the window runs without a
    // display.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int satellites = 15000;
    const int rounds = 15;

    QTemporaryDir dir;
    const QString path = dir.filePath("large.tle");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    file.write(MakeElementFile(satellites));
    file.close();
    const std::string nativePath = QFile::encodeName(path).toStdString();

    std::vector<double> bare, load;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        std::vector<std::string> lines;
        // Baseline: only the file's lines read into memory, no parsing or list.
        ReadTextLines(nativePath, lines);
        bare.push_back(timer.nsecsElapsed() / 1e6);

        SystemClock clock;
        QtTcpSocket socket;
        testing::IdleProcessControl processes;
        // A fresh form each round so every load fills an empty list; it is built before
        // timer.restart, so its construction is not timed.
        Form1 form(clock, socket, processes);
        form.SetApplicationDirectory(dir.path());
        form.SetMessageSink([](const QString&) {});
        auto table = std::make_unique<SatelliteTable>();
        timer.restart();
        LoadElementFile(path, *table, form);
        load.push_back(timer.nsecsElapsed() / 1e6);
        // One Combo1 entry per satellite is required; any other count ends the run with 1.
        if (form.ListCount(Control::Combo1) != satellites) {
            std::fprintf(stderr, "list holds %d entries\n", form.ListCount(Control::Combo1));
            return 1;
        }
    }
    const double bareMs = Median(bare);
    const double loadMs = Median(load);
    const double bareMin = *std::min_element(bare.begin(), bare.end());
    const double loadMin = *std::min_element(load.begin(), load.end());
    std::printf("element file: %d satellites, %lld bytes, %d runs (median, min)\n", satellites,
                static_cast<long long>(QFileInfo(path).size()), rounds);
    std::printf("  bare read of the lines:                 %8.2f ms %8.2f ms\n", bareMs, bareMin);
    std::printf("  LoadElementFile, list filled, selected: %8.2f ms %8.2f ms\n", loadMs, loadMin);
    // Ratios of medians and of minimums, each against the bare read.
    std::printf("  ratio:                                  %8.2f x  %7.2f x  (goal: at most 3 x)\n",
                loadMs / bareMs, loadMin / bareMin);
    return 0;
}
