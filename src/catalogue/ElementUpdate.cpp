/*
 * Runs one element update as a chain of event-loop steps. Start resets the per-run state, reads
 * the per-URL times and calls NextUrl, which walks the element URLs and then, when one is set, the
 * transmitter URL at index urls.size(). For each URL it either records a skip or sends a single
 * request. Request, TakeAnswer and OnReply share reply_, body_ and the deadline timer for that one
 * request; OnReply classifies the answer and calls UrlDone, which updates the URL's times and
 * moves on. After the last URL, MergeAndFinish merges the collected sets into the element file,
 * saves the times and queues Finished; SummaryLines renders the resulting summary.
 */
#include "catalogue/ElementUpdate.h"

#include "catalogue/SatelliteTable.h"
#include "catalogue/Transmitters.h"
#include "common/AtomicWrite.h"
#include "common/NetworkErrorText.h"
#include "common/UtcClock.h"
#include "common/Version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimeZone>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

namespace telmora {

namespace {

constexpr int kMostRedirects = 5;
constexpr int kLongestDetail = 200;

QString ErrorText(int error) {
    // WriteErrorText yields the system's local 8-bit text for an error code; it is decoded here
    // for messages.
    return QString::fromLocal8Bit(WriteErrorText(error).c_str());
}

QString TimeText(const QDateTime& time) {
    // Times are always converted to UTC and shown to the minute.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral(" UTC");
}

// The first line of an answer's body with text in it, shortened for a summary line.
QString FirstLine(const QByteArray& body) {
    // Splitting on '\n' and trimming also removes the '\r' of CRLF bodies. The result is empty
    // when the body holds only blank lines, and it is cut to 200 characters.
    for (const QByteArray& line : body.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (!text.isEmpty()) return text.left(kLongestDetail);
    }
    return {};
}

QString StatusText(QNetworkReply* reply, int status) {
    const QString reason = QString::fromUtf8(
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    // Gives "404" alone, or "404 Not Found" when the server sent a reason phrase.
    return reason.isEmpty() ? QString::number(status)
                            : QString::number(status) + QLatin1Char(' ') + reason;
}

QString OutcomeLine(const UrlOutcome& o) {
    QString line = QStringLiteral("  ") + o.url + QStringLiteral(": ");
    switch (o.kind) {
    case UrlOutcome::Kind::Downloaded:
        line += QStringLiteral("downloaded, %1 sets").arg(o.sets);
        if (o.rejected > 0) line += QStringLiteral(", %1 rejected").arg(o.rejected);
        if (o.tooLarge > 0)
            line += QStringLiteral(", %1 skipped (number too large)").arg(o.tooLarge);
        return line;
    case UrlOutcome::Kind::SkippedRecent:
        return line +
               QStringLiteral("skipped, downloaded less than 2 hours ago; may be asked "
                              "again from ") +
               TimeText(o.askAgainAt);
    case UrlOutcome::Kind::SkippedAfterFailure:
        return line + QStringLiteral("skipped after a failed answer; may be asked again from ") +
               TimeText(o.askAgainAt);
    case UrlOutcome::Kind::Failed:
        line += QStringLiteral("FAILED: ") + o.detail;
        // askAgainAt is valid for a failure only when UrlDone blocked the URL, which happens after
        // a redirect or status refusal.
        if (o.askAgainAt.isValid())
            line += QStringLiteral("; not asked again before ") + TimeText(o.askAgainAt);
        return line;
    }
    // Reached only for a kind value outside the enum.
    return line;
}

} // namespace

ElementUpdateSettings ElementUpdateSettingsFor(const QString& elementFile, const QString& configDir,
                                               const QStringList& urls, double updateHours,
                                               double downloadTimeoutS) {
    ElementUpdateSettings settings;
    // Seconds become milliseconds clamped to [1, INT_MAX]: 120 gives 120000, 0 or a negative gives
    // 1, and huge values do not overflow the int.
    settings.downloadTimeoutMs =
        static_cast<int>(std::clamp(downloadTimeoutS * 1000.0, 1.0, double(INT_MAX)));
    settings.urls = urls;
    settings.updateHours = updateHours;
    settings.elementFile = elementFile;
    settings.stateFile = QDir(configDir).filePath(QLatin1String(kElementStateFileName));
    return settings;
}

void AddTransmitterDownload(ElementUpdateSettings& settings, const QString& transmittersUrl) {
    settings.transmittersUrl = transmittersUrl.trimmed();
    // With no element file, the transmitter file stays empty, and NextUrl then leaves the
    // transmitter URL out, since it needs both.
    settings.transmittersFile =
        settings.elementFile.isEmpty()
            ? QString()
            : QFileInfo(settings.elementFile).dir().filePath(QLatin1String(kTransmittersFileName));
}

QByteArray ElementUserAgent() {
    return QByteArrayLiteral("Telmora/" TELMORA_VERSION);
}

bool ElementUpdateSummary::Succeeded() const {
    // No URL outcome at all counts as failure, for instance when Start stopped on a settings
    // error.
    if (!error.isEmpty() || urls.isEmpty()) return false;
    for (const UrlOutcome& outcome : urls)
        if (!outcome.Succeeded()) return false;
    // The transmitter list counts only when it was asked for. Being skipped after a failure, or a
    // failed write of a downloaded list, fails the whole update.
    if (!transmitters.url.isEmpty() &&
        (!transmitters.Succeeded() || !transmittersError.isEmpty()))
        return false;
    return true;
}

QStringList SummaryLines(const ElementUpdateSummary& s) {
    QStringList lines;
    if (!s.merged) {
        // Nothing came to merge: every set of the element file stays as it was.
        lines.append(QStringLiteral("Elements: nothing downloaded, the element file stays as "
                                    "it was"));
    } else {
        lines.append(QStringLiteral("Elements: %1 updated, %2 added, %3 kept (missing from the "
                                    "downloads), %4 unchanged, %5 rejected")
                         .arg(s.counts.updated)
                         .arg(s.counts.added)
                         .arg(s.counts.kept)
                         .arg(s.counts.unchanged)
                         .arg(s.rejected + s.tooLarge));
    }
    for (const UrlOutcome& outcome : s.urls)
        lines.append(OutcomeLine(outcome));
    for (const QString& message : s.messages)
        lines.append(QStringLiteral("  ") + message);
    if (!s.transmitters.url.isEmpty()) {
        UrlOutcome shown = s.transmitters;
        QString line = OutcomeLine(shown);
        if (shown.kind == UrlOutcome::Kind::Downloaded) {
            line = QStringLiteral("  ") + shown.url +
                   QStringLiteral(": downloaded, %1 transmitters").arg(shown.sets);
            if (shown.rejected > 0) line += QStringLiteral(", %1 skipped").arg(shown.rejected);
        }
        // mid(1) drops one of the two leading spaces, giving "Transmitters: <url>: ...".
        lines.append(QStringLiteral("Transmitters:") + line.mid(1));
        // A write error is reported before success, and a failed download only when neither
        // applies; a skipped list adds no line.
        if (!s.transmittersError.isEmpty())
            lines.append(QStringLiteral("Transmitter list NOT changed, the copy before stays: ") +
                         s.transmittersError);
        else if (s.transmittersWritten)
            lines.append(QStringLiteral("Transmitter list written: ") + s.transmitters.detail);
        else if (shown.kind == UrlOutcome::Kind::Failed)
            lines.append(QStringLiteral("Transmitter list NOT changed, the copy before stays"));
    }
    if (!s.error.isEmpty()) {
        lines.append(QStringLiteral("Element file NOT changed: ") + s.error);
    } else if (s.written) {
        lines.append(
            QStringLiteral("Element file written, %1 satellites").arg(s.counts.satellites));
    } else {
        lines.append(QStringLiteral("Element file unchanged"));
    }
    return lines;
}

ElementUpdate::ElementUpdate(ElementUpdateSettings settings, const Clock& clock, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), clock_(clock),
      network_(new QNetworkAccessManager(this)), deadline_(new QTimer(this)) {
    // The deadline covers one URL's whole answer, redirects included; DeadlinePassed ends it.
    network_->setCookieJar(nullptr);
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, &ElementUpdate::DeadlinePassed);
}

ElementUpdate::~ElementUpdate() {
    // An answer still on its way is dropped without running the rest of the update.
    if (reply_) {
        // Disconnecting first keeps signals raised by the abort away from OnReply, so the update
        // does not continue from the destructor.
        reply_->disconnect(this);
        reply_->abort();
    }
}

QDateTime ElementUpdate::Now() const {
    // Time comes from the injected Clock, not the system clock, with milliseconds kept, so every
    // time stored and compared follows that clock.
    const UtcDateTime now = UtcNowPrecise(clock_);
    return QDateTime(QDate(now.year, now.month, now.day),
                     QTime(now.hour, now.minute, now.second, now.millisecond), QTimeZone::utc())
        .toUTC();
}

void ElementUpdate::Start() {
    if (running_) return;
    running_ = true;
    // Everything from a previous run is cleared, including the sets collected and the URL
    // position.
    summary_ = ElementUpdateSummary{};
    downloaded_.clear();
    urlIndex_ = 0;
    asked_ = false;
    if (settings_.elementFile.isEmpty()) {
        summary_.error = QStringLiteral("no element file is named (TLEFILE)");
    } else if (settings_.urls.isEmpty()) {
        summary_.error = QStringLiteral("no URL to download elements from (TLE_URL)");
    }
    if (!summary_.error.isEmpty()) {
        // With nothing downloaded and nothing asked, MergeAndFinish only queues Finished, so even
        // a settings error is reported from the event loop.
        MergeAndFinish();
        return;
    }
    times_ = ReadElementUpdateTimes(settings_.stateFile);
    NextUrl();
}

qint64 ElementUpdate::AnswerLimit() const {
    // A transmitter list no larger than the station reads back.
    return AtTransmitters() ? std::min(settings_.maxAnswerBytes, kTransmittersFileLimitBytes)
                            : settings_.maxAnswerBytes;
}

QString ElementUpdate::CurrentUrl() const {
    // Precondition: urlIndex_ is at most urls.size(), where urls.size() means the transmitter URL.
    return AtTransmitters() ? settings_.transmittersUrl : settings_.urls[urlIndex_];
}

void ElementUpdate::NextUrl() {
    const bool withTransmitters =
        !settings_.transmittersUrl.isEmpty() && !settings_.transmittersFile.isEmpty();
    // The bound holds one extra slot for the transmitter list. Example: two URLs with a list gives
    // indices 0, 1 and 2, and index 2 is the list.
    while (urlIndex_ < settings_.urls.size() + (withTransmitters ? 1 : 0)) {
        const QString url = CurrentUrl();
        UrlOutcome outcome;
        outcome.url = url;
        // An unknown URL gets default times from value(). For a skip, DecideUrl fills askAgainAt.
        const UrlDecision decision = DecideUrl(times_.value(url), Now(), outcome.askAgainAt);
        if (decision == UrlDecision::Ask) {
            // original_ keeps the first URL so that every redirect hop is compared with its
            // scheme. The redirect count restarts per URL, and the deadline starts once per URL
            // rather than per hop.
            original_ = QUrl(url);
            redirects_ = 0;
            asked_ = true;
            deadline_->start(settings_.downloadTimeoutMs);
            Request(original_);
            // Leaves the loop; UrlDone resumes it after the answer. Skipped URLs, by contrast, are
            // recorded and passed over without waiting.
            return;
        }
        outcome.kind = decision == UrlDecision::SkipRecent ? UrlOutcome::Kind::SkippedRecent
                                                           : UrlOutcome::Kind::SkippedAfterFailure;
        if (AtTransmitters())
            summary_.transmitters = outcome;
        else
            summary_.urls.append(outcome);
        ++urlIndex_;
    }
    MergeAndFinish();
}

void ElementUpdate::Request(const QUrl& url) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, ElementUserAgent());
    // Manual redirects let OnReply check the scheme and count hops. AlwaysNetwork keeps cached
    // answers out.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    // The transfer time-out fails an answer that stalls; the deadline fails one that is merely
    // slow overall.
    request.setTransferTimeout(settings_.transferTimeoutMs);
    QNetworkReply* reply = network_->get(request);
    reply_ = reply;
    reply->setProperty("tooLarge", false);
    // The answer is taken as it comes, so that only one copy of it grows, up to the cap.
    body_.clear();
    // Bounds how much Qt buffers before readyRead drains it into body_.
    reply->setReadBufferSize(1024 * 1024);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { TakeAnswer(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { OnReply(reply); });
}

void ElementUpdate::TakeAnswer(QNetworkReply* reply) {
    // Ignores replies that are no longer current, such as an earlier redirect hop, closed ones,
    // and one already over the limit.
    if (reply != reply_ || !reply->isOpen() || reply->property("tooLarge").toBool()) return;
    // The check comes before appending: with 63 MiB held and 2 MiB waiting under a 64 MiB cap, the
    // reply is aborted and the partial body dropped.
    if (body_.size() + reply->bytesAvailable() > AnswerLimit()) {
        reply->setProperty("tooLarge", true);
        body_.clear();
        reply->abort();
        return;
    }
    body_ += reply->readAll();
}

void ElementUpdate::DeadlinePassed() {
    if (!reply_) return;
    // The mark lets OnReply report the time-out instead of the abort's own network error.
    reply_->setProperty("deadlinePassed", true);
    reply_->abort();
}

void ElementUpdate::OnReply(QNetworkReply* reply) {
    // Takes bytes still buffered when finished arrives. After an abort the reply is closed, so
    // this returns at once.
    TakeAnswer(reply);
    reply->deleteLater();
    // Cleared before any redirect Request sets a new reply.
    reply_ = nullptr;
    const QByteArray body = std::exchange(body_, QByteArray());
    UrlOutcome outcome;
    outcome.url = CurrentUrl();
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // 0 when there was no HTTP answer.
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    outcome.httpStatus = status;

    // The checks run from most specific to most general. Time-outs, oversize answers, network
    // errors and unusable bodies do not block the URL; redirect refusals and non-200 statuses do.
    if (reply->property("deadlinePassed").toBool()) {
        outcome.detail =
            QStringLiteral("no whole answer within %1 s").arg(settings_.downloadTimeoutMs / 1000.0);
        UrlDone(outcome, false);
        return;
    }
    if (reply->property("tooLarge").toBool()) {
        outcome.detail =
            QStringLiteral("an answer larger than %1 bytes").arg(AnswerLimit());
        UrlDone(outcome, false);
        return;
    }
    if (status >= 300 && status < 400) {
        // Resolving against the reply's URL lets a relative Location work.
        const QUrl target = reply->url().resolved(
            reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
        // https must stay https; only a test server on plain http may redirect to http.
        const bool sameScheme =
            target.isValid() && !target.isRelative() && target.scheme() == original_.scheme();
        // redirects_ rises only for a same-scheme target, so the sixth such redirect of one URL
        // fails with "too many redirects".
        if (sameScheme && ++redirects_ <= kMostRedirects) {
            Request(target);
            return;
        }
        outcome.detail = StatusText(reply, status) +
                         (sameScheme ? QStringLiteral(": too many redirects")
                                     : QStringLiteral(": redirect to ") + target.toString() +
                                           QStringLiteral(" not followed"));
        UrlDone(outcome, true);
        return;
    }
    // Status 0 passes on to the network error check.
    if (status != 0 && status != 200) {
        const QString firstLine = FirstLine(body);
        outcome.detail = StatusText(reply, status) +
                         (firstLine.isEmpty() ? QString() : QStringLiteral(": ") + firstLine);
        UrlDone(outcome, true);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        outcome.detail = CompleteNetworkErrorText(reply->errorString());
        UrlDone(outcome, false);
        return;
    }
    if (AtTransmitters()) {
        TakeTransmitters(body, outcome);
        UrlDone(outcome, false);
        return;
    }
    ParsedElementSets parsed = ParseElementDownload(body);
    outcome.sets = static_cast<int>(parsed.sets.size());
    outcome.rejected = parsed.rejected;
    outcome.tooLarge = parsed.tooLarge;
    // Rejections count toward the summary even when the answer yields no sets.
    summary_.rejected += parsed.rejected;
    summary_.tooLarge += parsed.tooLarge;
    for (const QString& message : parsed.messages)
        summary_.messages.append(message);
    if (parsed.silencedMessages > 0)
        summary_.messages.append(
            QStringLiteral("... and %1 more rejected").arg(parsed.silencedMessages));
    // An answer with no usable set fails without blocking the URL.
    if (parsed.sets.empty()) {
        const QString firstLine = FirstLine(body);
        outcome.detail =
            QStringLiteral("200 but no element set in the answer") +
            (firstLine.isEmpty() ? QStringLiteral(" (empty)") : QStringLiteral(": ") + firstLine);
        UrlDone(outcome, false);
        return;
    }
    outcome.kind = UrlOutcome::Kind::Downloaded;
    // Sets are only collected here. They are merged at the end, so a later URL's failure does not
    // discard them.
    downloaded_.insert(downloaded_.end(), std::make_move_iterator(parsed.sets.begin()),
                       std::make_move_iterator(parsed.sets.end()));
    UrlDone(outcome, false);
}

void ElementUpdate::UrlDone(UrlOutcome outcome, bool blockUntilNextTime) {
    deadline_->stop();
    // operator[] creates the times for a URL seen for the first time.
    UrlTimes& times = times_[outcome.url];
    if (outcome.kind == UrlOutcome::Kind::Downloaded) {
        times.lastSuccess = Now();
        // A success lifts any block. A failure that is not blocked leaves the earlier times as
        // they were.
        times.noRequestBefore = QDateTime();
    } else if (blockUntilNextTime) {
        // An answer other than 200 is not repeated before the next scheduled update.
        times.noRequestBefore =
            Now().addSecs(static_cast<qint64>(EffectiveUpdateHours(settings_.updateHours) * 3600));
        outcome.askAgainAt = times.noRequestBefore;
    }
    if (AtTransmitters())
        summary_.transmitters = outcome;
    else
        summary_.urls.append(outcome);
    ++urlIndex_;
    NextUrl();
}

void ElementUpdate::TakeTransmitters(const QByteArray& body, UrlOutcome& outcome) {
    // Only a transmitter list replaces the copy before: an error page, a cut answer or an
    // empty list leaves it as it was.
    const TransmitterList list = ParseTransmitters(body);
    if (!list.Ok() || list.entries.empty()) {
        const QString firstLine = FirstLine(body);
        outcome.detail = QStringLiteral("200 but no transmitter list in the answer: ") +
                         (list.Ok() ? QStringLiteral("no usable transmitter in it") : list.error) +
                         (firstLine.isEmpty() ? QStringLiteral(" (empty)")
                                              : QStringLiteral(": ") + firstLine.left(80));
        return;
    }
    // The download counts as done before the write, so a write failure shows as transmittersError
    // while the outcome says downloaded.
    outcome.kind = UrlOutcome::Kind::Downloaded;
    outcome.sets = static_cast<int>(list.entries.size());
    outcome.rejected = list.skipped;
    const std::string path = QFile::encodeName(settings_.transmittersFile).toStdString();
    // The body is written exactly as received, not rebuilt from the parsed entries.
    const int writeError = WriteFileAtomically(path, std::string_view(body.constData(), body.size()));
    if (writeError != 0) {
        summary_.transmittersError = settings_.transmittersFile +
                                     QStringLiteral(" cannot be written: ") + ErrorText(writeError);
        return;
    }
    summary_.transmittersWritten = true;
    outcome.detail = settings_.transmittersFile;
}

void ElementUpdate::MergeAndFinish() {
    if (!downloaded_.empty()) {
        const std::string path = QFile::encodeName(settings_.elementFile).toStdString();
        ElementFileText text;
        const int readError = ReadElementFileText(path, text);
        // A missing element file (ENOENT) is merged into as empty, so the first update creates it.
        // Any other read error stops the update with nothing written.
        if (readError != 0 && readError != ENOENT) {
            summary_.error =
                settings_.elementFile + QStringLiteral(" cannot be read: ") + ErrorText(readError);
        } else {
            summary_.counts = MergeElementSets(text, downloaded_);
            summary_.merged = true;
            if (summary_.counts.notAdded > 0) {
                summary_.messages.append(
                    QStringLiteral("%1 new satellites not added: the list holds at most %2")
                        .arg(summary_.counts.notAdded)
                        .arg(SatelliteTable::Capacity));
            }
            // The file is rewritten only when the merge changed something.
            if (summary_.counts.Changed()) {
                const int writeError = WriteFileAtomically(path, JoinElementFileText(text));
                if (writeError != 0) {
                    summary_.error = settings_.elementFile +
                                     QStringLiteral(" cannot be written: ") + ErrorText(writeError);
                } else {
                    summary_.written = true;
                }
            }
        }
        downloaded_.clear();
    }
    // The times are saved only when at least one URL was asked, so a run made only of skips leaves
    // the state file alone.
    if (asked_) {
        const int stateError = WriteElementUpdateTimes(settings_.stateFile, times_);
        if (stateError != 0)
            summary_.messages.append(QStringLiteral("download times not kept in ") +
                                     settings_.stateFile + QStringLiteral(": ") +
                                     ErrorText(stateError));
    }
    // Queued so that Finished never comes from inside Start. running_ is cleared just before the
    // emit, so a handler of Finished can start the next update.
    QMetaObject::invokeMethod(
        this,
        [this] {
            running_ = false;
            emit Finished(summary_);
        },
        Qt::QueuedConnection);
}

} // namespace telmora
