/*
 * Turns received frames into SiDS reports and queues them in one on-disk spool. That spool is
 * shared by one SidsClient per accepted URL, and each client reads at its own destination index.
 * The constructor checks the settings in Setup, opens the spool and creates the network manager
 * and the clients. Submit packs and appends a frame, wakes every client and arms the delayed sync.
 * A full spool or failing writes are reported once when the episode starts and once when queuing
 * works again, while two timers drive the periodic queue report and the sync.
 */
#include "forwarding/Forwarder.h"

#include "forwarding/SidsRecord.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QThreadPool>
#include <QUrl>

namespace telmora {

namespace {

const QString kQueueFolder = QStringLiteral("sids-queue");
const QString kRejectedFile = QStringLiteral("sids-rejected.txt");

// Whole megabytes show without decimals and others with two: 104857600 bytes give "100 MB",
// 1572864 give "1.50 MB".
QString Megabytes(qint64 bytes) {
    return QString::number(bytes / (1024.0 * 1024.0), 'f', bytes % (1024 * 1024) == 0 ? 0 : 2) +
           QStringLiteral(" MB");
}

} // namespace

qint64 SpoolBytesFromMegabytes(double megabytes) {
    // The negated test also catches NaN, which compares false with everything; 0.5 gives 524288
    // bytes.
    if (!(megabytes > 0)) megabytes = 100;
    return static_cast<qint64>(megabytes * 1024 * 1024);
}

Forwarder::Forwarder(const ForwardingSettings& settings, Report report, ForwardingTiming timing,
                     QObject* parent)
    : QObject(parent), report_(std::move(report)), timing_(std::move(timing)), settings_(settings) {
    // An empty report is replaced by one that does nothing, so later calls need no check.
    if (!report_) report_ = [](const QString&) {};
    queueReportTimer_.setInterval(timing_.queueReportMs);
    connect(&queueReportTimer_, &QTimer::timeout, this, &Forwarder::ReportQueueLength);
    syncTimer_.setSingleShot(true);
    syncTimer_.setInterval(timing_.syncDelayMs);
    connect(&syncTimer_, &QTimer::timeout, this, &Forwarder::Sync);
    // The timers are wired before Setup, but only the queue report is started, and only when Setup
    // succeeds; the sync timer waits for the first Changed.
    enabled_ = Setup(settings);
    if (!enabled_) return;
    queueReportTimer_.start();
    // What an earlier run left in the spool goes out first.
    for (auto& client : clients_)
        client->Wake();
}

Forwarder::~Forwarder() {
    // Clients go first because their destructors abort posts made through the network manager,
    // which is reset next; the spool is synced last, on this thread rather than the pool.
    clients_.clear();
    network_.reset();
    if (spool_.IsOpen()) spool_.Sync();
}

bool Forwarder::Setup(const ForwardingSettings& settings) {
    QStringList urls;
    for (const QString& text : settings.urls) {
        const QString trimmed = text.trimmed();
        // URLs are compared after trimming, so blanks and duplicates drop out while the first
        // occurrence keeps its place; that place becomes the client's destination index in the
        // spool.
        if (trimmed.isEmpty() || urls.contains(trimmed)) continue;
        const QUrl url(trimmed, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || url.host().isEmpty() ||
            (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            report_(QStringLiteral("SiDS: %1 is no http or https URL; not used").arg(trimmed));
            continue;
        }
        urls << trimmed;
    }
    if (urls.isEmpty()) {
        offReason_ = QStringLiteral("no SIDS_URL");
        // With no SIDS_URL at all nothing is reported; only when entries were given but none was
        // usable is the reason announced.
        if (!settings.urls.isEmpty()) TurnOff(offReason_);
        return false;
    }
    if (settings.callsign.trimmed().isEmpty()) {
        TurnOff(QStringLiteral("no CALLSIGN in conf.ini"));
        return false;
    }
    // A position of exactly 0,0 is taken as unset, matching the defaults of ForwardingSettings.
    if (settings.latitude == 0 && settings.longitude == 0) {
        TurnOff(QStringLiteral("no station position (QTH_LAT and QTH_LONG are 0)"));
        return false;
    }
    const QString folder =
        QDir(settings.spoolDir.isEmpty() ? QStringLiteral(".") : settings.spoolDir)
            .filePath(kQueueFolder);
    // The spool gets the accepted URLs in the same order as the destination indices handed to the
    // clients below.
    if (!spool_.Open(folder, urls, settings.spoolMaxBytes)) {
        TurnOff(QStringLiteral("cannot open the queue %1 (%2)").arg(folder, spool_.LastError()));
        return false;
    }
    if (spool_.TornTails() > 0)
        report_(QStringLiteral("SiDS queue: dropped %1 damaged tail(s) of %2 bytes, "
                               "an append cut short when the program ended")
                    .arg(spool_.TornTails())
                    .arg(spool_.TornBytes()));
    if (spool_.DamagedEntries() > 0)
        report_(QStringLiteral("SiDS queue: skipped %1 damaged entr%2 of %3 bytes (check sum "
                               "failed); the entries behind kept")
                    .arg(spool_.DamagedEntries())
                    .arg(spool_.DamagedEntries() == 1 ? QStringLiteral("y") : QStringLiteral("ies"))
                    .arg(spool_.DamagedBytes()));
    for (const QString& notice : spool_.Notices())
        report_(QStringLiteral("SiDS queue: ") + notice);
    network_ = std::make_unique<QNetworkAccessManager>();
    const QString rejectedPath =
        QDir(settings.spoolDir.isEmpty() ? QStringLiteral(".") : settings.spoolDir)
            .filePath(kRejectedFile);
    for (int i = 0; i < urls.size(); ++i) {
        auto client = std::make_unique<SidsClient>(i, QUrl(urls[i]), *network_, spool_, timing_,
                                                   rejectedPath, report_, this);
        // A client's changed signal arms the sync and refreshes the stats just as a queued frame
        // does.
        connect(client.get(), &SidsClient::changed, this, &Forwarder::Changed);
        clients_.push_back(std::move(client));
    }
    return true;
}

void Forwarder::TurnOff(const QString& reason) {
    offReason_ = reason;
    report_(QStringLiteral("SiDS forwarding off: ") + reason);
}

void Forwarder::SetActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    emit statsChanged();
}

bool Forwarder::Submit(const ForwardedFrame& frame) {
    // Frames refused here are not counted; notQueued_ only counts refusals by the spool.
    if (!enabled_ || !active_ || frame.ax25.isEmpty()) return false;
    SidsReport post;
    post.noradId = frame.noradId;
    post.callsign = settings_.callsign;
    post.utcMs = frame.utcMs;
    post.ax25 = frame.ax25;
    post.longitudeDeg = settings_.longitude;
    post.latitudeDeg = settings_.latitude;
    post.azimuthDeg = frame.azimuth;
    post.elevationDeg = frame.elevation;
    post.version = settings_.version;

    // The frame is packed and appended once; every client later reads it at its own destination
    // index.
    switch (spool_.Append(PackSidsReport(post))) {
    case SidsSpool::AppendResult::Queued:
        // Leaving a full or failing episode reports how many frames that episode missed and resets
        // that count; notQueued_ keeps the run's total.
        if (full_ || writeFailing_) {
            report_(QStringLiteral("SiDS queue: frames are queued again; %1 were not queued "
                                   "(the capture file holds them)")
                        .arg(notQueuedInEpisode_));
            full_ = false;
            writeFailing_ = false;
            notQueuedInEpisode_ = 0;
        }
        for (auto& client : clients_)
            client->Wake();
        Changed();
        return true;
    case SidsSpool::AppendResult::Full:
        ++notQueued_;
        ++notQueuedInEpisode_;
        // Only the first refusal of an episode is reported; later ones only count.
        if (!full_) {
            full_ = true;
            report_(QStringLiteral("SiDS queue full (%1): new frames are not queued; the capture "
                                   "file still holds them")
                        .arg(Megabytes(spool_.MaxBytes())));
        }
        emit statsChanged();
        return false;
    case SidsSpool::AppendResult::Failed:
        ++notQueued_;
        ++notQueuedInEpisode_;
        if (!writeFailing_) {
            writeFailing_ = true;
            report_(QStringLiteral("SiDS queue: cannot queue frames (%1); the capture file still "
                                   "holds them")
                        .arg(spool_.LastError()));
        }
        emit statsChanged();
        return false;
    }
    return false;
}

void Forwarder::Changed() {
    // The sync timer is single-shot and not restarted while running, so a burst of changes shares
    // one sync: with 1000 ms, changes at 0, 200 and 900 ms are all synced at 1000 ms.
    if (!syncTimer_.isActive()) syncTimer_.start();
    emit statsChanged();
}

void Forwarder::Sync() {
    // Also skips a spool that never opened because Setup failed.
    if (!spool_.IsOpen()) return;
    // fdatasync takes milliseconds; the UI thread does not wait for it. The job holds
    // its own descriptors, so it may outlive the spool.
    QThreadPool::globalInstance()->start(
        [job = spool_.TakeSyncJob()] { SidsSpool::RunSyncJob(job); });
}

ForwardingStats Forwarder::Stats() const {
    ForwardingStats stats;
    stats.enabled = enabled_;
    stats.active = active_;
    stats.offReason = offReason_;
    for (const auto& client : clients_)
        stats.urls << client->Stats();
    stats.spoolBytes = spool_.Bytes();
    // With forwarding off the spool may never have opened, so the configured limit is shown
    // instead.
    stats.spoolMaxBytes = enabled_ ? spool_.MaxBytes() : settings_.spoolMaxBytes;
    stats.full = full_;
    stats.notQueued = notQueued_;
    stats.tornTails = spool_.TornTails();
    return stats;
}

void Forwarder::ReportQueueLength() {
    if (!enabled_) return;
    // Nothing is said while the spool is empty, so an idle station stays quiet.
    const qint64 waiting = spool_.PendingForAll();
    if (waiting == 0) return;
    QStringList perUrl;
    for (const auto& client : clients_) {
        const SidsUrlStats stats = client->Stats();
        perUrl << QStringLiteral("%1: %2").arg(stats.url).arg(stats.queued);
    }
    report_(QStringLiteral("SiDS queue: %1 frames waiting (%2)")
                .arg(waiting)
                .arg(perUrl.join(QStringLiteral(", "))));
}

} // namespace telmora
