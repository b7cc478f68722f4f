#include "app/AppController.h"
#include "app/PassTable.h"
#include "orbit/PassFinder.h"
#include "orbit/RadioLook.h"
#include "radio/RotatorPolicy.h"
#include "support/FakeClock.h"
#include "support/FakeProcessControl.h"
#include "support/FakeView.h"
#include "support/HamlibDaemons.h"
#include "support/RecordingTcpSocket.h"
#include "support/TestElements.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

using namespace telmora;
using namespace telmora::testing;

namespace {

// ISS's APRS downlink. (rigctld's dummy takes some 40 ms for each frequency set, so a
// 70 cm downlink, with three times the commands, would only make the test slower.)
constexpr double kDownlinkHz = 145.825e6;
constexpr double kStepHz = 25; // DOPPLER_STEP_HZ, for the same reason

// The downlink the transmitter list would give, for these tests.
Downlink TestDownlink(const QString&, int) {
    Downlink d;
    d.found = true;
    d.hz = kDownlinkHz;
    d.radioMode = QStringLiteral("FM");
    d.passbandHz = 15000;
    d.description = QStringLiteral("APRS");
    d.source = QStringLiteral("transmitters.json");
    return d;
}

} // namespace

// The station with rigctld and rotctld (Hamlib's dummies) through the real controller, its
// clock stepped through a real pass of ISS over Munich: the antenna is at the AOS azimuth
// before AOS (on the overlap for a pass that crosses north), the radio follows the Doppler
// curve without a storm of commands, and a daemon that goes away, comes back, refuses or
// says nothing is told and never holds up reception.
class RadioControlTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pointsBeforeAosAndTunesThroughPass();
    void daemonsKilledMidPassAreRecovered();
    void refusingAndSilentDaemonsAreToldAndReceptionGoesOn();

private:
    void WriteConf(const QString& rig, const QString& rotator);
    void Start();
    void At(double unixS);
    // One tick at unixS, then the daemons' answers.
    void Tick(double unixS);
    double Heard(double unixS) const;
    // The north-crossing pass of ISS after 2018-01-20 00:00, with its time of AOS.
    Pass NorthPass() const;
    QStringList EventsContaining(const QString& text) const;

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<FakeView> view_;
    FakeClock clock_;
    std::unique_ptr<RecordingTcpSocket> socket_;
    std::unique_ptr<FakeProcessControl> processes_;
    std::unique_ptr<AppController> controller_;
    QStringList events_;
};

void RadioControlTest::init() {
    if (!HamlibDaemon::Installed(QStringLiteral("rigctld")) ||
        !HamlibDaemon::Installed(QStringLiteral("rotctld")))
        QSKIP("rigctld/rotctld are not installed (scripts/install-deps: libhamlib-utils)");
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("captures")));
    events_.clear();
}

void RadioControlTest::cleanup() {
    controller_.reset();
    processes_.reset();
    socket_.reset();
    view_.reset();
}

void RadioControlTest::WriteConf(const QString& rig, const QString& rotator) {
    QFile conf(dir_->filePath(QStringLiteral("conf.ini")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(QStringLiteral("FILE_PATH=captures\nTLEFILE=%1\nQTH_LAT=48.1\nQTH_LONG=11.5\n"
                              "ORBIT_MODEL=sgp4\nPRE_AOS_S=15\nRIG=%2\nROTATOR=%3\n"
                              "ROTATOR_PARK=90 10\nDOPPLER_STEP_HZ=%4\n")
                   .arg(QString::fromStdString(PassesElementFile()), rig, rotator)
                   .arg(kStepHz)
                   .toUtf8());
}

void RadioControlTest::At(double unixS) {
    const UtcDateTime t = UtcOfUnixTime(unixS);
    clock_.SetUtc(t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
}

void RadioControlTest::Start() {
    view_ = std::make_unique<FakeView>();
    view_->appDir = dir_->path();
    view_->checked.remove(Control::Check1); // every chunk is recorded
    socket_ = std::make_unique<RecordingTcpSocket>();
    processes_ = std::make_unique<FakeProcessControl>();
    controller_ = std::make_unique<AppController>(*view_, clock_, *socket_, *processes_);
    controller_->Events().Listen([this](const EventLine& line) { events_.append(line.text); });
    controller_->Radio().downlinkFor = TestDownlink;
    QVERIFY(controller_->Load(dir_->path(), QStringLiteral("ISS (ZARYA)")));
}

void RadioControlTest::Tick(double unixS) {
    At(unixS);
    controller_->Timer1();
    RadioService& radio = controller_->Radio();
    // The daemons answer within milliseconds; the station never waits for them itself.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 2000 &&
           ((radio.Rig().State() == HamlibState::Ready && !radio.Rig().Idle()) ||
            (radio.Rotator().State() == HamlibState::Ready && !radio.Rotator().Idle()) ||
            radio.Rig().State() == HamlibState::Connecting ||
            radio.Rotator().State() == HamlibState::Connecting))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

double RadioControlTest::Heard(double unixS) const {
    const AppState& state = controller_->State();
    const RadioLook look =
        RadioLookAt(state.tracking.selected, ObserverOf(state.config, state.config.MIN_EL), unixS);
    return DopplerShiftedHz(kDownlinkHz, look.rangeRateKmS);
}

Pass RadioControlTest::NorthPass() const {
    const SelectedElements iss = PassElements(QStringLiteral("ISS (ZARYA)"));
    StationConfig config;
    config.QTH_LAT = 48.1;
    config.QTH_LONG = 11.5;
    config.ORBIT_MODEL = QStringLiteral("sgp4");
    const Observer observer = ObserverOf(config, 0);
    const double from = UnixTimeOf(UtcDateTime{2018, 1, 20, 0, 0, 0, 0});
    for (const Pass& pass : FindPasses(iss, observer, from, from + 2 * 86400)) {
        const auto look = [&](double t) {
            const RadioLook l = RadioLookAt(iss, observer, t);
            return RotatorPolicy::AzEl{l.az, l.el};
        };
        const RotatorPolicy::Wrap wrap =
            RotatorPolicy::PlanPass({pass.aos, pass.los}, look, {-180, 450, 0, 90}, 0);
        // One that crosses north, rises within 90 degrees of north (the dummy rotator starts
        // at 0 and turns 6 degrees a second) and climbs high enough to matter.
        const double aosAz = std::fmod(pass.aosAz + 360, 360);
        if (wrap.overlap && (aosAz < 90 || aosAz > 270) && pass.maxEl > 20 && !pass.risenEarlier)
            return pass;
    }
    return {};
}

// What rigctld says its frequency is, asked on a line of the test's own.
class FrequencyProbe {
public:
    explicit FrequencyProbe(quint16 port) {
        line_.connectToHost(QHostAddress::LocalHost, port);
        line_.waitForConnected(2000);
    }
    double Hz() {
        line_.write("f\n");
        QByteArray answer;
        while (!answer.contains('\n') && line_.waitForReadyRead(2000)) answer += line_.readAll();
        bool ok = false;
        const double hz = answer.trimmed().toDouble(&ok);
        if (!ok) qWarning("rigctld answered '%s' to f", answer.constData());
        return hz;
    }

private:
    QTcpSocket line_;
};

QStringList RadioControlTest::EventsContaining(const QString& text) const {
    QStringList found;
    for (const QString& line : events_)
        if (line.contains(text)) found.append(line);
    return found;
}

void RadioControlTest::pointsBeforeAosAndTunesThroughPass() {
    HamlibDaemon rig(QStringLiteral("rigctld")), rotator(QStringLiteral("rotctld"));
    QVERIFY(rig.Start());
    QVERIFY(rotator.Start());
    const Pass pass = NorthPass();
    QVERIFY2(pass.aos > 0, "no north-crossing pass of ISS in the test elements");
    WriteConf(rig.Address(), rotator.Address());
    At(pass.aos - 60);
    Start();
    RadioService& radio = controller_->Radio();
    Tick(pass.aos - 60);
    QTRY_COMPARE(radio.Rig().State(), HamlibState::Ready);
    QTRY_COMPARE(radio.Rotator().State(), HamlibState::Ready);

    // Between passes: the radio waits on the AOS frequency, the antenna is parked.
    for (double t = pass.aos - 59; t < pass.aos - 16; t += 1) Tick(t);
    QVERIFY(std::abs(radio.Status().readBackHz - Heard(pass.aos)) <= 1);
    QCOMPARE(radio.Status().targetAz, 90.0);
    QCOMPARE(radio.Rig().Sent(QStringLiteral("M")), 1);

    // PRE_AOS_S before AOS the antenna goes to the AOS azimuth, on the turn nearest to it;
    // the clock follows real time here, since the dummy rotator turns in real time.
    QElapsedTimer real;
    real.start();
    const double preAos = pass.aos - 15;
    for (double t = preAos; t < pass.aos; t = preAos + real.elapsed() / 1000.0) {
        Tick(t);
        QTest::qWait(200);
    }
    const RadioStatus& s = radio.Status();
    QVERIFY(s.overlap); // the pass crosses north: followed on the overlap, no swing
    const double aosAz = std::fmod(pass.aosAz + 360, 360);
    QVERIFY2(std::abs(std::fmod(s.targetAz + 360, 360) - aosAz) < 1,
             qPrintable(QStringLiteral("target %1, AOS at %2").arg(s.targetAz).arg(aosAz)));
    QVERIFY(s.hasReadBack);
    QVERIFY2(s.offTargetDeg < 1, qPrintable(QStringLiteral("antenna at %1 %2, target %3 %4")
                                               .arg(s.readAz)
                                               .arg(s.readEl)
                                               .arg(s.targetAz)
                                               .arg(s.targetEl)));

    // Through the pass, a tick a second.
    const int frequenciesBefore = radio.Rig().Sent(QStringLiteral("F"));
    const int positionsBefore = radio.Rotator().Sent(QStringLiteral("P"));
    FrequencyProbe probe(rig.Port());
    double worst = 0, worstSlow = 0, fewest = 0;
    double lowestAz = 1e9, highestAz = -1e9, largestStep = 0, previousAz = s.targetAz;
    for (double t = std::ceil(pass.aos); t <= pass.los; t += 1) {
        Tick(t);
        QVERIFY(radio.Rig().State() == HamlibState::Ready);
        // What the radio is on (asked from rigctld) against the curve, at this tick and just
        // before the next one.
        const double on = probe.Hz();
        const double error = std::max(std::abs(on - Heard(t)), std::abs(on - Heard(t + 0.999)));
        const double slope = std::abs(Heard(t + 0.5) - Heard(t - 0.5));
        worst = std::max(worst, error);
        // The fewest frequencies that keep within the step: one per step the curve moves, at
        // most one a second.
        fewest += std::min(1.0, slope / kStepHz);
        if (slope < kStepHz) worstSlow = std::max(worstSlow, error);
        // Within half the step, or within half of what the curve moves in a second where it
        // moves more than a step a second (the radio is told at most once a second).
        QVERIFY2(error <= std::max(kStepHz / 2, slope / 2) + 1,
                 qPrintable(QStringLiteral("%1 Hz off at %2 (slope %3 Hz/s)")
                                .arg(error)
                                .arg(IsoUtcText(t))
                                .arg(slope)));
        lowestAz = std::min(lowestAz, radio.Status().targetAz);
        highestAz = std::max(highestAz, radio.Status().targetAz);
        largestStep = std::max(largestStep, std::abs(radio.Status().targetAz - previousAz));
        previousAz = radio.Status().targetAz;
    }
    const int frequencies = radio.Rig().Sent(QStringLiteral("F")) - frequenciesBefore;
    const int positions = radio.Rotator().Sent(QStringLiteral("P")) - positionsBefore;
    qInfo("pass %s, %.0f s, max el %.1f: %d frequencies, %d positions; worst %.1f Hz (%.1f Hz "
          "where the curve moves less than a step a second); azimuth %.1f..%.1f",
          qPrintable(IsoUtcText(pass.aos)), pass.durationS, pass.maxEl, frequencies, positions,
          worst, worstSlow, lowestAz, highestAz);
    QVERIFY(worstSlow <= kStepHz / 2 + 1);
    // No storm: hardly more than the fewest that keep within the step.
    qInfo("fewest frequencies within %.0f Hz: %.0f", kStepHz, fewest);
    QVERIFY2(frequencies <= fewest * 1.25 + 5, qPrintable(QString::number(frequencies)));
    QVERIFY(positions < pass.durationS / 10);
    // The overlap: the azimuths run on past north without a turn back round.
    QVERIFY(lowestAz < 0 || highestAz > 360);
    QVERIFY2(largestStep < 30, qPrintable(QString::number(largestStep)));
    QCOMPARE(radio.Rig().Sent(QStringLiteral("M")), 1); // once for the pass

    // After LOS: parked, and the pass's lines were told.
    for (double t = std::ceil(pass.los) + 1; t <= pass.los + 5; t += 1) Tick(t);
    QCOMPARE(radio.Status().targetAz, 90.0);
    QCOMPARE(radio.Status().targetEl, 10.0);
    QCOMPARE(EventsContaining(QStringLiteral("ISS (ZARYA) pass begins")).size(), 1);
    const QStringList ended = EventsContaining(QStringLiteral("ISS (ZARYA) pass ended"));
    QCOMPARE(ended.size(), 1);
    QVERIFY2(ended[0].contains(QStringLiteral("antenna parked at az 90.0 el 10.0")),
             qPrintable(ended[0]));
    QVERIFY(EventsContaining(QStringLiteral("tuned by hand")).isEmpty());
    QVERIFY(EventsContaining(QStringLiteral("trying again")).isEmpty());
}

void RadioControlTest::daemonsKilledMidPassAreRecovered() {
    auto rig = std::make_unique<HamlibDaemon>(QStringLiteral("rigctld"));
    auto rotator = std::make_unique<HamlibDaemon>(QStringLiteral("rotctld"));
    QVERIFY(rig->Start());
    QVERIFY(rotator->Start());
    const Pass pass = NorthPass();
    QVERIFY(pass.aos > 0);
    WriteConf(rig->Address(), rotator->Address());
    At(pass.aos);
    Start();
    RadioService& radio = controller_->Radio();
    const double mid = pass.tca;
    double t = std::ceil(pass.aos);
    Tick(t);
    QTRY_COMPARE(radio.Rig().State(), HamlibState::Ready);
    for (; t < mid - 60; t += 1) Tick(t);
    QVERIFY(radio.Status().sentHz > 0);

    // Both daemons go away in the middle of the pass ...
    rig->Stop();
    rotator->Stop();
    for (const double end = t + 10; t < end; t += 1) Tick(t);
    QCOMPARE(radio.Rig().State(), HamlibState::Fault);
    QCOMPARE(EventsContaining(QStringLiteral("rigctld at")).size(), 1); // once, not per try
    QCOMPARE(EventsContaining(QStringLiteral("rotctld at")).size(), 1);

    // ... and come back: a restarted rigctld reads its default 145 MHz.
    rig = std::make_unique<HamlibDaemon>(QStringLiteral("rigctld"), rig->Port());
    rotator = std::make_unique<HamlibDaemon>(QStringLiteral("rotctld"), rotator->Port());
    QVERIFY(rig->Start());
    QVERIFY(rotator->Start());
    for (const double end = t + 40; t < end && (radio.Rig().State() != HamlibState::Ready ||
                                                radio.Rotator().State() != HamlibState::Ready);
         t += 1)
        Tick(t);
    QCOMPARE(radio.Rig().State(), HamlibState::Ready);
    QCOMPARE(radio.Rotator().State(), HamlibState::Ready);
    for (const double end = t + 3; t < end; t += 1) Tick(t);
    // Back on the curve, and the daemon's default was not taken for the user's tuning.
    const double slope = std::abs(Heard(t) - Heard(t - 1));
    QVERIFY2(std::abs(radio.Status().readBackHz - Heard(t - 1)) <= slope + 10,
             qPrintable(QString::number(radio.Status().readBackHz - Heard(t - 1))));
    QCOMPARE(radio.Status().offsetHz, 0.0);
    QVERIFY(EventsContaining(QStringLiteral("tuned by hand")).isEmpty());
    QCOMPARE(EventsContaining(QStringLiteral("rigctld at %1 answers again").arg(rig->Address()))
                 .size(),
             1);
    QCOMPARE(EventsContaining(QStringLiteral("answers again")).size(), 2);
    QVERIFY(radio.Status().hasTarget);
    QVERIFY(radio.Status().targetEl > 0); // pointed at the satellite again

    // The user's own hand on the dial, now, is an offset: said once, kept.
    {
        QTcpSocket user;
        user.connectToHost(QHostAddress::LocalHost, rig->Port());
        QVERIFY(user.waitForConnected(2000));
        user.write(QStringLiteral("F %1\n").arg(radio.Status().readBackHz + 2500, 0, 'f', 0)
                       .toLatin1());
        QVERIFY(user.waitForReadyRead(2000));
    }
    for (const double end = t + 5; t < end; t += 1) Tick(t);
    QCOMPARE(EventsContaining(QStringLiteral("tuned by hand")).size(), 1);
    QVERIFY(std::abs(radio.Status().offsetHz - 2500) < 200);
    QVERIFY(std::abs(radio.Status().readBackHz - (Heard(t - 1) + radio.Status().offsetHz)) <
            slope + 10);
}

void RadioControlTest::refusingAndSilentDaemonsAreToldAndReceptionGoesOn() {
    BadHamlibDaemon silent(BadHamlibDaemon::Kind::Silent);
    BadHamlibDaemon refusing(BadHamlibDaemon::Kind::Refusing);
    const Pass pass = NorthPass();
    WriteConf(silent.Address(), refusing.Address());
    At(pass.aos + 10);
    Start();
    const QString capture = controller_->State().capture.file.Path();
    const qint64 before = QFileInfo(capture).size();
    QElapsedTimer took;
    took.start();
    for (int s = 0; s < 30; ++s) {
        At(pass.aos + 10 + s);
        controller_->Timer1();
        // A chunk arrives each second and is recorded at once, whatever the daemons do.
        socket_->pending = QByteArray("\xC0\x00hello\xC0", 8);
        controller_->DataArrival();
        QCOMPARE(controller_->State().counters.packets, s + 1);
        QTest::qWait(20);
    }
    QVERIFY(QFileInfo(capture).size() > before);
    QVERIFY2(took.elapsed() < 10000, "the station waited for a daemon");
    const QStringList rigFaults = EventsContaining(QStringLiteral("radio: rigctld at"));
    const QStringList rotatorFaults = EventsContaining(QStringLiteral("rotator: rotctld at"));
    QCOMPARE(rigFaults.size(), 1);
    QVERIFY2(rigFaults[0].contains(QStringLiteral("no answer to")), qPrintable(rigFaults[0]));
    QCOMPARE(rotatorFaults.size(), 1);
    QVERIFY2(rotatorFaults[0].contains(QStringLiteral("RPRT -1, invalid parameter (EINVAL)")),
             qPrintable(rotatorFaults[0]));
    QVERIFY(silent.connections >= 2);   // retried
    QVERIFY(refusing.connections >= 3); // retried with a growing wait, not every second
    QVERIFY(refusing.connections <= 6);
    const RadioStatus& status = controller_->Radio().Status();
    QVERIFY(!status.rig.lastError.isEmpty());
    QVERIFY(!status.rotator.lastError.isEmpty());
    // The web page's status says so too.
    const QJsonObject web = controller_->Web().Status();
    QCOMPARE(web.value(QStringLiteral("rotator")).toObject().value(QStringLiteral("error")).toString(),
             status.rotator.lastError);
}

QTEST_GUILESS_MAIN(RadioControlTest)
#include "RadioControlTest.moc"
