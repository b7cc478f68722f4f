#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstddef>

namespace telmora {

// The hidden file in the config folder that keeps the times below between runs.
inline constexpr char kElementStateFileName[] = ".elements-state";
// Its size limit: a line per element URL; a larger file is not read.
inline constexpr std::size_t kElementStateLimitBytes = std::size_t{1} << 20;

// No URL is asked again within this time of its last successful download (element servers
// publish new sets a few times a day and block clients that ask more often).
inline constexpr qint64 kMinimumRefetchSeconds = 2 * 3600;

// TLE_UPDATE_H as used: hours between updates, less than 2 counting as 2, a value that is
// no number counting as the default 24.
double EffectiveUpdateHours(double configuredHours);

// What is kept of one URL.
struct UrlTimes {
    QDateTime lastSuccess;     // last download with a 200 answer that held element sets
    QDateTime noRequestBefore; // after an answer other than 200: its next scheduled time
};
using ElementUpdateTimes = QMap<QString, UrlTimes>; // by URL

// Whether a URL may be asked now.
enum class UrlDecision {
    Ask,
    SkipRecent,       // downloaded less than 2 hours ago: counts as up to date
    SkipAfterFailure, // its last answer was a failure: waits for its next scheduled time
};
// askAgainAt receives when a skipped URL may be asked again.
UrlDecision DecideUrl(const UrlTimes& times, const QDateTime& now, QDateTime& askAgainAt);

// When the next automatic update is due: for each URL, its last success plus the update
// interval, or its failure wait if later; the earliest of them. A URL never asked makes it
// due at once (an invalid time is returned then, meaning "now").
QDateTime ElementUpdateDueAt(const ElementUpdateTimes& times, const QStringList& urls,
                             double updateHours);

// The file: one line per URL, "URL<TAB>last success<TAB>no request before", times as
// ISO 8601 UTC or "-". A missing or damaged file gives no times, and so does one that is
// not a regular file or is larger than its limit (never waited on).
ElementUpdateTimes ReadElementUpdateTimes(const QString& path);
// Returns 0 or the errno of the failure (written atomically, as the element file).
int WriteElementUpdateTimes(const QString& path, const ElementUpdateTimes& times);

} // namespace telmora
