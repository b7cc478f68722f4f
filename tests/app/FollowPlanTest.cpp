/*
 * Tests PlanFollow, which picks the satellite to follow from a priority-ordered list of passes,
 * and FollowPasses, which builds that list from FOLLOW names and an element file. A satellite is
 * due from its AOS minus the lead until its LOS. Among the satellites that are due, the earliest
 * in the list wins; with none due, the last choice stands. Each decision also names the instant
 * and the index of the next switch, which the day-long test checks every second.
 */
#include "app/FollowPlan.h"

#include "TestElements.h"

#include <QtTest>
#include <cmath>

using namespace telmora;
using namespace telmora::testing;

namespace {

// Lead time: a satellite becomes due this many seconds before its AOS.
constexpr double PRE_AOS_S = 60;
constexpr double JAN21_2018 = 1516492800; // 2018-01-21 00:00:00 UTC
// The value of nextSwitchUnixS when no switch lies ahead.
constexpr double NEVER = std::numeric_limits<double>::infinity();

// tca and durationS are derived: PassFromTo(1000, 1500) has tca 1250 and durationS 500.
Pass PassFromTo(double aos, double los) {
    Pass p;
    p.aos = aos;
    p.los = los;
    p.tca = (aos + los) / 2;
    p.durationS = los - aos;
    return p;
}

// A above B above C. A's first pass overlaps the end of B's and the start of C's.
std::vector<FollowSatellite> ThreeSatellites() {
    // List order is priority: index 0 (A) is highest, so a due A beats B and C.
    return {
        {QStringLiteral("A"), {PassFromTo(1000, 1500), PassFromTo(5000, 5600)}},
        {QStringLiteral("B"), {PassFromTo(800, 1200), PassFromTo(3000, 3400)}},
        {QStringLiteral("C"), {PassFromTo(1300, 2000), PassFromTo(9000, 9100)}},
    };
}

} // namespace

class FollowPlanTest : public QObject {
    Q_OBJECT
private slots:
    void switches_data();
    void switches();
    void emptyListChoosesNothing();
    void followPassesFromElementFile();
    void unattendedDaySwitchesOnTime();
};

void FollowPlanTest::switches_data() {
    QTest::addColumn<double>("now");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("current");
    QTest::addColumn<double>("nextSwitch");
    QTest::addColumn<int>("next");

    // Nothing is due at 0. The first due instant is B's AOS 800 minus 60 = 740, so next is B (1).
    QTest::newRow("nothing due, nothing chosen yet") << 0.0 << -1 << -1 << 740.0 << 1;
    QTest::newRow("rises at AOS minus the lead time") << 740.0 << -1 << 1 << 940.0 << 0;
    QTest::newRow("a second before it is due") << 739.0 << -1 << -1 << 740.0 << 1;
    // A is due from 940 while B is still due until 1200, and A wins. A's LOS at 1500 is the next
    // switch, to C, which stays due until 2000.
    QTest::newRow("higher satellite takes over an overlap") << 940.0 << 1 << 0 << 1500.0 << 2;
    // C is due from 1240, but A is higher and still due, so A keeps the choice.
    QTest::newRow("lower one rising does not take over") << 1250.0 << 0 << 0 << 1500.0 << 2;
    // A's pass counts as over at its LOS of 1500, so C takes the choice; B's next AOS of 3000
    // minus 60 gives 2940.
    QTest::newRow("at the higher one's LOS the lower one still due")
        << 1500.0 << 0 << 2 << 2940.0 << 1;
    QTest::newRow("stays on the last one between passes") << 2100.0 << 2 << 2 << 2940.0 << 1;
    QTest::newRow("stays on another last one") << 3500.0 << 1 << 1 << 4940.0 << 0;
    QTest::newRow("stays on a satellite out of the list") << 2100.0 << -1 << -1 << 2940.0 << 1;
    // Index 7 is past the three satellites, so it is treated as -1.
    QTest::newRow("a last index out of range counts as none") << 2100.0 << 7 << -1 << 2940.0 << 1;
    // No pass starts after 9500, so the next switch is infinite and next is -1.
    QTest::newRow("after the last pass nothing changes") << 9500.0 << 2 << 2 << NEVER << -1;
    // A is kept after its last pass; C's AOS of 9000 minus 60 gives the next switch.
    QTest::newRow("own next pass after staying: no switch") << 6000.0 << 0 << 0 << 8940.0 << 2;
}

void FollowPlanTest::switches() {
    QFETCH(double, now);
    QFETCH(int, last);
    QFETCH(int, current);
    QFETCH(double, nextSwitch);
    QFETCH(int, next);
    const FollowDecision d = PlanFollow(ThreeSatellites(), PRE_AOS_S, now, last);
    QCOMPARE(d.current, current);
    QCOMPARE(d.nextSwitchUnixS, nextSwitch);
    QCOMPARE(d.next, next);
}

void FollowPlanTest::emptyListChoosesNothing() {
    const FollowDecision d = PlanFollow({}, PRE_AOS_S, 1000, -1);
    QCOMPARE(d.current, -1);
    QCOMPARE(d.next, -1);
    QVERIFY(std::isinf(d.nextSwitchUnixS));
}

// FOLLOW names in priority order: found ignoring letter case, unknown ones reported and
// left out, each with the passes above MIN_EL.
void FollowPlanTest::followPassesFromElementFile() {
    const LoadedTable loaded = LoadTable(PassesElementFile());
    Observer station;
    station.latitudeDeg = 48;
    station.longitudeDeg = 11;
    station.minElevationDeg = 10;
    QStringList messages;
    // The empty name is dropped without a message; only the unknown name is reported, trimmed and
    // quoted.
    const std::vector<FollowSatellite> list = FollowPasses(
        {QStringLiteral("oscar 7 (ao-7)"), QStringLiteral(" NO SUCH "), QStringLiteral(""),
         QStringLiteral("ISS (ZARYA)")},
        *loaded.table, loaded.count, station, JAN21_2018, JAN21_2018 + 86400, &messages);
    QCOMPARE(list.size(), std::size_t(2));
    // Names come back as written in the element file, in FOLLOW order.
    QCOMPARE(list[0].name, QStringLiteral("OSCAR 7 (AO-7)"));
    QCOMPARE(list[1].name, QStringLiteral("ISS (ZARYA)"));
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages[0].contains(QLatin1String("\"NO SUCH\"")));
    const std::vector<Pass> iss = FindPasses(PassElements(QStringLiteral("ISS (ZARYA)")), station,
                                             JAN21_2018, JAN21_2018 + 86400);
    // The ISS entry holds exactly as many passes as FindPasses finds for the same station and day.
    QCOMPARE(list[1].passes.size(), iss.size());
    for (const Pass& p : list[1].passes)
        QVERIFY(p.maxEl > 10);
    QCOMPARE(FollowIndex(list, QStringLiteral("ISS (ZARYA)")), 1);
    // FollowIndex matches names exactly, unlike the lookup in FollowPasses.
    QCOMPARE(FollowIndex(list, QStringLiteral("iss (zarya)")), -1);
}

// A day of an unattended station checking every second, as the tracking tick does: it is
// on the highest satellite due whenever one is due, switches exactly when the previous
// decision said, and otherwise stays where it was.
void FollowPlanTest::unattendedDaySwitchesOnTime() {
    const LoadedTable loaded = LoadTable(PassesElementFile());
    Observer station;
    station.latitudeDeg = 48;
    station.longitudeDeg = 11;
    station.heightKm = 0.5;
    station.minElevationDeg = 5;
    const std::vector<FollowSatellite> list =
        FollowPasses({QStringLiteral("ISS (ZARYA)"), QStringLiteral("FUNCUBE-1 (AO-73)"),
                      QStringLiteral("OSCAR 7 (AO-7)")},
                     *loaded.table, loaded.count, station, JAN21_2018, JAN21_2018 + 86400);
    QCOMPARE(list.size(), std::size_t(3));

    int on = -1;
    int switches = 0, overlaps = 0;
    // Made at the loop's first instant, so the switch check has a previous decision from the first
    // iteration on.
    FollowDecision previous = PlanFollow(list, PRE_AOS_S, JAN21_2018, on);
    for (double t = JAN21_2018; t < JAN21_2018 + 86400; t += 1) {
        const FollowDecision d = PlanFollow(list, PRE_AOS_S, t, on);
        // Recomputes the expected choice directly: the first satellite in list order with a pass
        // covering t is the one due, and dueCount counts overlaps.
        int due = -1, dueCount = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            for (const Pass& p : list[i].passes) {
                // The due interval is closed at AOS minus the lead and open at LOS.
                if (p.aos - PRE_AOS_S <= t && t < p.los) {
                    if (due < 0) due = static_cast<int>(i);
                    ++dueCount;
                    break;
                }
            }
        }
        if (dueCount > 1) ++overlaps;
        // With none due, the plan must stay on the satellite it was on.
        QCOMPARE(d.current, due >= 0 ? due : on);
        if (d.current != on) {
            ++switches;
            // The switch comes within the second after the instant announced.
            QVERIFY(t >= previous.nextSwitchUnixS && t < previous.nextSwitchUnixS + 1);
            // The switch also goes to the satellite that the previous decision announced as next.
            QCOMPARE(d.current, previous.next);
            QVERIFY(FollowSwitchText(list, d.current, PRE_AOS_S, t)
                        .startsWith(QStringLiteral("Following ") + list[d.current].name +
                                    QStringLiteral(": AOS ")));
        }
        on = d.current;
        previous = d;
    }
    // Requiring at least six switches and one overlap makes the day exercise both switching and
    // priority.
    QVERIFY(switches >= 6);
    QVERIFY(overlaps > 0);
}

QTEST_GUILESS_MAIN(FollowPlanTest)
#include "FollowPlanTest.moc"
