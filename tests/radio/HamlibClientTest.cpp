/*
 * Tests HamlibClient against real rigctld and rotctld processes started through HamlibDaemon, and
 * against BadHamlibDaemon for faults. Time is the FakeClock: At sets it, and the client's retry
 * waits are measured on it, so each retry happens only after At moves the clock and Tick is
 * called. Real time only lets socket events arrive, through QTRY_* and qWait. The client reports
 * through the replied, faulted, ready and recovered callbacks, which each slot collects into lists
 * for its checks.
 */
#include "orbit/PassFinder.h"
#include "radio/HamlibCaps.h"
#include "radio/HamlibClient.h"
#include "support/FakeClock.h"
#include "support/HamlibDaemons.h"

#include <QtTest>

using namespace telmora;
using namespace telmora::testing;

// The line to Hamlib's daemons, against rigctld and rotctld themselves (dummy backends) and,
// for the faults, against a daemon that never answers or refuses everything.
class HamlibClientTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void latestTargetWinsOneInFlight();
    void rotatorCapsAndPosition();
    void faultToldOnceRetriedWithGrowingWait_data();
    void faultToldOnceRetriedWithGrowingWait();
    void restartedDaemonRecovered();

private:
    // Turns Unix seconds into the UTC fields FakeClock takes.
    void At(double unixS) {
        const UtcDateTime t = UtcOfUnixTime(unixS);
        clock_.SetUtc(t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
    }
    FakeClock clock_;
    double t0_ = 1600000000;
};

void HamlibClientTest::init() {
    if (!HamlibDaemon::Installed(QStringLiteral("rigctld")))
        QSKIP("rigctld is not installed (scripts/install-deps installs libhamlib-utils)");
    // init runs before every slot, so each one starts with the clock at t0_.
    At(t0_);
}

void HamlibClientTest::latestTargetWinsOneInFlight() {
    HamlibDaemon rig(QStringLiteral("rigctld"));
    QVERIFY(rig.Start());
    HamlibClient client(clock_, QStringLiteral("rigctld"));
    QList<HamlibReply> replies;
    client.replied = [&](const HamlibReply& r) { replies.append(r); };
    client.SetAddress(rig.Address());
    QCOMPARE(client.State(), HamlibState::Connecting); // nothing waited for
    QTRY_COMPARE(client.State(), HamlibState::Ready);

    // Three frequencies and two modes at once: the first of each kind goes, the later ones
    // of the same kind replace each other while they wait.
    client.Send(QStringLiteral("F"), QStringLiteral("437000000"));
    client.Send(QStringLiteral("F"), QStringLiteral("437000100"));
    client.Send(QStringLiteral("M"), QStringLiteral("USB 0"));
    client.Send(QStringLiteral("F"), QStringLiteral("437000200"));
    client.Send(QStringLiteral("M"), QStringLiteral("FM 15000"));
    QVERIFY(!client.Idle());
    QTRY_VERIFY(client.Idle());
    // The first F went out at once; while it was in flight 437000200 replaced 437000100 and FM
    // replaced USB, giving two F, one M and three replies.
    QCOMPARE(client.Sent(QStringLiteral("F")), 2);
    QCOMPARE(client.Sent(QStringLiteral("M")), 1);
    QCOMPARE(replies.size(), 3);
    QCOMPARE(replies[1].kind, QStringLiteral("F")); // in the older one's place
    QCOMPARE(replies[1].args, QStringLiteral("437000200"));

    client.Send(QStringLiteral("f"));
    client.Send(QStringLiteral("m"));
    QTRY_VERIFY(client.Idle());
    // The read-backs sit at indices 3 and 4 after the three earlier replies, and show the
    // replacing values reached the rig.
    QCOMPARE(replies[3].Value(QStringLiteral("Frequency")), QStringLiteral("437000200"));
    QCOMPARE(replies[4].Value(QStringLiteral("Mode")), QStringLiteral("FM"));
    QCOMPARE(replies[4].Value(QStringLiteral("Passband")), QStringLiteral("15000"));

    client.Send(QStringLiteral("\\dump_caps"));
    QTRY_VERIFY(client.Idle());
    // 50 is the fallback step when the caps list none; the dummy rig reports 1 Hz.
    QCOMPARE(SmallestTuningStepHz(replies.last().lines, 50), 1.0);
    QCOMPARE(client.State(), HamlibState::Ready);
    QVERIFY(client.LastError().isEmpty());
}

void HamlibClientTest::rotatorCapsAndPosition() {
    HamlibDaemon rotator(QStringLiteral("rotctld"));
    QVERIFY(rotator.Start());
    HamlibClient client(clock_, QStringLiteral("rotctld"));
    QList<HamlibReply> replies;
    QStringList faults;
    client.replied = [&](const HamlibReply& r) { replies.append(r); };
    client.faulted = [&](const QString& text) { faults.append(text); };
    client.SetAddress(rotator.Address());
    QTRY_COMPARE(client.State(), HamlibState::Ready);
    client.Send(QStringLiteral("\\dump_caps"));
    client.Send(QStringLiteral("p"));
    QTRY_VERIFY(client.Idle());
    // replies[0] is the dump_caps reply because it was sent first.
    const RotatorLimits limits = RotatorLimitsOf(replies[0].lines);
    QCOMPARE(limits.minAz, -180.0);
    QCOMPARE(limits.maxAz, 450.0);
    QCOMPARE(limits.maxEl, 90.0);
    QCOMPARE(replies[1].Value(QStringLiteral("Azimuth")).toDouble(), 0.0);

    // Out of the rotator's range: refused, said with Hamlib's own words, and the line is made
    // again after the wait.
    client.Send(QStringLiteral("P"), QStringLiteral("500 5"));
    QTRY_COMPARE(client.State(), HamlibState::Fault);
    QCOMPARE(faults.size(), 1);
    QVERIFY2(faults[0].contains(QStringLiteral("RPRT -1, invalid parameter (EINVAL)")),
             qPrintable(faults[0]));
    // 1.5 s is past the first 1 s retry wait; Tick starts the new connection.
    At(t0_ + 1.5);
    client.Tick();
    QTRY_COMPARE(client.State(), HamlibState::Ready);
}

void HamlibClientTest::faultToldOnceRetriedWithGrowingWait_data() {
    QTest::addColumn<int>("kind"); // 0 silent, 1 refusing, 2 nothing listens
    QTest::addColumn<QString>("said");
    QTest::newRow("no answer") << 0 << QStringLiteral("no answer to F 437000000 within 5 s");
    QTest::newRow("RPRT -1") << 1 << QStringLiteral("invalid parameter (EINVAL)");
    QTest::newRow("nothing listens") << 2 << QStringLiteral("refused");
}

void HamlibClientTest::faultToldOnceRetriedWithGrowingWait() {
    QFETCH(int, kind);
    QFETCH(QString, said);
    std::unique_ptr<BadHamlibDaemon> bad;
    // Kind 2 keeps this address; the other kinds replace it with the bad daemon's.
    QString address = QStringLiteral("127.0.0.1:%1").arg(RefusedPort());
    if (kind < 2) {
        bad = std::make_unique<BadHamlibDaemon>(kind == 0 ? BadHamlibDaemon::Kind::Silent
                                                          : BadHamlibDaemon::Kind::Refusing);
        address = bad->Address();
    }
    HamlibClient client(clock_, QStringLiteral("rigctld"));
    QStringList faults;
    int readies = 0;
    client.faulted = [&](const QString& text) { faults.append(text); };
    // A command on every connection, so each try has something to fail on.
    client.ready = [&] {
        ++readies;
        client.Send(QStringLiteral("F"), QStringLiteral("437000000"));
    };
    client.SetAddress(address);
    // A minute on the clock, ticked every second: the tries come after 1, 2, 4, 8, 16 s ...
    std::vector<double> tries;
    HamlibState last = client.State();
    for (int s = 0; s <= 60; ++s) {
        At(t0_ + s);
        client.Tick();
        // A try is counted at the tick that sees Fault turn into Connecting.
        if (client.State() == HamlibState::Connecting && last == HamlibState::Fault)
            tries.push_back(s);
        last = client.State();
        // Between ticks the event loop gets real time to deliver connection results and replies.
        QTest::qWait(kind == 0 ? 5 : 30);
    }
    QCOMPARE(faults.size(), 1); // once per fault, not per try
    QVERIFY2(faults[0].contains(said), qPrintable(faults[0]));
    QVERIFY(client.LastError().contains(said));
    // Waits of 1, 2, 4, 8, 16 s from a fault at 0 put tries near 1, 3, 7, 15, 31; the bounds allow
    // for timeouts and tick rounding.
    QVERIFY2(tries.size() >= 3 && tries.size() <= 6, qPrintable(QString::number(tries.size())));
    for (std::size_t i = 2; i < tries.size(); ++i)
        QVERIFY(tries[i] - tries[i - 1] > tries[i - 1] - tries[i - 2]); // growing
    // Each try must really reach the bad daemon, not just change state.
    if (bad) QVERIFY(bad->connections >= 3);
    // Never more than one command at a time, and none piled up.
    if (bad) QVERIFY(bad->commands <= readies);
}

void HamlibClientTest::restartedDaemonRecovered() {
    auto rig = std::make_unique<HamlibDaemon>(QStringLiteral("rigctld"));
    QVERIFY(rig->Start());
    // The port is kept so the replacement daemon listens where the client still points.
    const quint16 port = rig->Port();
    HamlibClient client(clock_, QStringLiteral("rigctld"));
    QStringList told;
    client.faulted = [&](const QString& text) { told.append(QStringLiteral("fault ") + text); };
    client.recovered = [&] { told.append(QStringLiteral("recovered")); };
    int readies = 0;
    client.ready = [&] { ++readies; };
    client.SetAddress(rig->Address());
    QTRY_COMPARE(client.State(), HamlibState::Ready);
    rig->Stop();
    // The stopped daemon is noticed from the socket, with no clock tick needed.
    QTRY_COMPARE(client.State(), HamlibState::Fault);
    // Tries while it is away fail quietly.
    for (int s = 1; s <= 4; ++s) {
        At(t0_ + s);
        client.Tick();
        QTest::qWait(30);
    }
    // Only the first fault is reported; the failed retries add nothing.
    QCOMPARE(told.size(), 1);
    rig = std::make_unique<HamlibDaemon>(QStringLiteral("rigctld"), port);
    QVERIFY(rig->Start());
    // Stops early once Ready, ticking at most to t0_ + 20.
    for (int s = 5; s <= 20 && client.State() != HamlibState::Ready; ++s) {
        At(t0_ + s);
        client.Tick();
        QTest::qWait(50);
    }
    QTRY_COMPARE(client.State(), HamlibState::Ready);
    client.Send(QStringLiteral("f"));
    QTRY_VERIFY(client.Idle());
    QCOMPARE(told.size(), 2);
    QCOMPARE(told[1], QStringLiteral("recovered"));
    // ready fires on each successful connection, the first and the recovered one.
    QCOMPARE(readies, 2);
    // Recovery leaves no error text behind.
    QVERIFY(client.LastError().isEmpty());
}

QTEST_GUILESS_MAIN(HamlibClientTest)
#include "HamlibClientTest.moc"
