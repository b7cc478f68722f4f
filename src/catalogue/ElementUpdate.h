#pragma once

#include "catalogue/ElementMerge.h"
#include "catalogue/ElementUpdateState.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace telmora {

class Clock;

// What an element update works with.
struct ElementUpdateSettings {
    QStringList urls;               // TLE_URL
    double updateHours = 24;        // TLE_UPDATE_H (less than 2 counts as 2)
    QString elementFile;            // TLEFILE, the file merged into
    QString stateFile;              // the hidden file of download times in the config folder
    int transferTimeoutMs = 60000;  // an answer that stalls this long fails
    int downloadTimeoutMs = 120000; // DOWNLOAD_TIMEOUT_S: one URL's whole answer, redirects too
    qint64 maxAnswerBytes = 64 * 1024 * 1024;
    // The transmitter list fetched after the elements (TRANSMITTERS_URL; empty: not fetched),
    // kept as transmittersFile when the answer is a transmitter list.
    QString transmittersUrl;
    QString transmittersFile;
};

// The settings with the station's transmitter list added: TRANSMITTERS_URL, written as
// transmitters.json beside the element file.
void AddTransmitterDownload(ElementUpdateSettings& settings, const QString& transmittersUrl);

// The settings of a station whose config folder is configDir.
ElementUpdateSettings ElementUpdateSettingsFor(const QString& elementFile, const QString& configDir,
                                               const QStringList& urls, double updateHours,
                                               double downloadTimeoutS = 120);

// "Telmora/<version>", sent with every request.
QByteArray ElementUserAgent();

// How one URL fared.
struct UrlOutcome {
    enum class Kind { Downloaded, SkippedRecent, SkippedAfterFailure, Failed };
    QString url;
    Kind kind = Kind::Failed;
    int httpStatus = 0;   // 0: no HTTP answer (refused, cut, timed out)
    QString detail;       // for a failure: the status with the first line of the body, or the error
    int sets = 0;         // sets taken from the answer
    int rejected = 0;     // sets turned away
    int tooLarge = 0;     // catalogue numbers that no element line can hold
    QDateTime askAgainAt; // skipped or failed: when the URL may be asked again (invalid: any time)

    bool Succeeded() const { return kind == Kind::Downloaded || kind == Kind::SkippedRecent; }
};

// The result of one update.
struct ElementUpdateSummary {
    MergeCounts counts; // all zero when nothing was merged
    int rejected = 0;   // over all URLs
    int tooLarge = 0;
    QList<UrlOutcome> urls;
    bool merged = false;  // sets were downloaded and merged
    bool written = false; // the element file was rewritten (false when nothing changed)
    QString error;        // why the update could not be done (element file, settings)
    QStringList messages; // rejected sets, skipped numbers, the capacity, the state file

    // The transmitter list, when one was asked for (transmitters.url not empty).
    UrlOutcome transmitters;     // sets: the entries taken; rejected: entries skipped
    bool transmittersWritten = false;
    QString transmittersError;   // why the list was not written, when it was downloaded

    // Every URL downloaded or skipped by the 2-hour rule, and the file written if needed.
    bool Succeeded() const;
};

// The summary as lines of text for a terminal or a log.
QStringList SummaryLines(const ElementUpdateSummary& summary);

// Downloads the element sets of every URL one after the other, merges them into the element
// file and rewrites it, politely: a URL is not asked within 2 hours of its last success, nor
// before its next scheduled time after an answer other than 200. Redirects are followed
// only to the scheme of the URL itself (https stays https). A URL whose answer has not
// come whole within the download time-out, however lively, has failed. Runs on the event loop; the
// window stays responsive, and Finished carries the summary.
class ElementUpdate : public QObject {
    Q_OBJECT
public:
    ElementUpdate(ElementUpdateSettings settings, const Clock& clock, QObject* parent = nullptr);
    ~ElementUpdate() override;

    // Starts an update; does nothing while one runs. Finished is always emitted from the
    // event loop, never from within Start.
    void Start();
    bool IsRunning() const { return running_; }
    const ElementUpdateSettings& Settings() const { return settings_; }

signals:
    void Finished(const telmora::ElementUpdateSummary& summary);

private:
    void NextUrl();
    QString CurrentUrl() const;
    qint64 AnswerLimit() const;
    bool AtTransmitters() const { return urlIndex_ == settings_.urls.size(); }
    void TakeTransmitters(const QByteArray& body, UrlOutcome& outcome);
    void Request(const QUrl& url);
    void OnReply(QNetworkReply* reply);
    void TakeAnswer(QNetworkReply* reply);
    void DeadlinePassed();
    void UrlDone(UrlOutcome outcome, bool blockUntilNextTime);
    void MergeAndFinish();
    QDateTime Now() const;

    ElementUpdateSettings settings_;
    const Clock& clock_;
    QNetworkAccessManager* network_;
    QPointer<QNetworkReply> reply_;
    QTimer* deadline_;
    QByteArray body_; // of the answer under way
    bool running_ = false;
    bool asked_ = false; // a URL was asked: its times are saved
    int urlIndex_ = 0;
    int redirects_ = 0;
    QUrl original_;
    ElementUpdateTimes times_;
    ElementUpdateSummary summary_;
    std::vector<ElementSet> downloaded_;
};

} // namespace telmora

Q_DECLARE_METATYPE(telmora::ElementUpdateSummary)
