#include "radio/HamlibCaps.h"
#include "radio/RadioPolicy.h"
#include "radio/RotatorPolicy.h"

#include <QtTest>
#include <cmath>

using namespace telmora;

// The rules that decide what the radio and the rotator are told, on made-up curves and
// tracks, without a daemon.
class RadioPolicyTest : public QObject {
    Q_OBJECT
private slots:
    void frequencyFollowsCurveWithinStep_data();
    void frequencyFollowsCurveWithinStep();
    void modeOncePerPassAndChange();
    void handOnDialBecomesOffset();
    void reconnectIsNotAnOffset();
    void parksOnAosFrequency();
    void rotatorThreshold_data();
    void rotatorThreshold();
    void overlapChoice_data();
    void overlapChoice();
    void preAosParkAndClamp();
    void capsParsing();
};

namespace {

// A Doppler curve like a 437 MHz pass: ±10 kHz, steepest (slopeHz per s) at t = 0.
double Curve(double t, double slope) {
    return 437e6 - 10e3 * std::tanh(t * slope / 10e3);
}

} // namespace

void RadioPolicyTest::frequencyFollowsCurveWithinStep_data() {
    QTest::addColumn<double>("stepHz");
    QTest::addColumn<double>("intervalS");
    QTest::addColumn<double>("slope");
    QTest::addColumn<int>("mostCommands");
    // slope 5 Hz/s: the step limits; 200 Hz/s: the interval limits near the middle.
    QTest::newRow("slow, 10 Hz") << 10.0 << 1.0 << 5.0 << 450;
    QTest::newRow("fast, 10 Hz") << 10.0 << 1.0 << 200.0 << 420;
    QTest::newRow("fast, 100 Hz") << 100.0 << 1.0 << 200.0 << 220;
    QTest::newRow("fast, 10 Hz, 3 s") << 10.0 << 3.0 << 200.0 << 160;
}

void RadioPolicyTest::frequencyFollowsCurveWithinStep() {
    QFETCH(double, stepHz);
    QFETCH(double, intervalS);
    QFETCH(double, slope);
    QFETCH(int, mostCommands);
    RadioPolicy policy({stepHz, intervalS});
    const auto heard = [&](double t) { return Curve(t, slope); };
    int commands = 0;
    double worst = 0, standing = 0, lastAt = -1e9;
    for (double t = -300; t <= 300; t += 0.25) {
        const bool tick = std::fmod(t + 300, 1.0) == 0;
        if (tick) {
            const RadioPlan plan = policy.Next(t, true, heard, 0, QStringLiteral("s"), 1);
            if (plan.setFrequency) {
                ++commands;
                QVERIFY(t - lastAt >= intervalS - 1e-9); // never more often than the interval
                lastAt = t;
                standing = plan.hz;
            }
        }
        worst = std::max(worst, std::abs(standing - heard(t)));
    }
    // Within the step wherever the curve moves less than a step per interval, else within
    // what the curve moves in one interval.
    const double bound = std::max(stepHz, slope * intervalS);
    QVERIFY2(worst <= bound + 1, qPrintable(QStringLiteral("worst %1 Hz").arg(worst)));
    QVERIFY2(commands <= mostCommands, qPrintable(QString::number(commands)));
    // Where the curve moves less than a step per interval: about one per step it moves.
    const double steps = std::abs(heard(300) - heard(-300)) / stepHz;
    if (slope * intervalS < stepHz)
        QVERIFY2(commands <= steps * 1.1 + 2,
                 qPrintable(QStringLiteral("%1 for %2 steps").arg(commands).arg(steps)));
}

void RadioPolicyTest::modeOncePerPassAndChange() {
    RadioPolicy policy;
    const auto flat = [](double) { return 145e6; };
    int modes = 0;
    for (int t = 0; t < 10; ++t) modes += policy.Next(t, false, flat, 145e6, "a", 100).setMode;
    QCOMPARE(modes, 1);
    QVERIFY(policy.Next(10, true, flat, 145e6, "a", 100).setMode == false); // the same pass
    QVERIFY(policy.Next(11, false, flat, 145e6, "a", 200).setMode);         // the next pass
    QVERIFY(policy.Next(12, false, flat, 145e6, "b", 200).setMode);         // another downlink
    policy.Connected();
    QVERIFY(policy.Next(13, false, flat, 145e6, "b", 200).setMode); // the radio came back
}

void RadioPolicyTest::handOnDialBecomesOffset() {
    RadioPolicy policy;
    const auto flat = [](double) { return 437e6; };
    RadioPlan plan = policy.Next(0, true, flat, 0, "a", 1);
    QVERIFY(plan.setFrequency);
    QVERIFY(!policy.ReadBack(plan.hz, 10)); // nothing acknowledged yet: no read-back counts
    policy.Acknowledged(plan.hz);
    QVERIFY(!policy.ReadBack(plan.hz + 5, 10)); // within the radio's step
    QVERIFY(policy.ReadBack(plan.hz + 1200, 10));
    QCOMPARE(policy.OffsetHz(), 1200.0);
    QVERIFY(!policy.ReadBack(plan.hz + 1200, 10)); // said once
    // Later frequencies carry it.
    const auto moving = [](double t) { return 437e6 - 100 * t; };
    plan = policy.Next(5, true, moving, 0, "a", 1);
    QVERIFY(plan.setFrequency);
    // (aimed half an interval ahead where the curve moves faster than a step per interval)
    QVERIFY(std::abs(plan.hz - (moving(5.5) + 1200)) <= 1);
    // Another satellite or downlink drops it.
    plan = policy.Next(6, true, moving, 0, "b", 1);
    QCOMPARE(policy.OffsetHz(), 0.0);
}

void RadioPolicyTest::reconnectIsNotAnOffset() {
    RadioPolicy policy;
    const auto flat = [](double) { return 437e6; };
    RadioPlan plan = policy.Next(0, true, flat, 0, "a", 1);
    policy.Acknowledged(plan.hz);
    policy.Connected(); // a restarted radio reads its own default
    QVERIFY(!policy.ReadBack(145e6, 10));
    plan = policy.Next(1, true, flat, 0, "a", 1);
    QVERIFY(plan.setFrequency); // set back on the curve at once
    QCOMPARE(plan.hz, 437e6);
    QCOMPARE(policy.OffsetHz(), 0.0);
}

void RadioPolicyTest::parksOnAosFrequency() {
    RadioPolicy policy;
    const auto heard = [](double t) { return 437e6 - 50 * t; };
    RadioPlan plan = policy.Next(0, false, heard, 437.01e6, "a", 1);
    QVERIFY(plan.setFrequency);
    QCOMPARE(plan.hz, 437.01e6);
    for (int t = 1; t < 100; ++t)
        QVERIFY(!policy.Next(t, false, heard, 437.01e6, "a", 1).setFrequency);
}

void RadioPolicyTest::rotatorThreshold_data() {
    QTest::addColumn<double>("threshold");
    QTest::addColumn<double>("degreesPerS");
    // A track along the azimuth from 10 to 100 degrees at 0.5 or 2 degrees a second: one
    // command per threshold of movement (and the tick's worth beyond), each aimed a threshold
    // ahead.
    QTest::newRow("5 deg, slow") << 5.0 << 0.5;
    QTest::newRow("10 deg, slow") << 10.0 << 0.5;
    QTest::newRow("5 deg, fast") << 5.0 << 2.0;
    QTest::newRow("2 deg, fast") << 2.0 << 2.0;
}

void RadioPolicyTest::rotatorThreshold() {
    QFETCH(double, threshold);
    QFETCH(double, degreesPerS);
    RotatorPolicySettings s;
    s.thresholdDeg = threshold;
    s.preAosS = 0;
    RotatorPolicy policy(s);
    policy.SetLimits({-180, 450, 0, 90});
    const double duration = 90 / degreesPerS;
    const RotatorPass pass{0, duration};
    const auto look = [&](double t) { return RotatorPolicy::AzEl{10 + degreesPerS * t, 20}; };
    int sent = 0;
    double antenna = -1;
    for (double t = 0; t <= duration; t += 1) {
        const RotatorPlan plan = policy.Next(t, &pass, look);
        if (plan.point) {
            ++sent;
            // Aimed at where the satellite is once it has moved the threshold on (or at LOS).
            QVERIFY(std::abs(plan.az - std::min(look(t).az + threshold, 100.0)) <=
                    degreesPerS + 1e-9);
            antenna = plan.az;
        }
        // The antenna (moved at once) is never more than the threshold off.
        QVERIFY(std::abs(antenna - look(t).az) <= threshold + degreesPerS + 1e-9);
    }
    QVERIFY2(sent >= std::floor(90 / (threshold + degreesPerS)) &&
                 sent <= std::ceil(90 / threshold) + 1,
             qPrintable(QString::number(sent)));
}

void RadioPolicyTest::overlapChoice_data() {
    QTest::addColumn<double>("fromAz");
    QTest::addColumn<double>("toAz");
    QTest::addColumn<double>("maxAz");
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<bool>("overlap");
    // Azimuth tracks going clockwise from fromAz to toAz (unwrapped).
    QTest::newRow("east, no north") << 100.0 << 250.0 << 450.0 << true << false;
    QTest::newRow("north on 450") << 300.0 << 420.0 << 450.0 << true << true;
    QTest::newRow("north on 360") << 300.0 << 420.0 << 360.0 << false << false;
    QTest::newRow("too long for 450") << 300.0 << 500.0 << 450.0 << false << false;
}

void RadioPolicyTest::overlapChoice() {
    QFETCH(double, fromAz);
    QFETCH(double, toAz);
    QFETCH(double, maxAz);
    QFETCH(bool, continuous);
    QFETCH(bool, overlap);
    const RotatorPass pass{0, 100};
    const auto look = [&](double t) {
        return RotatorPolicy::AzEl{std::fmod(fromAz + (toAz - fromAz) * t / 100, 360.0), 30};
    };
    const RotatorPolicy::Wrap wrap = RotatorPolicy::PlanPass(pass, look, {0, maxAz, 0, 90}, 0);
    QCOMPARE(wrap.continuous, continuous);
    QCOMPARE(wrap.overlap, overlap);

    // Followed through, the antenna never jumps on a continuous plan.
    RotatorPolicySettings s;
    s.preAosS = 30;
    RotatorPolicy policy(s);
    policy.SetLimits({0, maxAz, 0, 90});
    double previous = std::nan("");
    double largestJump = 0;
    for (double t = -30; t <= 100; t += 1) {
        const RotatorPlan plan = policy.Next(t, &pass, look);
        if (!plan.point) continue;
        QVERIFY(plan.az >= 0 && plan.az <= maxAz);
        if (!std::isnan(previous)) largestJump = std::max(largestJump, std::abs(plan.az - previous));
        previous = plan.az;
    }
    QCOMPARE(policy.OnOverlap(), overlap);
    if (continuous) QVERIFY2(largestJump < 20, qPrintable(QString::number(largestJump)));
    else if (toAz > 360) QVERIFY(largestJump > 180); // the swing a 360-degree rotator makes
}

void RadioPolicyTest::preAosParkAndClamp() {
    RotatorPolicySettings s;
    s.preAosS = 60;
    s.park = true;
    s.parkAz = 180;
    s.parkEl = 10;
    RotatorPolicy policy(s);
    policy.SetLimits({0, 360, 5, 80});
    const RotatorPass pass{1000, 1300};
    // Overhead: elevation up to 89 degrees, above the rotator's 80.
    const auto look = [](double t) {
        return RotatorPolicy::AzEl{200, 89 * std::sin(M_PI * (t - 1000) / 300)};
    };
    RotatorPlan plan = policy.Next(900, &pass, look); // long before AOS: parked
    QVERIFY(plan.point);
    QCOMPARE(plan.az, 180.0);
    QCOMPARE(plan.el, 10.0);
    QVERIFY(!policy.Next(901, &pass, look).point); // once
    plan = policy.Next(940, &pass, look); // PRE_AOS_S before AOS: the AOS azimuth, lowest el
    QVERIFY(plan.point);
    QCOMPARE(plan.az, 200.0);
    QCOMPARE(plan.el, 5.0); // 0 clamped to the rotator's range
    double highest = 0;
    for (double t = 1000; t <= 1300; t += 1) {
        plan = policy.Next(t, &pass, look);
        if (plan.point) highest = std::max(highest, plan.el);
    }
    QVERIFY(highest <= 80 && highest > 80 - s.thresholdDeg); // clamped
    plan = policy.Next(1301, &pass, look); // after LOS: parked again
    QVERIFY(plan.point);
    QCOMPARE(plan.az, 180.0);
    policy.Connected(); // a rotator that came back is parked again
    QVERIFY(policy.Next(1302, &pass, look).point);
}

void RadioPolicyTest::capsParsing() {
    const QStringList rig = {QStringLiteral("Tuning steps:"), QStringLiteral("\t10.0 Hz:   \tFM"),
                             QStringLiteral("\t1.0 kHz:   \tAM"),
                             QStringLiteral("\tANY:   \tAM CW"),
                             QStringLiteral("Tuning steps status:\tOK (0)"),
                             QStringLiteral("\t1 Hz: after the list")};
    QCOMPARE(SmallestTuningStepHz(rig, 50), 10.0);
    QCOMPARE(SmallestTuningStepHz({QStringLiteral("Tuning steps:"),
                                   QStringLiteral("Tuning steps status:\tOK (0)")},
                                  50),
             50.0);
    const RotatorLimits limits = RotatorLimitsOf(
        {QStringLiteral("Min Azimuth:\t\t-180.00"), QStringLiteral("Max Azimuth:\t\t450.00"),
         QStringLiteral("Min Elevation:\t\t0.00"), QStringLiteral("Max Elevation:\t\t90.00")});
    QCOMPARE(limits.minAz, -180.0);
    QCOMPARE(limits.maxAz, 450.0);
    // Nonsense (a range upside down) keeps the defaults.
    const RotatorLimits odd = RotatorLimitsOf(
        {QStringLiteral("Min Azimuth:\t\t400"), QStringLiteral("Max Azimuth:\t\t10")});
    QCOMPARE(odd.maxAz, 360.0);
}

QTEST_GUILESS_MAIN(RadioPolicyTest)
#include "RadioPolicyTest.moc"
