#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace telmora {

class SidsSpool;

// The waits of delivery. Tests shorten them; the random source gives the jitter.
struct ForwardingTiming {
    int requestTimeoutMs = 10000;   // no answer within this: the post failed
    int postDeadlineMs = 30000;     // a post not answered whole within this, however lively
    int firstRetryMs = 1000;        // the first wait after a failure, doubled after each
    int longestRetryMs = 300000;    // up to this
    int queueReportMs = 60000;      // how often the queue length is told while not empty
    int syncDelayMs = 1000;         // the spool goes to the medium this long after a change
    std::function<double()> random; // uniform in [0, 1); empty: the system's generator
};

// One destination's state, for a window.
struct SidsUrlStats {
    QString url;
    qint64 delivered = 0; // this run
    qint64 queued = 0;    // waiting in the spool
    qint64 rejected = 0;  // this run
    QString lastError;
    bool failing = false;
};

// Delivers the spool's entries to one URL, one post at a time and in order: a 2xx answer
// moves on; no answer, 408, 429 and 5xx are tried again after a growing wait; any other
// 4xx puts the entry on the rejected list and moves on. An answer's body is read up to
// kLongestAnswerBody, the rest is not waited for; a post that has no status within the
// deadline, however slowly its answer trickles in, counts as no answer.
class SidsClient : public QObject {
    Q_OBJECT
public:
    using Report = std::function<void(const QString& line)>;
    static constexpr qint64 kLongestAnswerBody = 64 * 1024;

    // destination is the spool's index of this URL; rejectedPath the list of rejections.
    SidsClient(int destination, const QUrl& url, QNetworkAccessManager& network, SidsSpool& spool,
               const ForwardingTiming& timing, const QString& rejectedPath, Report report,
               QObject* parent = nullptr);
    ~SidsClient() override;

    // Entries may be waiting: post the next unless a post or a wait is under way.
    void Wake();
    SidsUrlStats Stats() const;
    bool Busy() const { return !inFlight_.isNull(); }
    // The wait before the next attempt, while failing.
    int RetryDelayMs() const { return retryTimer_.isActive() ? retryTimer_.interval() : 0; }

    // The jittered wait for a base wait: from half of it up to all of it.
    static int JitteredDelay(int baseMs, double random);

signals:
    void changed();

private:
    void PostNext();
    void Post(const QByteArray& body);
    void Finished(QNetworkReply* reply);
    void ReadAnswer(QNetworkReply* reply);
    void DeadlinePassed();
    void Delivered();
    void Rejected(const QString& statusText, const QByteArray& body);
    void Failed(const QString& reason, int retryAfterMs);

    int destination_;
    QUrl url_;
    QNetworkAccessManager& network_;
    SidsSpool& spool_;
    const ForwardingTiming& timing_;
    QString rejectedPath_;
    Report report_;
    QPointer<QNetworkReply> inFlight_;
    QByteArray inFlightBody_;
    QByteArray answerBody_;  // the first kLongestAnswerBody bytes of the answer
    bool answerCut_ = false; // the rest of the answer was not read
    bool deadlinePassed_ = false;
    QTimer deadline_;
    QTimer retryTimer_;
    int nextBackoffMs_ = 0;
    int failedAttempts_ = 0;
    SidsUrlStats stats_;
};

} // namespace telmora
