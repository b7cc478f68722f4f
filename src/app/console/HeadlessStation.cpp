#include "app/console/HeadlessStation.h"

#include "common/UtcClock.h"
#include "common/Version.h"
#include "reception/Connection.h"
#include "reception/MonitorLine.h"
#include "reception/TcpSocket.h"

namespace telmora {

namespace {
// Unattended stations try again by themselves unless conf.ini says otherwise.
constexpr double kHeadlessReconnectSeconds = 10;
} // namespace

HeadlessStation::HeadlessStation(const StationOptions& options, const Clock& clock,
                                 TcpSocket& socket, ProcessControl& processes, std::FILE* out)
    : options_(options), clock_(clock), socket_(socket), out_(out),
      controller_(view_, clock, socket, processes) {
    view_.SetChecked(Control::Check1, !options.noFilter);
    view_.SetChecked(Control::Check2, options.modem);
    // Only the one-line form of an entry is built: nobody reads the pane here.
    view_.SetChecked(Control::Check3, true);
    view_.SetChecked(Control::Check5, options.connect);
    view_.message = [this](const QString& text) { Print(QStringLiteral("message: ") + text); };
    controller_.event = [this](const QString& line) { Print(line); };
    controller_.connectionChanged = [this](int state) { PrintConnection(state); };
    controller_.chunkHandled = [this](const ReceivedChunk& chunk) { PrintChunkFrames(chunk); };
    tick_.setInterval(1000);
    connect(&tick_, &QTimer::timeout, this, &HeadlessStation::Tick);
}

bool HeadlessStation::Start(const QString& configDir) {
    view_.SetApplicationDirectory(configDir);
    Print(QStringLiteral("Telmora %1 headless, station folder %2")
              .arg(QLatin1String(kTelmoraVersion), configDir));
    if (!controller_.Load(configDir, options_.satellite)) return false;
    for (const QString& problem : controller_.StartUpProblems())
        Print(QStringLiteral("problem: ") + problem);
    if (view_.ListCount(Control::Combo1) == 0)
        Print(QStringLiteral("problem: no satellite in the element file %1")
                  .arg(controller_.State().config.TLEFILE));
    controller_.SetReconnectSeconds(
        controller_.State().config.RECONNECT_S.value_or(kHeadlessReconnectSeconds));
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
}

void HeadlessStation::Tick() {
    controller_.Timer1();
    const UtcDateTime now = UtcNow(clock_);
    const int minute = now.hour * 60 + now.minute;
    if (minute == lastTrackingMinute_) return;
    lastTrackingMinute_ = minute;
    if (view_.SelectedText().isEmpty()) return;
    Print(QStringLiteral("tracking %1: %2 | %3")
              .arg(view_.SelectedText(), view_.LabelText(Control::Label10),
                   view_.LabelText(Control::Label9)));
}

void HeadlessStation::PrintChunkFrames(const ReceivedChunk& chunk) {
    const QString time = QString::fromLatin1(TimestampText(chunk.received).c_str());
    const QString tail =
        chunk.outcome.written ? QStringLiteral(" (recorded)") : QStringLiteral(" (not recorded)");
    const QString number = QStringLiteral(" #%1 ").arg(chunk.packetNumber);
    deframer_.Feed(chunk.bytes.constData(), static_cast<std::size_t>(chunk.bytes.size()),
                   [&](KissFrame&& frame) {
                       Print(time + QStringLiteral(" UTC") + number + MonitorText(frame) + tail);
                   });
}

void HeadlessStation::PrintConnection(int state) {
    const SocketStateLook* look = LookOfSocketState(state);
    Print(QStringLiteral("connection %1:%2 -> %3")
              .arg(socket_.RemoteHost())
              .arg(socket_.RemotePort())
              .arg(look != nullptr ? QLatin1String(look->text) : QLatin1String("?")));
}

void HeadlessStation::Print(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

} // namespace telmora
