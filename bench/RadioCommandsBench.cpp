// Commands per pass: the station's radio and rotator rules against a naive policy that sends
// the exact frequency and position once a second, over every pass of two days (SGP4, an
// ISS-like orbit, a station at 46 N). The accuracy is the largest distance between what the
// radio or antenna was last told and where the satellite really was, sampled every 0.1 s
// through the pass, each command taken as done the moment it is sent.
//
//   build/bench/RadioCommandsBench

#include "MakeTle.h"
#include "TestElements.h"
#include "orbit/PassFinder.h"
#include "orbit/RadioLook.h"
#include "radio/RadioPolicy.h"
#include "radio/RotatorPolicy.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace telmora;
using namespace telmora::testing;

namespace {

// Signed azimuth step from a to b folded into -180..180; fmod keeps the sign of b - a, so both
// folds are needed: a = 350, b = 10 gives fmod(-340, 360) = -340, then +360 = 20.
double AzDelta(double a, double b) {
    double d = std::fmod(b - a, 360.0);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

// Commands sent and the largest error seen, summed and maximised over every pass for one policy at
// one setting.
struct Figures {
    long commands = 0;
    double worst = 0;
};

struct Totals {
    Figures radio, naiveRadio, rotator, naiveRotator;
};

} // namespace

int main() {
    const auto tle = MakeTle(25544, 26343.5, 0.00002184, " 40301-4", 51.6418, 346.3418, 0.0003469,
                             303.8307, 175.6437, 15.54252657);
    QTemporaryDir dir;
    QFile file(dir.filePath("bench.tle"));
    if (!file.open(QIODevice::WriteOnly)) return 1;
    // The element set is written as a name line and its two lines, then loaded back and picked by
    // that name.
    file.write(QByteArray("BENCH\n") + QByteArray::fromStdString(tle.first) + "\n" +
               QByteArray::fromStdString(tle.second) + "\n");
    file.close();
    const SelectedElements elements =
        ElementsNamed(LoadTable(file.fileName().toStdString()), "BENCH");
    Observer observer;
    observer.latitudeDeg = 46.05;
    observer.longitudeDeg = 14.51;
    observer.heightKm = 0.3;
    // The same observer, with this model, serves both the pass search and the looks below.
    observer.model = OrbitModelKind::Sgp4;
    const double start = 1796904000; // 2026-12-10 12:00 UTC
    // All passes between start and two days later; every figure below is taken over these.
    const std::vector<Pass> passes = FindPasses(elements, observer, start, start + 2 * 86400);

    const double nominal = 437e6;
    RadioLooker looker(elements, observer);
    // Frequency heard at t: the nominal downlink shifted by the range rate at that moment.
    auto heard = [&](double t) {
        return DopplerShiftedHz(nominal, looker.At(t).rangeRateKmS);
    };
    auto look = [&](double t) {
        const RadioLook l = looker.At(t);
        return RotatorPolicy::AzEl{l.az, l.el};
    };

    std::printf("Commands per pass: %zu passes of an ISS-like orbit over two days, %.0f MHz "
                "downlink\n\n",
                passes.size(), nominal / 1e6);
    // Radio steps in Hz tried as stepHz and rotator thresholds in degrees tried as thresholdDeg,
    // each giving one row against the naive row.
    const double steps[] = {10, 25, 50, 100, 200, 300};
    const double thresholds[] = {2, 5};
    std::printf("Radio (F commands; error: |frequency set - frequency heard|, worst over the "
                "passes)\n");
    std::printf("  %-28s %10s %12s\n", "policy", "F per pass", "worst error");
    // The naive policy does not depend on the step, so its row is printed once, from the first
    // step's run.
    bool naiveRadioDone = false;
    for (double step : steps) {
        Figures ours, naive;
        for (const Pass& pass : passes) {
            RadioPolicySettings settings;
            settings.stepHz = step;
            settings.intervalS = 1;
            // A fresh policy for each pass, so no state from one pass reaches the next.
            RadioPolicy policy(settings);
            double setHz = 0, naiveHz = 0;
            // Ticks start at the second at or before AOS; samples before AOS are skipped below.
            for (double t = std::floor(pass.aos); t <= pass.los; t += 1) {
                const RadioPlan plan = policy.Next(t, true, heard, 0, QStringLiteral("bench"),
                                                   pass.aos);
                if (plan.setFrequency) {
                    ++ours.commands;
                    setHz = plan.hz;
                    // The command is acknowledged at once, taking it as done the moment it is
                    // sent.
                    policy.Acknowledged(plan.hz);
                }
                // The naive radio is set to the exact heard frequency each second and counts a
                // command every time.
                naiveHz = heard(t);
                ++naive.commands;
                // Ten samples at 0.1 s through the second until the next tick compare what each
                // radio was last told with the frequency really heard then.
                for (int k = 0; k < 10; ++k) {
                    const double at = t + k * 0.1;
                    if (at < pass.aos || at > pass.los) continue;
                    const double truth = heard(at);
                    ours.worst = std::max(ours.worst, std::fabs(setHz - truth));
                    naive.worst = std::max(naive.worst, std::fabs(naiveHz - truth));
                }
            }
        }
        const double perPass = static_cast<double>(passes.size());
        if (!naiveRadioDone) {
            std::printf("  %-28s %10.1f %9.1f Hz\n", "naive: exact, once a second",
                        naive.commands / perPass, naive.worst);
            naiveRadioDone = true;
        }
        char name[64];
        std::snprintf(name, sizeof name, "station, DOPPLER_STEP_HZ=%.0f", step);
        // The ratio is naive commands over ours; max(1L, ...) keeps it defined when ours sends
        // none.
        std::printf("  %-28s %10.1f %9.1f Hz   (%.1fx fewer)\n", name, ours.commands / perPass,
                    ours.worst, static_cast<double>(naive.commands) / std::max(1L, ours.commands));
    }

    std::printf("\nRotator (P commands from AOS to LOS; error: the larger of the azimuth and "
                "elevation distance between target and satellite)\n");
    std::printf("  %-32s %10s %12s\n", "policy", "P per pass", "worst error");
    bool naiveRotatorDone = false;
    for (double threshold : thresholds) {
        Figures ours, naive;
        for (const Pass& pass : passes) {
            RotatorPolicySettings settings;
            settings.thresholdDeg = threshold;
            settings.preAosS = 0;
            RotatorPolicy policy(settings);
            policy.SetLimits(RotatorLimits{-180, 450, 0, 90});
            RotatorPass rp{pass.aos, pass.los};
            double az = 0, el = 0, naiveAz = 0, naiveEl = 0;
            // Ticks start at the second at or after AOS, so here only samples past LOS need
            // skipping.
            for (double t = std::ceil(pass.aos); t <= pass.los; t += 1) {
                const RotatorPlan plan = policy.Next(t, &rp, look);
                if (plan.point) {
                    ++ours.commands;
                    az = plan.az;
                    el = plan.el;
                }
                const RotatorPolicy::AzEl now = look(t);
                naiveAz = now.az;
                // The naive target's elevation is clamped at 0, the lower elevation limit given to
                // our policy.
                naiveEl = std::max(0.0, now.el);
                ++naive.commands;
                for (int k = 0; k < 10; ++k) {
                    const double at = t + k * 0.1;
                    if (at > pass.los) continue;
                    const RotatorPolicy::AzEl truth = look(at);
                    // Near the zenith the azimuth swings; the distance that matters is on the sky.
                    auto error = [&](double a, double e) {
                        // Azimuth distance shrinks by the cosine of the elevation: at 60 degrees a
                        // 10 degree gap counts 5, at the zenith nothing; the larger of that and
                        // the elevation gap is the error.
                        return std::max(std::fabs(AzDelta(a, truth.az)) *
                                            std::cos(truth.el * M_PI / 180),
                                        std::fabs(e - truth.el));
                    };
                    ours.worst = std::max(ours.worst, error(az, el));
                    naive.worst = std::max(naive.worst, error(naiveAz, naiveEl));
                }
            }
        }
        const double perPass = static_cast<double>(passes.size());
        if (!naiveRotatorDone) {
            std::printf("  %-32s %10.1f %10.2f deg\n", "naive: exact, once a second",
                        naive.commands / perPass, naive.worst);
            naiveRotatorDone = true;
        }
        char name[64];
        std::snprintf(name, sizeof name, "station, ROTATOR_THRESHOLD_DEG=%.0f", threshold);
        std::printf("  %-32s %10.1f %10.2f deg   (%.1fx fewer)\n", name,
                    ours.commands / perPass, ours.worst,
                    static_cast<double>(naive.commands) / std::max(1L, ours.commands));
    }
    return 0;
}
