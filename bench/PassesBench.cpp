// Pass prediction for a whole element file: every satellite of the example station's
// file over ten days from 2018-01-21 (near the elements' epochs), seen from 48 N 11 E.
// Prints the time taken and the model evaluations per pass found, then runs a one-second
// scan of the tracking chain over the same ten days for the first few satellites and
// compares passes and evaluations. Times are CPU time of this process.
//
//   build/bench/PassesBench [satellites to scan, default 3] [element file]

#include "TestElements.h"
#include "orbit/PassFinder.h"
#include "orbit/TrackingChain.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

using namespace telmora;
using namespace telmora::testing;

namespace {

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

constexpr double FROM = 1516492800; // 2018-01-21 00:00:00 UTC
constexpr double DAYS = 10;
constexpr double TO = FROM + DAYS * 86400;

Observer ExampleStation() {
    Observer o;
    o.latitudeDeg = 48;
    o.longitudeDeg = 11;
    o.heightKm = 0.5;
    return o;
}

// Passes as a one-second scan of the tracking chain finds them: runs of seconds up.
int ScanPasses(const SelectedElements& elements, const Observer& station, long& evaluations) {
    OrbitModel orbit;
    orbit.LA = station.latitudeDeg;
    orbit.LO = station.longitudeDeg;
    int passes = 0;
    bool wasUp = false;
    for (double t = FROM; t < TO; t += 1) {
        TrackState track = TrackAtUnixTime(t);
        ComputeTracking(elements, track, orbit, station.heightKm);
        ++evaluations;
        const bool up = track.EL > station.minElevationDeg;
        if (up && !wasUp) ++passes;
        wasUp = up;
    }
    return passes;
}

} // namespace

int main(int argc, char** argv) {
    const int scanCount = argc > 1 ? std::atoi(argv[1]) : 3;
    const std::string path =
        argc > 2 ? argv[2] : std::string(TELMORA_SOURCE_DIR) + "/examples/amateur.tle";
    const LoadedTable loaded = LoadTable(path);
    const Observer station = ExampleStation();
    std::printf("%d satellites of %s, %.0f days, station 48 N 11 E\n", loaded.count, path.c_str(),
                DAYS);

    std::vector<long> evaluationsOf(static_cast<std::size_t>(loaded.count) + 1);
    std::vector<std::size_t> passesOf(evaluationsOf.size());
    long evaluations = 0;
    std::size_t passes = 0;
    int notOk = 0;
    const double start = CpuSeconds();
    for (int i = 1; i <= loaded.count; ++i) {
        const SelectedElements elements = ElementsNamed(loaded, (*loaded.table)[i].Name);
        PassSearchStats stats;
        const std::vector<Pass> found = FindPasses(elements, station, FROM, TO, &stats);
        evaluations += stats.evaluations;
        passes += found.size();
        evaluationsOf[static_cast<std::size_t>(i)] = stats.evaluations;
        passesOf[static_cast<std::size_t>(i)] = found.size();
        if (stats.status != PassSearchStatus::Ok) ++notOk;
    }
    const double seconds = CpuSeconds() - start;
    std::printf("pass finder: %zu passes in %.3f s (%.2f ms per satellite), %ld evaluations, "
                "%.1f per pass; %d satellites with a message\n",
                passes, seconds, seconds / loaded.count * 1e3, evaluations,
                passes ? static_cast<double>(evaluations) / static_cast<double>(passes) : 0.0,
                notOk);

    // The one-second scan, for the first satellites only: it is about a million evaluations
    // per satellite.
    long scanEvaluations = 0, finderEvaluations = 0;
    int scanPasses = 0;
    std::size_t finderPasses = 0;
    const int scanned = std::min(scanCount, loaded.count);
    const double scanStart = CpuSeconds();
    for (int i = 1; i <= scanned; ++i) {
        const SelectedElements elements = ElementsNamed(loaded, (*loaded.table)[i].Name);
        scanPasses += ScanPasses(elements, station, scanEvaluations);
        finderEvaluations += evaluationsOf[static_cast<std::size_t>(i)];
        finderPasses += passesOf[static_cast<std::size_t>(i)];
    }
    const double scanSeconds = CpuSeconds() - scanStart;
    if (scanned > 0 && scanPasses > 0 && finderPasses > 0) {
        const double scanPerPass = static_cast<double>(scanEvaluations) / scanPasses;
        const double finderPerPass =
            static_cast<double>(finderEvaluations) / static_cast<double>(finderPasses);
        std::printf("one-second scan of the first %d: %d passes (finder: %zu) in %.3f s, "
                    "%.0f evaluations per pass against the finder's %.1f: %.0fx fewer\n",
                    scanned, scanPasses, finderPasses, scanSeconds, scanPerPass, finderPerPass,
                    scanPerPass / finderPerPass);
        std::printf("the scan over all %d satellites would take about %.0f s\n", loaded.count,
                    scanSeconds / scanned * loaded.count);
    }
    return 0;
}
