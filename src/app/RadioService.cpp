/*
 * Drives a radio through rigctld and an antenna rotator through rotctld for the chosen satellite.
 * Start builds RadioPolicy and RotatorPolicy from the station config and wires each HamlibClient's
 * callbacks before setting its address. Tick runs repeatedly: it advances both clients, finds the
 * current or next pass, and sends what the policies decide (mode, Doppler-corrected frequency,
 * pointing). Replies come back through OnRigReply and OnRotatorReply, which feed the read-back
 * frequency and antenna position into the policies and into status_. TellPassEdges reports AOS and
 * LOS as event lines with per-pass command counts, and RadioJson and RotatorJson expose status_.
 */
#include "app/RadioService.h"

#include "app/AppState.h"
#include "app/PassTable.h"
#include "app/TrackingService.h"
#include "common/EventLines.h"
#include "orbit/RadioLook.h"
#include "radio/HamlibCaps.h"

#include <cmath>

namespace telmora {

namespace {

// Used until \dump_caps answers, and when the answer lists no step.
constexpr double kDefaultTuningStepHz = 10; // a radio that lists no step
// The downlink of one satellite is looked up at most once per this many seconds.
constexpr double kDownlinkRefreshS = 60;

// Six decimals of MHz is 1 Hz resolution: 145800000 gives "145.800000 MHz".
QString MHz(double hz) {
    return QString::number(hz / 1e6, 'f', 6) + QStringLiteral(" MHz");
}

// Positive values get an explicit "+"; negative ones keep their own sign. Example: 1500 gives
// "+1.500 kHz".
QString SignedKHz(double hz) {
    return (hz >= 0 ? QStringLiteral("+") : QString()) + QString::number(hz / 1e3, 'f', 3) +
           QStringLiteral(" kHz");
}

QString Degrees(double az, double el) {
    return QStringLiteral("az %1 el %2").arg(az, 0, 'f', 1).arg(el, 0, 'f', 1);
}

} // namespace

// Both clients are created with no address; they start connecting only once Start sets one.
RadioService::RadioService(AppState& state, const Clock& clock, EventLines& events,
                           TrackingService& tracking)
    : state_(state), clock_(clock), events_(events), tracking_(tracking),
      rig_(std::make_unique<HamlibClient>(clock, QStringLiteral("rigctld"))),
      rotator_(std::make_unique<HamlibClient>(clock, QStringLiteral("rotctld"))) {}

// The faulted callbacks capture this; clearing them keeps a fault reported during teardown from
// reaching events_ through a service that is going away.
RadioService::~RadioService() {
    rig_->faulted = nullptr;
    rotator_->faulted = nullptr;
}

void RadioService::Start() {
    const StationConfig& c = state_.config;
    radio_ = RadioPolicy({c.DOPPLER_STEP_HZ, c.RADIO_INTERVAL_MS / 1000});
    RotatorPolicySettings rotator;
    rotator.thresholdDeg = c.ROTATOR_THRESHOLD_DEG;
    rotator.preAosS = c.PRE_AOS_S;
    rotator.park = c.hasRotatorPark;
    rotator.parkAz = c.ROTATOR_PARK_AZ;
    rotator.parkEl = c.ROTATOR_PARK_EL;
    rotatorPlan_ = RotatorPolicy(rotator);
    // Reset to the default until the next \dump_caps reply sets the radio's own step.
    status_.tuningStepHz = kDefaultTuningStepHz;

    // All callbacks are set before SetAddress below, so the first ready and reply already reach
    // them.
    rig_->ready = [this] {
        // A radio that comes (back) has a frequency of its own: set it on the curve before
        // any read-back counts.
        radio_.Connected();
        rig_->Send(QStringLiteral("\\dump_caps"));
    };
    rig_->replied = [this](const HamlibReply& reply) { OnRigReply(reply); };
    rig_->faulted = [this](const QString& text) {
        events_.Tell(QStringLiteral("radio: rigctld at %1: %2; trying again")
                         .arg(rig_->Address(), text));
    };
    rig_->recovered = [this] {
        events_.Tell(QStringLiteral("radio: rigctld at %1 answers again").arg(rig_->Address()));
    };
    rotator_->ready = [this] {
        rotatorPlan_.Connected();
        // The rotator is not pointed until the \dump_caps reply has given its limits.
        rotatorCaps_ = false;
        rotator_->Send(QStringLiteral("\\dump_caps"));
    };
    rotator_->replied = [this](const HamlibReply& reply) { OnRotatorReply(reply); };
    rotator_->faulted = [this](const QString& text) {
        events_.Tell(QStringLiteral("rotator: rotctld at %1: %2; trying again")
                         .arg(rotator_->Address(), text));
    };
    rotator_->recovered = [this] {
        events_.Tell(
            QStringLiteral("rotator: rotctld at %1 answers again").arg(rotator_->Address()));
    };
    started_ = true;
    rig_->SetAddress(c.RIG);
    rotator_->SetAddress(c.ROTATOR);
}

void RadioService::OnRigReply(const HamlibReply& reply) {
    // Replies with a nonzero code are ignored.
    if (reply.code != 0) return;
    if (reply.kind == QLatin1String("\\dump_caps")) {
        status_.tuningStepHz = SmallestTuningStepHz(reply.lines, kDefaultTuningStepHz);
    } else if (reply.kind == QLatin1String("F")) {
        // The acknowledgement carries the frequency that was sent, in reply.args.
        radio_.Acknowledged(reply.args.toDouble());
    } else if (reply.kind == QLatin1String("f")) {
        bool ok = false;
        const double hz = reply.Value(QStringLiteral("Frequency")).toDouble(&ok);
        if (!ok) return;
        status_.readBackHz = hz;
        // ReadBack returns true only when the read frequency is taken as a hand tuning. Only then
        // is a re-aimed frequency sent and the offset reported.
        if (!radio_.ReadBack(hz, status_.tuningStepHz)) return;
        // The frequency waiting behind this read-back (if any) takes the offset at once.
        rig_->Send(QStringLiteral("F"), QString::number(radio_.Reaim(), 'f', 0));
        events_.Tell(QStringLiteral("radio: tuned by hand to %1, %2 off the Doppler curve: "
                                        "kept as an offset for %3")
                             .arg(MHz(hz), SignedKHz(radio_.OffsetHz()), status_.satellite));
    }
}

void RadioService::OnRotatorReply(const HamlibReply& reply) {
    if (reply.code != 0) return;
    if (reply.kind == QLatin1String("\\dump_caps")) {
        rotatorPlan_.SetLimits(RotatorLimitsOf(reply.lines));
        rotatorCaps_ = true;
    } else if (reply.kind == QLatin1String("p")) {
        bool azOk = false, elOk = false;
        const double az = reply.Value(QStringLiteral("Azimuth")).toDouble(&azOk);
        const double el = reply.Value(QStringLiteral("Elevation")).toDouble(&elOk);
        if (!azOk || !elOk) return;
        status_.hasReadBack = true;
        rotatorPlan_.SetAntenna(az);
        status_.readAz = az;
        status_.readEl = el;
        // Without a target, the distance shows 0.
        status_.offTargetDeg =
            status_.hasTarget
                ? RotatorPolicy::AxisDistance(status_.targetAz, status_.targetEl, az, el)
                : 0;
    }
}

void RadioService::Tick() {
    if (!started_) return;
    rig_->Tick();
    rotator_->Tick();
    // Send counts from before this tick's commands. TellPassEdges uses them to start and end
    // per-pass totals.
    const int frequenciesBefore = rig_->Sent(QStringLiteral("F"));
    const int pointingsBefore = rotator_->Sent(QStringLiteral("P"));
    const double now = tracking_.NowUnixSeconds();
    const QString name = state_.chosen.name;
    // On a change of satellite, downlinkAt_ is set far in the past so the downlink is looked up on
    // this tick.
    if (name != status_.satellite) {
        status_.satellite = name;
        status_.catalogueNumber = state_.chosen.catalogueNumber;
        downlinkAt_ = -1e300;
    }
    const SelectedElements elements = state_.tracking.selected;
    const Observer observer = ObserverOf(state_.config, state_.config.MIN_EL);
    // The orbit model set up once for all the instants this tick looks at.
    RadioLooker looker(elements, observer);

    // The pass is searched only while a client is in use. The first row whose LOS is not yet past
    // is the pass under way or the next one.
    const Pass* pass = nullptr;
    if (!name.isEmpty() && (rig_->State() != HamlibState::Off ||
                            rotator_->State() != HamlibState::Off)) {
        for (const PassRow& row : tracking_.ChosenPasses().rows)
            if (row.satellite == name && row.pass.los >= now) {
                pass = &row.pass;
                break;
            }
    }
    // With no pass, the AOS and LOS times are 0; TellPassEdges reads aosUnixS > 0 as a pass ahead.
    status_.inPass = pass && now >= pass->aos && now <= pass->los;
    status_.aosUnixS = pass ? pass->aos : 0;
    status_.losUnixS = pass ? pass->los : 0;

    // The radio.
    if (!name.isEmpty() && rig_->State() != HamlibState::Off) {
        // Looks up again every 60 s, and also when the clock went back before the last lookup.
        if (now - downlinkAt_ >= kDownlinkRefreshS || now < downlinkAt_) {
            // With no downlinkFor set, the downlink counts as not found.
            status_.downlink = downlinkFor ? downlinkFor(name, state_.chosen.catalogueNumber)
                                           : Downlink{};
            downlinkAt_ = now;
            // The missing downlink is told once per satellite; it is told again only after another
            // satellite has been told.
            if (!status_.downlink.found && downlinkTold_ != name) {
                downlinkTold_ = name;
                events_.Tell(QStringLiteral("radio: no downlink known for %1%2; the radio is "
                                            "left as it is")
                                 .arg(name, status_.downlink.why.isEmpty()
                                                ? QString()
                                                : QStringLiteral(" (") + status_.downlink.why +
                                                      QLatin1Char(')')));
            }
        }
        const Downlink& d = status_.downlink;
        if (d.found) {
            // The Doppler-shifted frequency at t, or the nominal frequency when the orbit look
            // fails.
            const auto heard = [&](double t) {
                const RadioLook look = looker.At(t);
                return look.ok ? DopplerShiftedHz(d.hz, look.rangeRateKmS) : d.hz;
            };
            status_.nominalHz = d.hz;
            status_.correctedHz = heard(now);
            if (rig_->State() == HamlibState::Ready) {
                // Where the radio waits before AOS: the frequency heard at AOS, or the nominal
                // frequency when no pass lies ahead.
                const double park = pass ? heard(pass->aos) : d.hz;
                // A change in satellite, nominal frequency, mode or passband changes this text,
                // which the radio policy receives.
                const QString modeKey = QStringLiteral("%1|%2|%3|%4")
                                            .arg(name)
                                            .arg(d.hz, 0, 'f', 0)
                                            .arg(d.radioMode)
                                            .arg(d.passbandHz);
                const RadioPlan plan = radio_.Next(now, status_.inPass, heard, park, modeKey,
                                                   pass ? pass->aos : 0);
                // Read back before a new frequency goes, so that a hand on the dial is seen
                // before the frequency sent over it.
                rig_->Send(QStringLiteral("f"));
                if (plan.setMode)
                    rig_->Send(QStringLiteral("M"),
                               QStringLiteral("%1 %2").arg(d.radioMode).arg(d.passbandHz));
                if (plan.setFrequency) {
                    rig_->Send(QStringLiteral("F"), QString::number(plan.hz, 'f', 0));
                }
            }
            // 0 until a frequency has been sent; TellPassEdges reads a value above 0 as the radio
            // being on it.
            status_.sentHz = radio_.HasSent() ? radio_.LastSentHz() : 0;
            status_.offsetHz = radio_.OffsetHz();
        }
    }

    // The rotator.
    if (!name.isEmpty() && rotator_->State() == HamlibState::Ready && rotatorCaps_) {
        const auto look = [&](double t) {
            const RadioLook l = looker.At(t);
            return RotatorPolicy::AzEl{l.az, l.el};
        };
        RotatorPass rp;
        if (pass) rp = {pass->aos, pass->los};
        // Without a pass, the policy gets a null pass.
        const RotatorPlan plan = rotatorPlan_.Next(now, pass ? &rp : nullptr, look);
        if (plan.point) {
            rotator_->Send(QStringLiteral("P"), QStringLiteral("%1 %2")
                                                    .arg(plan.az, 0, 'f', 2)
                                                    .arg(plan.el, 0, 'f', 2));
        }
        // The position is read back every tick, after any pointing command.
        rotator_->Send(QStringLiteral("p"));
        status_.hasTarget = rotatorPlan_.HasTarget();
        status_.targetAz = rotatorPlan_.TargetAz();
        status_.targetEl = rotatorPlan_.TargetEl();
        status_.overlap = rotatorPlan_.OnOverlap();
    }
    // Runs after this tick's sends, while the counts passed in are from before them.
    TellPassEdges(frequenciesBefore, pointingsBefore);

    // A snapshot of each client for status_, which the JSON methods read.
    status_.rig = {rig_->Address(), rig_->State(), rig_->LastError(), rig_->SentCounts()};
    status_.rotator = {rotator_->Address(), rotator_->State(), rotator_->LastError(),
                       rotator_->SentCounts()};
}

void RadioService::TellPassEdges(int frequenciesBefore, int pointingsBefore) {
    const bool controlling =
        rig_->State() != HamlibState::Off || rotator_->State() != HamlibState::Off;
    if (!controlling) return;
    // The same pass means the same AOS time and the same satellite as the last "begins" line.
    const bool samePass = inPassTold_ && passTold_ == status_.aosUnixS &&
                          passSatellite_ == status_.satellite;
    // The totals run from the counts at AOS to those before this tick's sends. Example: 40 F sent
    // before the pass and 172 now give 132 frequencies sent.
    if (inPassTold_ && !samePass) {
        // LOS, or follow mode went on to another satellite.
        inPassTold_ = false;
        QStringList parts;
        if (rig_->State() != HamlibState::Off)
            parts << QStringLiteral("%1 frequencies sent")
                         .arg(frequenciesBefore - passStartFrequencies_);
        if (rotator_->State() != HamlibState::Off)
            parts << QStringLiteral("%1 antenna positions sent")
                         .arg(pointingsBefore - passStartPointings_);
        // The park line is shown only when the station parks the antenna and no new pass is
        // already under way.
        if (state_.config.hasRotatorPark && rotator_->State() != HamlibState::Off &&
            !status_.inPass)
            parts << QStringLiteral("antenna parked at %1")
                         .arg(Degrees(state_.config.ROTATOR_PARK_AZ,
                                      state_.config.ROTATOR_PARK_EL));
        // The waiting frequency is told only for the same satellite when another pass lies ahead.
        if (rig_->State() != HamlibState::Off && status_.downlink.found && !status_.inPass &&
            status_.aosUnixS > 0 && status_.satellite == passSatellite_)
            parts << QStringLiteral("radio waits on %1 for the next AOS").arg(MHz(status_.sentHz));
        events_.Tell(QStringLiteral("radio: %1 pass ended: %2")
                         .arg(passSatellite_, parts.join(QStringLiteral("; "))));
    }
    if (status_.inPass && !samePass) {
        inPassTold_ = true;
        passTold_ = status_.aosUnixS;
        passSatellite_ = status_.satellite;
        // This tick's sends count toward the new pass, because the start is the count from before
        // them.
        passStartFrequencies_ = frequenciesBefore;
        passStartPointings_ = pointingsBefore;
        QStringList parts;
        if (rig_->State() != HamlibState::Off && status_.downlink.found)
            // Before the radio took a frequency (its line still being made) the line says
            // where it is to go, not a frequency it is not on.
            parts << QStringLiteral("radio %1 %2 (%3 nominal, Doppler %4)")
                         .arg(status_.sentHz > 0 ? QStringLiteral("on")
                                                 : QStringLiteral("not reached yet, to go to"),
                              MHz(status_.sentHz > 0 ? status_.sentHz : status_.correctedHz),
                              MHz(status_.nominalHz),
                              SignedKHz(status_.correctedHz - status_.nominalHz));
        if (rotator_->State() != HamlibState::Off && status_.hasTarget)
            parts << QStringLiteral("antenna to %1%2")
                         .arg(Degrees(status_.targetAz, status_.targetEl),
                              status_.overlap ? QStringLiteral(" on the overlap") : QString());
        events_.Tell(QStringLiteral("radio: %1 pass begins: %2")
                         .arg(status_.satellite,
                              parts.isEmpty() ? QStringLiteral("nothing to tune or point")
                                              : parts.join(QStringLiteral("; "))));
    }
    // Counts include this tick's sends; they are 0 outside a told pass.
    status_.frequenciesThisPass =
        inPassTold_ ? rig_->Sent(QStringLiteral("F")) - passStartFrequencies_ : 0;
    status_.pointingsThisPass =
        inPassTold_ ? rotator_->Sent(QStringLiteral("P")) - passStartPointings_ : 0;
}

// The transmitter falls back to its source when it has no description. sent and offset appear only
// when they are nonzero.
QJsonObject RadioService::RadioJson() const {
    const RadioStatus& s = status_;
    QJsonObject o;
    o[QStringLiteral("state")] = HamlibStateName(s.rig.state);
    if (!s.rig.lastError.isEmpty()) o[QStringLiteral("error")] = s.rig.lastError;
    if (s.downlink.found) {
        o[QStringLiteral("transmitter")] =
            s.downlink.description.isEmpty() ? s.downlink.source : s.downlink.description;
        o[QStringLiteral("nominal")] = MHz(s.nominalHz);
        o[QStringLiteral("corrected")] = MHz(s.correctedHz);
        if (s.sentHz > 0) o[QStringLiteral("sent")] = MHz(s.sentHz);
        if (s.offsetHz != 0) o[QStringLiteral("offset")] = SignedKHz(s.offsetHz);
    }
    // Total F commands the client has sent, across all passes.
    o[QStringLiteral("frequencies")] = s.rig.sent.value(QStringLiteral("F"));
    return o;
}

QJsonObject RadioService::RotatorJson() const {
    const RadioStatus& s = status_;
    QJsonObject o;
    o[QStringLiteral("state")] = HamlibStateName(s.rotator.state);
    if (!s.rotator.lastError.isEmpty()) o[QStringLiteral("error")] = s.rotator.lastError;
    if (s.hasTarget) o[QStringLiteral("target")] = Degrees(s.targetAz, s.targetEl);
    if (s.hasReadBack) {
        o[QStringLiteral("antenna")] = Degrees(s.readAz, s.readEl);
        o[QStringLiteral("off")] = QString::number(s.offTargetDeg, 'f', 1) + QStringLiteral("°");
    }
    if (s.overlap) o[QStringLiteral("overlap")] = true;
    // Total P commands the client has sent, across all passes.
    o[QStringLiteral("positions")] = s.rotator.sent.value(QStringLiteral("P"));
    return o;
}

} // namespace telmora
