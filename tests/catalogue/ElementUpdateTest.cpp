/*
 * Checks the updater that downloads element sets over HTTP and merges them into a station's
 * element file. Each test writes the four-satellite station file into a fresh temporary directory
 * and points an ElementUpdate at a local ElementHttpServer with scripted answers. A FakeClock lets
 * the two-hour rule and the retry times be stepped exactly. Run turns the asynchronous Finished
 * signal into a returned ElementUpdateSummary, whose per-URL outcomes and merge counts the tests
 * compare. LoadTable then reads the written file back through the station's own loader. The same
 * offers are served as three-line text, OMM CSV and OMM JSON, and each format must give the same
 * counts.
 */
#include "catalogue/ElementUpdate.h"

#include "ElementHttpServer.h"
#include "FakeClock.h"
#include "FakeView.h"
#include "FileTree.h"
#include "catalogue/ElementFile.h"
#include "catalogue/OmmElements.h"
#include "support/FileSizeLimit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

using namespace telmora;
using namespace telmora::testing;

namespace {

// A satellite of a download: the ISS's orbit under a name, number and epoch.
struct Offer {
    // Goes into OBJECT_NAME; the station file may list the same catalogue number under another
    // name, as AO-7 shows.
    QByteArray name;
    // Written as NORAD_CAT_ID; it may exceed five digits, as 100123 in kOffers does.
    int number;
    QByteArray epoch; // ISO 8601 UTC
};

// Column names in the order Csv writes each row's values; the header and every row end in CR LF.
const QByteArray kCsvHeader =
    "OBJECT_NAME,OBJECT_ID,EPOCH,MEAN_MOTION,ECCENTRICITY,INCLINATION,RA_OF_ASC_NODE,"
    "ARG_OF_PERICENTER,MEAN_ANOMALY,EPHEMERIS_TYPE,CLASSIFICATION_TYPE,NORAD_CAT_ID,"
    "ELEMENT_SET_NO,REV_AT_EPOCH,BSTAR,MEAN_MOTION_DOT,MEAN_MOTION_DDOT\r\n";

// Every row carries the same orbit and differs only in name, epoch and catalogue number, so any
// difference in the merge comes from those three fields.
QByteArray Csv(const QList<Offer>& offers) {
    QByteArray csv = kCsvHeader;
    for (const Offer& o : offers)
        csv += o.name + ",1998-067A," + o.epoch + ",15.5419008,.0003646,51.6424,32.9776,28.7227," +
               "39.5332,0,U," + QByteArray::number(o.number) + ",999,9561,.3855E-4,.00002078,0\r\n";
    return csv;
}

// Holds the same values as Csv, numbers as JSON numbers, so mergesEachFormat can expect identical
// counts from both formats.
QByteArray Json(const QList<Offer>& offers) {
    QJsonArray array;
    for (const Offer& o : offers) {
        array.append(QJsonObject{{"OBJECT_NAME", QString::fromLatin1(o.name)},
                                 {"OBJECT_ID", "1998-067A"},
                                 {"EPOCH", QString::fromLatin1(o.epoch)},
                                 {"MEAN_MOTION", 15.5419008},
                                 {"ECCENTRICITY", 0.0003646},
                                 {"INCLINATION", 51.6424},
                                 {"RA_OF_ASC_NODE", 32.9776},
                                 {"ARG_OF_PERICENTER", 28.7227},
                                 {"MEAN_ANOMALY", 39.5332},
                                 {"EPHEMERIS_TYPE", 0},
                                 {"CLASSIFICATION_TYPE", "U"},
                                 {"NORAD_CAT_ID", o.number},
                                 {"ELEMENT_SET_NO", 999},
                                 {"REV_AT_EPOCH", 9561},
                                 {"BSTAR", 3.855e-5},
                                 {"MEAN_MOTION_DOT", 2.078e-5},
                                 {"MEAN_MOTION_DDOT", 0}});
    }
    return QJsonDocument(array).toJson();
}

// The same sets as three-line text (the OMM conversion is checked against real sets elsewhere).
QByteArray Tle(const QList<Offer>& offers) {
    QByteArray text;
    for (const ElementSet& set : ParseOmmCsv(Csv(offers).toStdString()).sets)
        text += QByteArray::fromStdString(set.name + "\n" + set.line1 + "\n" + set.line2 + "\n");
    return text;
}

// ISS newer, AO-7 older than the station's file, FUNCUBE-1 and OSNSAT missing, one new
// six-digit object.
const QList<Offer> kOffers{{"ISS (ZARYA)", 25544, "2018-01-25T00:00:00.000000"},
                           {"AO-7", 7530, "2018-01-19T00:00:00"},
                           {"NEWSAT", 100123, "2026-06-01T12:00:00Z"}};

// The file each test starts from, holding FUNCUBE-1, ISS, OSCAR 7 (AO-7) and OSNSAT; failing runs
// must leave the element file byte for byte equal to it.
QByteArray StationFile() {
    return ReadFile(QStringLiteral(TELMORA_TEST_DATA_DIR "/four-satellites.tle"));
}

} // namespace

// Each slot builds its own ElementUpdate from Settings, runs it with Run and checks the summary,
// the element file and the requests the server saw.
class ElementUpdateTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void mergesEachFormat_data();
    void mergesEachFormat();
    void badAnswersChangeNothing_data();
    void badAnswersChangeNothing();
    void followsRedirectsToTheSameScheme_data();
    void followsRedirectsToTheSameScheme();
    void asksNoUrlTwiceWithinTwoHours();
    void waitsForTheNextScheduledTimeAfterAFailure_data();
    void waitsForTheNextScheduledTimeAfterAFailure();
    void mergesWhatOneUrlGaveWhenAnotherFailed();
    void keepsAtMostTheListCapacity();
    void unwritableFileLeavesTheOldOne();
    void silentServerTimesOutOrIsDropped();

private:
    // Starts the update and blocks until Finished delivers its summary.
    ElementUpdateSummary Run(ElementUpdate& update);
    // Settings for the station's element file and directory, with the given URLs and update
    // interval in hours.
    ElementUpdateSettings Settings(const QStringList& urls, double hours = 24);
    void LoadTable();

    // Recreated by init for every test function, so no element file or state file carries over
    // between tests.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<ElementHttpServer> server_;
    std::unique_ptr<SatelliteTable> table_;
    // Filled by LoadTable from the list the loader gave the view for Combo1.
    QStringList names_;
    // Kept across the runs inside one test, so moving it between Run calls is how a test reaches a
    // hold or a due time.
    FakeClock clock_;
    QString elementFile_;
};

void ElementUpdateTest::init() {
    // Its station subdirectory holds the element file and, once an update has run, the
    // .elements-state file.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("station")));
    elementFile_ = dir_->filePath(QStringLiteral("station/amateur.tle"));
    QVERIFY(WriteFile(elementFile_, StationFile()));
    server_ = std::make_unique<ElementHttpServer>();
    // Listens on a free local port; Url and Port build addresses against it.
    QVERIFY(server_->Listen());
    // Every expected retry and due time below is counted from this 12:00 UTC.
    clock_.SetUtc(2026, 6, 1, 12, 0, 0, 0, 120);
}

ElementUpdateSettings ElementUpdateTest::Settings(const QStringList& urls, double hours) {
    ElementUpdateSettings settings = ElementUpdateSettingsFor(
        elementFile_, dir_->filePath(QStringLiteral("station")), urls, hours);
    // Caps each transfer at 5000 ms, half of the 10000 ms that Run waits in all.
    settings.transferTimeoutMs = 5000;
    return settings;
}

ElementUpdateSummary ElementUpdateTest::Run(ElementUpdate& update) {
    // The spy has to exist before Start, because Finished may already have been emitted when Start
    // returns; the isEmpty check then skips the wait.
    QSignalSpy finished(&update, &ElementUpdate::Finished);
    update.Start();
    // On a timeout a default summary comes back, which fails the callers' Succeeded checks instead
    // of hanging the test.
    if (finished.isEmpty() && !finished.wait(10000)) return {};
    // First emission, first argument: the summary that Finished carries.
    return finished.value(0).value(0).value<ElementUpdateSummary>();
}

void ElementUpdateTest::LoadTable() {
    // A new table on each call, so a second LoadTable never mixes in entries from an earlier read.
    table_ = std::make_unique<SatelliteTable>();
    FakeView view;
    // Reads the written file through the station's own loader, so the checks see what the station
    // would list.
    LoadElementFile(elementFile_, *table_, view);
    names_ = view.lists.value(Control::Combo1);
}

void ElementUpdateTest::mergesEachFormat_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("three-line sets") << Tle(kOffers);
    QTest::newRow("OMM CSV") << Csv(kOffers);
    QTest::newRow("OMM JSON") << Json(kOffers);
}

void ElementUpdateTest::mergesEachFormat() {
    QFETCH(QByteArray, body);
    // The same path serves all three bodies, so the query gives the updater no hint of the format.
    server_->AnswerOk("/gp.php?GROUP=amateur&FORMAT=x", body);
    ElementUpdate update(Settings({server_->Url("/gp.php?GROUP=amateur&FORMAT=x")}), clock_);
    const ElementUpdateSummary summary = Run(update);

    QVERIFY2(summary.Succeeded(), qPrintable(SummaryLines(summary).join('\n')));
    // Against the station file: ISS is offered with a newer epoch (updated), AO-7 with an older
    // one (unchanged), FUNCUBE-1 and OSNSAT not at all (kept), NEWSAT is new (added).
    QCOMPARE(summary.counts.updated, 1);
    QCOMPARE(summary.counts.unchanged, 1);
    QCOMPARE(summary.counts.kept, 2);
    QCOMPARE(summary.counts.added, 1);
    QCOMPARE(summary.rejected, 0);
    QVERIFY(summary.written);
    QCOMPARE(server_->Requests().size(), 1);
    // Each request must announce the program and the version it was built with.
    QCOMPARE(server_->Requests()[0].headers.value("user-agent"),
             QByteArray("Telmora/" TELMORA_VERSION));

    // The station reads the new file: local names, the six-digit object, the old line ends.
    LoadTable();
    // Local names survive: AO-7 is offered under that short name, but the file keeps OSCAR 7
    // (AO-7).
    QCOMPARE(names_, (QStringList{"FUNCUBE-1 (AO-73)", "ISS (ZARYA)", "NEWSAT", "OSCAR 7 (AO-7)",
                                  "OSNSAT"}));
    SelectedElements selected;
    QString compact;
    QVERIFY(SelectElements(*table_, QStringLiteral("ISS (ZARYA)"), selected, compact));
    // The ISS offer, 00:00 on day 25 of year 18, becomes epoch 18025.0.
    QCOMPARE(selected.Epoch, 18025.0);
    QVERIFY(SelectElements(*table_, QStringLiteral("OSCAR 7 (AO-7)"), selected, compact));
    // AO-7 keeps the station's own epoch, because the offered one, day 19, is older than day 20.9.
    QCOMPARE(selected.Epoch, 18020.92882759);
    QCOMPARE((*table_)[5].Name, QStringLiteral("NEWSAT"));
    QCOMPARE((*table_)[5].CatalogueNumber, 100123);
    // Noon on day 152 (31+28+31+30+31 days before June, plus 1) of year 26 gives 26152.5.
    QCOMPARE((*table_)[5].Epoch, 26152.5);
    // The station file had LF line ends and the rewrite keeps them; a file created from nothing
    // gets CR LF, as keepsAtMostTheListCapacity checks.
    QVERIFY(!ReadFile(elementFile_).contains('\r'));
    // Exactly two entries, so no temporary file is left beside amateur.tle.
    QCOMPARE(FileTree(dir_->filePath(QStringLiteral("station"))).size(), 2); // and .elements-state
    QVERIFY(QFileInfo::exists(dir_->filePath(QStringLiteral("station/.elements-state"))));
}

void ElementUpdateTest::badAnswersChangeNothing_data() {
    QTest::addColumn<ElementHttpServer::Response>("response");
    QTest::addColumn<QString>("detail");
    // True for answers other than 200, after which the URL is held until askAgainAt; 200 answers
    // with a bad body set no hold.
    QTest::addColumn<bool>("blocked");

    ElementHttpServer::Response forbidden;
    forbidden.status = 403;
    forbidden.reason = "Forbidden";
    // Only the first non-empty line of the body shows in the detail: the leading newline and the
    // later line are dropped.
    forbidden.body = "\nGP data has not updated since your last successful download\nMore text\n";
    QTest::newRow("403 with a body")
        << forbidden << "403 Forbidden: GP data has not updated since your last successful download"
        << true;
    ElementHttpServer::Response missing;
    missing.status = 404;
    missing.reason = "Not Found";
    QTest::newRow("404 without a body") << missing << "404 Not Found" << true;
    ElementHttpServer::Response busy;
    busy.status = 503;
    busy.reason = "Service Unavailable";
    busy.body = "Try later";
    QTest::newRow("503") << busy << "503 Service Unavailable: Try later" << true;
    ElementHttpServer::Response html;
    html.body = "<!DOCTYPE html>\n<html><head><title>Maintenance</title></head>\n</html>\n";
    // A 200 with no element set is a failure that sets no hold; the detail quotes the body's first
    // line.
    QTest::newRow("an HTML page") << html << "200 but no element set in the answer: <!DOCTYPE html>"
                                  << false;
    QTest::newRow("an empty body")
        << ElementHttpServer::Response{} << "200 but no element set in the answer (empty)" << false;
    ElementHttpServer::Response cut;
    cut.body = Tle(kOffers);
    cut.cutHalfway = true;
    // The detail of a cut transfer is not fixed here, only required to be non-empty.
    QTest::newRow("a cut connection") << cut << "" << false;
    ElementHttpServer::Response badGzip;
    badGzip.body = "this is not gzip at all, though the header says so";
    // The header claims gzip, so decoding the plain text has to fail.
    badGzip.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
    QTest::newRow("a damaged gzip body")
        << badGzip
        << "Decompression failed: the compressed (gzip or deflate) body of the answer is damaged "
           "or not what its Content-Encoding says"
        << false;
    ElementHttpServer::Response toHttps;
    toHttps.status = 301;
    toHttps.reason = "Moved Permanently";
    // A redirect from http to https is refused, so port 1 is never contacted.
    toHttps.headers.append(
        qMakePair(QByteArray("Location"), QByteArray("https://127.0.0.1:1/elements")));
    QTest::newRow("a redirect to another scheme")
        << toHttps << "301 Moved Permanently: redirect to https://127.0.0.1:1/elements not followed"
        << true;
    ElementHttpServer::Response loop;
    loop.status = 302;
    loop.reason = "Found";
    // The path redirects to itself, so the updater must give up at its redirect limit.
    loop.headers.append(qMakePair(QByteArray("Location"), QByteArray("/elements")));
    QTest::newRow("a redirect loop") << loop << "302 Found: too many redirects" << true;
}

void ElementUpdateTest::badAnswersChangeNothing() {
    QFETCH(ElementHttpServer::Response, response);
    QFETCH(QString, detail);
    QFETCH(bool, blocked);
    server_->Answer("/elements", response);
    // The whole tree before the run, to show that no file appears, changes or vanishes.
    const QStringList before = FileTree(dir_->path());
    // An interval of 30 hours puts a held URL's askAgainAt at 12:00 plus 30 h, which is 18:00 the
    // next day.
    ElementUpdate update(Settings({server_->Url("/elements")}, 30), clock_);
    const ElementUpdateSummary summary = Run(update);

    QVERIFY(!summary.Succeeded());
    QCOMPARE(summary.urls.size(), 1);
    const UrlOutcome& outcome = summary.urls[0];
    QCOMPARE(outcome.kind, UrlOutcome::Kind::Failed);
    // The cut-connection row has an empty detail and skips this comparison.
    if (!detail.isEmpty()) QCOMPARE(outcome.detail, detail);
    QVERIFY(!outcome.detail.isEmpty());
    QCOMPARE(outcome.askAgainAt.isValid(), blocked);
    if (blocked) // the clock reads 12:00 UTC; TLE_UPDATE_H is 30
        QCOMPARE(outcome.askAgainAt.toString(Qt::ISODate), QStringLiteral("2026-06-02T18:00:00Z"));
    QVERIFY(!summary.written);
    QCOMPARE(ReadFile(elementFile_), StationFile());
    QStringList after = FileTree(dir_->path());
    // The state file may record the failure, so only its lines are left out of the comparison.
    after.removeIf([](const QString& line) { return line.startsWith("station/.elements-state"); });
    QCOMPARE(after, before);

    // Asked again at once only when no answer other than 200 came.
    const int requests = static_cast<int>(server_->Requests().size());
    // Same object, same clock reading: a held URL is skipped without a request, while a URL that
    // answered 200 is asked again and fails the same way.
    const ElementUpdateSummary again = Run(update);
    QCOMPARE(again.urls.value(0).kind,
             blocked ? UrlOutcome::Kind::SkippedAfterFailure : UrlOutcome::Kind::Failed);
    QCOMPARE(server_->Requests().size() > requests, !blocked);
    QVERIFY(!again.Succeeded());
}

void ElementUpdateTest::followsRedirectsToTheSameScheme_data() {
    QTest::addColumn<QByteArray>("location");
    QTest::newRow("relative") << QByteArray("/new?FORMAT=tle");
    QTest::newRow("absolute") << QByteArray("http://127.0.0.1:%1/new?FORMAT=tle");
}

void ElementUpdateTest::followsRedirectsToTheSameScheme() {
    QFETCH(QByteArray, location);
    // The absolute row needs the server's real port in its Location.
    location.replace("%1", QByteArray::number(server_->Port()));
    // Two hops with different codes, 301 then 307, before the answer; the final path keeps its
    // query.
    server_->Redirect("/old", 301, "/older");
    server_->Redirect("/older", 307, location);
    server_->AnswerOk("/new?FORMAT=tle", Tle(kOffers));
    ElementUpdate update(Settings({server_->Url("/old")}), clock_);
    const ElementUpdateSummary summary = Run(update);
    QVERIFY2(summary.Succeeded(), qPrintable(SummaryLines(summary).join('\n')));
    QCOMPARE(summary.counts.added, 1);
    // One request at the final path shows the chain was followed once.
    QCOMPARE(server_->RequestCount("/new?FORMAT=tle"), 1);
}

void ElementUpdateTest::asksNoUrlTwiceWithinTwoHours() {
    server_->AnswerOk("/elements", Csv(kOffers));
    const QString url = server_->Url("/elements");
    // An interval of one hour, which the two-hour minimum overrides.
    ElementUpdate update(Settings({url}, 1), clock_);
    QVERIFY(Run(update).Succeeded());

    // One second short of two hours after the 12:00 request.
    clock_.SetUtc(2026, 6, 1, 13, 59, 59);
    const ElementUpdateSummary skipped = Run(update);
    QVERIFY(skipped.Succeeded()); // skipped by the 2-hour rule counts as success
    QCOMPARE(skipped.urls.value(0).kind, UrlOutcome::Kind::SkippedRecent);
    QCOMPARE(skipped.urls.value(0).askAgainAt.toString(Qt::ISODate),
             QStringLiteral("2026-06-01T14:00:00Z"));
    // The summary text gives askAgainAt to the minute, in UTC.
    QVERIFY(SummaryLines(skipped).join('\n').contains(QStringLiteral("2026-06-01 14:00 UTC")));
    QCOMPARE(server_->RequestCount("/elements"), 1);

    // A new object (the times are kept in the file, so a fresh updater knows them too).
    clock_.SetUtc(2026, 6, 1, 14, 0, 0);
    // Built anew, so only the times in the state file tell it when the URL was last asked.
    ElementUpdate later(Settings({url}, 1), clock_);
    const ElementUpdateSummary asked = Run(later);
    QCOMPARE(asked.urls.value(0).kind, UrlOutcome::Kind::Downloaded);
    // The file already holds these three offers at these epochs, so ISS, AO-7 and NEWSAT all
    // compare unchanged and nothing is rewritten.
    QCOMPARE(asked.counts.unchanged, 3);
    QVERIFY(!asked.written);
    QCOMPARE(server_->RequestCount("/elements"), 2);

    // Next automatic update: the last success (14:00) plus TLE_UPDATE_H, at least 2 hours.
    const ElementUpdateTimes times =
        ReadElementUpdateTimes(dir_->filePath(QStringLiteral("station/.elements-state")));
    // 14:00 plus the larger of 1 h and the 2 h minimum gives 16:00.
    QCOMPARE(ElementUpdateDueAt(times, {url}, 1).toString(Qt::ISODate),
             QStringLiteral("2026-06-01T16:00:00Z"));
    // 14:00 plus 24 h.
    QCOMPARE(ElementUpdateDueAt(times, {url}, 24).toString(Qt::ISODate),
             QStringLiteral("2026-06-02T14:00:00Z"));
    // A URL with no recorded time makes the result invalid, whatever the other URL's time is.
    QVERIFY(!ElementUpdateDueAt(times, {url, server_->Url("/never")}, 24).isValid());
}

void ElementUpdateTest::waitsForTheNextScheduledTimeAfterAFailure_data() {
    QTest::addColumn<double>("hours");
    QTest::addColumn<QString>("askAgainAt");
    // The clock reads 12:00 UTC.
    QTest::newRow("daily") << 24.0 << QStringLiteral("2026-06-02T12:00:00Z");
    // One hour is raised to the two-hour minimum, so 12:00 gives 14:00.
    QTest::newRow("one hour counts as two") << 1.0 << QStringLiteral("2026-06-01T14:00:00Z");
    QTest::newRow("30 hours") << 30.0 << QStringLiteral("2026-06-02T18:00:00Z");
}

void ElementUpdateTest::waitsForTheNextScheduledTimeAfterAFailure() {
    QFETCH(double, hours);
    QFETCH(QString, askAgainAt);
    ElementHttpServer::Response forbidden;
    forbidden.status = 403;
    forbidden.reason = "Forbidden";
    server_->Answer("/elements", forbidden);
    ElementUpdate update(Settings({server_->Url("/elements")}, hours), clock_);
    // The 403 sets a hold that ends at the expected time.
    QCOMPARE(Run(update).urls.value(0).askAgainAt.toString(Qt::ISODate), askAgainAt);

    // From now on the URL would succeed, so only the hold keeps it from being asked.
    server_->AnswerOk("/elements", Tle(kOffers));
    const QDateTime next = QDateTime::fromString(askAgainAt, Qt::ISODate);
    // One second before askAgainAt the URL must still be held.
    const QDateTime before = next.addSecs(-1);
    clock_.SetUtc(before.date().year(), before.date().month(), before.date().day(),
                  before.time().hour(), before.time().minute(), before.time().second());
    QCOMPARE(Run(update).urls.value(0).kind, UrlOutcome::Kind::SkippedAfterFailure);
    clock_.SetUtc(next.date().year(), next.date().month(), next.date().day(), next.time().hour(),
                  next.time().minute(), next.time().second());
    // Exactly at askAgainAt it is asked and succeeds: two requests in all, the 403 and this one.
    QVERIFY(Run(update).Succeeded());
    QCOMPARE(server_->RequestCount("/elements"), 2);
}

void ElementUpdateTest::mergesWhatOneUrlGaveWhenAnotherFailed() {
    ElementHttpServer::Response forbidden;
    forbidden.status = 403;
    forbidden.reason = "Forbidden";
    server_->Answer("/a", forbidden);
    server_->AnswerOk("/b", Json(kOffers));
    // No answer is registered for /c, so the server gives its default 404 with the body No such
    // page.
    ElementUpdate update(Settings({server_->Url("/a"), server_->Url("/b"), server_->Url("/c")}),
                         clock_);
    const ElementUpdateSummary summary = Run(update);
    // One failed URL makes the whole update fail, yet what /b gave is still merged and written.
    QVERIFY(!summary.Succeeded());
    QCOMPARE(summary.urls.size(), 3);
    QCOMPARE(summary.urls[0].httpStatus, 403);
    QCOMPARE(summary.urls[1].kind, UrlOutcome::Kind::Downloaded);
    QCOMPARE(summary.urls[1].sets, 3);
    QCOMPARE(summary.urls[2].detail, QStringLiteral("404 Not Found: No such page"));
    QVERIFY(summary.written);
    QCOMPARE(summary.counts.added, 1);
    const QString text = SummaryLines(summary).join('\n');
    // The same counts as in mergesEachFormat, since /b served the same offers.
    QVERIFY(text.contains(QStringLiteral("1 updated, 1 added, 2 kept (missing from the downloads), "
                                         "1 unchanged, 0 rejected")));
    QVERIFY(text.contains(server_->Url("/a") + QStringLiteral(": FAILED: 403 Forbidden")));
}

void ElementUpdateTest::keepsAtMostTheListCapacity() {
    QList<Offer> offers;
    // Catalogue numbers 50001 to 70000, none of them in the station file.
    for (int i = 1; i <= 20000; ++i)
        offers.append(Offer{"SAT " + QByteArray::number(i), 50000 + i, "2026-06-01T00:00:00"});
    QByteArray body = Tle(offers);
    body.replace("SAT 17\n1", "BROKEN\n1 bad\nSAT 17\n1"); // one incomplete set among them
    server_->AnswerOk("/all", body);
    // With no element file the update creates one, and a created file gets CR LF line ends.
    QFile::remove(elementFile_);
    ElementUpdate update(Settings({server_->Url("/all")}), clock_);
    const ElementUpdateSummary summary = Run(update);
    QVERIFY2(summary.Succeeded(), qPrintable(SummaryLines(summary).join('\n')));
    QCOMPARE(summary.rejected, 1);
    QCOMPARE(summary.counts.added, SatelliteTable::Capacity);
    // 20000 offered minus the capacity; the summary text puts this as 5000 over a list of 15000.
    QCOMPARE(summary.counts.notAdded, 20000 - SatelliteTable::Capacity);
    QVERIFY(SummaryLines(summary).join('\n').contains(
        QStringLiteral("5000 new satellites not added: the list holds at most 15000")));
    QVERIFY(ReadFile(elementFile_).startsWith("SAT 1\r\n1 50001U")); // a new file: CR LF

    LoadTable();
    QCOMPARE(names_.size(), SatelliteTable::Capacity);
}

void ElementUpdateTest::unwritableFileLeavesTheOldOne() {
    server_->AnswerOk("/elements", Tle(kOffers));
    // Only the station directory is compared here, before and after.
    const QStringList before = FileTree(dir_->filePath(QStringLiteral("station")));
    ElementUpdate update(Settings({server_->Url("/elements")}), clock_);
    ElementUpdateSummary summary;
    {
        // The element file (about 800 bytes) cannot grow past 400: the disk is full.
        FileSizeLimit limit(400);
        summary = Run(update);
    }
    QVERIFY(!summary.Succeeded());
    QVERIFY(!summary.written);
    QVERIFY2(summary.error.contains(QStringLiteral("cannot be written")),
             qPrintable(summary.error));
    // The old file is still in place and unchanged.
    QCOMPARE(ReadFile(elementFile_), StationFile());
    QStringList after = FileTree(dir_->filePath(QStringLiteral("station")));
    // The state file may record the attempt, so only its lines are left out.
    after.removeIf([](const QString& line) { return line.startsWith(".elements-state"); });
    QCOMPARE(after, before);
}

void ElementUpdateTest::silentServerTimesOutOrIsDropped() {
    // Accepts connections and never answers.
    QTcpServer silent;
    // Port 0 picks a free port; connections are accepted, but nothing is ever sent back.
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    const QString url = QStringLiteral("http://127.0.0.1:%1/elements").arg(silent.serverPort());
    ElementUpdateSettings settings = Settings({url});
    // A short timeout so the silent server ends the run quickly.
    settings.transferTimeoutMs = 300;
    ElementUpdate update(settings, clock_);
    const ElementUpdateSummary summary = Run(update);
    QCOMPARE(summary.urls.value(0).kind, UrlOutcome::Kind::Failed);
    // Status 0: no HTTP answer arrived at all.
    QCOMPARE(summary.urls.value(0).httpStatus, 0);
    QVERIFY(!summary.urls.value(0).askAgainAt.isValid()); // no answer: not held back

    // An updater that goes away mid-download ends quietly.
    auto dropped = std::make_unique<ElementUpdate>(Settings({url}), clock_);
    QSignalSpy finished(dropped.get(), &ElementUpdate::Finished);
    dropped->Start();
    // Lets the connection get under way before the updater is destroyed.
    QTest::qWait(100);
    dropped.reset();
    // Gives pending events a chance to run after the reset; none of them may emit Finished.
    QTest::qWait(50);
    QCOMPARE(finished.size(), 0);
    QCOMPARE(ReadFile(elementFile_), StationFile());
}

QTEST_GUILESS_MAIN(ElementUpdateTest)
#include "ElementUpdateTest.moc"
