/*
 * Keeps the download times of each element URL, decides from them whether a URL may be fetched now
 * and when the next automatic update falls due, and saves them between runs in a tab-separated
 * text file. DecideUrl checks a URL's failure wait first and then the two-hour refetch floor.
 * ElementUpdateDueAt takes, over the configured URLs, each URL's success time plus the interval,
 * or its later failure wait, and returns the earliest of these. ReadElementUpdateTimes and
 * WriteElementUpdateTimes pass the map through TimeFromText and TimeText, so an invalid time is
 * written as "-" and read back as invalid.
 */
#include "catalogue/ElementUpdateState.h"

#include "common/AtomicWrite.h"
#include "common/TextLines.h"

#include <QFile>
#include <QTimeZone>
#include <cmath>

namespace telmora {

namespace {

QString TimeText(const QDateTime& time) {
    // An invalid time is written as "-", which does not parse as ISO 8601 and so comes back as an
    // invalid QDateTime.
    return time.isValid() ? time.toUTC().toString(Qt::ISODate) : QStringLiteral("-");
}

QDateTime TimeFromText(const QString& text) {
    QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    return time.isValid() ? time.toUTC() : QDateTime();
}

qint64 IntervalSeconds(double updateHours) {
    // The product is truncated toward zero: 2.5 hours gives 9000 seconds. Because the hours are
    // clamped to at least 2, the interval is never below 7200 seconds.
    return static_cast<qint64>(EffectiveUpdateHours(updateHours) * 3600.0);
}

} // namespace

double EffectiveUpdateHours(double configuredHours) {
    // NaN and infinities become 24. Anything below 2, negatives included, becomes 2: 0.5 gives 2,
    // while 6 stays 6.
    if (!std::isfinite(configuredHours)) return 24;
    return std::max(configuredHours, 2.0);
}

UrlDecision DecideUrl(const UrlTimes& times, const QDateTime& now, QDateTime& askAgainAt) {
    // The failure wait is tested before the recent-success rule, so a URL that has both reports
    // SkipAfterFailure with the failure time.
    if (times.noRequestBefore.isValid() && now < times.noRequestBefore) {
        askAgainAt = times.noRequestBefore;
        return UrlDecision::SkipAfterFailure;
    }
    if (times.lastSuccess.isValid()) {
        const QDateTime allowed = times.lastSuccess.addSecs(kMinimumRefetchSeconds);
        if (now < allowed) {
            askAgainAt = allowed;
            return UrlDecision::SkipRecent;
        }
    }
    return UrlDecision::Ask;
}

QDateTime ElementUpdateDueAt(const ElementUpdateTimes& times, const QStringList& urls,
                             double updateHours) {
    QDateTime due;
    for (const QString& url : urls) {
        const UrlTimes t = times.value(url);
        QDateTime at = t.lastSuccess.isValid() ? t.lastSuccess.addSecs(IntervalSeconds(updateHours))
                                               : QDateTime();
        // Example: a success at 10:00 with 6 hours gives 16:00. A failure wait until 18:00
        // replaces it; one until 12:00 does not.
        if (t.noRequestBefore.isValid() && (!at.isValid() || t.noRequestBefore > at))
            at = t.noRequestBefore;
        // One URL with neither time ends the loop at once, whatever the other URLs hold. An empty
        // urls list also returns the invalid "now".
        if (!at.isValid()) return QDateTime(); // never asked: due now
        if (!due.isValid() || at < due) due = at;
    }
    return due;
}

ElementUpdateTimes ReadElementUpdateTimes(const QString& path) {
    ElementUpdateTimes times;
    // Like every file read at start-up: a regular file within its limit, so that a fifo or
    // a device put in its place never holds the start.
    std::vector<std::string> lines;
    if (ReadTextLines(QFile::encodeName(path).toStdString(), lines, kElementStateLimitBytes) !=
        FailureKind::None)
        return times;
    for (const std::string& text : lines) {
        const QString line = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
                                 .trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        // Lines that do not have exactly three tab fields are skipped. A URL that appears twice
        // keeps its last line, because QMap::insert replaces the earlier value.
        if (fields.size() != 3) continue;
        times.insert(fields[0], UrlTimes{TimeFromText(fields[1]), TimeFromText(fields[2])});
    }
    return times;
}

int WriteElementUpdateTimes(const QString& path, const ElementUpdateTimes& times) {
    QByteArray content = "# Element downloads: URL, last success, no request before (UTC)\n";
    // QMap iterates in key order, so the file lists the URLs sorted.
    for (auto it = times.begin(); it != times.end(); ++it) {
        content += it.key().toUtf8() + '\t' + TimeText(it->lastSuccess).toUtf8() + '\t' +
                   TimeText(it->noRequestBefore).toUtf8() + '\n';
    }
    return WriteFileAtomically(QFile::encodeName(path).toStdString(),
                               std::string_view(content.constData(), content.size()));
}

} // namespace telmora
