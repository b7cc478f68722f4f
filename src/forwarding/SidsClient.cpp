#include "forwarding/SidsClient.h"

#include "common/AtomicWrite.h"
#include "common/NetworkErrorText.h"
#include "forwarding/SidsForm.h"
#include "forwarding/SidsRecord.h"
#include "forwarding/SidsSpool.h"

#include <QDateTime>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telmora {

namespace {

enum class Outcome { Delivered, Retry, Rejected };

// 2xx is done; 408 (time-out), 429 (too many) and 5xx are the server's trouble, tried
// again; other 4xx say the post itself is wrong. Anything else (no answer, a redirect
// that led nowhere) is tried again: nothing leaves the queue unless a server took it
// or refused it.
Outcome Classify(int status) {
    if (status >= 200 && status < 300) return Outcome::Delivered;
    if (status == 408 || status == 429) return Outcome::Retry;
    if (status >= 400 && status < 500) return Outcome::Rejected;
    return Outcome::Retry;
}

QString OneLine(QString text, int longest) {
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text = text.simplified();
    if (text.size() > longest) text = text.left(longest) + QStringLiteral("...");
    return text;
}

// One line per rejection: when, where, why, and the post itself, so that it can be sent
// again by hand. Appended in one write.
bool AppendRejectedLine(const QString& path, const QUrl& url, const QString& reason,
                        const QByteArray& body) {
    const QByteArray line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() +
                            '\t' + url.toString().toUtf8() + '\t' + reason.toUtf8() + '\t' + body +
                            '\n';
    // Only a regular file is appended to, never a device or fifo in its place.
    const QByteArray native = QFile::encodeName(path);
    if (CheckWriteTarget(native.toStdString()) != 0) return false;
    const int fd = ::open(native.constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    const char* data = line.constData();
    qint64 left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) break;
        data += written;
        left -= written;
    }
    ::close(fd);
    return left == 0;
}

} // namespace

SidsClient::SidsClient(int destination, const QUrl& url, QNetworkAccessManager& network,
                       SidsSpool& spool, const ForwardingTiming& timing,
                       const QString& rejectedPath, Report report, QObject* parent)
    : QObject(parent), destination_(destination), url_(url), network_(network), spool_(spool),
      timing_(timing), rejectedPath_(rejectedPath), report_(std::move(report)),
      nextBackoffMs_(timing.firstRetryMs) {
    stats_.url = url.toString();
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &SidsClient::PostNext);
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, &SidsClient::DeadlinePassed);
}

SidsClient::~SidsClient() {
    if (inFlight_) {
        // Going away mid-post: the entry stays in the spool and is posted again next time.
        inFlight_->disconnect(this);
        inFlight_->abort();
        inFlight_->deleteLater();
    }
}

int SidsClient::JitteredDelay(int baseMs, double random) {
    random = std::clamp(random, 0.0, 1.0);
    return std::max(1, static_cast<int>(baseMs / 2.0 + random * baseMs / 2.0));
}

void SidsClient::Wake() {
    if (inFlight_ || retryTimer_.isActive()) return;
    PostNext();
}

SidsUrlStats SidsClient::Stats() const {
    SidsUrlStats stats = stats_;
    stats.queued = spool_.Pending(destination_);
    return stats;
}

void SidsClient::PostNext() {
    while (!inFlight_) {
        const std::optional<QByteArray> record = spool_.Peek(destination_);
        if (!record) return;
        const std::optional<SidsReport> report = UnpackSidsReport(*record);
        if (!report) {
            // Whole (its check held) but of a format this program does not read.
            inFlightBody_ = record->toHex();
            Rejected(QStringLiteral("a queue entry of an unknown format"), {});
            continue;
        }
        Post(EncodeForm(SidsFormFields(*report)));
    }
}

void SidsClient::Post(const QByteArray& body) {
    QNetworkRequest request(url_);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(timing_.requestTimeoutMs);
    // A redirected POST may come back as a GET (301, 302) that a server answers with 200
    // without taking the frame; a redirect is shown as an error to mend in SIDS_URL.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    inFlightBody_ = body;
    answerBody_.clear();
    answerCut_ = false;
    deadlinePassed_ = false;
    QNetworkReply* reply = network_.post(request, inFlightBody_);
    inFlight_ = reply;
    // What the answer says is read as it comes, so that Qt keeps no more of it than we do.
    reply->setReadBufferSize(kLongestAnswerBody);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        // Only a refusal's body is shown, and only when it says it is short; any other
        // answer is complete with its status. (A body of unknown length is not waited for:
        // the network layer may take in much more of it than is asked for.)
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (reply != inFlight_ || !status.isValid()) return;
        if (Classify(status.toInt()) == Outcome::Rejected) {
            bool known = false;
            const qint64 length =
                reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (known && length <= kLongestAnswerBody) return;
        }
        answerCut_ = true;
        reply->abort();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { ReadAnswer(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { Finished(reply); });
    deadline_.start(timing_.postDeadlineMs);
}

void SidsClient::ReadAnswer(QNetworkReply* reply) {
    if (reply != inFlight_ || answerCut_ || !reply->isOpen()) return;
    answerBody_ += reply->read(kLongestAnswerBody - answerBody_.size());
    if (answerBody_.size() < kLongestAnswerBody || reply->isFinished()) return;
    // The status has come and enough of the body to show; the rest is not waited for.
    answerCut_ = true;
    reply->abort();
}

void SidsClient::DeadlinePassed() {
    if (!inFlight_) return;
    deadlinePassed_ = true;
    inFlight_->abort();
}

void SidsClient::Finished(QNetworkReply* reply) {
    reply->deleteLater();
    if (reply != inFlight_) return;
    inFlight_.clear();
    deadline_.stop();
    if (!answerCut_) ReadAnswer(reply);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString phrase =
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
    if (status == 0) {
        const QString reason =
            deadlinePassed_
                ? QStringLiteral("no whole answer within %1 s").arg(timing_.postDeadlineMs / 1000.0)
            : reply->error() == QNetworkReply::OperationCanceledError
                ? QStringLiteral("no answer within %1 s").arg(timing_.requestTimeoutMs / 1000.0)
                : CompleteNetworkErrorText(reply->errorString());
        Failed(reason, 0);
        return;
    }
    QString statusText = QStringLiteral("HTTP %1").arg(status) +
                         (phrase.isEmpty() ? QString() : QLatin1Char(' ') + phrase);
    const QByteArray location = reply->rawHeader("Location");
    if (status >= 300 && status < 400 && !location.isEmpty())
        statusText +=
            QStringLiteral(" to ") + url_.resolved(QUrl::fromEncoded(location)).toString();
    switch (Classify(status)) {
    case Outcome::Delivered:
        Delivered();
        PostNext();
        break;
    case Outcome::Rejected:
        Rejected(statusText, answerBody_);
        PostNext();
        break;
    case Outcome::Retry: {
        bool ok = false;
        const int retryAfterS = reply->rawHeader("Retry-After").trimmed().toInt(&ok);
        Failed(statusText, ok && retryAfterS > 0 ? retryAfterS * 1000 : 0);
        break;
    }
    }
}

void SidsClient::Delivered() {
    spool_.Advance(destination_);
    ++stats_.delivered;
    if (stats_.failing) {
        stats_.failing = false;
        report_(QStringLiteral("SiDS %1: delivering again after %2 failed attempts")
                    .arg(stats_.url)
                    .arg(failedAttempts_));
    }
    failedAttempts_ = 0;
    nextBackoffMs_ = timing_.firstRetryMs;
    emit changed();
}

void SidsClient::Rejected(const QString& statusText, const QByteArray& body) {
    const QString serverSays = OneLine(QString::fromUtf8(body), 200);
    const QString reason =
        serverSays.isEmpty() ? statusText : statusText + QStringLiteral(": ") + serverSays;
    // On the list first, then out of the queue: a crash in between posts it again.
    if (!AppendRejectedLine(rejectedPath_, url_, reason, inFlightBody_))
        report_(QStringLiteral("SiDS %1: cannot write the rejected list %2")
                    .arg(stats_.url, rejectedPath_));
    spool_.Advance(destination_);
    ++stats_.rejected;
    stats_.lastError = reason;
    report_(QStringLiteral("SiDS %1: frame rejected (%2), not sent again; kept in %3")
                .arg(stats_.url, reason, rejectedPath_));
    emit changed();
}

void SidsClient::Failed(const QString& reason, int retryAfterMs) {
    ++failedAttempts_;
    stats_.lastError = reason;
    if (!stats_.failing) {
        stats_.failing = true;
        report_(
            QStringLiteral("SiDS %1: failing (%2); frames wait in the queue and are tried again")
                .arg(stats_.url, reason));
    }
    const double random =
        timing_.random ? timing_.random() : QRandomGenerator::global()->generateDouble();
    int delay = JitteredDelay(nextBackoffMs_, random);
    // A server that says when to come back is heeded, within the longest wait.
    if (retryAfterMs > delay) delay = std::min(retryAfterMs, timing_.longestRetryMs);
    nextBackoffMs_ =
        static_cast<int>(std::min<qint64>(2LL * nextBackoffMs_, timing_.longestRetryMs));
    retryTimer_.start(delay);
    emit changed();
}

} // namespace telmora
