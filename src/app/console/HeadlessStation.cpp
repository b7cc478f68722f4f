/*
 * Drives the window's AppController without a window. The constructor sets the view's boxes from
 * the options, subscribes the monitor printer to the reception pipeline, and routes messages and
 * event lines to Print, so all output goes through one ConsoleOutput. Start loads conf.ini and
 * then starts the one-second tick. The tick drives the controller's Timer1 and prints a tracking
 * line whenever the minute changes. Stop shuts down only once and ends by flushing the output.
 */
#include "app/console/HeadlessStation.h"

#include "common/UtcClock.h"
#include "common/Version.h"

namespace telmora {

namespace {
// Unattended stations try again by themselves unless conf.ini says otherwise.
constexpr double kHeadlessReconnectSeconds = 10;
} // namespace

HeadlessStation::HeadlessStation(const StationOptions& options, const Clock& clock,
                                 TcpSocket& socket, ProcessControl& processes, std::FILE* out)
    : options_(options), clock_(clock), socket_(socket), output_((std::fflush(out), fileno(out))),
      controller_(view_, clock, socket, processes),
      monitor_([this](const QByteArray& lines) { Write(lines); }) {
    view_.SetChecked(Control::Check1, !options.noFilter);
    view_.SetChecked(Control::Check2, options.modem);
    view_.SetChecked(Control::Check3, true);
    // Nobody reads a pane here: the frames become monitor lines instead.
    controller_.Reception().ShowInPane(false);
    controller_.Reception().Pipeline().Subscribe(monitor_, QStringLiteral("the monitor lines"));
    view_.SetChecked(Control::Check5, options.connect);
    view_.message = [this](const QString& text) { Print(QStringLiteral("message: ") + text); };
    controller_.Events().Listen([this](const EventLine& line) { Print(line.text); });
    tick_.setInterval(1000);
    connect(&tick_, &QTimer::timeout, this, &HeadlessStation::Tick);
}

bool HeadlessStation::Start(const QString& configDir) {
    view_.SetApplicationDirectory(configDir);
    Print(QStringLiteral("Telmora %1 headless, station folder %2")
              .arg(QLatin1String(kTelmoraVersion), configDir));
    // A failed load returns before the tick starts; the caller then calls Stop.
    if (!controller_.Load(configDir, options_.satellite)) return false;
    for (const QString& problem : controller_.StartUpProblems())
        Print(QStringLiteral("problem: ") + problem);
    if (view_.ListCount(Control::Combo1) == 0)
        Print(QStringLiteral("problem: no satellite in the element file %1")
                  .arg(controller_.State().config.TLEFILE));
    // Without RECONNECT_S in conf.ini, the station tries again every 10 seconds.
    controller_.SetReconnectSeconds(
        controller_.State().config.RECONNECT_S.value_or(kHeadlessReconnectSeconds));
    // With options.connect, Check5 (ticked in the constructor) is clicked through the controller,
    // as in the window.
    if (options_.connect) controller_.Check5Click();
    tick_.start();
    return true;
}

void HeadlessStation::Stop() {
    if (stopped_) return;
    stopped_ = true;
    tick_.stop();
    controller_.Terminate();
    Print(QStringLiteral("stopped: capture file closed, connection closed"));
    // Flushed last, so the closing line is tried too, without waiting for a slow reader.
    output_.Flush();
}

void HeadlessStation::Tick() {
    controller_.Timer1();
    const UtcDateTime now = UtcNow(clock_);
    // Minute of the day, 0 to 1439; 13:05 gives 785. Since lastTrackingMinute_ starts at -1, the
    // first tick prints a line, and after that a line is printed once per minute change.
    const int minute = now.hour * 60 + now.minute;
    if (minute == lastTrackingMinute_) return;
    lastTrackingMinute_ = minute;
    const QString& chosen = controller_.State().chosen.name;
    if (chosen.isEmpty()) return;
    Print(QStringLiteral("tracking %1: %2 | %3")
              .arg(chosen, view_.LabelText(Control::Label10),
                   view_.LabelText(Control::Label9)));
}

void HeadlessStation::Print(const QString& line) {
    Write(line.toUtf8() + '\n');
}

void HeadlessStation::Write(const QByteArray& lines) {
    output_.Write(lines);
}

} // namespace telmora
