#pragma once

#include "app/AppController.h"
#include "app/CommandLine.h"
#include "app/console/ConsoleOutput.h"
#include "app/console/ConsoleView.h"
#include "app/console/MonitorPrinter.h"

#include <QObject>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace telmora {

class Clock;
class ProcessControl;
class TcpSocket;

// The station without a window: the same controller as the window's, driven by the
// command-line options, printing one line per event on its output (see ConsoleOutput: a
// reader that does not keep up loses lines, never reception):
// each KISS frame with its time, packet number, monitor text and whether it was recorded;
// connection changes; satellite changes with the capture path; modem programs started and
// ended; problems; and the tracking line once a minute.
class HeadlessStation : public QObject {
    Q_OBJECT
public:
    HeadlessStation(const StationOptions& options, const Clock& clock, TcpSocket& socket,
                    ProcessControl& processes, std::FILE* out = stdout);

    // Start-up with conf.ini in configDir. False when the station cannot run (told why).
    bool Start(const QString& configDir);
    // The shutdown steps: capture file closed, empty files removed, connection closed, our
    // modem program ended. A second call changes nothing.
    void Stop();

    AppController& Controller() { return controller_; }
    // One line on the station's output.
    void PrintLine(const QString& line) { Print(line); }
    ConsoleView& View() { return view_; }
    ConsoleOutput& Output() { return output_; }

private:
    void Tick();
    void Print(const QString& line);
    void Write(const QByteArray& lines);

    StationOptions options_;
    const Clock& clock_;
    TcpSocket& socket_;
    ConsoleOutput output_;
    ConsoleView view_;
    AppController controller_;
    MonitorPrinter monitor_;
    QTimer tick_;
    int lastTrackingMinute_ = -1;
    bool stopped_ = false;
};

} // namespace telmora
