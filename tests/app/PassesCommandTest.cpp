/*
 * Tests for the passes command, which each test drives through RunPasses. RunPasses loads the pass
 * tests' element file once and builds a station and a fake clock. It sends the command's output
 * and error streams into strings. The end-to-end tests check exit codes, CSV rows against
 * FindPasses, table columns, how satellite names are matched, element-age warnings and usage
 * errors. Further tests check NoradNumber, PassCountdownText and ChosenPassCache directly, without
 * running the command.
 */
#include "app/PassesCommand.h"

#include "FakeClock.h"
#include "TestElements.h"
#include "app/PassTable.h"

#include <QRegularExpression>
#include <QtTest>

using namespace telmora;
using namespace telmora::testing;

namespace {

constexpr double JAN21_2018 = 1516492800; // 2018-01-21 00:00:00 UTC

// Ten comma-separated columns; the tests also expect every data row to split into ten fields, so
// the header and the rows must change together.
const char* const CSV_HEADER =
    "satellite,norad,aos_utc,aos_az,tca_utc,max_el,los_utc,los_az,duration_s,sunlit";

// The same latitude, longitude and height are built into the Observer of
// csvOfOneSatelliteIsTheFindersPasses, so the command and the direct FindPasses call look from one
// place. MIN_EL is left to RunPasses.
StationConfig Station() {
    StationConfig config;
    config.QTH_LAT = 48;
    config.QTH_LONG = 11;
    config.QTH_HEIGHT = 0.5;
    config.TLEFILE = QString::fromStdString(PassesElementFile());
    return config;
}

// One run of the pass list against the pass tests' element file.
struct Run {
    int exitCode = -1;
    QString out, err;
    // Empty parts are skipped, so a trailing newline adds no empty last line; index 0 is the CSV
    // header or the table title.
    QStringList Lines() const { return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// The clock defaults to a fallback at the same midnight UTC that most tests pass as --from. The
// station's minimum elevation defaults to 0, so passes are unfiltered unless a test asks.
Run RunPasses(const QStringList& args, const FakeClock* clockIn = nullptr,
              double stationMinElevationDeg = 0) {
    // Static, so the element file is read on the first call only and every later run shares this
    // table.
    static const LoadedTable loaded = LoadTable(PassesElementFile());
    FakeClock fallback;
    fallback.SetUtc(2018, 1, 21, 0, 0, 0);
    // The reference binds either to the caller's clock or to the local fallback, which lives until
    // RunPasses returns.
    const FakeClock& clock = clockIn ? *clockIn : fallback;
    Run run;
    // Both streams write into this Run's strings, which the tests read as run.out and run.err.
    QTextStream out(&run.out), err(&run.err);
    StationConfig config = Station();
    config.MIN_EL = stationMinElevationDeg;
    run.exitCode = RunPassesCommand(args, config, *loaded.table, loaded.count, clock, out, err);
    return run;
}

// Anchored at both ends, so a whole CSV field must be date, 'T', time with exactly three
// millisecond digits, then 'Z'.
const QRegularExpression
    ISO_TIME(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$)"));

} // namespace

class PassesCommandTest : public QObject {
    Q_OBJECT
private slots:
    void csvOfOneSatelliteIsTheFindersPasses();
    void allSatellitesInAosOrderWithMessages();
    void defaultStartIsNow();
    void minimumElevationFiltersLowPasses();
    void stationMinimumElevationIsTheDefault();
    void geostationaryShowsNoEnds();
    void tableIsAligned();
    void unknownSatelliteIsNamed();
    void nameIgnoresLetterCase();
    void namesThatForgive_data();
    void elementAgeIsShownAndStaleIsMarked_data();
    void elementAgeIsShownAndStaleIsMarked();
    void namesThatForgive();
    void usageErrors_data();
    void usageErrors();

    void noradNumber_data();
    void noradNumber();
    void countdown_data();
    void countdown();
    void chosenPassesAreComputedAgainOnlyWhenNeeded();
};

// --csv: the exact header, then one row per pass the finder gives, with its times to the
// millisecond in ISO form.
void PassesCommandTest::csvOfOneSatelliteIsTheFindersPasses() {
    const Run run = RunPasses({QStringLiteral("ISS (ZARYA)"), QStringLiteral("--from"),
                               QStringLiteral("2018-01-21 00:00:00"), QStringLiteral("--days"),
                               QStringLiteral("1"), QStringLiteral("--csv")});
    QCOMPARE(run.exitCode, PASSES_OK);
    QCOMPARE(run.err, QString());
    const QStringList lines = run.Lines();
    QCOMPARE(lines.value(0), QString::fromLatin1(CSV_HEADER));

    Observer observer;
    observer.latitudeDeg = 48;
    observer.longitudeDeg = 11;
    observer.heightKm = 0.5;
    // A window of 86400 s from the fixed start is the same span as --from with --days 1.
    const std::vector<Pass> passes = FindPasses(PassElements(QStringLiteral("ISS (ZARYA)")),
                                                observer, JAN21_2018, JAN21_2018 + 86400);
    // At least four passes, so the loop below compares real rows and cannot pass on an empty list.
    QVERIFY(passes.size() >= 4);
    // One row per pass, plus the header.
    QCOMPARE(lines.size(), static_cast<int>(passes.size()) + 1);
    for (std::size_t i = 0; i < passes.size(); ++i) {
        // Splitting on commas works because none of these names contains one.
        const QStringList fields = lines[static_cast<int>(i) + 1].split(QLatin1Char(','));
        QCOMPARE(fields.size(), 10);
        QCOMPARE(fields[0], QStringLiteral("ISS (ZARYA)"));
        QCOMPARE(fields[1], QStringLiteral("25544"));
        // The AOS text must equal IsoUtcText exactly; the TCA field is only checked for its shape.
        QCOMPARE(fields[2], IsoUtcText(passes[i].aos));
        QVERIFY(ISO_TIME.match(fields[2]).hasMatch());
        QVERIFY(ISO_TIME.match(fields[4]).hasMatch());
        QVERIFY(ISO_TIME.match(fields[6]).hasMatch());
        // Azimuth and maximum elevation are written with one decimal.
        QCOMPARE(fields[3], QString::number(passes[i].aosAz, 'f', 1));
        QCOMPARE(fields[5], QString::number(passes[i].maxEl, 'f', 1));
        QCOMPARE(fields[6], IsoUtcText(passes[i].los));
        // The duration column is the finder's seconds rounded with qRound.
        QCOMPARE(fields[8].toInt(), qRound(passes[i].durationS));
        QVERIFY(fields[9] == QLatin1String("yes") || fields[9] == QLatin1String("no"));
    }
}

// Without a name: every satellite, rows in AOS order; the decayed one has a message on the
// error stream and no row.
void PassesCommandTest::allSatellitesInAosOrderWithMessages() {
    const Run run = RunPasses(
        {QStringLiteral("--from"), QStringLiteral("2018-01-21 00:00:00"), QStringLiteral("--csv")});
    QCOMPARE(run.exitCode, PASSES_OK);
    // QVERIFY2 prints the whole error stream if the message is missing.
    QVERIFY2(run.err.contains(QLatin1String("OSNSAT: decayed")), qPrintable(run.err));
    const QStringList lines = run.Lines();
    QSet<QString> satellites;
    QString previous;
    // Starts at 1 to skip the header.
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(QLatin1Char(','));
        satellites.insert(fields[0]);
        // METEOSAT-11 is up all along and has no AOS; ISO times sort as text.
        if (fields[2].isEmpty()) continue;
        // Plain string comparison orders these times because every field has the same zero-padded
        // width. previous starts empty, and an empty string sorts before any time.
        QVERIFY2(fields[2] >= previous, qPrintable(lines[i]));
        previous = fields[2];
    }
    QVERIFY(satellites.contains(QStringLiteral("ISS (ZARYA)")));
    QVERIFY(satellites.contains(QStringLiteral("MOLNIYA 1-29")));
    QVERIFY(satellites.contains(QStringLiteral("METEOSAT-11 (MSG-4)")));
    // Neither of these satellites gives a row.
    QVERIFY(!satellites.contains(QStringLiteral("OSNSAT")));
    QVERIFY(!satellites.contains(QStringLiteral("HIMAWARI-8")));
}

// Without --from the list starts at the clock's present UTC second, whatever the zone.
void PassesCommandTest::defaultStartIsNow() {
    FakeClock clock;
    // The last two arguments are milliseconds and the local offset in minutes. The run must still
    // start at the UTC second, not at the local time.
    clock.SetUtc(2018, 1, 21, 0, 0, 0, 0, 60); // local time one hour ahead
    const Run now = RunPasses({QStringLiteral("OSCAR 7 (AO-7)"), QStringLiteral("--csv")}, &clock);
    // A date with no time means midnight, and this run uses the fallback clock at that same
    // midnight UTC.
    const Run given = RunPasses({QStringLiteral("OSCAR 7 (AO-7)"), QStringLiteral("--csv"),
                                 QStringLiteral("--from"), QStringLiteral("2018-01-21")});
    QCOMPARE(now.exitCode, PASSES_OK);
    QVERIFY(now.Lines().size() > 4); // two days of a 12.5-revolution orbit
    // Identical output shows that the clock's zone offset had no effect on the start.
    QCOMPARE(now.out, given.out);
}

void PassesCommandTest::minimumElevationFiltersLowPasses() {
    // Three days give enough passes that some exceed 30 degrees.
    const Run run = RunPasses({QStringLiteral("ISS (ZARYA)"), QStringLiteral("--from"),
                               QStringLiteral("2018-01-21 00:00:00"), QStringLiteral("--days"),
                               QStringLiteral("3"), QStringLiteral("--min-el"),
                               QStringLiteral("30"), QStringLiteral("--csv")});
    QCOMPARE(run.exitCode, PASSES_OK);
    const QStringList lines = run.Lines();
    // At least one data row, so the loop cannot pass vacuously.
    QVERIFY(lines.size() >= 2);
    for (int i = 1; i < lines.size(); ++i)
        QVERIFY2(lines[i].split(QLatin1Char(','))[5].toDouble() > 30, qPrintable(lines[i]));
}

// The station's MIN_EL applies unless --min-el says otherwise.
void PassesCommandTest::stationMinimumElevationIsTheDefault() {
    const QStringList args{QStringLiteral("ISS (ZARYA)"), QStringLiteral("--from"),
                           QStringLiteral("2018-01-21 00:00:00"), QStringLiteral("--csv")};
    // Starts at 90, the highest elevation possible, so a run with no rows yields 90.
    auto lowest = [](const Run& run) {
        double low = 90;
        const QStringList lines = run.Lines();
        for (int i = 1; i < lines.size(); ++i)
            low = std::min(low, lines[i].split(QLatin1Char(','))[5].toDouble());
        return low;
    };
    // Here the limit of 30 comes only from the station's MIN_EL.
    const Run station = RunPasses(args, nullptr, 30);
    QVERIFY(station.Lines().size() >= 2);
    QVERIFY(lowest(station) > 30);
    // --min-el given as a separate argument overrides the station value.
    const Run overridden =
        RunPasses(args + QStringList{QStringLiteral("--min-el"), QStringLiteral("0")}, nullptr, 30);
    QVERIFY(lowest(overridden) < 30);
    // The joined --min-el=0 form must give exactly the same output as the separate form.
    const Run joined = RunPasses(args + QStringList{QStringLiteral("--min-el=0")}, nullptr, 30);
    QCOMPARE(joined.out, overridden.out);
}

// A satellite that is up all along: its pass has no AOS, no LOS and no duration.
void PassesCommandTest::geostationaryShowsNoEnds() {
    const Run run = RunPasses({QStringLiteral("METEOSAT-11 (MSG-4)"), QStringLiteral("--from"),
                               QStringLiteral("2018-01-21 00:00:00"), QStringLiteral("--csv")});
    const QStringList lines = run.Lines();
    // The header and a single row: one pass that covers the whole window.
    QCOMPARE(lines.size(), 2);
    const QStringList fields = lines[1].split(QLatin1Char(','));
    QCOMPARE(fields[1], QStringLiteral("40732"));
    // AOS time and azimuth are empty, while TCA (field 4) is still a time.
    QCOMPARE(fields[2], QString());
    QCOMPARE(fields[3], QString());
    QVERIFY(ISO_TIME.match(fields[4]).hasMatch());
    // LOS time, LOS azimuth and duration are empty too.
    QCOMPARE(fields[6], QString());
    QCOMPARE(fields[7], QString());
    QCOMPARE(fields[8], QString());

    // Without --csv, the table shows words in place of the missing ends.
    const Run table = RunPasses({QStringLiteral("METEOSAT-11 (MSG-4)"), QStringLiteral("--from"),
                                 QStringLiteral("2018-01-21 00:00:00")});
    QVERIFY(table.out.contains(QLatin1String("up before")));
    QVERIFY(table.out.contains(QLatin1String("does not set")));
}

// For people: a title line, then a header and rows whose columns start at the same place.
void PassesCommandTest::tableIsAligned() {
    // A fractional --days value is accepted: half a day ends the title at 12:00:00.
    const Run run = RunPasses({QStringLiteral("--from"), QStringLiteral("2018-01-21 00:00:00"),
                               QStringLiteral("--days"), QStringLiteral("0.5")});
    QCOMPARE(run.exitCode, PASSES_OK);
    const QStringList lines = run.Lines();
    // The title shows the minimum elevation, which is 0.0 here because RunPasses defaults the
    // station's MIN_EL to 0.
    QVERIFY(lines.value(0).startsWith(QLatin1String("Passes above 0.0 deg from 2018-01-21 "
                                                    "00:00:00 to 2018-01-21 12:00:00 UTC")));
    const QString header = lines.value(1);
    QVERIFY(header.startsWith(QLatin1String("Satellite")));
    // The header's column positions are used to slice each row below.
    const int aosAt = header.indexOf(QLatin1String("AOS (UTC)"));
    const int losAt = header.indexOf(QLatin1String("LOS (UTC)"));
    QVERIFY(aosAt > 0 && losAt > aosAt);
    const QRegularExpression time(QStringLiteral(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"));
    int timed = 0;
    for (int i = 2; i < lines.size(); ++i) {
        // Rows of a pass that is up from the start have no AOS time to check.
        if (lines[i].mid(aosAt, 9) == QLatin1String("up before")) continue;
        // The pattern is anchored with ^, so the time must begin exactly at the header's column;
        // this is what alignment means here.
        QVERIFY2(time.match(lines[i].mid(aosAt)).hasMatch(), qPrintable(lines[i]));
        QVERIFY2(time.match(lines[i].mid(losAt)).hasMatch(), qPrintable(lines[i]));
        ++timed;
    }
    // At least five rows must actually have been checked.
    QVERIFY(timed >= 5);
}

void PassesCommandTest::unknownSatelliteIsNamed() {
    const Run run = RunPasses({QStringLiteral("NO SUCH SAT")});
    // The unknown name gives its own exit code, the quoted name on stderr and nothing on stdout.
    QCOMPARE(run.exitCode, PASSES_UNKNOWN_SATELLITE);
    QVERIFY(run.err.contains(QLatin1String("\"NO SUCH SAT\"")));
    QCOMPARE(run.out, QString());
}

// Words of a name not quoted as one are joined; letter case is ignored when no name matches
// exactly.
void PassesCommandTest::nameIgnoresLetterCase() {
    // The two words are joined with one space into "iss (zarya)", which then matches only when
    // letter case is ignored.
    const Run run =
        RunPasses({QStringLiteral("iss"), QStringLiteral("(zarya)"), QStringLiteral("--from"),
                   QStringLiteral("2018-01-21 00:00:00"), QStringLiteral("--csv")});
    QCOMPARE(run.exitCode, PASSES_OK);
    // Row 1 is the first data row after the CSV header.
    QVERIFY(run.Lines().value(1).startsWith(QLatin1String("ISS (ZARYA),25544,")));
}

// The name may be a catalogue number or a unique part of the name; what fits several or none
// says which names come into question.
void PassesCommandTest::namesThatForgive_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("exitCode");
    // For successful rows this column is a prefix of the first data row; for failures it is text
    // that must appear on stderr.
    QTest::addColumn<QString>("firstRowOrError");
    QTest::newRow("part") << "iss" << PASSES_OK << "ISS (ZARYA),25544,";
    QTest::newRow("number") << "25544" << PASSES_OK << "ISS (ZARYA),25544,";
    // Text in brackets is enough to select a satellite.
    QTest::newRow("part in brackets") << "(AO-73)" << PASSES_OK << "FUNCUBE-1 (AO-73),39444,";
    QTest::newRow("several") << "molniya" << PASSES_UNKNOWN_SATELLITE
                             << "\"molniya\" fits several satellites: MOLNIYA 1-29; MOLNIYA 3-10";
    QTest::newRow("none") << "funcube 1" << PASSES_UNKNOWN_SATELLITE
                          << "no satellite named \"funcube 1\"; closest: FUNCUBE-1 (AO-73); ";
}

void PassesCommandTest::namesThatForgive() {
    QFETCH(QString, name);
    QFETCH(int, exitCode);
    QFETCH(QString, firstRowOrError);
    const Run run = RunPasses(
        {name, QStringLiteral("--from"), QStringLiteral("2018-01-21 00:00:00"), QStringLiteral("--csv")});
    QCOMPARE(run.exitCode, exitCode);
    if (exitCode == PASSES_OK) {
        QVERIFY2(run.Lines().value(1).startsWith(firstRowOrError), qPrintable(run.out));
    } else {
        QVERIFY2(run.err.contains(firstRowOrError), qPrintable(run.err));
        QCOMPARE(run.out, QString());
    }
}

// ISS's elements have their epoch at 2018-01-20 21:33:14.841 UTC. The table gives each row
// their epoch and age now; older than MAX_ELEMENT_AGE_D (14 days) they are marked, and both
// forms warn on stderr, naming the remedy. The CSV keeps its columns.
void PassesCommandTest::elementAgeIsShownAndStaleIsMarked_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("age");
    QTest::addColumn<bool>("stale");
    const QDateTime epoch(QDate(2018, 1, 20), QTime(21, 33, 14, 841), Qt::UTC);
    // addDays keeps the time of day, so the ages are whole days: 13.0 and 14.0.
    QTest::newRow("13 days") << epoch.addDays(13) << "13.0" << false;
    // Exactly 14 days is not stale; only an age above the limit is marked.
    QTest::newRow("14 days") << epoch.addDays(14) << "14.0" << false;
    // 14 days plus 12 hours gives 14.5, just past the limit.
    QTest::newRow("14.5 days") << epoch.addDays(14).addSecs(12 * 3600) << "14.5" << true;
    QTest::newRow("3000 days") << epoch.addDays(3000) << "3000.0" << true;
}

void PassesCommandTest::elementAgeIsShownAndStaleIsMarked() {
    QFETCH(QDateTime, now);
    QFETCH(QString, age);
    QFETCH(bool, stale);
    FakeClock clock;
    // Copying the milliseconds too makes the age exact, so 13 days shows as 13.0.
    clock.SetUtc(now.date().year(), now.date().month(), now.date().day(), now.time().hour(),
                 now.time().minute(), now.time().second(), now.time().msec());
    // --from stays the same in every row; only the clock changes, so the age is measured from the
    // clock, not from --from.
    const QStringList from{QStringLiteral("ISS (ZARYA)"), QStringLiteral("--from"),
                           QStringLiteral("2018-01-21 00:00:00")};

    const Run table = RunPasses(from, &clock);
    QCOMPARE(table.exitCode, PASSES_OK);
    const QStringList lines = table.Lines();
    // The table header ends with the epoch and age columns.
    QVERIFY(QRegularExpression(QStringLiteral(R"(  Epoch \(UTC\) +Age \(d\)$)"))
                .match(lines.value(1))
                .hasMatch());
    const QString row = lines.value(2);
    // The row ends with the epoch to the minute, the age and an optional " !" mark.
    QVERIFY2(QRegularExpression(QStringLiteral("  2018-01-20 21:33 +%1( !)?$").arg(age))
                 .match(row)
                 .hasMatch(),
             qPrintable(row));
    QCOMPARE(row.endsWith(QLatin1String(" !")), stale);
    const QString remedy = QStringLiteral("File > Update elements or telmora --update-elements");
    // The footnote under the table appears only when the elements are stale.
    QCOMPARE(lines.last().startsWith(QLatin1String("! Elements older than 14 days")), stale);
    QCOMPARE(table.err.contains(remedy), stale);
    // The warning names the satellite, followed by a space, inside a bracket.
    if (stale) QVERIFY(table.err.contains(QStringLiteral("(ISS (ZARYA) ")));

    const Run csv = RunPasses(from + QStringList{QStringLiteral("--csv")}, &clock);
    QCOMPARE(csv.Lines().value(0), QString::fromLatin1(CSV_HEADER));
    // Nine commas give ten fields: the CSV has no epoch or age column, yet it still warns on
    // stderr.
    QCOMPARE(csv.Lines().value(1).count(QLatin1Char(',')), 9);
    QCOMPARE(csv.err.contains(remedy), stale);
}

void PassesCommandTest::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("mentions");
    // Each row gives the arguments and a piece of text the error message must contain.
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--soon")} << "--soon";
    QTest::newRow("--csv takes no value") << QStringList{QStringLiteral("--csv=yes")} << "--csv";
    QTest::newRow("--days= empty") << QStringList{QStringLiteral("--days=")} << "--days";
    QTest::newRow("--from without value") << QStringList{QStringLiteral("--from")} << "--from";
    QTest::newRow("--from not a time")
        << QStringList{QStringLiteral("--from"), QStringLiteral("tomorrow")} << "tomorrow";
    QTest::newRow("--from impossible date")
        << QStringList{QStringLiteral("--from"), QStringLiteral("2018-02-30 00:00:00")}
        << "2018-02-30";
    QTest::newRow("--from hour 24")
        << QStringList{QStringLiteral("--from"), QStringLiteral("2018-01-21 24:00:00")} << "24:00";
    QTest::newRow("--days zero") << QStringList{QStringLiteral("--days"), QStringLiteral("0")}
                                 << "--days";
    QTest::newRow("--days words") << QStringList{QStringLiteral("--days"), QStringLiteral("two")}
                                  << "two";
    QTest::newRow("--days too many")
        << QStringList{QStringLiteral("--days"), QStringLiteral("1000")} << "1000";
    QTest::newRow("--min-el above 90")
        << QStringList{QStringLiteral("--min-el"), QStringLiteral("95")} << "95";
    QTest::newRow("--min-el not a number")
        << QStringList{QStringLiteral("--min-el"), QStringLiteral("nan")} << "nan";
}

void PassesCommandTest::usageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, mentions);
    // No satellite name is given, so only the option parsing can fail.
    const Run run = RunPasses(args);
    QCOMPARE(run.exitCode, PASSES_USAGE);
    QVERIFY2(run.err.contains(mentions), qPrintable(run.err));
    // Each usage error is followed by the full usage text.
    QVERIFY(run.err.contains(PassesUsage()));
    QCOMPARE(run.out, QString());
}

void PassesCommandTest::noradNumber_data() {
    QTest::addColumn<QString>("line1");
    QTest::addColumn<int>("number");
    const QString tail =
        QStringLiteral("U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992");
    QTest::newRow("five digits") << QStringLiteral("1 25544") + tail << 25544;
    // Leading zeros and leading blanks are allowed: "07530" gives 7530 and "   42" gives 42.
    QTest::newRow("leading zero") << QStringLiteral("1 07530") + tail << 7530;
    QTest::newRow("leading blanks") << QStringLiteral("1    42") + tail << 42;
    // A leading capital letter counts as a multiple of 10000 beyond the decimal digits. A is 10,
    // so A0123 gives 10*10000 + 123 = 100123.
    QTest::newRow("Alpha-5 A") << QStringLiteral("1 A0123") + tail << 100123;
    QTest::newRow("Alpha-5 H") << QStringLiteral("1 H9999") + tail << 179999;
    QTest::newRow("Alpha-5 J after I") << QStringLiteral("1 J0000") + tail << 180000;
    QTest::newRow("Alpha-5 P after O") << QStringLiteral("1 P0001") + tail << 230001;
    QTest::newRow("Alpha-5 Z") << QStringLiteral("1 Z9999") + tail << 339999;
    // I, O, lower-case letters and letters after the first position give -1.
    QTest::newRow("I is not used") << QStringLiteral("1 I0123") + tail << -1;
    QTest::newRow("O is not used") << QStringLiteral("1 O0123") + tail << -1;
    QTest::newRow("lower case") << QStringLiteral("1 a0123") + tail << -1;
    QTest::newRow("letter inside") << QStringLiteral("1 12A45") + tail << -1;
    // A field of only blanks, or a line too short to hold the field, gives -1.
    QTest::newRow("blank field") << QStringLiteral("1      ") + tail << -1;
    QTest::newRow("short line") << QStringLiteral("1 255") << -1;
}

void PassesCommandTest::noradNumber() {
    QFETCH(QString, line1);
    QFETCH(int, number);
    QCOMPARE(NoradNumber(line1.toStdString()), number);
}

void PassesCommandTest::countdown_data() {
    QTest::addColumn<double>("now");
    QTest::addColumn<QString>("text");
    // Passes at 1000..1600 and 10000..10250, then one that does not set from 20000.
    QTest::newRow("before the first AOS") << 1000 - 723.0 << "AOS in 12 min 03 s";
    // 722.2 s rounds up to 723 s, so it shows the same text as the row above.
    QTest::newRow("a fraction rounds up") << 1000 - 722.2 << "AOS in 12 min 03 s";
    QTest::newRow("under a minute") << 1000 - 42.0 << "AOS in 0 min 42 s";
    // At AOS exactly, the countdown switches to LOS: 1600 - 1000 = 600 s, shown as 10 min 00 s.
    QTest::newRow("at AOS") << 1000.0 << "LOS in 10 min 00 s";
    QTest::newRow("during the pass") << 1600 - 250.0 << "LOS in 4 min 10 s";
    // 7500 s is 2 h 5 min, so the hours are shown as well.
    QTest::newRow("hours to go") << 10000 - 7500.0 << "AOS in 2 h 05 min 00 s";
    // Inside the open pass, the text says it does not set instead of giving an LOS.
    QTest::newRow("up, never sets") << 20500.0 << "Up, does not set";
    QTest::newRow("after the last") << 1e9 << "No pass ahead";
}

void PassesCommandTest::countdown() {
    QFETCH(double, now);
    QFETCH(QString, text);
    // Only the times and the open flag are set; every other field keeps its default.
    std::vector<Pass> passes(3);
    passes[0].aos = 1000;
    passes[0].los = 1600;
    passes[1].aos = 10000;
    passes[1].los = 10250;
    passes[2].aos = 20000;
    passes[2].los = 30000;
    passes[2].open = true;
    // For the last row the open pass is dropped, so nothing remains after the final LOS.
    if (now == 1e9) passes.pop_back();
    QCOMPARE(PassCountdownText(passes, now), text);
}

// The countdown asks every second; the passes are computed again only for another
// satellite or station, or when less than a day of them is left.
void PassesCommandTest::chosenPassesAreComputedAgainOnlyWhenNeeded() {
    // Loaded here rather than shared with RunPasses; only the table and its count go to the cache.
    const LoadedTable loaded = LoadTable(PassesElementFile());
    Observer station;
    station.latitudeDeg = 48;
    station.longitudeDeg = 11;
    ChosenPassCache cache;
    const QString iss = QStringLiteral("ISS (ZARYA)");
    // The first request computes, and Computations() becomes 1.
    const PassTable& first = cache.Passes(*loaded.table, loaded.count, iss, station, JAN21_2018);
    QVERIFY(!first.rows.empty());
    QCOMPARE(first.rows.front().satellite, iss);
    // The last hourly request is 23 h after the start, so a day of passes still lies ahead and
    // nothing is computed again.
    for (double t = JAN21_2018; t < JAN21_2018 + 86400 - 1; t += 3600)
        cache.Passes(*loaded.table, loaded.count, iss, station, t);
    QCOMPARE(cache.Computations(), 1);
    QVERIFY(PassCountdownText(first, JAN21_2018).startsWith(QLatin1String("AOS in ")));

    // One day after the start, less than a day of the computed passes is left, so the cache
    // computes again.
    cache.Passes(*loaded.table, loaded.count, iss, station, JAN21_2018 + 86400);
    QCOMPARE(cache.Computations(), 2); // less than a day left
    // Another satellite forces a computation.
    cache.Passes(*loaded.table, loaded.count, QStringLiteral("OSCAR 7 (AO-7)"), station,
                 JAN21_2018 + 86400);
    QCOMPARE(cache.Computations(), 3);
    // Another minimum elevation counts as another station, and the new rows are filtered by it.
    station.minElevationDeg = 10;
    const PassTable& higher = cache.Passes(
        *loaded.table, loaded.count, QStringLiteral("OSCAR 7 (AO-7)"), station, JAN21_2018 + 86400);
    QCOMPARE(cache.Computations(), 4);
    for (const PassRow& row : higher.rows)
        QVERIFY(row.pass.maxEl > 10);
    // Invalidate forces the next request to compute even when nothing has changed.
    cache.Invalidate();
    cache.Passes(*loaded.table, loaded.count, QStringLiteral("OSCAR 7 (AO-7)"), station,
                 JAN21_2018 + 86400);
    QCOMPARE(cache.Computations(), 5);
    // An unknown name gives an empty table, not an error.
    QVERIFY(
        cache.Passes(*loaded.table, loaded.count, QStringLiteral("NOTHING"), station, JAN21_2018)
            .rows.empty());
}

// Runs the tests without a GUI application; the moc include supplies the Q_OBJECT code for this
// class, which is declared in a .cpp file.
QTEST_GUILESS_MAIN(PassesCommandTest)
#include "PassesCommandTest.moc"
