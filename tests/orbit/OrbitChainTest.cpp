/*
 * Checks the satellite tracking chain (propagation, Kepler solve, look angles, sun position,
 * illumination and eclipse) against the printed values of worked examples and against hand-built
 * edge cases. RunExample drives the chain in the same order as the tracking tick and keeps every
 * intermediate value in a ChainRun. One data-driven case then compares each of those values with
 * its printed string, within a tolerance taken from that string. The other slots each change one
 * element or one vector to pin down a boundary: time zero at the epoch, no drag, circular orbits,
 * poles, eclipse geometry, illumination limits and Kepler solves that cannot converge.
 */
#include "WorkedExample.h"
#include "orbit/DegreeMath.h"
#include "orbit/LookAngles.h"
#include "orbit/Propagation.h"
#include "orbit/SunAndEclipse.h"

#include <QtTest>
#include <cmath>

using namespace telmora;
using namespace telmora::testing;

namespace {

// Every value of one run of the chain that the worked examples list, working values
// included.
struct ChainRun {
    TrackState track;
    OrbitModel orbit;
    KeplerSolution kepler;
    LookGeometry look;
    SunTerms sun;
    // SA and UA come from SunAngle and AntiSunAngle, and each is called right after the step whose
    // output it reads.
    double SA = 0, UA = 0;
};

// Runs the chain step by step as the tick does, for the example's elements and station,
// with the eclipse flag the previous tick left.
ChainRun RunExample(int hour, int minute, int second, bool previousECL = false) {
    const SelectedElements elements = ExampleElements();
    ChainRun run;
    // The date is always 2020-11-15; only the time of day varies between runs.
    run.track = TrackAt(2020, 11, 15, hour, minute, second);
    // The flag is set before anything runs because ComputeIllumination reads it as the previous
    // tick's eclipse state, and ComputeEclipse only overwrites it later.
    run.track.ECL = previousECL;
    run.orbit = ExampleStation();

    // InitElements must run before PropagateSatellite. The propagation time T is counted from the
    // elements' epoch.
    InitElements(elements, run.orbit);
    PropagateSatellite(elements, run.track, run.orbit);
    // The counted solve runs on the same M and eccentricity as the propagation, so
    // keplerRoundsOfExample can check its rounds and check that its EA matches the one
    // PropagateSatellite stored.
    run.kepler = SolveKeplerCounted(run.orbit.M, elements.Eccentricity);
    // ComputeLookGeometry returns the intermediate vectors for inspection. ComputeLookAngles
    // writes AZ, EL, SLAT and SLON into the track.
    run.look = ComputeLookGeometry(run.orbit, elements.Eccentricity, EXAMPLE_HT_KM);
    ComputeLookAngles(elements, EXAMPLE_HT_KM, run.orbit, run.track);
    run.sun = SunAt(run.track.DN, run.track.TN);
    // Illumination must come before ComputeEclipse, because it uses ECL while that still holds the
    // previous tick's value.
    ComputeIllumination(run.track, run.orbit);
    run.SA = SunAngle(run.orbit);
    ComputeEclipse(run.orbit, run.track);
    run.UA = AntiSunAngle(run.orbit);
    return run;
}

// How a Kepler solve on damaged elements must end.
enum KeplerEnding { AnyEnding, LastEstimateAtBound, NotFinite };

} // namespace

// Each private slot is one QtTest case, and a slot with a _data twin runs once for each row the
// twin adds.
class OrbitChainTest : public QObject {
    Q_OBJECT
private slots:
    void workedExample_data();
    void workedExample();
    void keplerRoundsOfExample();

    void timeAtEpochKeepsElements();
    void noDecayNoDrag();
    void circularOrbit();
    void epochAheadGivesNegativeTime();
    void epochWithZeroFractionStartsAtMidnight();

    void subSatelliteLatitude_data();
    void subSatelliteLatitude();
    void subSatelliteLongitude_data();
    void subSatelliteLongitude();
    void stationOnEllipsoid_data();
    void stationOnEllipsoid();
    void antennaAxisPointsToApogee();

    void eclipseAtOneOTwo();
    void illuminationFollowsPreviousEclipse();
    void rightAngleToAntiSunIsNoEclipse();
    void illuminationBounds_data();
    void illuminationBounds();
    void illuminationOfExactSunAxis();

    void keplerEndsForHostileInput_data();
    void keplerEndsForHostileInput();
    void keplerIsSolvedForValidEccentricities_data();
    void keplerIsSolvedForValidEccentricities();
};

void OrbitChainTest::workedExample_data() {
    QTest::addColumn<double>("actual");
    QTest::addColumn<QString>("printed");

    // The 14:12 run feeds the full chain. For example, TN 0.591666667 is 14.2 h / 24, and T
    // 1.091666667 is TN plus the 0.5 day from the epoch's noon on the 14th to the start of the
    // 15th.
    const ChainRun a = RunExample(14, 12, 0);
    // Row names become tags, and printed strings keep their digits so the tolerance can follow
    // them. For example, TLS reduced is 11393.684711 − 31 × 360 = 233.684711.
    const struct {
        const char* name;
        double actual;
        const char* printed;
    } rows[] = {
        // Propagation, 14:12:00 UTC.
        {"DN", a.track.DN, "15659"},
        {"TN", a.track.TN, "0.591666667"},
        {"T", a.orbit.T, "1.091666667"},
        {"A0", a.orbit.A0, "6945.030779"},
        {"B0", a.orbit.B0, "6945.027306"},
        {"PC", a.orbit.PC, "7.396142708"},
        {"QD", a.orbit.QD, "0.965390345"},
        {"WD", a.orbit.WD, "-3.383049540"},
        {"DC", a.orbit.DC, "-4.444444444e-7"},
        {"KD", a.orbit.KD, "0.999999030"},
        {"RAAN_T", a.orbit.RAAN_T, "101.053886249"},
        {"AP", a.orbit.AP, "86.306831314"},
        {"M", a.orbit.M, "45.004290250"},
        {"GHAA", a.orbit.GHAA, "268.126506850"},
        {"EA", a.orbit.EA, "45.044836176"},
        {"A", a.orbit.A, "6945.024039"},
        {"RS", a.orbit.RS, "6940.117010"},
        // Look angles.
        {"RXO", a.look.RXO, "6390.441901"},
        {"RZO", a.look.RZO, "6347.730475"},
        {"Ox", a.look.O.x, "4197.477361"},
        {"Oy", a.look.O.y, "815.906947"},
        {"Oz", a.look.O.z, "4717.283056"},
        {"SATx", a.look.SAT.x, "1546.808915"},
        {"SATy", a.look.SAT.y, "-4373.441718"},
        {"SATz", a.look.SAT.z, "5161.938961"},
        {"orbit SATx", a.orbit.SATx, "1546.808915"},
        {"orbit SATy", a.orbit.SATy, "-4373.441718"},
        {"orbit SATz", a.orbit.SATz, "5161.938961"},
        {"Gx", a.look.G.x, "4320.534374"},
        {"Gy", a.look.G.y, "1688.962109"},
        {"Gz", a.look.G.z, "5161.938961"},
        {"r", a.look.r, "987.465047"},
        {"AZ", a.track.AZ, "84.247735"},
        {"EL", a.track.EL, "31.963312"},
        {"geocentric latitude", a.look.geocentricLatitude, "48.054648"},
        {"SLAT", a.track.SLAT, "48.073723"},
        {"SLON", a.track.SLON, "21.351279"},
        // Sun, illumination, eclipse.
        {"TS", a.sun.TS, "11277.591667"},
        {"MAS", a.sun.MAS, "11471.832292"},
        {"MLS", a.sun.MLS, "11395.131530"},
        {"TLS", a.sun.TLS, "11393.684711"},
        {"TLS reduced", Norm360(a.sun.TLS), "233.684711"},
        {"SUNx", a.orbit.SUNx, "-0.592228218"},
        {"SUNy", a.orbit.SUNy, "-0.739272452"},
        {"SUNz", a.orbit.SUNz, "-0.320533897"},
        {"SA", a.SA, "-26.790237"},
        {"ILL", a.track.ILL, "89.266263"},
        {"UA", a.UA, "95.477971"},
    };
    // The later runs prefix their tags with the time, which keeps them apart from these.
    for (const auto& row : rows)
        QTest::newRow(row.name) << row.actual << QString::fromLatin1(row.printed);

    // 02:37 gives a second set of look angles and a west longitude.
    const ChainRun b = RunExample(2, 37, 0);
    QTest::newRow("02:37 SLON") << b.track.SLON << QStringLiteral("-1.175749");
    QTest::newRow("02:37 AZ") << b.track.AZ << QStringLiteral("262.783757");
    QTest::newRow("02:37 EL") << b.track.EL << QStringLiteral("25.897404");

    // 01:02 is the example near the earth's shadow.
    const ChainRun c = RunExample(1, 2, 0);
    QTest::newRow("01:02 UA") << c.UA << QStringLiteral("45.142032");
    QTest::newRow("01:02 RS") << c.orbit.RS << QStringLiteral("6939.520064");
    // The shadow distance is the satellite's distance from the earth-sun line: sin 45.142032° ×
    // 6939.520064 ≈ 0.70886 × 6939.52 ≈ 4919.13 km.
    QTest::newRow("01:02 shadow distance") << SinD(c.UA) * c.orbit.RS << QStringLiteral("4919.131");
}

void OrbitChainTest::workedExample() {
    QFETCH(double, actual);
    QFETCH(QString, printed);
    const double tolerance = PrintedTolerance(printed);
    // The test is written as a negated ≤ so that a NaN result fails too, since every comparison
    // with NaN is false. The message prints 17 significant digits so that the last bits show.
    if (!(std::fabs(actual - printed.toDouble()) <= tolerance))
        QFAIL(qPrintable(QStringLiteral("expected %1 (within %2), got %3")
                             .arg(printed)
                             .arg(tolerance, 0, 'g', 3)
                             .arg(actual, 0, 'g', 17)));
}

void OrbitChainTest::keplerRoundsOfExample() {
    const ChainRun a = RunExample(14, 12, 0);
    // At 14:12 the example's Kepler iteration stops after two rounds.
    QCOMPARE(a.kepler.rounds, 2);
    QCOMPARE(a.kepler.EA, a.orbit.EA);
    // With previousECL false and the satellite lit at 14:12, the flag comes out false.
    QCOMPARE(a.track.ECL, false);
}

void OrbitChainTest::timeAtEpochKeepsElements() {
    SelectedElements e = ExampleElements();
    // At the epoch itself T is 0, so the angles are only reduced into [0, 360): 400 → 40, −30 →
    // 330, 725 → 5.
    e.RAAN = 400;
    e.ArgPerigee = -30;
    e.MeanAnomaly = 725;
    OrbitModel orbit = ExampleStation();
    TrackState track = TrackAt(2020, 11, 14, 12, 0, 0); // the epoch 20319.5 itself
    InitElements(e, orbit);
    PropagateSatellite(e, track, orbit);
    QCOMPARE(orbit.T, 0.0);
    // No time has passed, so both drag factors are exactly 1 and A and B stay at A0 and B0.
    QCOMPARE(orbit.KD, 1.0);
    QCOMPARE(orbit.KDP, 1.0);
    QCOMPARE(orbit.RAAN_T, 40.0);
    QCOMPARE(orbit.AP, 330.0);
    QCOMPARE(orbit.M, 5.0);
    QCOMPARE(orbit.A, orbit.A0);
    QCOMPARE(orbit.B, orbit.B0);
}

void OrbitChainTest::noDecayNoDrag() {
    SelectedElements e = ExampleElements();
    // With Decay 0 the drag term DT is 0 and both factors stay exactly 1, so A keeps its epoch
    // value A0 even a day after the epoch.
    e.Decay = 0;
    OrbitModel orbit = ExampleStation();
    TrackState track = TrackAt(2020, 11, 15, 14, 12, 0);
    InitElements(e, orbit);
    PropagateSatellite(e, track, orbit);
    QCOMPARE(orbit.DT, 0.0);
    QCOMPARE(orbit.KD, 1.0);
    QCOMPARE(orbit.KDP, 1.0);
    QCOMPARE(orbit.A, orbit.A0);
}

void OrbitChainTest::circularOrbit() {
    SelectedElements e = ExampleElements();
    // With eccentricity 0 the semi-minor axis equals the semi-major, the eccentric anomaly equals
    // M and the radius equals A. The solve accepts its first estimate after one round.
    e.Eccentricity = 0;
    OrbitModel orbit = ExampleStation();
    TrackState track = TrackAt(2020, 11, 15, 14, 12, 0);
    InitElements(e, orbit);
    PropagateSatellite(e, track, orbit);
    QCOMPARE(orbit.B0, orbit.A0);
    QCOMPARE(orbit.EA, orbit.M);
    QCOMPARE(orbit.RS, orbit.A);
    QCOMPARE(SolveKeplerCounted(orbit.M, 0).rounds, 1);
}

void OrbitChainTest::epochAheadGivesNegativeTime() {
    SelectedElements e = ExampleElements();
    // Day 330.25 is after the track time of day 320 + 0.5917, so T is about −9.66 days. The angles
    // still have to land in [0, 360) even though they run backwards.
    e.Epoch = 20330.25;
    OrbitModel orbit = ExampleStation();
    TrackState track = TrackAt(2020, 11, 15, 14, 12, 0);
    InitElements(e, orbit);
    PropagateSatellite(e, track, orbit);
    QVERIFY(orbit.T < 0);
    for (double angle : {orbit.M, orbit.AP, orbit.RAAN_T}) {
        QVERIFY2(angle >= 0 && angle < 360, qPrintable(QString::number(angle)));
    }
}

void OrbitChainTest::epochWithZeroFractionStartsAtMidnight() {
    SelectedElements e = ExampleElements();
    // Epoch 20319.0 is midnight at the start of 2020-11-14. A track at 06:00 that day is therefore
    // exactly 0.25 day after it, and the comparison is exact.
    e.Epoch = 20319.0;
    OrbitModel orbit = ExampleStation();
    TrackState track = TrackAt(2020, 11, 14, 6, 0, 0);
    InitElements(e, orbit);
    PropagateSatellite(e, track, orbit);
    QCOMPARE(orbit.T, 0.25);
}

void OrbitChainTest::subSatelliteLatitude_data() {
    QTest::addColumn<double>("geocentric");
    QTest::addColumn<QString>("printed");
    // Off the equator the returned latitude is larger in size than the geocentric one and keeps
    // its sign. At 0 it stays 0, and the pole row must give the finite printed value.
    QTest::newRow("45") << 45.0 << QStringLiteral("45.019185");
    QTest::newRow("-45") << -45.0 << QStringLiteral("-45.019185");
    QTest::newRow("0") << 0.0 << QStringLiteral("0");
    QTest::newRow("pole through TanD(90)") << 90.0 << QStringLiteral("89.99999001");
}

void OrbitChainTest::subSatelliteLatitude() {
    QFETCH(double, geocentric);
    QFETCH(QString, printed);
    const double actual = SubSatelliteLatitude(geocentric);
    QVERIFY2(std::fabs(actual - printed.toDouble()) <= PrintedTolerance(printed),
             qPrintable(QString::number(actual, 'g', 17)));
}

void OrbitChainTest::subSatelliteLongitude_data() {
    QTest::addColumn<double>("Gx");
    QTest::addColumn<double>("Gy");
    QTest::addColumn<double>("SLON");
    // SLON is signed, with east positive and west negative. The point (−7000, 0) gives +180, not
    // −180.
    QTest::newRow("zero meridian is east 0") << 7000.0 << 0.0 << 0.0;
    QTest::newRow("antimeridian") << -7000.0 << 0.0 << 180.0;
    QTest::newRow("90 east") << 0.0 << 7000.0 << 90.0;
    QTest::newRow("90 west") << 0.0 << -7000.0 << -90.0;
    QTest::newRow("45 west") << 5000.0 << -5000.0 << -45.0;
}

void OrbitChainTest::subSatelliteLongitude() {
    QFETCH(double, Gx);
    QFETCH(double, Gy);
    QFETCH(double, SLON);
    const double actual = SubSatelliteLongitude(Gx, Gy);
    QVERIFY2(std::fabs(actual - SLON) < 1e-9, qPrintable(QString::number(actual, 'g', 17)));
    // The zero row also rejects any result below zero.
    if (SLON == 0) QVERIFY(!(actual < 0)); // shown as east
}

void OrbitChainTest::stationOnEllipsoid_data() {
    QTest::addColumn<double>("LA");
    QTest::addColumn<double>("distance");
    // With height 0 the station vector lies on the ellipsoid, so its length is 6378.137 km at
    // latitude 0 and 6356.785 km at latitude 90.
    QTest::newRow("equator") << 0.0 << 6378.137;
    QTest::newRow("pole") << 90.0 << 6356.785;
}

void OrbitChainTest::stationOnEllipsoid() {
    QFETCH(double, LA);
    QFETCH(double, distance);
    // A default OrbitModel with only LA set. InitElements runs first, as it does in RunExample,
    // and the eccentricity and height passed are both 0.
    OrbitModel orbit;
    orbit.LA = LA;
    InitElements(ExampleElements(), orbit);
    const LookGeometry g = ComputeLookGeometry(orbit, 0, 0);
    const double actual = std::sqrt(g.O.x * g.O.x + g.O.y * g.O.y + g.O.z * g.O.z);
    QVERIFY2(std::fabs(actual - distance) < 1e-6, qPrintable(QString::number(actual, 'g', 17)));
}

void OrbitChainTest::antennaAxisPointsToApogee() {
    // With the attitude angles at 0 the axis is minus the first column of the matrix,
    // the direction opposite to perigee.
    const ChainRun a = RunExample(14, 12, 0);
    OrbitModel atPerigee = a.orbit;
    // With C = 1 and S = 0, the SAT vector returned points along the perigee direction. Once
    // normalised, it must be the exact opposite of ANT to within 1e-12.
    atPerigee.C = 1;
    atPerigee.S = 0;
    const LookGeometry g = ComputeLookGeometry(atPerigee, 0, EXAMPLE_HT_KM);
    const double length = std::sqrt(g.SAT.x * g.SAT.x + g.SAT.y * g.SAT.y + g.SAT.z * g.SAT.z);
    QVERIFY(std::fabs(a.orbit.ANTx + g.SAT.x / length) < 1e-12);
    QVERIFY(std::fabs(a.orbit.ANTy + g.SAT.y / length) < 1e-12);
    QVERIFY(std::fabs(a.orbit.ANTz + g.SAT.z / length) < 1e-12);
}

void OrbitChainTest::eclipseAtOneOTwo() {
    const ChainRun c = RunExample(1, 2, 0);
    // At 01:02 the chain puts the satellite in shadow, so ECL turns true. ILL was computed earlier
    // from the previous flag, which was false, so it stays positive.
    QCOMPARE(c.track.ECL, true);
    QVERIFY(c.track.ILL > 0); // entering the shadow: this tick still lit
}

void OrbitChainTest::illuminationFollowsPreviousEclipse() {
    // The flag of the tick before decides ILL; this tick's flag is computed after.
    const ChainRun inShadowNext = RunExample(1, 2, 0, /*previousECL=*/true);
    QCOMPARE(inShadowNext.track.ILL, 0.0);
    QCOMPARE(inShadowNext.track.ECL, true);

    // At 14:12 the satellite is lit, yet ILL is 0 because the previous tick was eclipsed. ECL
    // turns false, and that only affects the next tick.
    const ChainRun leavingShadow = RunExample(14, 12, 0, /*previousECL=*/true);
    QCOMPARE(leavingShadow.track.ILL, 0.0);
    QCOMPARE(leavingShadow.track.ECL, false);
}

void OrbitChainTest::rightAngleToAntiSunIsNoEclipse() {
    OrbitModel orbit;
    // The sun lies along +x. An eclipse needs the satellite on the far side of the earth and
    // within the shadow's radius, so a UA of exactly 90 counts as lit.
    orbit.SUNx = 1;
    orbit.RS = 6500;
    orbit.SATy = 6500; // perpendicular to the earth-sun line, inside the cylinder's radius
    // The same track is reused for all three calls.
    TrackState track;
    ComputeEclipse(orbit, track);
    QCOMPARE(AntiSunAngle(orbit), 90.0);
    QCOMPARE(track.ECL, false);

    orbit.SATx = 10;  // a little towards the sun: UA above 90
    orbit.SATy = 100; // almost on the earth-sun line
    // RS is kept equal to the length of SAT, here √(10² + 100²) ≈ 100.5 km.
    orbit.RS = std::sqrt(10.0 * 10 + 100.0 * 100);
    ComputeEclipse(orbit, track);
    QCOMPARE(track.ECL, false);

    // On the anti-sun line UA is 0 and the distance from the line is 0, so the satellite is
    // eclipsed.
    orbit.SATx = -7000; // behind the earth, on the line
    orbit.SATy = 0;
    orbit.RS = 7000;
    ComputeEclipse(orbit, track);
    QCOMPARE(track.ECL, true);
}

void OrbitChainTest::illuminationBounds_data() {
    // ANT = along * SUN + across * (a unit vector perpendicular to SUN). Straight at or
    // away from the sun the dot product lands within a rounding of +-1, where the
    // arcsine turns 1e-16 into about 1e-6 percent; hence the wider bound there.
    QTest::addColumn<double>("along");
    QTest::addColumn<double>("across");
    QTest::addColumn<double>("ILL");
    QTest::addColumn<double>("tolerance");
    QTest::newRow("axis perpendicular to the sun") << 0.0 << 1.0 << 100.0 << 1e-12;
    QTest::newRow("axis at the sun") << 1.0 << 0.0 << 0.0 << 2e-6;
    QTest::newRow("axis away from the sun") << -1.0 << 0.0 << 0.0 << 2e-6;
    QTest::newRow("axis 60 degrees off the sun") << 0.5 << std::sqrt(0.75) << 86.6025403784 << 1e-8;
}

void OrbitChainTest::illuminationBounds() {
    QFETCH(double, along);
    QFETCH(double, across);
    QFETCH(double, ILL);
    QFETCH(double, tolerance);
    TrackState track;
    // ComputeSun fills a unit SUN vector for a fixed day and noon. Only its direction matters
    // here.
    track.DN = 15659;
    track.TN = 0.5;
    OrbitModel orbit;
    ComputeSun(track, orbit);
    const double sx = orbit.SUNx, sy = orbit.SUNy, sz = orbit.SUNz;
    // (px, py, 0) is SUN's xy part rotated 90° about z and normalised, so it is a unit vector
    // perpendicular to SUN. With along² + across² = 1, ANT is a unit vector at a known angle to
    // the sun.
    const double px = -sy / std::hypot(sx, sy), py = sx / std::hypot(sx, sy);
    orbit.ANTx = along * sx + across * px;
    orbit.ANTy = along * sy + across * py;
    orbit.ANTz = along * sz;
    // The rows expect ILL to be 100 times the sine of the angle between ANT and SUN. For example,
    // along 0.5 gives 100 × √0.75 ≈ 86.6025.
    ComputeIllumination(track, orbit);
    QVERIFY2(std::fabs(track.ILL - ILL) <= tolerance,
             qPrintable(QString::number(track.ILL, 'g', 17)));
    // Whatever the rounding, ILL must stay within 0 to 100.
    QVERIFY(track.ILL >= 0 && track.ILL <= 100);
}

void OrbitChainTest::illuminationOfExactSunAxis() {
    // A dot product of exactly +-1 gives 0 within 1e-10: only DEG's last digits remain.
    for (double along : {1.0, -1.0}) {
        OrbitModel orbit;
        orbit.SUNx = 1;
        orbit.ANTx = along;
        // With SUN and ANT exactly (±1, 0, 0) the dot product is exactly ±1, so SunAngle is ±90°
        // and its cosine is only rounding.
        QVERIFY(CosD(SunAngle(orbit)) * 100 < 1e-10);
    }
}

void OrbitChainTest::keplerEndsForHostileInput_data() {
    // Element sets no real orbit has: every solve must end, within the bound.
    QTest::addColumn<double>("M");
    QTest::addColumn<double>("eccentricity");
    QTest::addColumn<int>("ending");
    QTest::newRow("eccentricity 1 at perigee") << 0.0 << 1.0 << int(AnyEnding);
    QTest::newRow("eccentricity 1") << 0.5 << 1.0 << int(AnyEnding);
    QTest::newRow("eccentricity 5") << 200.0 << 5.0 << int(AnyEnding);
    // Above eccentricity 1 these starts never settle. The rows expect all KEPLER_MAX_ROUNDS rounds
    // and a finite last estimate.
    QTest::newRow("eccentricity 1.1 cycles for ever") << 3.0 << 1.1 << int(LastEstimateAtBound);
    QTest::newRow("eccentricity 1.5 cycles for ever") << 30.0 << 1.5 << int(LastEstimateAtBound);
    // NaN or infinite input makes the first correction non-finite, so the solve stops after one
    // round with a non-finite EA.
    QTest::newRow("NaN eccentricity") << 45.0 << std::nan("") << int(NotFinite);
    QTest::newRow("NaN mean anomaly") << std::nan("") << 0.001 << int(NotFinite);
    QTest::newRow("infinite eccentricity") << 45.0 << HUGE_VAL << int(NotFinite);
}

void OrbitChainTest::keplerEndsForHostileInput() {
    QFETCH(double, M);
    QFETCH(double, eccentricity);
    QFETCH(int, ending);
    const KeplerSolution s = SolveKeplerCounted(M, eccentricity);
    // Every ending, hostile or not, stays within one to KEPLER_MAX_ROUNDS rounds.
    QVERIFY(s.rounds >= 1);
    QVERIFY(s.rounds <= KEPLER_MAX_ROUNDS);
    if (ending == LastEstimateAtBound) {
        QCOMPARE(s.rounds, KEPLER_MAX_ROUNDS);
        QVERIFY(std::isfinite(s.EA));
    }
    if (ending == NotFinite) {
        QVERIFY(!std::isfinite(s.EA));
        QCOMPARE(s.rounds, 1); // a correction that is not a number ends at once
    }
    // SolveKepler must give exactly the counted solve's EA, for hostile input too.
    QCOMPARE(SolveKepler(M, eccentricity), s.EA);
}

void OrbitChainTest::keplerIsSolvedForValidEccentricities_data() {
    QTest::addColumn<double>("eccentricity");
    QTest::newRow("0.5") << 0.5;
    QTest::newRow("0.97") << 0.97;
    QTest::newRow("0.99") << 0.99;
    QTest::newRow("0.9999") << 0.9999;
    QTest::newRow("0.9999999") << 0.9999999;
}

void OrbitChainTest::keplerIsSolvedForValidEccentricities() {
    // Valid orbits never run into the bound: every solve converges (E - e sin E = M to
    // the tolerance) or, close to 1, ends on a correction that overflowed.
    QFETCH(double, eccentricity);
    int worstRounds = 0;
    // M sweeps 0 to 359.9° in 0.1° steps.
    for (int i = 0; i < 3600; ++i) {
        const double M = i / 10.0;
        const KeplerSolution s = SolveKeplerCounted(M, eccentricity);
        worstRounds = std::max(worstRounds, s.rounds);
        // Reaching the round limit would mean the loop was cut short, so a valid eccentricity must
        // stop below it. Non-finite results from an overflowed correction are skipped.
        QVERIFY2(s.rounds < KEPLER_MAX_ROUNDS, qPrintable(QString::number(M)));
        if (!std::isfinite(s.EA)) continue;
        // EA and M are in degrees. Dividing by DEG puts them in radians for Kepler's equation.
        const double E = s.EA / DEG;
        const double residual = E - eccentricity * std::sin(E) - M / DEG;
        QVERIFY2(std::fabs(residual) < 1e-3,
                 qPrintable(QStringLiteral("M %1 residual %2").arg(M).arg(residual)));
    }
    // Up to eccentricity 0.97 no M may need more than 7 rounds. Higher values only have to finish.
    if (eccentricity <= 0.97) QVERIFY2(worstRounds <= 7, qPrintable(QString::number(worstRounds)));
}

// Runs the slots without a GUI application. The moc include supplies the Q_OBJECT code for a class
// declared in a .cpp file.
QTEST_GUILESS_MAIN(OrbitChainTest)
#include "OrbitChainTest.moc"
