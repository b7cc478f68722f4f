/*
 * Runs the command-line pass list. ParseOptions turns the words after --passes into PassesOptions.
 * RunPassesCommand then fills in defaults from the station config and the clock, picks one
 * satellite by name or takes them all, and gets a PassTable from the pass search. Problems with
 * the words or the name go to err with an exit code before anything is computed. Search messages
 * and a stale-elements warning also go to err; the table goes to out, as CSV through WriteCsv or
 * as aligned columns through WriteTable. Element ages are measured against the clock's now, not
 * against --from.
 */
#include "app/PassesCommand.h"

#include "app/PassTable.h"
#include "catalogue/SatelliteNameMatch.h"
#include "common/UtcClock.h"

#include <QDate>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <optional>

namespace telmora {

namespace {

// The help text in RunPassesCommand states this default as 2 in words, so the two have to change
// together.
constexpr double DEFAULT_DAYS = 2;
// Largest value --days accepts, inclusive; it is also printed in the refusal text.
constexpr double MAX_DAYS = 366;

// What the words after --passes ask for. RunPassesCommand sets minElevationDeg to the station's
// MIN_EL before parsing, so --min-el only overrides it.
struct PassesOptions {
    QString name; // empty: every satellite
    // Absent means the clock's now at the time the command runs.
    std::optional<double> fromUnixS;
    double days = DEFAULT_DAYS;
    double minElevationDeg = 0;
    bool csv = false;
    bool help = false;
    std::optional<OrbitModelKind> model; // absent: conf.ini's ORBIT_MODEL
};

// "YYYY-MM-DD hh:mm:ss" (also with a "T", without seconds or without the time), UTC.
std::optional<double> ParseUtc(const QString& text) {
    // Compiled once. The time, seconds and fraction groups are optional, and a trailing Z is
    // accepted. A missing group captures an empty text, which toInt reads as 0, so "2018-01-21"
    // means midnight.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3}))?)?)?Z?$)"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    UtcDateTime u;
    u.year = m.captured(1).toInt();
    u.month = m.captured(2).toInt();
    u.day = m.captured(3).toInt();
    u.hour = m.captured(4).toInt();
    u.minute = m.captured(5).toInt();
    u.second = m.captured(6).toInt();
    // The fraction is padded on the right: ".25" reads as 250 ms and ".2" as 200 ms. With no
    // fraction, the empty capture pads to "000".
    u.millisecond = m.captured(7).leftJustified(3, QLatin1Char('0')).toInt();
    // The pattern only counts digits, so dates such as 2018-02-30 and times such as 24:00 or 12:60
    // are refused here.
    if (!QDate(u.year, u.month, u.day).isValid() || u.hour > 23 || u.minute > 59 || u.second > 59)
        return std::nullopt;
    return UnixTimeOf(u);
}

// Infinity and NaN are refused as well as unreadable text. A NaN would pass the callers' range
// checks, because every comparison with it is false.
std::optional<double> ParseNumber(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Reads the words; returns an empty text when they are fine, otherwise the problem.
QString ParseOptions(const QStringList& args, PassesOptions& options) {
    // Every word that is neither an option nor an option's value becomes part of the satellite
    // name.
    QStringList nameWords;
    for (int i = 0; i < args.size(); ++i) {
        const QString& word = args[i];
        // "--days 3" or "--days=3".
        QString option = word;
        std::optional<QString> inlineValue;
        // A word splits only when the '=' comes after at least one character past the dashes. So
        // "--=3" stays whole and ends up as an unknown option.
        const int equals = word.indexOf(QLatin1Char('='));
        if (word.startsWith(QLatin1String("--")) && equals > 2) {
            option = word.left(equals);
            inlineValue = word.mid(equals + 1);
        }
        // Takes the value from after '=' or else from the next word. It advances i so that word is
        // not read again as a name, and returns false when the option is the last word.
        auto value = [&](QString& into) {
            if (inlineValue) {
                into = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        QString text;
        // --csv and --help compare the whole word, so "--csv=1" matches neither and is refused as
        // an unknown option.
        if (word == QLatin1String("--csv")) {
            options.csv = true;
        } else if (word == QLatin1String("--help") || word == QLatin1String("-h")) {
            options.help = true;
        } else if (option == QLatin1String("--from")) {
            if (!value(text)) return QStringLiteral("--from needs a UTC time");
            options.fromUnixS = ParseUtc(text);
            if (!options.fromUnixS)
                return QStringLiteral("--from \"%1\" is not a UTC time YYYY-MM-DD hh:mm:ss")
                    .arg(text);
        } else if (option == QLatin1String("--days")) {
            if (!value(text)) return QStringLiteral("--days needs a number of days");
            const std::optional<double> days = ParseNumber(text);
            // Example: "--days 0" and "--days 400" are refused; "--days 366" and "--days 0.5" are
            // accepted.
            if (!days || *days <= 0 || *days > MAX_DAYS)
                return QStringLiteral("--days \"%1\" is not a number of days above 0 and up to %2")
                    .arg(text)
                    .arg(MAX_DAYS);
            options.days = *days;
        } else if (option == QLatin1String("--min-el")) {
            if (!value(text)) return QStringLiteral("--min-el needs an elevation in degrees");
            const std::optional<double> el = ParseNumber(text);
            // Accepts values from -90 inclusive up to, but not including, 90.
            if (!el || *el < -90 || *el >= 90)
                return QStringLiteral("--min-el \"%1\" is not an elevation from -90 up to 90 "
                                      "degrees")
                    .arg(text);
            options.minElevationDeg = *el;
        } else if (option == QLatin1String("--model")) {
            if (!value(text)) return QStringLiteral("--model needs sgp4 or plan13");
            OrbitModelKind model;
            if (!ParseOrbitModelName(text.toStdString(), model))
                return QStringLiteral("--model \"%1\" is neither sgp4 nor plan13").arg(text);
            options.model = model;
        } else if (word.startsWith(QLatin1String("--"))) {
            return QStringLiteral("unknown option %1").arg(word);
        } else {
            nameWords.append(word);
        }
    }
    // A name given in several words ("AO-7" needs none, "ISS (ZARYA)" unquoted would).
    options.name = nameWords.join(QLatin1Char(' '));
    // An empty text means no problem; the caller tests isEmpty.
    return {};
}

QString Fixed1(double value) {
    return QString::number(value, 'f', 1);
}

// A CSV field, quoted when it holds a comma, a quote or a line end.
QString CsvField(const QString& text) {
    // Example: "ISS (ZARYA)" is written bare, while "A,B" becomes the quoted field "A,B", and an
    // inner quote is doubled.
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The -1 that NoradNumber gives for an unreadable field becomes an empty CSV field.
QString NoradText(int norad) {
    return norad < 0 ? QString() : QString::number(norad);
}

// Writes a header line, then one line per pass in table order, which is AOS order.
void WriteCsv(const PassTable& table, QTextStream& out) {
    out << "satellite,norad,aos_utc,aos_az,tca_utc,max_el,los_utc,los_az,duration_s,sunlit\n";
    for (const PassRow& row : table.rows) {
        const Pass& p = row.pass;
        // An end the search did not find stays empty rather than show the window's edge.
        const bool whole = !p.risenEarlier && !p.open;
        // The fields follow the header order. TCA and maximum elevation are always filled; only
        // the satellite field can need quoting.
        const QStringList fields{
            CsvField(row.satellite),
            NoradText(row.norad),
            p.risenEarlier ? QString() : IsoUtcText(p.aos),
            p.risenEarlier ? QString() : Fixed1(p.aosAz),
            IsoUtcText(p.tca),
            Fixed1(p.maxEl),
            p.open ? QString() : IsoUtcText(p.los),
            p.open ? QString() : Fixed1(p.losAz),
            whole ? QString::number(p.durationS, 'f', 0) : QString(),
            p.sunlitAtMax ? QStringLiteral("yes") : QStringLiteral("no"),
        };
        out << fields.join(QLatin1Char(',')) << '\n';
    }
}

// The columns of the pass list for people, then the epoch of each row's elements and their
// age at nowUnixS, marked "!" when older than maxAgeDays.
void WriteTable(const PassTable& table, const Observer& observer, double from, double to,
                double nowUnixS, double maxAgeDays, QTextStream& out) {
    // Latitude and longitude are printed as absolute values with a hemisphere letter: -33.9
    // becomes "33.900 S".
    out << "Passes above " << Fixed1(observer.minElevationDeg) << " deg from "
        << UtcSecondText(from) << " to " << UtcSecondText(to) << " UTC, station "
        << QString::number(std::fabs(observer.latitudeDeg), 'f', 3)
        << (observer.latitudeDeg < 0 ? " S " : " N ")
        << QString::number(std::fabs(observer.longitudeDeg), 'f', 3)
        << (observer.longitudeDeg < 0 ? " W" : " E");
    // The Plan 13 heading stays as it always was; SGP4 says it is SGP4.
    if (observer.model == OrbitModelKind::Sgp4) out << ", orbit model SGP4";
    out << '\n';
    // With no rows, the heading and "No passes." are printed, and no stale warning.
    if (table.rows.empty()) {
        out << "No passes.\n";
        return;
    }
    // The PassColumn columns plus the two appended here, Epoch and Age.
    constexpr int kColumns = PassColumnCount + 2;
    QStringList titles = PassColumnTitles();
    titles << QStringLiteral("Epoch (UTC)") << QStringLiteral("Age (d)");
    std::vector<QStringList> lines;
    bool stale = false;
    for (const PassRow& row : table.rows) {
        QStringList cells = PassRowCells(row);
        const double age = ElementAgeDays(row.epochUnixS, nowUnixS);
        const bool old = ElementsStale(age, maxAgeDays);
        stale = stale || old;
        // The first 16 characters drop the seconds, for example "2018-01-21 00:12".
        cells << UtcSecondText(row.epochUnixS).left(16)
              << QString::number(age, 'f', 1) + (old ? QStringLiteral(" !") : QStringLiteral("  "));
        lines.push_back(cells);
    }
    // The Epoch and Age columns count as numbers and are aligned right.
    const auto isNumber = [](int c) { return c >= PassColumnCount || PassColumnIsNumber(c); };
    std::vector<int> widths;
    widths.reserve(kColumns);
    // Widths start at the title lengths and grow to the longest cell. Every line must hold
    // kColumns cells: the PassRowCells cells plus the two appended above.
    for (const QString& title : titles)
        widths.push_back(static_cast<int>(title.size()));
    for (const QStringList& line : lines)
        for (int c = 0; c < kColumns; ++c)
            widths[c] = std::max(widths[c], static_cast<int>(line[c].size()));

    auto write = [&](const QStringList& cells) {
        QString text;
        for (int c = 0; c < kColumns; ++c) {
            const QString& cell = cells[c];
            if (c > 0) text += QStringLiteral("  ");
            text += isNumber(c) ? cell.rightJustified(widths[c]) : cell.leftJustified(widths[c]);
        }
        // Trailing spaces of the padded last column are dropped.
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        out << text << '\n';
    };
    write(titles);
    for (const QStringList& line : lines)
        write(line);
    // One warning after the table, printed if any row is stale.
    if (stale) out << "! " << StaleElementsWarning(maxAgeDays) << '\n';
}

// The satellites whose elements are older than maxAgeDays, with their age: "ISS (ZARYA) 3000
// days".
QStringList StaleSatellites(const PassTable& table, double nowUnixS, double maxAgeDays) {
    // Duplicates are dropped on the name-plus-age text, so several passes from one element set
    // give one entry.
    QStringList stale;
    for (const PassRow& row : table.rows) {
        const double age = ElementAgeDays(row.epochUnixS, nowUnixS);
        const QString text = row.satellite + QLatin1Char(' ') + ElementAgeText(age);
        if (ElementsStale(age, maxAgeDays) && !stale.contains(text)) stale.append(text);
    }
    return stale;
}

} // namespace

QString PassesUsage() {
    return QStringLiteral("usage: telmora --passes [NAME] [--from \"YYYY-MM-DD hh:mm:ss\"] "
                          "[--days N] [--min-el DEG] [--csv] [--model sgp4|plan13] [--config-dir DIR]");
}

// Prints the pass list and returns the exit code, following the steps in the file overview.
int RunPassesCommand(const QStringList& args, const StationConfig& config,
                     const SatelliteTable& satellites, int satelliteCount, const Clock& clock,
                     QTextStream& out, QTextStream& err) {
    PassesOptions options;
    // Set before parsing, so --min-el replaces the station's value only when it is given.
    options.minElevationDeg = config.MIN_EL;
    const QString problem = ParseOptions(args, options);
    if (!problem.isEmpty()) {
        err << "telmora --passes: " << problem << '\n' << PassesUsage() << '\n';
        err.flush();
        // A usage problem prints the problem and the usage line to err, and nothing is computed.
        return PASSES_USAGE;
    }
    // Tested after parsing, so a bad option next to --help still ends with PASSES_USAGE.
    if (options.help) {
        out << PassesUsage() << '\n'
            << "Lists the passes of satellite NAME, or of every satellite of the element file, "
               "in AOS order.\n"
            << "--from is UTC (default now), --days defaults to 2, --min-el to the station's "
               "MIN_EL (0 degrees without one), --model to the station's ORBIT_MODEL (plan13 "
               "without one).\n";
        out.flush();
        return PASSES_OK;
    }

    const double from = options.fromUnixS ? *options.fromUnixS : UnixTimeOf(UtcNow(clock));
    // Example: the default 2 days give a window of 172800 s.
    const double to = from + options.days * 86400;
    Observer observer = ObserverOf(config, options.minElevationDeg);
    // --model overrides the orbit model that ObserverOf took from the station.
    if (options.model) observer.model = *options.model;

    PassTable table;
    if (options.name.isEmpty()) {
        // An empty element file with no name given exits with the same code as an unknown name.
        if (satelliteCount <= 0) {
            err << "telmora --passes: the element file " << config.TLEFILE
                << " holds no satellite\n";
            err.flush();
            return PASSES_UNKNOWN_SATELLITE;
        }
        table = AllPasses(satellites, satelliteCount, observer, from, to);
    } else {
        const SatelliteNameMatch match =
            MatchSatelliteName(satellites, satelliteCount, options.name);
        if (!match.Found()) {
            err << "telmora --passes: " << SatelliteNameProblem(match, options.name)
                << " in the element file " << config.TLEFILE << '\n';
            err.flush();
            return PASSES_UNKNOWN_SATELLITE;
        }
        // match.index is the record number (1..count) that MatchSatelliteName found.
        table = SatellitePasses(satellites, match.index, observer, from, to);
    }

    for (const QString& message : table.messages)
        err << message << '\n';
    // Predictions are made now, whatever --from says: the age counts to now.
    const double now = UnixTimeOf(UtcNow(clock));
    const QStringList stale = StaleSatellites(table, now, config.MAX_ELEMENT_AGE_D);
    if (!stale.isEmpty()) {
        // At most five satellites are named. Example: with 8 stale, five names are followed by "
        // and 3 more".
        constexpr int kNamed = 5;
        QString who = stale.mid(0, kNamed).join(QStringLiteral(", "));
        if (stale.size() > kNamed) who += QStringLiteral(" and %1 more").arg(stale.size() - kNamed);
        err << "telmora --passes: warning: " << StaleElementsWarning(config.MAX_ELEMENT_AGE_D)
            << " (" << who << ")\n";
    }
    // err is flushed before out is written, so the warnings come ahead of the table when both go
    // to one terminal.
    err.flush();
    if (options.csv) {
        WriteCsv(table, out);
    } else {
        WriteTable(table, observer, from, to, now, config.MAX_ELEMENT_AGE_D, out);
    }
    out.flush();
    // An empty table still counts as success.
    return PASSES_OK;
}

} // namespace telmora
