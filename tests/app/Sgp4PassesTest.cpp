#include "app/PassTable.h"
#include "app/window/PassesWindow.h"
#include "catalogue/ElementFile.h"
#include "orbit/PassFinder.h"
#include "orbit/Sgp4Tracking.h"

#include "MakeTle.h"
#include "TestElements.h"

#include <QDateTime>
#include <QLabel>
#include <QProcess>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <map>

using namespace telmora;
using telmora::testing::MakeTle;

namespace {

const char* const PYTHON = "/usr/bin/python3";

// The window searched: 2026-12-10 12:00 UTC for two days; the elements' epoch is its start.
constexpr double FROM = 1796904000;
constexpr double DAYS = 2;
constexpr double TO = FROM + DAYS * 86400;
constexpr double LAT = 48.07, LON = 11.35, HEIGHT_KM = 0.52;

struct TestSatellite {
    const char* name;
    std::pair<std::string, std::string> lines;
};

// Fresh elements of three kinds of orbit, and one SGP4 refuses (its orbit inside the
// earth), which must not keep the others from their passes.
std::vector<TestSatellite> Satellites() {
    return {
        {"ISS (ZARYA)", MakeTle(25544, 26344.5, 0.00012, " 21000-3", 51.6416, 247.4627, 0.0006703,
                                130.536, 325.0288, 15.72125391)},
        {"SSO-SAT", MakeTle(43017, 26344.5, 0.0000042, " 37000-4", 97.5123, 40.1, 0.0012,
                            90.0, 270.1, 15.21000000)},
        {"MOLNIYA 1-93", MakeTle(40296, 26344.5, 0.0000012, " 10000-3", 63.0811, 95.2, 0.7179,
                                 270.03, 13.2, 2.00610000)},
        {"FALLEN", MakeTle(99001, 26344.5, 0.001, " 50000-3", 51.6, 10.0, 0.0010, 0.0, 180.0,
                           17.20000000)},
    };
}
constexpr int GOOD_SATELLITES = 3;

QString ElementFileText(int count) {
    QString text;
    const auto all = Satellites();
    for (int i = 0; i < count; ++i)
        text += QString::fromLatin1(all[i].name) + "\n" + QString::fromStdString(all[i].lines.first) +
                "\n" + QString::fromStdString(all[i].lines.second) + "\n";
    return text;
}

bool WriteFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// skyfield's rise (0) and set (2) events of the satellites of an element file, in Unix
// seconds: "name<TAB>event<TAB>time<TAB>find_events' own time" lines. Its TEME frame turns
// into earth-fixed by the IAU-82 sidereal time of UT1, as Telmora's does with UT1 taken as
// UTC; so that both speak of the same UT1, its timescale has TT - UT1 = 69.184 s (32.184 s
// + 37 leap seconds, the value since 2017), built in without any download. find_events
// stops narrowing its brackets once the first one is below half a second, and others can
// then be wider (1.3 s seen): each event is narrowed further on skyfield's own altitude.
const char* const SKYFIELD_EVENTS = R"(
import sys
from datetime import datetime, timezone
from skyfield.api import load, EarthSatellite, wgs84
ts = load.timescale(delta_t=69.184, builtin=True)
lat, lon, h, t0, t1 = (float(x) for x in sys.argv[2:7])
station = wgs84.latlon(lat, lon, elevation_m=h * 1000.0)
def at(u):
    return ts.utc(datetime.fromtimestamp(u, tz=timezone.utc))
a, b = at(t0), at(t1)
lines = [l for l in open(sys.argv[1]).read().split('\n') if l.strip()]
for i in range(0, len(lines), 3):
    sat = EarthSatellite(lines[i + 1], lines[i + 2], lines[i], ts)
    def up(u):
        return (sat - station).at(at(u)).altaz()[0].degrees > 0.0
    times, events = sat.find_events(station, a, b, altitude_degrees=0.0)
    for t, e in zip(times, events):
        if e == 1:
            continue
        raw = t.utc_datetime().timestamp()
        lo, hi = raw - 3.0, raw + 3.0
        refined = raw
        if up(lo) != up(hi):
            rising = up(hi)
            for _ in range(14):
                mid = (lo + hi) / 2
                if up(mid) == rising:
                    hi = mid
                else:
                    lo = mid
            refined = hi if rising else lo
        print('%s\t%d\t%.3f\t%.3f' % (lines[i], e, refined, raw))
)";

struct Event {
    QString satellite;
    int kind = 0;       // 0 rise, 2 set
    double t = 0;       // narrowed to a millisecond on skyfield's altitude
    double rawT = 0;    // as find_events gave it
};

// The skyfield events, or an empty list with skipReason set.
std::vector<Event> SkyfieldEvents(const QTemporaryDir& dir, QString& skipReason) {
    std::vector<Event> events;
    if (!QFileInfo::exists(PYTHON)) {
        skipReason = "no /usr/bin/python3";
        return events;
    }
    QProcess probe;
    probe.start(PYTHON, {"-c", "import skyfield"});
    probe.waitForFinished(30000);
    if (probe.exitCode() != 0) {
        skipReason = "python3-skyfield is not installed: scripts/install-deps";
        return events;
    }
    const QString elements = dir.filePath("skyfield-elements.txt");
    const QString script = dir.filePath("events.py");
    if (!WriteFile(elements, ElementFileText(GOOD_SATELLITES).toUtf8()) ||
        !WriteFile(script, SKYFIELD_EVENTS)) {
        skipReason = "cannot write into the temporary folder";
        return events;
    }
    QProcess python;
    python.setWorkingDirectory(dir.path());
    python.start(PYTHON, {script, elements, QString::number(LAT), QString::number(LON),
                          QString::number(HEIGHT_KM), QString::number(FROM, 'f', 3),
                          QString::number(TO, 'f', 3)});
    python.waitForFinished(120000);
    if (python.exitCode() != 0) {
        skipReason = "skyfield failed: " + QString::fromUtf8(python.readAllStandardError());
        return events;
    }
    for (const QByteArray& line : python.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() != 4) continue;
        events.push_back({QString::fromUtf8(f[0]), f[1].toInt(), f[2].toDouble(), f[3].toDouble()});
    }
    return events;
}

double ParseIso(const QString& text) {
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    t.setTimeSpec(Qt::UTC);
    return t.toMSecsSinceEpoch() / 1000.0;
}

struct ProgramPass {
    QString satellite;
    double aos = NAN, los = NAN;
};

// Every skyfield rise and set inside the window has a pass end within 1 s, and every pass
// end inside the window has a skyfield event; returns the largest difference.
double CompareEnds(const std::vector<Event>& events, const std::vector<ProgramPass>& passes,
                   QString& problem) {
    constexpr double TOLERANCE_S = 1.0;
    double worst = 0;
    auto inside = [](double t) { return t > FROM + 2 && t < TO - 2; };
    for (const Event& e : events) {
        if (!inside(e.t)) continue;
        double best = 1e9;
        for (const ProgramPass& p : passes)
            if (p.satellite == e.satellite)
                best = std::min(best, std::fabs((e.kind == 0 ? p.aos : p.los) - e.t));
        worst = std::max(worst, best);
        if (best > TOLERANCE_S && problem.isEmpty())
            problem = QString("%1: skyfield's %2 at %3 is %4 s from the nearest pass end")
                          .arg(e.satellite, e.kind == 0 ? "rise" : "set", IsoUtcText(e.t))
                          .arg(best);
    }
    for (const ProgramPass& p : passes) {
        for (int kind : {0, 2}) {
            const double t = kind == 0 ? p.aos : p.los;
            if (!std::isfinite(t) || !inside(t)) continue;
            double best = 1e9;
            for (const Event& e : events)
                if (e.satellite == p.satellite && e.kind == kind) best = std::min(best, std::fabs(e.t - t));
            if (best > TOLERANCE_S && problem.isEmpty())
                problem = QString("%1: the %2 at %3 has no skyfield event within 1 s")
                              .arg(p.satellite, kind == 0 ? "AOS" : "LOS", IsoUtcText(t));
        }
    }
    return worst;
}

} // namespace

class Sgp4PassesTest : public QObject {
    Q_OBJECT
private slots:
    void finderAgainstOneSecondScan();
    void programAgainstSkyfield();
    void windowAgainstSkyfield();
};

// The pass finder on SGP4 against an independent scan of every second: the same passes,
// each AOS and LOS within the second of the scan's first and last second up.
void Sgp4PassesTest::finderAgainstOneSecondScan() {
    Observer observer;
    observer.latitudeDeg = LAT;
    observer.longitudeDeg = LON;
    observer.heightKm = HEIGHT_KM;
    observer.model = OrbitModelKind::Sgp4;
    const auto satellites = Satellites();
    for (int i = 0; i < GOOD_SATELLITES; ++i) {
        SelectedElements elements;
        elements.Line1 = satellites[i].lines.first;
        elements.Line2 = satellites[i].lines.second;
        // The fields the element file gives, for the finder's motion bounds.
        elements.Epoch = 26344.5;
        elements.Inclination = std::stod(elements.Line2.substr(8, 8));
        elements.Eccentricity = std::stod("0." + elements.Line2.substr(26, 7));
        elements.MeanMotion = std::stod(elements.Line2.substr(52, 11));
        PassSearchStats stats;
        const std::vector<Pass> passes = FindPasses(elements, observer, FROM, TO, &stats);
        QVERIFY2(stats.status == PassSearchStatus::Ok, stats.message.c_str());

        Sgp4 model;
        QVERIFY(InitSgp4(elements, model));
        std::vector<std::pair<double, double>> scanned; // first and last second up
        bool up = false;
        for (double t = FROM; t <= TO; t += 1) {
            const bool now = Sgp4LookAt(model, LAT, LON, HEIGHT_KM, t).el > 0;
            if (now && !up) scanned.push_back({t, t});
            if (now) scanned.back().second = t;
            up = now;
        }
        // A pass under way at the window's end goes on past it in the finder's list.
        QCOMPARE(passes.size(), scanned.size());
        for (std::size_t k = 0; k < passes.size(); ++k) {
            const Pass& p = passes[k];
            if (scanned[k].first > FROM) {
                // The finder's AOS is its first instant up, found to within 0.1 s.
                QVERIFY2(p.aos <= scanned[k].first + 0.1 && p.aos > scanned[k].first - 1.0,
                         qPrintable(QString("%1 AOS %2 scan %3").arg(satellites[i].name)
                                        .arg(IsoUtcText(p.aos), IsoUtcText(scanned[k].first))));
            }
            if (scanned[k].second < TO) {
                QVERIFY2(p.los >= scanned[k].second - 0.1 && p.los < scanned[k].second + 1.0,
                         qPrintable(QString("%1 LOS %2 scan %3").arg(satellites[i].name)
                                        .arg(IsoUtcText(p.los), IsoUtcText(scanned[k].second))));
            }
        }
        qInfo("%s: %zu passes, %ld positions", satellites[i].name, passes.size(), stats.evaluations);
    }
}

// `telmora --passes --csv` run as a user runs it, with ORBIT_MODEL=sgp4 in conf.ini, and
// with --model sgp4 on a plan13 station: rise and set within 1 s of skyfield's; the
// refused set is named with its reason and the others still get their passes.
void Sgp4PassesTest::programAgainstSkyfield() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString skip;
    const std::vector<Event> events = SkyfieldEvents(dir, skip);
    if (!skip.isEmpty()) QSKIP(qPrintable(skip));
    QVERIFY(events.size() > 10);
    double rawWorst = 0;
    for (const Event& e : events)
        rawWorst = std::max(rawWorst, std::fabs(e.rawT - e.t));
    qInfo("skyfield: %zu rise and set events; find_events' own times up to %.3f s from the "
          "narrowed ones", events.size(), rawWorst);

    for (const bool byOption : {false, true}) {
        const QString station = dir.filePath(byOption ? "plan13-station" : "sgp4-station");
        QVERIFY(QDir().mkpath(station));
        QVERIFY(WriteFile(station + "/elements.txt", ElementFileText(4).toUtf8()));
        QVERIFY(WriteFile(station + "/conf.ini",
                          QString("TLEFILE=elements.txt\nQTH_LAT=%1\nQTH_LONG=%2\nQTH_HEIGHT=%3\n%4")
                              .arg(LAT)
                              .arg(LON)
                              .arg(HEIGHT_KM)
                              .arg(byOption ? "" : "ORBIT_MODEL=sgp4\n")
                              .toUtf8()));
        QStringList args{"--passes", "--from", "2026-12-10 12:00:00", "--days", "2", "--csv",
                         "--config-dir", station};
        if (byOption) args << "--model" << "sgp4";
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(TELMORA_PROGRAM), args);
        QVERIFY(program.waitForFinished(60000));
        const QString err = QString::fromUtf8(program.readAllStandardError());
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(err.contains("FALLEN: sgp4: decayed"), qPrintable(err));

        std::vector<ProgramPass> passes;
        QSet<QString> named;
        for (const QString& line : QString::fromUtf8(program.readAllStandardOutput()).split('\n')) {
            const QStringList f = line.split(',');
            if (f.size() != 10 || f[0] == "satellite") continue;
            ProgramPass p;
            p.satellite = f[0];
            if (!f[2].isEmpty()) p.aos = ParseIso(f[2]);
            if (!f[6].isEmpty()) p.los = ParseIso(f[6]);
            passes.push_back(p);
            named.insert(p.satellite);
        }
        QCOMPARE(named.size(), GOOD_SATELLITES);
        QString problem;
        const double worst = CompareEnds(events, passes, problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        qInfo("%s: %zu passes, %zu skyfield events; largest difference %.3f s",
              byOption ? "--model sgp4" : "ORBIT_MODEL=sgp4", passes.size(), events.size(), worst);
    }
}

// The Passes window of a station with ORBIT_MODEL=sgp4 says so and lists skyfield's passes.
void Sgp4PassesTest::windowAgainstSkyfield() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString skip;
    const std::vector<Event> events = SkyfieldEvents(dir, skip);
    if (!skip.isEmpty()) QSKIP(qPrintable(skip));

    const QString file = dir.filePath("elements.txt");
    QVERIFY(WriteFile(file, ElementFileText(4).toUtf8()));
    const telmora::testing::LoadedTable loaded = telmora::testing::LoadTable(file.toStdString());
    StationConfig config;
    config.QTH_LAT = LAT;
    config.QTH_LONG = LON;
    config.QTH_HEIGHT = HEIGHT_KM;
    config.ORBIT_MODEL = "sgp4";
    PassesWindow window;
    FeedPassesWindow(window, *loaded.table, loaded.count, config, 0, "ISS (ZARYA)", FROM, DAYS);
    QVERIFY2(window.SpanLabel()->text().contains("orbit model: SGP4"),
             qPrintable(window.SpanLabel()->text()));
    QVERIFY(window.MessageLabel()->text().contains("FALLEN: sgp4: decayed"));

    std::vector<ProgramPass> shown;
    const QTableWidget* table = window.AllTable();
    QVERIFY(table->rowCount() > 0);
    for (int r = 0; r < table->rowCount(); ++r) {
        ProgramPass p;
        p.satellite = table->item(r, SatelliteColumn)->text();
        const QDateTime aos = QDateTime::fromString(table->item(r, AosColumn)->text(), "yyyy-MM-dd HH:mm:ss");
        const QDateTime los = QDateTime::fromString(table->item(r, LosColumn)->text(), "yyyy-MM-dd HH:mm:ss");
        if (aos.isValid()) p.aos = QDateTime(aos.date(), aos.time(), Qt::UTC).toSecsSinceEpoch();
        if (los.isValid()) p.los = QDateTime(los.date(), los.time(), Qt::UTC).toSecsSinceEpoch();
        shown.push_back(p);
    }
    QString problem;
    const double worst = CompareEnds(events, shown, problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    qInfo("Passes window: %d rows; largest difference to skyfield %.3f s (whole seconds shown)",
          table->rowCount(), worst);
}

QTEST_MAIN(Sgp4PassesTest)
#include "Sgp4PassesTest.moc"
