// Doppler accuracy: the downlink the radio is tuned to (437 MHz, and 145.9 MHz) from the
// range rate of either orbit model, against the range rate skyfield (Debian's
// python3-skyfield) gives for the same satellite, station and instants: every second of
// every pass over two days. Prints the largest deviation in Hz per model and pass.
//
//   build/bench/DopplerBench

#include "MakeTle.h"
#include "TestElements.h"
#include "orbit/PassFinder.h"
#include "orbit/RadioLook.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace telmora;
using namespace telmora::testing;

namespace {

// Fixed interpreter path; main checks that it exists and, when it doesn't, prints a note and
// returns 0, so a machine without it skips the comparison instead of failing.
const char* const PYTHON = "/usr/bin/python3";

// skyfield's own topocentric range rate: its SGP4, its frames (UT1 taken as UTC, as Telmora
// does), the station on its WGS-84 ellipsoid. Prints the range rate in km/s per instant.
const char* const SKYFIELD_RANGE_RATE = R"(
import sys
from datetime import datetime, timezone
from skyfield.api import load, EarthSatellite, wgs84
ts = load.timescale(delta_t=69.184, builtin=True)
lat, lon, h = (float(x) for x in sys.argv[2:5])
station = wgs84.latlon(lat, lon, elevation_m=h * 1000.0)
lines = open(sys.argv[1]).read().split('\n')
sat = EarthSatellite(lines[0], lines[1], 'x', ts)
unix = [float(u) for u in lines[2:] if u.strip()]
t = ts.utc([datetime.fromtimestamp(u, tz=timezone.utc) for u in unix])
_, _, _, _, _, rate = (sat - station).at(t).frame_latlon_and_rates(station)
for r in rate.km_per_s:
    print('%.12f' % r)
)";

// Process CPU time as one double of seconds; main takes the difference around a single RadioLookAt
// call, so only the CPU spent on that look is counted, not time waiting on other processes.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// A label for the printout and the two element lines, which go both through Telmora's own loader
// and, unchanged, into skyfield's input file.
struct Orbit {
    const char* name;
    std::pair<std::string, std::string> tle;
};

} // namespace

int main() {
    if (!QFileInfo::exists(PYTHON)) {
        std::printf("no %s: nothing to compare with\n", PYTHON);
        return 0;
    }
    // Height stays in kilometres here and on the script's command line; the script multiplies it
    // by 1000 for metres.
    const double lat = 46.05, lon = 14.51, heightKm = 0.3;
    const double start = 1796904000; // 2026-12-10 12:00:00 UTC, a day after the epochs
    const Orbit orbits[] = {
        {"ISS-like, 51.6 deg, 420 km",
         MakeTle(25544, 26343.5, 0.00002184, " 40301-4", 51.6418, 346.3418, 0.0003469, 303.8307,
                 175.6437, 15.54252657)},
        {"sun-synchronous, 97.5 deg, 550 km",
         MakeTle(43017, 26343.5, 0.00000560, " 34000-4", 97.5100, 120.2000, 0.0012000, 80.0000,
                 280.0000, 15.05000000)},
    };
    // Each look is judged at both carriers, indexed by b in worst and passWorst.
    const double bands[] = {437e6, 145.9e6};

    std::printf("Doppler of the tuned frequency against skyfield's range rate, every second of "
                "every pass over two days\nstation %.2f N %.2f E %.1f km\n\n",
                lat, lon, heightKm);
    // Per orbit: write the element file, find the passes, gather every whole second inside them,
    // run skyfield once for all of those seconds, then compare both models second by second.
    for (const Orbit& orbit : orbits) {
        // Read as the station reads its element file.
        QTemporaryDir elementDir;
        QFile elementFile(elementDir.filePath("bench.tle"));
        if (!elementFile.open(QIODevice::WriteOnly)) return 1;
        // The name line BENCH is what ElementsNamed looks up in the loaded table; skyfield's input
        // gets only the two element lines.
        elementFile.write(QByteArray("BENCH\n") + QByteArray::fromStdString(orbit.tle.first) +
                          "\n" + QByteArray::fromStdString(orbit.tle.second) + "\n");
        elementFile.close();
        const SelectedElements elements =
            ElementsNamed(LoadTable(elementFile.fileName().toStdString()), "BENCH");
        Observer observer;
        observer.latitudeDeg = lat;
        observer.longitudeDeg = lon;
        observer.heightKm = heightKm;
        observer.model = OrbitModelKind::Sgp4;
        // Passes are found with SGP4 only, so both models are compared on the same instants.
        const std::vector<Pass> passes = FindPasses(elements, observer, start, start + 2 * 86400);

        std::vector<double> instants;
        std::vector<std::size_t> passOf;
        for (std::size_t p = 0; p < passes.size(); ++p)
            for (double t = std::ceil(passes[p].aos); t <= passes[p].los; t += 1) {
                instants.push_back(t);
                passOf.push_back(p);
            }
        QTemporaryDir dir;
        QFile in(dir.filePath("input.txt")), script(dir.filePath("rate.py"));
        if (!in.open(QIODevice::WriteOnly) || !script.open(QIODevice::WriteOnly)) return 1;
        // The script reads the first two lines as elements and every later non-blank line as a
        // Unix time.
        in.write(QByteArray::fromStdString(orbit.tle.first + "\n" + orbit.tle.second + "\n"));
        for (double t : instants)
            in.write(QByteArray::number(t, 'f', 3) + "\n");
        in.close();
        script.write(SKYFIELD_RANGE_RATE);
        script.close();
        QProcess python;
        python.start(PYTHON, {script.fileName(), in.fileName(), QString::number(lat, 'f', 6),
                              QString::number(lon, 'f', 6), QString::number(heightKm, 'f', 6)});
        // Two minutes at most; a failed or non-zero run prints skyfield's error output and returns
        // 0, like a missing interpreter.
        if (!python.waitForFinished(120000) || python.exitCode() != 0) {
            std::printf("skyfield failed: %s\n", python.readAllStandardError().constData());
            return 0;
        }
        // trimmed drops the final newline so the split gives one row per printed rate; rows are
        // matched to instants by position, so any count mismatch ends the run with 1.
        const QList<QByteArray> rows = python.readAllStandardOutput().trimmed().split('\n');
        if (rows.size() != qsizetype(instants.size())) return 1;

        std::printf("%s: %zu passes, %zu seconds above the horizon\n", orbit.name, passes.size(),
                    instants.size());
        std::printf("  %-22s %6s %9s %12s %12s %12s %12s\n", "pass AOS (unix s)", "max el",
                    "seconds", "sgp4 437", "plan13 437", "sgp4 145.9", "plan13 145.9");
        // First index is the model (0 SGP4, 1 Plan13), second the band; pass maxima roll up into
        // these.
        double worst[2][2] = {{0, 0}, {0, 0}};
        double cpu[2] = {0, 0};
        // i is not reset per pass: each pass resumes where the last stopped, which works because
        // instants were gathered pass by pass in order.
        std::size_t i = 0;
        for (std::size_t p = 0; p < passes.size(); ++p) {
            double passWorst[2][2] = {{0, 0}, {0, 0}};
            std::size_t seconds = 0;
            for (; i < instants.size() && passOf[i] == p; ++i, ++seconds) {
                const double reference = rows[qsizetype(i)].toDouble();
                for (int m = 0; m < 2; ++m) {
                    // A copy with only the model switched, so both models see the same station.
                    Observer o = observer;
                    o.model = m == 0 ? OrbitModelKind::Sgp4 : OrbitModelKind::Plan13;
                    const double before = CpuSeconds();
                    const RadioLook look = RadioLookAt(elements, o, instants[i]);
                    cpu[m] += CpuSeconds() - before;
                    for (int b = 0; b < 2; ++b) {
                        // Both sides use the same carrier and a range rate in km/s, so the
                        // difference is purely the range-rate deviation expressed in Hz.
                        const double error =
                            std::fabs(DopplerShiftedHz(bands[b], look.rangeRateKmS) -
                                      DopplerShiftedHz(bands[b], reference));
                        passWorst[m][b] = std::max(passWorst[m][b], error);
                        worst[m][b] = std::max(worst[m][b], error);
                    }
                }
            }
            std::printf("  %-22.0f %6.1f %9zu %9.4f Hz %9.1f Hz %9.4f Hz %9.1f Hz\n",
                        passes[p].aos, passes[p].maxEl, seconds, passWorst[0][0],
                        passWorst[1][0], passWorst[0][1], passWorst[1][1]);
        }
        std::printf("  largest: sgp4 %.4f Hz at 437 MHz (%.4f Hz at 145.9 MHz); plan13 %.1f Hz "
                    "at 437 MHz (%.1f Hz at 145.9 MHz)\n",
                    worst[0][0], worst[0][1], worst[1][0], worst[1][1]);
        // Summed CPU time divided by the number of looks, times 1e6, gives microseconds per look.
        std::printf("  one look with its range rate: sgp4 %.1f us, plan13 %.1f us\n\n",
                    cpu[0] / static_cast<double>(instants.size()) * 1e6,
                    cpu[1] / static_cast<double>(instants.size()) * 1e6);
    }
    return 0;
}
