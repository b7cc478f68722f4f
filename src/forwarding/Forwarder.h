#pragma once

#include "forwarding/SidsClient.h"
#include "forwarding/SidsSpool.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <vector>

class QNetworkAccessManager;

namespace telmora {

// What forwarding needs to know of the station, from conf.ini.
struct ForwardingSettings {
    QStringList urls;                           // SIDS_URL, blank-separated; none: no forwarding
    QString callsign;                           // CALLSIGN
    double latitude = 0;                        // QTH_LAT, degrees north
    double longitude = 0;                       // QTH_LONG, degrees east
    qint64 spoolMaxBytes = 100LL * 1024 * 1024; // SIDS_SPOOL_MB
    QString spoolDir; // the folder of conf.ini: the queue and the rejected list go there
    QString version;  // the program's version, sent with every frame
};

// SIDS_SPOOL_MB as bytes (a megabyte is 2^20 bytes); 0, negative or unset: 100.
qint64 SpoolBytesFromMegabytes(double megabytes);

// One received KISS data frame, with the reception's one clock reading and the tracking.
struct ForwardedFrame {
    QByteArray ax25;  // without KISS framing or type byte
    qint64 utcMs = 0; // milliseconds since 1970-01-01 UTC (UtcMilliseconds)
    int noradId = 0;
    double azimuth = 0;   // degrees
    double elevation = 0; // degrees
};

struct ForwardingStats {
    bool enabled = false; // set up and working
    bool active = false;  // new frames are taken ("Forward frames")
    QString offReason;    // why not enabled
    QList<SidsUrlStats> urls;
    qint64 spoolBytes = 0;
    qint64 spoolMaxBytes = 0;
    bool full = false;    // the last frame found no room
    qint64 notQueued = 0; // frames not queued for want of room or a failed write
    int tornTails = 0;    // damaged spool tails cut off at start
};

// Posts every submitted frame to each SiDS URL, through a spool on disk that keeps what
// is not yet delivered across outages and restarts. All on the thread that made it.
class Forwarder : public QObject {
    Q_OBJECT
public:
    using Report = std::function<void(const QString& line)>;

    // Says once through report why forwarding stays off (no CALLSIGN, no position, a
    // spool that cannot be opened). With no URL it stays off and says nothing.
    Forwarder(const ForwardingSettings& settings, Report report, ForwardingTiming timing = {},
              QObject* parent = nullptr);
    ~Forwarder() override;

    bool Enabled() const { return enabled_; }
    QString OffReason() const { return offReason_; }

    // "Forward frames": while off, Submit takes no new frame; frames already queued are
    // still delivered (they were live when they came).
    void SetActive(bool active);
    bool Active() const { return active_; }

    // Queues one frame for every URL and starts its posts. False when it is not queued:
    // forwarding off or inactive, an empty frame, a full spool or a failed write.
    bool Submit(const ForwardedFrame& frame);

    ForwardingStats Stats() const;

    // "SiDS queue: n frames waiting ..." while frames wait; runs by itself every
    // queueReportMs.
    void ReportQueueLength();

    // Puts the spool on the medium, on a worker thread; done shortly after every change,
    // and before the forwarder goes (there on this thread).
    void Sync();

signals:
    void statsChanged();

private:
    bool Setup(const ForwardingSettings& settings);
    void TurnOff(const QString& reason);
    void Changed();

    Report report_;
    ForwardingTiming timing_;
    ForwardingSettings settings_;
    bool enabled_ = false;
    bool active_ = true;
    QString offReason_;
    // The spool outlives the network and the clients, the network the clients' posts.
    SidsSpool spool_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::vector<std::unique_ptr<SidsClient>> clients_;
    QTimer queueReportTimer_;
    QTimer syncTimer_;
    bool full_ = false;
    bool writeFailing_ = false;
    qint64 notQueued_ = 0;
    qint64 notQueuedInEpisode_ = 0;
};

} // namespace telmora
