#include "orbit/RadioLook.h"

#include "TestElements.h"

#include <QtTest>
#include <cmath>

using namespace telmora;
using namespace telmora::testing;

namespace {

// 2018-01-21 00:00:00 UTC, within a day of the test elements' epochs.
constexpr double JAN21_2018 = 1516492800;

Observer Station(OrbitModelKind model) {
    Observer o;
    o.latitudeDeg = 46.05;
    o.longitudeDeg = 14.51;
    o.heightKm = 0.3;
    o.model = model;
    return o;
}

} // namespace

class RadioLookTest : public QObject {
    Q_OBJECT

private slots:
    void dopplerOverAPass_data();
    void dopplerOverAPass();
    void refusedElements();
};

void RadioLookTest::dopplerOverAPass_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<double>("rateToleranceKmS");
    // SGP4 differentiates its own range exactly; Plan 13 by half a second either side, on a
    // slightly different orbit.
    QTest::newRow("sgp4") << int(OrbitModelKind::Sgp4) << 1e-4;
    QTest::newRow("plan13") << int(OrbitModelKind::Plan13) << 0.2;
}

// Over a pass the satellite first comes closer (heard above the nominal frequency), then goes
// away (heard below), and the range rate is the range's own derivative.
void RadioLookTest::dopplerOverAPass() {
    QFETCH(int, model);
    QFETCH(double, rateToleranceKmS);
    const SelectedElements iss = PassElements("ISS (ZARYA)");
    const Observer station = Station(static_cast<OrbitModelKind>(model));
    const std::vector<Pass> passes = FindPasses(iss, station, JAN21_2018, JAN21_2018 + 86400);
    QVERIFY(!passes.empty());
    const Pass& pass = passes.front();
    const double nominal = 437e6;

    const RadioLook rising = RadioLookAt(iss, station, pass.aos + 10);
    const RadioLook setting = RadioLookAt(iss, station, pass.los - 10);
    QVERIFY(rising.ok && setting.ok);
    QVERIFY(rising.rangeRateKmS < -3 && setting.rangeRateKmS > 3);
    QVERIFY(DopplerShiftedHz(nominal, rising.rangeRateKmS) > nominal + 4000);
    QVERIFY(DopplerShiftedHz(nominal, setting.rangeRateKmS) < nominal - 4000);
    QCOMPARE(DopplerShiftedHz(nominal, 0), nominal);
    // 1 km/s away: 437 MHz heard 1457.675 Hz lower.
    QVERIFY(std::fabs(DopplerShiftedHz(nominal, 1) - (nominal - 1457.6751)) < 1e-3);

    for (double t = pass.aos; t <= pass.los; t += 30) {
        const RadioLook look = RadioLookAt(iss, station, t);
        const RadioLook before = RadioLookAt(iss, station, t - 0.05);
        const RadioLook after = RadioLookAt(iss, station, t + 0.05);
        QVERIFY(look.ok && before.ok && after.ok);
        const double derivative = (after.rangeKm - before.rangeKm) / 0.1;
        QVERIFY2(std::fabs(look.rangeRateKmS - derivative) < rateToleranceKmS,
                 qPrintable(QStringLiteral("t=%1: %2 km/s, range derivative %3 km/s")
                                .arg(t, 0, 'f', 0)
                                .arg(look.rangeRateKmS)
                                .arg(derivative)));
        QVERIFY(look.el > -0.1 && look.rangeKm > 300 && look.rangeKm < 3000);
    }
}

// Elements the model cannot use give no look rather than a made-up frequency.
void RadioLookTest::refusedElements() {
    SelectedElements none;
    QVERIFY(!RadioLookAt(none, Station(OrbitModelKind::Plan13), JAN21_2018).ok);
    QVERIFY(!RadioLookAt(none, Station(OrbitModelKind::Sgp4), JAN21_2018).ok);
    SelectedElements decayed = PassElements("OSNSAT");
    QVERIFY(decayed.MeanMotion > 0);
    QVERIFY(!RadioLookAt(decayed, Station(OrbitModelKind::Sgp4), JAN21_2018 + 86400 * 200).ok);
}

QTEST_APPLESS_MAIN(RadioLookTest)
#include "RadioLookTest.moc"
