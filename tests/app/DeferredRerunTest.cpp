/*
 * Checks DeferredRerun on a handler that calls itself during its own run. Such calls are refused
 * and counted, and they collapse into a single rerun after the run ends, so handling never nests.
 * Each data row gives how many self-calls each successive run makes. The test compares runs and
 * refusals, checks that the depth never passes one, and checks that a fresh call afterwards runs
 * at once.
 */
#include "app/DeferredRerun.h"

#include <QTest>

using namespace telmora;

namespace {

// A handler whose k-th run (from 0) receives nestedCalls[k] calls of itself from inside,
// as a user choosing in the list during a pause would.
struct PausingHandler {
    void Run() {
        // A falsy turn means a run is already under way, so the call is counted instead of
        // nesting.
        const auto turn = rerun.Begin([this] { Run(); });
        if (!turn) {
            ++deferred;
            return;
        }
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        const int run = runs++;
        // value returns 0 past the list's end, so runs after those listed make no self-calls.
        for (int i = 0; i < nestedCalls.value(run); ++i)
            Run();
        --depth;
    }
    DeferredRerun rerun;
    QList<int> nestedCalls;
    int runs = 0;
    int deferred = 0;
    int depth = 0;
    int maxDepth = 0;
};

} // namespace

class DeferredRerunTest : public QObject {
    Q_OBJECT

private slots:
    void callsDuringARunAreDeferredToOneRerun_data();
    void callsDuringARunAreDeferredToOneRerun();
};

void DeferredRerunTest::callsDuringARunAreDeferredToOneRerun_data() {
    QTest::addColumn<QList<int>>("nestedCalls");
    QTest::addColumn<int>("runs");
    QTest::addColumn<int>("deferred");
    QTest::newRow("no call in between") << QList<int>{} << 1 << 0;
    QTest::newRow("one call in a pause") << QList<int>{1} << 2 << 1;
    // Three refused calls still give only one rerun: 2 runs in all.
    QTest::newRow("three calls give one rerun") << QList<int>{3} << 2 << 3;
    // Run 0 is interrupted once and its rerun twice, giving 1 + 2 = 3 refusals; that second
    // interruption brings one more rerun, for 3 runs.
    QTest::newRow("the rerun is interrupted too") << QList<int>{1, 2} << 3 << 3;
}

void DeferredRerunTest::callsDuringARunAreDeferredToOneRerun() {
    QFETCH(QList<int>, nestedCalls);
    QFETCH(int, runs);
    QFETCH(int, deferred);
    PausingHandler handler;
    handler.nestedCalls = nestedCalls;

    handler.Run();

    QCOMPARE(handler.runs, runs);
    QCOMPARE(handler.deferred, deferred);
    QCOMPARE(handler.maxDepth, 1);
    QVERIFY(!handler.rerun.Running());

    handler.nestedCalls.clear();
    handler.runs = 0;
    handler.Run(); // the guard is free again afterwards
    QCOMPARE(handler.runs, 1);
}

QTEST_GUILESS_MAIN(DeferredRerunTest)
#include "DeferredRerunTest.moc"
