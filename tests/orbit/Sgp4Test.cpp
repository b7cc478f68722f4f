/*
 * Checks the SGP4 propagator three ways: against every row of the verification output read from
 * the installed python sgp4 package, against skyfield's azimuth, elevation and range rate from a
 * generated Python script, and with malformed or extreme inputs that must end in an error code.
 * Verification cases are parsed from the element file, their print instants rebuilt by Instants,
 * and each reference row is compared with Propagate at the same minute. Cases that stop early are
 * matched to an expected Sgp4Error by catalogue number and start. The skyfield check writes
 * elements and Unix instants to a temporary directory, runs the script and reads back one line per
 * instant. Tests skip when the reference files or Python modules are absent.
 */
#include "orbit/Sgp4.h"
#include "orbit/Sgp4Tracking.h"
#include "MakeTle.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace telmora;
using telmora::testing::MakeTle;

namespace {

// The 2006 verification set as Debian's python3-sgp4 ships it: the element file with the
// start, stop and step of each case after column 69, and the reference program's output.
const char* const VERIFICATION_DIR = "/usr/lib/python3/dist-packages/sgp4/";

// One element set of the verification file, with start, stop and step in minutes from epoch read
// after column 69 of its second line; they stay zero when that tail is missing.
struct VerificationCase {
    std::string line1, line2;
    double start = 0, stop = 0, step = 0;
};

// One printed reference row: minutes since epoch, position in km and velocity in km/s, compared
// component by component.
struct ReferenceRow {
    double t = 0;
    double r[3] = {0, 0, 0};
    double v[3] = {0, 0, 0};
};

std::vector<VerificationCase> ReadCases(const std::string& path) {
    std::ifstream in(path);
    std::vector<VerificationCase> cases;
    std::string line, line1;
    while (std::getline(in, line)) {
        // Drops a trailing carriage return so files with CRLF line ends still match the prefixes
        // and the column-69 offset.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // rfind from position 0 is a prefix test: true only when the line starts with "1 ".
        if (line.rfind("1 ", 0) == 0) {
            line1 = line;
        } else if (line.rfind("2 ", 0) == 0 && !line1.empty()) {
            VerificationCase c;
            c.line1 = line1;
            c.line2 = line;
            std::istringstream times(line.size() > 69 ? line.substr(69) : std::string());
            times >> c.start >> c.stop >> c.step;
            cases.push_back(c);
            line1.clear();
        }
    }
    return cases;
}

// Rows of the reference output by catalogue number, in the order printed.
std::vector<std::pair<long, std::vector<ReferenceRow>>> ReadReference(const std::string& path) {
    // A line containing "xx" opens a new block keyed by the catalogue number stol reads from its
    // start; other lines are parsed as seven numbers and kept only when all seven read, so headers
    // and blank lines drop out, and lines before the first block are ignored.
    std::ifstream in(path);
    std::vector<std::pair<long, std::vector<ReferenceRow>>> blocks;
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("xx") != std::string::npos) {
            blocks.push_back({std::stol(line), {}});
            continue;
        }
        if (blocks.empty()) continue;
        std::istringstream fields(line);
        ReferenceRow row;
        if (fields >> row.t >> row.r[0] >> row.r[1] >> row.r[2] >> row.v[0] >> row.v[1] >> row.v[2])
            blocks.back().second.push_back(row);
    }
    return blocks;
}

// The instants the reference program printed for a case: start to stop by step, the stop
// itself when the steps miss it, the epoch first.
std::vector<double> Instants(const VerificationCase& c) {
    // Minute 0 always comes first; the loop adds start, start+step and so on up to stop, skipping
    // a second 0 when the case starts at the epoch. Example: start 0, stop 100, step 30 gives 0,
    // 30, 60, 90; the loop exits at 120, and since 120 - 100 = 20 is below 30, 100 is appended.
    std::vector<double> t{0.0};
    double tsince = c.start;
    while (tsince <= c.stop) {
        if (!(tsince == 0.0 && c.start == 0.0)) t.push_back(tsince);
        tsince += c.step;
    }
    // When the last step lands exactly on stop, tsince - stop equals step, and the 1e-6 margin
    // keeps stop from being added twice.
    if (tsince - c.stop < c.step - 1e-6) t.push_back(c.stop);
    return t;
}

// Debian's interpreter, with the Debian python modules.
const char* const PYTHON = "/usr/bin/python3";

// The same satellites, station and instants through skyfield: its SGP4, its TEME to
// earth-fixed turn by the IAU-82 sidereal time without polar motion (UT1 taken as UTC, as
// Telmora does), the station on its WGS-84 ellipsoid. Prints "az el rangeRate" per instant.
const char* const SKYFIELD_LOOK = R"(
import sys
from datetime import datetime, timezone
import numpy as np
from skyfield.api import load, EarthSatellite, wgs84
from skyfield.sgp4lib import TEME_to_ITRF
ts = load.timescale(delta_t=69.184, builtin=True)
lat, lon, h = (float(x) for x in sys.argv[2:5])
station = wgs84.latlon(lat, lon, elevation_m=h * 1000.0).itrs_xyz.km
sl, cl = np.sin(np.radians(lat)), np.cos(np.radians(lat))
so, co = np.sin(np.radians(lon)), np.cos(np.radians(lon))
E = np.array([-so, co, 0.0]); N = np.array([-sl * co, -sl * so, cl]); U = np.array([cl * co, cl * so, sl])
lines = open(sys.argv[1]).read().split('\n')
sat = EarthSatellite(lines[0], lines[1], 'x', ts)
for unix in lines[2:]:
    if not unix.strip():
        continue
    u = float(unix)
    t = ts.utc(datetime.fromtimestamp(u, tz=timezone.utc))
    r, v, err = sat._position_and_velocity_TEME_km(t)
    whole = 2440587.5 + np.floor(u / 86400.0)
    frac = (u - np.floor(u / 86400.0) * 86400.0) / 86400.0
    R, V = TEME_to_ITRF(whole, r, v * 86400.0, 0.0, 0.0, frac)
    rho = R - station
    rng = np.linalg.norm(rho)
    az = np.degrees(np.arctan2(rho @ E, rho @ N)) % 360.0
    el = np.degrees(np.arcsin(rho @ U / rng))
    print('%.12f %.12f %.12f' % (az, el, (rho @ (V / 86400.0)) / rng))
)";

} // namespace

// Qt Test runs each private slot as a test; a slot with a _data partner runs once per row that
// partner adds.
class Sgp4Test : public QObject {
    Q_OBJECT

private slots:
    void verificationSet();
    void refusedElements_data();
    void refusedElements();
    void damagedInputNeverHangs();
    void gmstAtJ2000();
    void lookAnglesAgainstSkyfield_data();
    void lookAnglesAgainstSkyfield();
};

// Every row of the 2006 verification output: the 33 cases near the earth and in deep space,
// the resonances, the low-inclination Lyddane cases, the decays and the model's errors.
void Sgp4Test::verificationSet() {
    // The reference files come from the installed package; without them the test is skipped rather
    // than failed.
    const std::string dir = VERIFICATION_DIR;
    if (!QFileInfo::exists(QString::fromStdString(dir + "SGP4-VER.TLE")) ||
        !QFileInfo::exists(QString::fromStdString(dir + "tcppver.out")))
        QSKIP("python3-sgp4 is not installed (no SGP4-VER.TLE / tcppver.out in "
              "/usr/lib/python3/dist-packages/sgp4/): scripts/install-deps installs it");

    // cases[i] is matched with reference[i] by position, so both files must list the same 33 cases
    // in the same order; the catalogue number is checked per case below.
    const auto cases = ReadCases(dir + "SGP4-VER.TLE");
    const auto reference = ReadReference(dir + "tcppver.out");
    QCOMPARE(cases.size(), std::size_t(33));
    QCOMPARE(reference.size(), cases.size());

    // Where the reference stops with an error, and which: by catalogue number and the
    // case's start (20413 appears twice).
    const std::map<std::pair<long, double>, Sgp4Error> stops{
        {{22312, 54.2028672}, Sgp4Error::MeanEccentricity},
        {{28350, 0}, Sgp4Error::MeanEccentricity},
        {{28872, 0}, Sgp4Error::Decayed},
        {{29141, 0}, Sgp4Error::Decayed},
        {{33333, 0}, Sgp4Error::SemiLatusRectum},
        {{33334, 0}, Sgp4Error::PerturbedEccentricity},
        {{20413, 1844000}, Sgp4Error::Decayed}};

    // Largest deviations and the case they came from are reported at the end; deep counts cases
    // Init put on the deep-space branch, errorsSeen counts expected stops that were reached.
    double maxR = 0, maxV = 0;
    long maxRSat = 0, maxVSat = 0;
    int rows = 0, deep = 0, errorsSeen = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const VerificationCase& c = cases[i];
        Sgp4Elements elements;
        std::string reason;
        QVERIFY2(ParseTleForSgp4(c.line1, c.line2, elements, &reason), reason.c_str());
        QCOMPARE(elements.catalogueNumber, reference[i].first);
        const long satnum = elements.catalogueNumber;
        // The start is part of the key because catalogue number 20413 has two cases, and only the
        // one starting at 1844000 is expected to stop.
        const auto stop = stops.find({satnum, c.start});

        Sgp4 model;
        const Sgp4Error initError = model.Init(elements);
        deep += model.DeepSpace();
        // Init returning Decayed still runs the case through its rows; any other Init error must
        // be an expected stop and ends the case here.
        if (initError != Sgp4Error::None && initError != Sgp4Error::Decayed) {
            // The reference prints no row of its own for a case refused at the epoch.
            QVERIFY2(stop != stops.end(), qPrintable(QString("case %1 refused").arg(satnum)));
            QCOMPARE(int(initError), int(stop->second));
            QVERIFY(!Sgp4ErrorText(initError).empty());
            ++errorsSeen;
            continue;
        }

        const std::vector<ReferenceRow>& rowsOf = reference[i].second;
        // The reference may hold fewer rows than instants, when it stopped on an error, but never
        // more, since row j is compared with instant j.
        const std::vector<double> instants = Instants(c);
        QVERIFY2(rowsOf.size() <= instants.size(), qPrintable(QString::number(satnum)));
        for (std::size_t j = 0; j < rowsOf.size(); ++j) {
            const ReferenceRow& row = rowsOf[j];
            // QCOMPARE on doubles is a fuzzy comparison, so the rebuilt instant must match the
            // printed time closely.
            QCOMPARE(row.t, instants[j]);
            const Sgp4State s = model.Propagate(row.t);
            QVERIFY2(s.error == Sgp4Error::None,
                     qPrintable(QString("case %1 at %2 min: %3")
                                    .arg(satnum)
                                    .arg(row.t)
                                    .arg(QString::fromStdString(Sgp4ErrorText(s.error)))));
            for (int k = 0; k < 3; ++k) {
                const double dr = std::fabs(s.r[k] - row.r[k]);
                const double dv = std::fabs(s.v[k] - row.v[k]);
                if (dr > maxR) maxR = dr, maxRSat = satnum;
                if (dv > maxV) maxV = dv, maxVSat = satnum;
                // Tolerances per component are 1e-6 km in position and 1e-9 km/s in velocity.
                QVERIFY2(dr <= 1e-6, qPrintable(QString("case %1 at %2 min: position %3 off by %4 km")
                                                    .arg(satnum)
                                                    .arg(row.t)
                                                    .arg(k)
                                                    .arg(dr)));
                QVERIFY2(dv <= 1e-9, qPrintable(QString("case %1 at %2 min: velocity %3 off by %4 km/s")
                                                    .arg(satnum)
                                                    .arg(row.t)
                                                    .arg(k)
                                                    .arg(dv)));
            }
            ++rows;
        }
        // Fewer rows than instants means the reference stopped: propagating to the first missing
        // instant must give the expected Sgp4Error.
        if (rowsOf.size() < instants.size()) {
            // The reference stopped here: the model must stop with the same verdict.
            QVERIFY2(stop != stops.end(),
                     qPrintable(QString("case %1 stops early in the reference").arg(satnum)));
            const Sgp4State s = model.Propagate(instants[rowsOf.size()]);
            QCOMPARE(int(s.error), int(stop->second));
            ++errorsSeen;
        } else {
            // A case that ran every instant must not be in the stop table, so the table cannot
            // hold unused entries.
            QVERIFY2(stop == stops.end(), qPrintable(QString("case %1 should stop").arg(satnum)));
        }
    }
    // The count of stops reached must equal the table size.
    QCOMPARE(errorsSeen, int(stops.size()));
    qInfo("verification set: %d rows of 33 cases (%d deep-space); largest deviation %.3g km "
          "(case %ld), %.3g km/s (case %ld)",
          rows, deep, maxR, maxRSat, maxV, maxVSat);
}

// Each row pairs an element set with the error expected from Init, or from a 60-minute propagation
// when Init accepts it.
void Sgp4Test::refusedElements_data() {
    QTest::addColumn<QString>("line1");
    QTest::addColumn<QString>("line2");
    QTest::addColumn<int>("error");
    const QString iss1 = "1 25544U 98067A   26346.50000000  .00016717  00000-0  30375-3 0  9990";
    QTest::newRow("fine") << iss1
                          << "2 25544  51.6400 200.0000 0004000  80.0000 280.0000 15.50000000    09"
                          << int(Sgp4Error::None);
    QTest::newRow("mean motion zero")
        << iss1 << "2 25544  51.6400 200.0000 0004000  80.0000 280.0000  0.00000000    09"
        << int(Sgp4Error::MeanMotion);
    QTest::newRow("mean motion negative")
        << iss1 << "2 25544  51.6400 200.0000 0004000  80.0000 280.0000 -1.50000000    09"
        << int(Sgp4Error::MeanMotion);
    // Perigee far inside the earth: the model's radius falls below one earth radius.
    QTest::newRow("decayed")
        << iss1 << "2 25544  51.6400 200.0000 4000000  80.0000 180.0000 15.50000000    09"
        << int(Sgp4Error::Decayed);
    // A drag term so large that the eccentricity leaves its range at once.
    QTest::newRow("drag beyond any orbit")
        << "1 25544U 98067A   26346.50000000  .00016717  00000-0  99999+3 0  9990"
        << "2 25544  51.6400 200.0000 0004000  80.0000 280.0000 15.50000000    09"
        << int(Sgp4Error::MeanEccentricity);
}

// Elements the model refuses: a verdict with its reason, never a crash or a hang.
void Sgp4Test::refusedElements() {
    QFETCH(QString, line1);
    QFETCH(QString, line2);
    QFETCH(int, error);
    Sgp4Elements elements;
    QVERIFY(ParseTleForSgp4(line1.toStdString(), line2.toStdString(), elements));
    Sgp4 model;
    const Sgp4Error initError = model.Init(elements);
    // Errors found only during propagation are caught by stepping 60 minutes past the epoch when
    // Init reports None.
    Sgp4Error seen = initError;
    if (seen == Sgp4Error::None) seen = model.Propagate(60).error;
    QCOMPARE(int(seen), error);
    // An error text is expected only for a nonzero expected error; the fine row's error is
    // compared as 0.
    QCOMPARE(Sgp4ErrorText(seen).empty(), error == 0);
}

void Sgp4Test::damagedInputNeverHangs() {
    Sgp4Elements e;
    std::string reason;
    // The letter-prefixed catalogue field "A0123" must parse and yield 100123.
    QVERIFY(ParseTleForSgp4("1 A0123U 98067A   26346.50000000  .00016717  00000-0  30375-3 0  9990",
                            "2 A0123  51.6400 200.0000 0004000  80.0000 280.0000 15.50000000    09",
                            e, &reason));
    QCOMPARE(e.catalogueNumber, 100123L);
    // Truncated lines and a stray character in the epoch field must both be refused, and the
    // refusal must leave a reason.
    QVERIFY(!ParseTleForSgp4("1 25544U", "2 25544", e, &reason));
    QVERIFY(!reason.empty());
    QVERIFY(!ParseTleForSgp4("1 25544U 98067A   26346.5000x000  .00016717  00000-0  30375-3 0  9990",
                             "2 25544  51.6400 200.0000 0004000  80.0000 280.0000 15.50000000    09",
                             e, &reason));

    // A geostationary set, which runs the resonance integrator, asked for absurd instants.
    QVERIFY(ParseTleForSgp4("1 26038U 00011A   26340.50000000 -.00000130  00000-0  00000+0 0  9993",
                            "2 26038   0.0500  95.0000 0002000 250.0000 110.0000  1.00270000 99999",
                            e));
    // Init must succeed on the deep-space path; then 1e15, NaN and -1e300 minutes each give
    // BadElements, while 1440 minutes still gives None afterwards, so a refused instant does not
    // spoil the model.
    Sgp4 geo;
    QCOMPARE(int(geo.Init(e)), int(Sgp4Error::None));
    QVERIFY(geo.DeepSpace());
    QCOMPARE(int(geo.Propagate(1e15).error), int(Sgp4Error::BadElements));
    QCOMPARE(int(geo.Propagate(std::nan("")).error), int(Sgp4Error::BadElements));
    QCOMPARE(int(geo.Propagate(-1e300).error), int(Sgp4Error::BadElements));
    QCOMPARE(int(geo.Propagate(1440).error), int(Sgp4Error::None));

    // A NaN eccentricity makes Init return BadElements and later Propagate calls refuse too; an
    // eccentricity of 1.2 is reported as MeanEccentricity instead.
    Sgp4Elements bad = e;
    bad.eccentricity = std::nan("");
    Sgp4 model;
    QCOMPARE(int(model.Init(bad)), int(Sgp4Error::BadElements));
    QCOMPARE(int(model.Propagate(10).error), int(Sgp4Error::BadElements));
    bad = e;
    bad.eccentricity = 1.2;
    QCOMPARE(int(model.Init(bad)), int(Sgp4Error::MeanEccentricity));
}

// IAU-82 sidereal time at J2000.0: 280.46061837 degrees (18h 41m 50.54841s).
void Sgp4Test::gmstAtJ2000() {
    // GmstRadians takes a Julian date; the result is turned to degrees and compared within 1e-8
    // degree.
    QVERIFY(std::fabs(GmstRadians(2451545.0) * 180 / M_PI - 280.46061837) < 1e-8);
}

// Three orbit shapes, a low one, a highly eccentric one and a geostationary one, each with a
// station latitude and longitude in degrees and height in km.
void Sgp4Test::lookAnglesAgainstSkyfield_data() {
    QTest::addColumn<QString>("line1");
    QTest::addColumn<QString>("line2");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("heightKm");
    // Epochs 2026-12-10 12:00 UTC; the instants run over the following two days.
    auto add = [](const char* name, const std::pair<std::string, std::string>& tle, double lat,
                  double lon, double h) {
        QTest::newRow(name) << QString::fromStdString(tle.first)
                            << QString::fromStdString(tle.second) << lat << lon << h;
    };
    add("ISS", MakeTle(25544, 26344.5, 0.00012, " 21000-3", 51.6416, 247.4627, 0.0006703, 130.536, 325.0288, 15.72125391), 48.07, 11.35, 0.52);
    add("Molniya", MakeTle(40296, 26344.5, 0.0000012, " 10000-3", 63.0811, 95.2, 0.7179, 270.03, 13.2, 2.00610000), 55.75, 37.62, 0.15);
    add("GEO", MakeTle(26038, 26344.5, -0.0000013, " 00000+0", 0.0512, 95.0, 0.0002, 250.0, 110.0, 1.00270000), 21.3, -157.9, 0.0);
}

// Azimuth, elevation and range rate from the frame chain against skyfield's.
void Sgp4Test::lookAnglesAgainstSkyfield() {
    // Skips when the interpreter is missing or cannot import both skyfield and sgp4; the import
    // probe may take up to 30 seconds.
    if (!QFileInfo::exists(PYTHON)) QSKIP("no /usr/bin/python3");
    QProcess probe;
    probe.start(PYTHON, {"-c", "import skyfield, sgp4"});
    probe.waitForFinished(30000);
    if (probe.exitCode() != 0) QSKIP("python3-skyfield is not installed: scripts/install-deps");

    QFETCH(QString, line1);
    QFETCH(QString, line2);
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(double, heightKm);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const double start = 1796904000; // 2026-12-10 12:00:00 UTC
    std::vector<double> instants;
    // An instant every 7 minutes over two days, 0 to 2877 minutes, 412 in all, each a quarter
    // second past the minute.
    for (int i = 0; i <= 2 * 24 * 60; i += 7)
        instants.push_back(start + i * 60.0 + 0.25);
    {
        // The files are written inside a block so QFile closes and flushes them before Python
        // reads them.
        QFile in(dir.filePath("input.txt")), script(dir.filePath("look.py"));
        QVERIFY(in.open(QIODevice::WriteOnly) && script.open(QIODevice::WriteOnly));
        in.write((line1 + "\n" + line2 + "\n").toUtf8());
        for (double t : instants)
            in.write(QByteArray::number(t, 'f', 3) + "\n");
        script.write(SKYFIELD_LOOK);
    }
    QProcess python;
    python.setWorkingDirectory(dir.path());
    // Arguments follow the script's sys.argv: input path, then latitude, longitude and height in
    // km, six decimals each.
    python.start(PYTHON, {dir.filePath("look.py"), dir.filePath("input.txt"), QString::number(lat, 'f', 6),
                          QString::number(lon, 'f', 6), QString::number(heightKm, 'f', 6)});
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    // One output row per instant is expected, each "az el rangeRate" in degrees and km/s.
    const QList<QByteArray> rows = python.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(rows.size(), qsizetype(instants.size()));

    SelectedElements elements;
    elements.Line1 = line1.toStdString();
    elements.Line2 = line2.toStdString();
    Sgp4 model;
    std::string reason;
    // Only Line1 and Line2 are filled; InitSgp4 builds the model from those two lines.
    QVERIFY2(InitSgp4(elements, model, &reason), reason.c_str());
    double maxAz = 0, maxEl = 0, maxRate = 0;
    int above = 0;
    for (std::size_t i = 0; i < instants.size(); ++i) {
        const QList<QByteArray> f = rows[qsizetype(i)].split(' ');
        QCOMPARE(f.size(), 3);
        const Sgp4Look look = Sgp4LookAt(model, lat, lon, heightKm, instants[i]);
        QCOMPARE(int(look.error), 0);
        double dAz = std::fabs(look.az - f[0].toDouble());
        // Azimuth differences wrap at 360, so 359.9995 against 0.0005 counts as 0.001 degree, not
        // 359.999.
        dAz = std::min(dAz, 360 - dAz);
        const double dEl = std::fabs(look.el - f[1].toDouble());
        // Range rate difference is scaled to m/s; limits are 0.001 degree in azimuth and elevation
        // and 1 m/s in rate.
        const double dRate = std::fabs(look.rangeRateKmS - f[2].toDouble()) * 1000;
        maxAz = std::max(maxAz, dAz);
        maxEl = std::max(maxEl, dEl);
        maxRate = std::max(maxRate, dRate);
        above += look.el > 0;
        QVERIFY2(dAz <= 0.001 && dEl <= 0.001 && dRate <= 1.0,
                 qPrintable(QString("at %1: az %2 el %3 rate %4 m/s off")
                                .arg(instants[i], 0, 'f', 3).arg(dAz).arg(dEl).arg(dRate)));
    }
    // At least one instant must have the satellite above the horizon, so each row compares some
    // visible geometry.
    QVERIFY(above > 0);
    qInfo("%s: %zu instants (%d above the horizon): largest deviation az %.2g deg, el %.2g deg, "
          "range rate %.2g m/s",
          QTest::currentDataTag(), instants.size(), above, maxAz, maxEl, maxRate);
}

QTEST_APPLESS_MAIN(Sgp4Test)
#include "Sgp4Test.moc"
