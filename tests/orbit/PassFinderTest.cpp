/*
 * Tests the pass finder in two ways. Its elevation, azimuth and eclipse flag must equal the
 * tracking tick's bit for bit, and its pass list must match a slow, second-by-second scan of that
 * tick. Tick turns a Unix second into the civil date fields the tick uses and runs the whole
 * tracking chain. ScanPasses builds the reference pass list from Tick, with its own rule for
 * passes cut by the window's edges. The other slots cover time conversion, passes at the window's
 * edges, geostationary satellites, unreachable stations, and damaged or decayed elements,
 * including bounds on the evaluation counts the search reports.
 */
#include "orbit/PassFinder.h"

#include "TestElements.h"
#include "WorkedExample.h"
#include "orbit/TrackingChain.h"

#include <QtTest>
#include <cmath>
#include <limits>

using namespace telmora;
using namespace telmora::testing;

// Declared so that PassSearchStatus can be a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(telmora::PassSearchStatus)

namespace {

// 2018-01-21 00:00:00 UTC, within a day of most test elements' epochs.
constexpr long long JAN21_2018 = 1516492800;

// minEl defaults to 0, the horizon.
Observer Station(double lat, double lon, double heightKm, double minEl = 0) {
    Observer o;
    o.latitudeDeg = lat;
    o.longitudeDeg = lon;
    o.heightKm = heightKm;
    o.minElevationDeg = minEl;
    return o;
}

// The tracking tick at a Unix second (plus a fraction), its fields filled from the civil
// calendar as the tick fills them from the clock.
TrackState Tick(const SelectedElements& elements, const Observer& station, long long second,
                double fraction = 0) {
    // Floor division by day. For second −1 the remainder −1 becomes 86399 and the day −1, which is
    // 1969-12-31 23:59:59.
    long long days = second / 86400;
    long long secondOfDay = second % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    int year, month, day;
    CivilFromDays(days, year, month, day);
    TrackState track =
        TrackAt(year, month, day, static_cast<int>(secondOfDay / 3600),
                static_cast<int>(secondOfDay / 60 % 60), static_cast<int>(secondOfDay % 60));
    // The fraction is added to the seconds field after the civil fields are set. This lets callers
    // ask for times between whole seconds, and lets ScanPasses step up to two seconds from one
    // base second.
    track.SECOND += fraction;
    OrbitModel orbit;
    orbit.LA = station.latitudeDeg;
    // Each call uses a fresh OrbitModel with only the station's position set, so nothing carries
    // over from an earlier tick.
    orbit.LO = station.longitudeDeg;
    ComputeTracking(elements, track, orbit, station.heightKm);
    return track;
}

// A pass as a one-second scan of the tracking tick sees it: the first and last second up,
// and the maximum, refined by a 0.01 s scan around the highest second.
struct ScannedPass {
    // aos and los are the first and last whole seconds with EL above the minimum. The azimuths are
    // taken at those seconds.
    long long aos = 0, los = 0;
    double aosAz = 0, losAz = 0;
    long long bestSecond = 0;
    // maxEl starts at −90, below any elevation, so the first second up always sets it.
    double maxEl = -90;
    bool sunlitAtBest = false;
};

// The slow, independent search: every second from reach before from to reach after to.
// Keeps the passes up at from and those rising in [from, to).
std::vector<ScannedPass> ScanPasses(const SelectedElements& elements, const Observer& station,
                                    long long from, long long to, long long reach) {
    std::vector<ScannedPass> passes;
    std::optional<ScannedPass> current;
    double lastAz = 0;
    // The scan starts reach seconds before from, so a pass already up at from is seen rising. It
    // runs reach seconds past to, so a pass rising near to is seen setting. A pass still up when
    // the loop ends is never stored.
    for (long long s = from - reach; s <= to + reach; ++s) {
        const TrackState track = Tick(elements, station, s);
        // Only elevations strictly above the minimum count as up.
        const bool up = track.EL > station.minElevationDeg;
        if (up && !current) {
            current = ScannedPass{};
            current->aos = s;
            current->aosAz = track.AZ;
        }
        if (up && track.EL > current->maxEl) {
            current->maxEl = track.EL;
            current->bestSecond = s;
        }
        if (!up && current) {
            // LOS is the second before the first one down, and its azimuth is that of the last
            // second up.
            current->los = s - 1;
            current->losAz = lastAz;
            // A pass is kept if it is up at from or rises in [from, to). A pass that sets before
            // from, or rises at or after to, is dropped.
            if ((current->aos < from && current->los >= from) ||
                (current->aos >= from && current->aos < to))
                passes.push_back(*current);
            current.reset();
        }
        lastAz = track.AZ;
    }
    for (ScannedPass& pass : passes) {
        // Refines the maximum. Tick at bestSecond − 1 plus 1 + i/100 covers bestSecond − 1 to
        // bestSecond + 1 in 0.01 s steps: i = −100 gives bestSecond − 1, and i = 100 gives
        // bestSecond + 1.
        for (int i = -100; i <= 100; ++i) {
            const TrackState fine = Tick(elements, station, pass.bestSecond - 1, 1 + i / 100.0);
            pass.maxEl = std::max(pass.maxEl, fine.EL);
        }
        // The sunlit flag is taken at the whole best second, not at the refined maximum.
        pass.sunlitAtBest = !Tick(elements, station, pass.bestSecond).ECL;
    }
    return passes;
}

// Gives the smaller angle between two azimuths. For 359 and 1, d is 358 and the result is min(358,
// 2) = 2.
double AngleDifference(double a, double b) {
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360 - d);
}

// Formats a pass for failure messages: times to 0.1 s and elevation to 0.001°.
QString PassText(const Pass& p) {
    return QStringLiteral("aos %1 los %2 max %3 at %4")
        .arg(p.aos, 0, 'f', 1)
        .arg(p.los, 0, 'f', 1)
        .arg(p.maxEl, 0, 'f', 3)
        .arg(p.tca, 0, 'f', 1);
}

} // namespace

// Covers both the single-time queries and full pass searches over windows of up to ten days.
class PassFinderTest : public QObject {
    Q_OBJECT
private slots:
    void elevationIsTheTrackingDisplays_data();
    void elevationIsTheTrackingDisplays();
    void unixTimeRoundTrip_data();
    void unixTimeRoundTrip();

    void agreesWithOneSecondScan_data();
    void agreesWithOneSecondScan();
    void passUnderWayKeepsItsAos();
    void passRisingBeforeWindowEndRunsToItsLos();

    void geostationaryAlwaysUpIsOneOpenPass();
    void geostationaryNeverUpGivesNone();
    void lowInclinationNeverSeenFromPole();

    void damagedElementsGiveNoneAndAMessage_data();
    void damagedElementsGiveNoneAndAMessage();
    void decayedSatelliteStopsAtItsDecay();
    void decayedBeforeWindowGivesNone();
};

void PassFinderTest::elevationIsTheTrackingDisplays_data() {
    QTest::addColumn<qint64>("second");
    QTest::addColumn<double>("fraction");
    // 1605449520 is 2020-11-15 14:12:00 UTC, the worked example's first time. The other rows add a
    // fraction, the last second of a day, the following midnight, and a time before the elements'
    // epoch.
    QTest::newRow("worked example 14:12:00") << qint64(1605449520) << 0.0;
    QTest::newRow("worked example 02:37:00") << qint64(1605407820) << 0.0;
    QTest::newRow("a fraction of a second") << qint64(1605449520) << 0.375;
    QTest::newRow("last second of a day") << qint64(1605484799) << 0.875;
    QTest::newRow("midnight") << qint64(1605484800) << 0.0;
    QTest::newRow("before the epoch") << qint64(1605000000) << 0.5;
}

// The pass finder's elevation is the tick's, to the last bit, for the worked example's
// satellite and station.
void PassFinderTest::elevationIsTheTrackingDisplays() {
    QFETCH(qint64, second);
    QFETCH(double, fraction);
    const Observer station = Station(EXAMPLE_LA, EXAMPLE_LO, EXAMPLE_HT_KM);
    const SelectedElements elements = ExampleElements();
    const TrackState tick = Tick(elements, station, second, fraction);
    // ElevationAt and TrackingAt take the time as a single double, the second plus the fraction.
    const double t = static_cast<double>(second) + fraction;
    QCOMPARE(ElevationAt(elements, station, t), tick.EL);
    const TrackState at = TrackingAt(elements, station, t);
    QCOMPARE(at.AZ, tick.AZ);
    QCOMPARE(at.ECL, tick.ECL);
    // At 14:12:00 the tick must also give the worked example's printed EL of 31.963312, rounded to
    // six decimals.
    if (second == 1605449520 && fraction == 0) QCOMPARE(std::round(tick.EL * 1e6), 31963312.0);
}

void PassFinderTest::unixTimeRoundTrip_data() {
    QTest::addColumn<double>("unixS");
    QTest::addColumn<QString>("text");
    // Each row checks both directions. The text shows the time rounded to milliseconds, and
    // UnixTimeOf gives back exactly that rounded value.
    QTest::newRow("epoch") << 0.0 << "1970-01-01 00:00:00.000";
    QTest::newRow("leap day") << 951782400.5 << "2000-02-29 00:00:00.500";
    // 1516492799.9996 rounds up to the next millisecond, which is midnight at the start of the
    // 21st.
    QTest::newRow("millisecond rounding") << 1516492799.9996 << "2018-01-21 00:00:00.000";
    // −1.25 s falls before 1970 begins, so the date moves back a day.
    QTest::newRow("before 1970") << -1.25 << "1969-12-31 23:59:58.750";
}

void PassFinderTest::unixTimeRoundTrip() {
    QFETCH(double, unixS);
    QFETCH(QString, text);
    const UtcDateTime u = UtcOfUnixTime(unixS);
    QCOMPARE(QString::fromStdString(TimestampText(u)), text);
    QCOMPARE(UnixTimeOf(u), std::round(unixS * 1000) / 1000);
}

void PassFinderTest::agreesWithOneSecondScan_data() {
    QTest::addColumn<QString>("satellite");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("minEl");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<int>("hours");
    QTest::addColumn<int>("reachHours"); // how far the scan looks past the window
    QTest::addColumn<int>("atLeast");    // passes the window surely holds

    QTest::newRow("low orbit, ISS")
        << "ISS (ZARYA)" << 48.0 << 11.0 << 0.0 << JAN21_2018 << 24 << 2 << 4;
    QTest::newRow("circular, AO-7")
        << "OSCAR 7 (AO-7)" << 48.0 << 11.0 << 0.0 << JAN21_2018 << 24 << 2 << 4;
    QTest::newRow("sun-synchronous, 10 degrees minimum")
        << "FUNCUBE-1 (AO-73)" << 52.0 << -1.0 << 10.0 << JAN21_2018 << 24 << 2 << 2;
    QTest::newRow("southern station")
        << "OSCAR 7 (AO-7)" << -33.9 << 151.2 << 0.0 << JAN21_2018 << 24 << 2 << 4;
    QTest::newRow("station at the north pole")
        << "FUNCUBE-1 (AO-73)" << 90.0 << 0.0 << 0.0 << JAN21_2018 << 12 << 2 << 7;
    // The Molniya rows scan further past the window because their passes last hours, and the scan
    // must see both ends of any pass crossing the window's edge.
    QTest::newRow("eccentric, MOLNIYA 1-29")
        << "MOLNIYA 1-29" << 48.0 << 11.0 << 0.0 << JAN21_2018 << 24 << 12 << 2;
    QTest::newRow("eccentric, MOLNIYA 3-10, 5 degrees")
        << "MOLNIYA 3-10" << 48.0 << 11.0 << 5.0 << JAN21_2018 << 24 << 8 << 2;
}

// Every pass the one-second scan of the tracking tick finds, with AOS and LOS within a
// second, azimuths close, the maximum elevation within 0.05 degrees, and nothing more.
void PassFinderTest::agreesWithOneSecondScan() {
    QFETCH(QString, satellite);
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(double, minEl);
    QFETCH(qint64, from);
    QFETCH(int, hours);
    QFETCH(int, reachHours);
    QFETCH(int, atLeast);

    const SelectedElements elements = PassElements(satellite);
    QVERIFY(elements.MeanMotion > 0);
    // The station sits 0.1 km above the ellipsoid.
    const Observer station = Station(lat, lon, 0.1, minEl);
    const long long to = from + hours * 3600LL;

    PassSearchStats stats;
    const std::vector<Pass> passes =
        FindPasses(elements, station, static_cast<double>(from), static_cast<double>(to), &stats);
    const std::vector<ScannedPass> scanned =
        ScanPasses(elements, station, from, to, reachHours * 3600LL);

    QCOMPARE(stats.status, PassSearchStatus::Ok);
    // The scan must hold at least the expected number of passes, so that the one-to-one comparison
    // below cannot pass trivially on two empty lists.
    QVERIFY2(static_cast<int>(scanned.size()) >= atLeast, "the window should hold passes");
    QCOMPARE(passes.size(), scanned.size());
    for (std::size_t i = 0; i < passes.size(); ++i) {
        const Pass& p = passes[i];
        const ScannedPass& s = scanned[i];
        const QByteArray where = (QStringLiteral("pass %1: ").arg(i) + PassText(p)).toUtf8();
        // The scan's first second up lies within a second after the crossing.
        QVERIFY2(std::fabs(p.aos - static_cast<double>(s.aos)) <= 1, where);
        QVERIFY2(std::fabs(p.los - static_cast<double>(s.los)) <= 1, where);
        QVERIFY2(std::fabs(p.maxEl - s.maxEl) <= 0.05, where);
        QVERIFY2(p.maxEl >= s.maxEl - 0.05, where);
        QVERIFY2(AngleDifference(p.aosAz, s.aosAz) <= 0.5, where);
        QVERIFY2(AngleDifference(p.losAz, s.losAz) <= 0.5, where);
        QVERIFY2(p.tca >= p.aos && p.tca <= p.los, where);
        // The reported maxEl must be exactly the elevation at tca, so tca is the time at which the
        // maximum was measured.
        QCOMPARE(p.maxEl, ElevationAt(elements, station, p.tca));
        QVERIFY2(std::fabs(p.durationS - (p.los - p.aos)) < 1e-6, where);
        QCOMPARE(p.sunlitAtMax, s.sunlitAtBest);
        // Inside these windows both crossings are found, so no pass may be open or flagged
        // risenEarlier.
        QVERIFY(!p.open && !p.risenEarlier);
        // Passes come in time order without overlap.
        if (i > 0) QVERIFY2(p.aos > passes[i - 1].los, where);
    }
}

// Started in the middle of a pass, the search still gives that pass's true AOS.
void PassFinderTest::passUnderWayKeepsItsAos() {
    const SelectedElements elements = PassElements(QStringLiteral("ISS (ZARYA)"));
    const Observer station = Station(48, 11, 0.5);
    const std::vector<ScannedPass> scanned =
        ScanPasses(elements, station, JAN21_2018, JAN21_2018 + 6 * 3600, 0);
    QVERIFY(!scanned.empty());
    const ScannedPass& target = scanned.front();
    // The search starts half way through the first scanned pass.
    const double middle = (target.aos + target.los) / 2.0;

    const std::vector<Pass> passes = FindPasses(elements, station, middle, middle + 3600);
    QVERIFY(!passes.empty());
    // The pass's AOS lies before the window start, yet the test also expects risenEarlier to stay
    // false.
    QVERIFY(passes.front().aos < middle);
    QVERIFY(std::fabs(passes.front().aos - static_cast<double>(target.aos)) <= 1);
    QVERIFY(std::fabs(passes.front().los - static_cast<double>(target.los)) <= 1);
    QVERIFY(std::fabs(passes.front().maxEl - target.maxEl) <= 0.05);
    QVERIFY(!passes.front().risenEarlier);
}

// A pass rising just before the window ends is followed past the end to its LOS; one
// rising just after is not in the list.
void PassFinderTest::passRisingBeforeWindowEndRunsToItsLos() {
    const SelectedElements elements = PassElements(QStringLiteral("ISS (ZARYA)"));
    const Observer station = Station(48, 11, 0.5);
    const std::vector<ScannedPass> scanned =
        ScanPasses(elements, station, JAN21_2018, JAN21_2018 + 6 * 3600, 0);
    QVERIFY(!scanned.empty());
    const ScannedPass& target = scanned.front();

    // A window ending 5 s after the AOS must still report the pass, with its full LOS and not
    // open.
    const double before = static_cast<double>(target.aos) + 5;
    std::vector<Pass> passes = FindPasses(elements, station, JAN21_2018, before);
    QVERIFY(!passes.empty());
    QVERIFY(std::fabs(passes.back().los - static_cast<double>(target.los)) <= 1);
    QVERIFY(!passes.back().open);

    // A window ending 5 s before the AOS must leave that pass out.
    const double after = static_cast<double>(target.aos) - 5;
    passes = FindPasses(elements, station, JAN21_2018, after);
    for (const Pass& p : passes)
        QVERIFY(p.aos < after);
}

// METEOSAT-11 hangs about 35 degrees above a central European station: one pass, open at
// both ends, spanning the window, with the window's highest elevation.
void PassFinderTest::geostationaryAlwaysUpIsOneOpenPass() {
    const SelectedElements elements = PassElements(QStringLiteral("METEOSAT-11 (MSG-4)"));
    const Observer station = Station(48, 11, 0.5);
    const double from = JAN21_2018, to = JAN21_2018 + 2 * 86400;
    PassSearchStats stats;
    const std::vector<Pass> passes = FindPasses(elements, station, from, to, &stats);
    QCOMPARE(stats.status, PassSearchStatus::Ok);
    QCOMPARE(passes.size(), std::size_t(1));
    const Pass& p = passes.front();
    QVERIFY(p.open);
    QVERIFY(p.risenEarlier);
    // An open pass reports the window's ends as its AOS and LOS.
    QCOMPARE(p.aos, from);
    QCOMPARE(p.los, to);
    QVERIFY(p.maxEl > 30 && p.maxEl < 40);
    double highest = -90;
    // Checks maxEl against one-minute samples: it may be no lower than any sample and less than
    // 0.05° above the highest.
    for (double t = from; t <= to; t += 60)
        highest = std::max(highest, ElevationAt(elements, station, t));
    QVERIFY(p.maxEl >= highest - 1e-9);
    QVERIFY(p.maxEl - highest < 0.05);
    // A satellite that never sets must still be handled in a bounded number of elevation
    // evaluations.
    QVERIFY2(stats.evaluations < 5000, QByteArray::number(stats.evaluations));
}

// HIMAWARI-8 over the Pacific stays below a European horizon: no pass, found in a bounded
// number of steps.
void PassFinderTest::geostationaryNeverUpGivesNone() {
    const SelectedElements elements = PassElements(QStringLiteral("HIMAWARI-8"));
    const Observer station = Station(48, 11, 0.5);
    PassSearchStats stats;
    const std::vector<Pass> passes =
        FindPasses(elements, station, JAN21_2018, JAN21_2018 + 10 * 86400.0, &stats);
    QVERIFY(passes.empty());
    QCOMPARE(stats.status, PassSearchStatus::Ok);
    QVERIFY2(stats.evaluations < 20000, QByteArray::number(stats.evaluations));
}

void PassFinderTest::lowInclinationNeverSeenFromPole() {
    const SelectedElements elements = PassElements(QStringLiteral("ISS (ZARYA)"));
    PassSearchStats stats;
    const std::vector<Pass> passes =
        FindPasses(elements, Station(90, 0, 0), JAN21_2018, JAN21_2018 + 2 * 86400.0, &stats);
    QVERIFY(passes.empty());
    QCOMPARE(stats.status, PassSearchStatus::Ok);
}

void PassFinderTest::damagedElementsGiveNoneAndAMessage_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("value");
    QTest::addColumn<PassSearchStatus>("status");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each row damages one field of the ISS elements. Zero mean motion means no satellite,
    // out-of-range or non-finite values are damaged, and 18 revolutions per day gives an orbit too
    // small to clear the earth.
    QTest::newRow("no satellite") << "MeanMotion" << 0.0 << PassSearchStatus::NoElements;
    QTest::newRow("negative mean motion")
        << "MeanMotion" << -15.0 << PassSearchStatus::DamagedElements;
    QTest::newRow("eccentricity 1") << "Eccentricity" << 1.0 << PassSearchStatus::DamagedElements;
    QTest::newRow("eccentricity above 1")
        << "Eccentricity" << 1.5 << PassSearchStatus::DamagedElements;
    QTest::newRow("negative eccentricity")
        << "Eccentricity" << -0.1 << PassSearchStatus::DamagedElements;
    QTest::newRow("inclination not a number")
        << "Inclination" << nan << PassSearchStatus::DamagedElements;
    QTest::newRow("infinite decay") << "Decay" << inf << PassSearchStatus::DamagedElements;
    QTest::newRow("epoch not a number") << "Epoch" << nan << PassSearchStatus::DamagedElements;
    QTest::newRow("mean motion too low to clear the earth")
        << "MeanMotion" << 18.0 << PassSearchStatus::Decayed;
}

void PassFinderTest::damagedElementsGiveNoneAndAMessage() {
    QFETCH(QString, field);
    QFETCH(double, value);
    QFETCH(PassSearchStatus, status);
    SelectedElements elements = PassElements(QStringLiteral("ISS (ZARYA)"));
    // Decay is zeroed first so that only the field under test can set the status. The
    // infinite-decay row then overwrites it.
    elements.Decay = 0;
    if (field == QLatin1String("MeanMotion")) elements.MeanMotion = value;
    if (field == QLatin1String("Eccentricity")) elements.Eccentricity = value;
    if (field == QLatin1String("Inclination")) elements.Inclination = value;
    if (field == QLatin1String("Decay")) elements.Decay = value;
    if (field == QLatin1String("Epoch")) elements.Epoch = value;

    PassSearchStats stats;
    const std::vector<Pass> passes =
        FindPasses(elements, Station(48, 11, 0.5), JAN21_2018, JAN21_2018 + 2 * 86400.0, &stats);
    QVERIFY(passes.empty());
    QCOMPARE(stats.status, status);
    QVERIFY(!stats.message.empty());
    // Fewer than 10 evaluations means the elements must be rejected before any real search.
    QVERIFY2(stats.evaluations < 10, QByteArray::number(stats.evaluations));
}

// OSNSAT's drag brings the model's perigee under the earth's surface two and a
// half days after its epoch (2018-01-11 06:49): passes until then, then the
// message.
void PassFinderTest::decayedSatelliteStopsAtItsDecay() {
    const SelectedElements elements = PassElements(QStringLiteral("OSNSAT"));
    const Observer station = Station(48, 11, 0.5);
    const double from = JAN21_2018 - 10 * 86400.0; // 2018-01-11 00:00
    PassSearchStats stats;
    const std::vector<Pass> passes = FindPasses(elements, station, from, from + 6 * 86400, &stats);
    QCOMPARE(stats.status, PassSearchStatus::Decayed);
    // The message must name the decay minute, 2018-01-13 17:50.
    QVERIFY2(QString::fromStdString(stats.message).contains(QLatin1String("2018-01-13 17:50")),
             stats.message.c_str());
    QVERIFY(!passes.empty());
    // from + 2 days 17 h 51 min is the end of that minute, 2018-01-13 17:51, and every pass must
    // end before it.
    const double decayedAt = from + 2 * 86400 + 17 * 3600 + 51 * 60;
    for (const Pass& p : passes)
        QVERIFY(p.los < decayedAt);

    // The last half day before the decay, scanned second by second, holds the same passes.
    const long long scanFrom = static_cast<long long>(passes.back().los) - 12 * 3600;
    const std::vector<ScannedPass> scanned =
        ScanPasses(elements, station, scanFrom, static_cast<long long>(passes.back().los) + 1, 0);
    std::vector<Pass> late;
    for (const Pass& p : passes)
        if (p.los >= static_cast<double>(scanFrom)) late.push_back(p);
    QVERIFY(late.size() >= 2);
    QCOMPARE(late.size(), scanned.size());
    for (std::size_t i = 0; i < late.size(); ++i)
        QVERIFY(std::fabs(late[i].aos - static_cast<double>(scanned[i].aos)) <= 1);
}

void PassFinderTest::decayedBeforeWindowGivesNone() {
    // The window starts on 21 January, days after the decay on the 13th. The expected result is no
    // passes, status Decayed, and almost no evaluations.
    const SelectedElements elements = PassElements(QStringLiteral("OSNSAT"));
    PassSearchStats stats;
    const std::vector<Pass> passes =
        FindPasses(elements, Station(48, 11, 0.5), JAN21_2018, JAN21_2018 + 2 * 86400.0, &stats);
    QVERIFY(passes.empty());
    QCOMPARE(stats.status, PassSearchStatus::Decayed);
    QVERIFY(!stats.message.empty());
    QVERIFY2(stats.evaluations < 10, QByteArray::number(stats.evaluations));
}

// Runs the slots without a GUI application. The moc include supplies the Q_OBJECT code for a class
// declared in a .cpp file.
QTEST_GUILESS_MAIN(PassFinderTest)
#include "PassFinderTest.moc"
