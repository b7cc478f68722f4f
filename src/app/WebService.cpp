/*
 * Serves the station over HTTP. Start checks WEB_LISTEN and WEB_TOKEN, creates a FrameRing and a
 * WebServer that both call back into this service, and subscribes the ring to the reception
 * pipeline. Status and Passes build the JSON the page reads, from the shared AppState, the
 * tracking and forwarding services and the socket. A listener on the event lines keeps the most
 * recent connection line for the status. The ring, the server and the pipeline pointer exist only
 * after a successful Start.
 */
#include "app/WebService.h"

#include "app/AppState.h"
#include "app/ForwardingService.h"
#include "app/PassTable.h"
#include "app/TrackingDisplay.h"
#include "app/TrackingService.h"
#include "common/EventLines.h"
#include "common/Version.h"
#include "forwarding/Forwarder.h"
#include "orbit/PassFinder.h"
#include "reception/Connection.h"
#include "reception/ReceptionPipeline.h"
#include "reception/SocketState.h"
#include "reception/TcpSocket.h"
#include "web/FrameRing.h"
#include "web/WebServer.h"

#include <QJsonArray>
#include <cmath>

namespace telmora {

namespace {

double Rounded(double value, int decimals) {
    // Rounded(84.236, 1) scales by 10 to 842.36, rounds to 842 and divides back to 84.2.
    // std::round sends halves away from zero, so 88.5 becomes 89 here, unlike the half-even
    // rounding of the label.
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

QJsonObject PassJson(const PassRow& row) {
    const Pass& pass = row.pass;
    // Times appear both as ISO text and as Unix seconds rounded to a tenth; the duration is in
    // whole seconds.
    return QJsonObject{
        {QStringLiteral("satellite"), row.satellite},
        {QStringLiteral("catalogueNumber"), row.norad},
        {QStringLiteral("aos"), IsoUtcText(pass.aos)},
        {QStringLiteral("tca"), IsoUtcText(pass.tca)},
        {QStringLiteral("los"), IsoUtcText(pass.los)},
        {QStringLiteral("aosUnix"), Rounded(pass.aos, 1)},
        {QStringLiteral("losUnix"), Rounded(pass.los, 1)},
        {QStringLiteral("aosAz"), Rounded(pass.aosAz, 1)},
        {QStringLiteral("losAz"), Rounded(pass.losAz, 1)},
        {QStringLiteral("maxEl"), Rounded(pass.maxEl, 1)},
        {QStringLiteral("durationS"), Rounded(pass.durationS, 0)},
        {QStringLiteral("sunlit"), pass.sunlitAtMax},
        {QStringLiteral("risenEarlier"), pass.risenEarlier},
        {QStringLiteral("open"), pass.open},
    };
}

} // namespace

WebService::WebService(AppState& state, EventLines& events, TrackingService& tracking,
                       ForwardingService& forwarding, TcpSocket& socket)
    : state_(state), events_(events), tracking_(tracking), forwarding_(forwarding),
      socket_(socket) {
    // Only lines beginning with "connection " or "reconnecting " are kept, and each one replaces
    // the one before.
    listener_ = events_.Listen([this](const EventLine& line) {
        if (line.text.startsWith(QLatin1String("connection ")) ||
            line.text.startsWith(QLatin1String("reconnecting ")))
            lastConnectionLine_ = line.text;
    });
}

WebService::~WebService() {
    // The server, which holds references to this service and its frame ring, is destroyed first,
    // before the listener is removed and before the remaining members go.
    server_.reset();
    events_.Unlisten(listener_);
}

bool WebService::Start(ReceptionPipeline& pipeline, QString* error) {
    const StationConfig& config = state_.config;
    // An empty WEB_LISTEN or a server already running counts as success, so calling Start again
    // does nothing.
    if (config.WEB_LISTEN.trimmed().isEmpty() || server_) return true;
    // refuse tells the line, copies it into *error when a pointer is given, and returns false.
    const auto refuse = [&](const QString& why) {
        const QString line = QStringLiteral("web page not served: ") + why;
        events_.Tell(line);
        if (error) *error = line;
        return false;
    };
    WebServerSettings settings;
    QString problem;
    if (!ParseListenAddress(config.WEB_LISTEN, settings.address, settings.port, problem))
        return refuse(QStringLiteral("WEB_LISTEN %1").arg(problem));
    settings.token = config.WEB_TOKEN.toUtf8();
    // An address other than loopback is refused when no token is set.
    if (!settings.address.isLoopback() && settings.token.isEmpty())
        return refuse(QStringLiteral("WEB_LISTEN=%1 is reachable from other computers and "
                                     "conf.ini has no WEB_TOKEN; set WEB_TOKEN or listen on "
                                     "127.0.0.1")
                          .arg(config.WEB_LISTEN.trimmed()));
    settings.maxStreams = config.WEB_MAX_CLIENTS;
    // The environment variable sets the chart library folder only when it is not empty.
    if (const QByteArray dir = qgetenv("TELMORA_CHART_LIBRARY_DIR"); !dir.isEmpty())
        settings.chartLibraryDir = QString::fromLocal8Bit(dir);

    // Telemetry given earlier through SetTelemetry is stored in telemetry_ and handed to both
    // objects here.
    frames_ = std::make_unique<FrameRing>(*this);
    frames_->SetTelemetry(telemetry_);
    server_ = std::make_unique<WebServer>(*this, events_, *frames_, settings);
    server_->SetTelemetry(telemetry_);
    server_->SetReport([this](const QString& line) { events_.Tell(line); });
    // On failure both objects are released, so server_ is null again and a later Start can try
    // once more.
    if (!server_->Listen(problem)) {
        server_.reset();
        frames_.reset();
        return refuse(QStringLiteral("cannot listen on %1: %2").arg(config.WEB_LISTEN, problem));
    }
    // The pipeline feeds the ring only after the server is listening.
    pipeline.Subscribe(*frames_, QStringLiteral("the web page"));
    pipeline_ = &pipeline;
    const QString host = settings.address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + settings.address.toString() + QLatin1Char(']')
                             : settings.address.toString();
    url_ = QStringLiteral("http://%1:%2/").arg(host).arg(server_->Port());
    // The token itself is never printed; the line only says that one is set.
    events_.Tell(QStringLiteral("web page at %1%2")
                     .arg(url_, settings.token.isEmpty() ? QString()
                                                         : QStringLiteral(" (with its token)")));
    return true;
}

void WebService::SetTelemetry(WebTelemetry* telemetry) {
    telemetry_ = telemetry;
    if (frames_) frames_->SetTelemetry(telemetry);
    if (server_) server_->SetTelemetry(telemetry);
}

QString WebService::CaptureRoot() const {
    return state_.config.FILE_PATH;
}

int WebService::CatalogueNumber() const {
    return state_.chosen.catalogueNumber;
}

double WebService::ChosenElementAgeDays() const {
    return ElementAgeDays(ElementEpochUnixS(state_.tracking.selected.Epoch),
                          tracking_.NowUnixSeconds());
}

QJsonObject WebService::Status() {
    const TrackState& track = state_.tracking.track;
    const bool chosen = !state_.chosen.name.isEmpty();
    QJsonObject status;
    status[QStringLiteral("version")] = QLatin1String(kTelmoraVersion);
    status[QStringLiteral("now")] = IsoUtcText(tracking_.NowUnixSeconds());
    status[QStringLiteral("satellite")] = state_.chosen.name;
    status[QStringLiteral("catalogueNumber")] = state_.chosen.catalogueNumber;
    status[QStringLiteral("following")] = tracking_.Following();
    // Tracking, countdown and element age are added only when a satellite is chosen.
    if (chosen) {
        status[QStringLiteral("tracking")] = QJsonObject{
            {QStringLiteral("az"), Rounded(track.AZ, 1)},
            {QStringLiteral("el"), Rounded(track.EL, 1)},
            {QStringLiteral("subLat"), Rounded(track.SLAT, 2)},
            {QStringLiteral("subLon"), Rounded(track.SLON, 2)},
            {QStringLiteral("sunlit"), !track.ECL},
            {QStringLiteral("illumination"), Rounded(track.ILL, 0)},
            // The tracking model gives no range.
            {QStringLiteral("rangeKm"), QJsonValue()},
        };
        status[QStringLiteral("countdown")] = tracking_.PassCountdown();
        // In days from the epoch to now (the tracking's own TLE_AGE is a difference of
        // YYDDD epoch forms, which is days only within one year).
        const double age = ChosenElementAgeDays();
        status[QStringLiteral("elementAgeDays")] = Rounded(age, 2);
        status[QStringLiteral("elementsTooOld")] =
            ElementsStale(age, state_.config.MAX_ELEMENT_AGE_D);
    }
    // An unknown socket state has no look and is shown as "?".
    const SocketStateLook* look = LookOfSocketState(socket_.State());
    status[QStringLiteral("connection")] = QJsonObject{
        {QStringLiteral("server"),
         QStringLiteral("%1:%2").arg(socket_.RemoteHost()).arg(socket_.RemotePort())},
        {QStringLiteral("state"), look ? QString::fromLatin1(look->text) : QStringLiteral("?")},
        {QStringLiteral("connected"), socket_.State() == SocketState::Connected},
        {QStringLiteral("reason"), lastConnectionLine_},
    };
    status[QStringLiteral("capture")] = QJsonObject{
        {QStringLiteral("file"), state_.capture.CapturePath},
        {QStringLiteral("open"), state_.capture.file.IsOpen()},
    };
    status[QStringLiteral("counters")] = QJsonObject{
        {QStringLiteral("packets"), state_.counters.packets},
        {QStringLiteral("bytes"), state_.counters.bytes},
        {QStringLiteral("frames"), frames_ ? static_cast<qint64>(frames_->LastSequence()) : 0},
    };
    // pipeline_ is null before Start, so the status then reports false.
    status[QStringLiteral("recordingPaused")] = pipeline_ && pipeline_->Pause().IsPaused();
    // With no active forwarder, the forwarding entry is JSON null.
    if (Forwarder* forwarder = forwarding_.Active()) {
        const ForwardingStats stats = forwarder->Stats();
        QJsonArray urls;
        for (const SidsUrlStats& url : stats.urls)
            urls.append(QJsonObject{{QStringLiteral("url"), url.url},
                                    {QStringLiteral("delivered"), url.delivered},
                                    {QStringLiteral("queued"), url.queued},
                                    {QStringLiteral("rejected"), url.rejected},
                                    {QStringLiteral("failing"), url.failing},
                                    {QStringLiteral("lastError"), url.lastError}});
        status[QStringLiteral("forwarding")] = QJsonObject{
            {QStringLiteral("enabled"), stats.enabled},
            {QStringLiteral("active"), stats.active},
            {QStringLiteral("offReason"), stats.offReason},
            {QStringLiteral("spoolBytes"), stats.spoolBytes},
            {QStringLiteral("spoolMaxBytes"), stats.spoolMaxBytes},
            {QStringLiteral("full"), stats.full},
            {QStringLiteral("urls"), urls}};
    } else {
        status[QStringLiteral("forwarding")] = QJsonValue();
    }
    // radioState and rotatorState are optional callbacks; when unset, their entries are null.
    status[QStringLiteral("radio")] = radioState ? QJsonValue(radioState()) : QJsonValue();
    status[QStringLiteral("rotator")] = rotatorState ? QJsonValue(rotatorState()) : QJsonValue();
    return status;
}

QJsonObject WebService::Passes(double days) {
    QJsonObject result;
    const double now = tracking_.NowUnixSeconds();
    result[QStringLiteral("satellite")] = state_.chosen.name;
    result[QStringLiteral("now")] = IsoUtcText(now);
    result[QStringLiteral("minEl")] = state_.config.MIN_EL;
    const Observer observer = ObserverOf(state_.config, state_.config.MIN_EL);
    // The model the passes are worked out on (conf.ini ORBIT_MODEL).
    result[QStringLiteral("model")] = observer.model == OrbitModelKind::Sgp4
                                          ? QStringLiteral("SGP4")
                                          : QStringLiteral("Plan 13");
    QJsonArray rows;
    // With no satellite chosen, the result has an empty pass list and no messages, element age or
    // position.
    if (state_.chosen.name.isEmpty()) {
        result[QStringLiteral("passes")] = rows;
        return result;
    }
    const SelectedElements& elements = state_.tracking.selected;
    result[QStringLiteral("elementAgeDays")] = Rounded(ChosenElementAgeDays(), 2);
    const int index = FindSatellite(state_.satellites, state_.satelliteCount, state_.chosen.name);
    // Only a positive index from FindSatellite is searched, covering now to now plus days times
    // 86400 seconds; any other index gives an empty table.
    const PassTable table = index > 0 ? SatellitePasses(state_.satellites, index, observer, now,
                                                        now + days * 86400)
                                      : PassTable{};
    for (const PassRow& row : table.rows)
        if (row.pass.los > now) rows.append(PassJson(row));
    result[QStringLiteral("passes")] = rows;
    result[QStringLiteral("messages")] = QJsonArray::fromStringList(table.messages);

    // The sky plot: the track of the pass under way or next, and where the satellite is now.
    const TrackState here = TrackingAt(elements, observer, now);
    result[QStringLiteral("position")] =
        QJsonObject{{QStringLiteral("az"), Rounded(here.AZ, 1)},
                    {QStringLiteral("el"), Rounded(here.EL, 1)}};
    // The first row still ahead is the pass under way or the next one. It gets 61 points from AOS
    // to LOS, one every 10 s for a 600 s pass. Elevations below zero are clamped to 0 so the path
    // stays on the horizon.
    for (const PassRow& row : table.rows) {
        if (row.pass.los <= now) continue;
        QJsonArray track;
        const int steps = 60;
        for (int i = 0; i <= steps; ++i) {
            const double t = row.pass.aos + (row.pass.los - row.pass.aos) * i / steps;
            const TrackState at = TrackingAt(elements, observer, t);
            track.append(QJsonArray{Rounded(at.AZ, 1), Rounded(std::max(at.EL, 0.0), 1)});
        }
        QJsonObject shown = PassJson(row);
        shown[QStringLiteral("track")] = track;
        // The pass is under way when AOS is at or before now.
        shown[QStringLiteral("underWay")] = row.pass.aos <= now;
        result[QStringLiteral("skyPass")] = shown;
        // Only one pass is drawn on the sky plot.
        break;
    }
    return result;
}

} // namespace telmora
