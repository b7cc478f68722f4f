// Cost of the once-per-second tracking computation, and the worst case of the Kepler
// solver over eccentricities up to 0.9999999. Times are CPU time of this process, so a
// busy machine inflates them less than wall time would.
//
//   build/bench/TrackingBench [mean-anomaly steps per degree, default 100]

#include "orbit/SelectedElements.h"
#include "orbit/Propagation.h"
#include "app/TrackingDisplay.h"
#include "orbit/WorkedExample.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

using namespace telmora;
using telmora::testing::ExampleElements;

namespace {

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

double SecondsSince(double start) {
    return CpuSeconds() - start;
}

// One tick's computation, for consecutive seconds of a day.
void BenchComputeTracking() {
    const SelectedElements elements = ExampleElements();
    OrbitModel orbit;
    orbit.LA = 48;
    orbit.LO = 11;
    TrackState track;
    track.YEAR = 2020;
    track.MONTH = 11;
    track.DAY = 15;

    const int calls = 2000000;
    double sink = 0;
    const auto start = CpuSeconds();
    for (int i = 0; i < calls; ++i) {
        const int second = i % 86400;
        track.HOUR = second / 3600;
        track.MINUTE = second / 60 % 60;
        track.SECOND = second % 60;
        ComputeTracking(elements, track, orbit, 0.5);
        sink += track.EL;
    }
    const double seconds = SecondsSince(start);
    std::printf("ComputeTracking: %d calls in %.3f s, %.3f us per call (checksum %.6g)\n", calls,
                seconds, seconds / calls * 1e6, sink);
}

volatile double solveSink = 0;

// Time of one solve, repeated until the clock can see it.
double MicrosecondsPerSolve(double M, double e) {
    int repeats = 1;
    for (;;) {
        const auto start = CpuSeconds();
        for (int i = 0; i < repeats; ++i)
            solveSink = SolveKepler(M, e);
        const double seconds = SecondsSince(start);
        if (seconds > 0.02 || repeats >= (1 << 20)) return seconds / repeats * 1e6;
        repeats *= 4;
    }
}

void BenchKepler(int stepsPerDegree) {
    const double eccentricities[] = {0,    0.1,   0.5,   0.9,    0.95,    0.97,     0.98,
                                     0.99, 0.995, 0.999, 0.9999, 0.99999, 0.999999, 0.9999999};
    const int steps = 360 * stepsPerDegree;
    std::printf("\nSolveKepler over %d mean anomalies (every %.4g deg), bound %d rounds\n", steps,
                1.0 / stepsPerDegree, KEPLER_MAX_ROUNDS);
    std::printf("%-10s %11s %10s %11s %9s %9s %14s\n", "e", "worst rnds", "at M deg", "mean rnds",
                "at bound", "nonfinite", "worst us/call");
    int overallWorst = 0;
    double overallWorstTime = 0;
    for (double e : eccentricities) {
        int worst = 0, atBound = 0, nonFinite = 0;
        double worstM = 0;
        long long total = 0;
        for (int i = 0; i < steps; ++i) {
            const double M = static_cast<double>(i) / stepsPerDegree;
            const KeplerSolution s = SolveKeplerCounted(M, e);
            total += s.rounds;
            if (s.rounds >= KEPLER_MAX_ROUNDS) ++atBound;
            if (!std::isfinite(s.EA)) ++nonFinite;
            if (s.rounds > worst) {
                worst = s.rounds;
                worstM = M;
            }
        }
        const double worstTime = MicrosecondsPerSolve(worstM, e);
        if (worst > overallWorst) overallWorst = worst;
        if (worstTime > overallWorstTime) overallWorstTime = worstTime;
        std::printf("%-10.7g %11d %10.4f %11.2f %9d %9d %14.2f\n", e, worst, worstM,
                    static_cast<double>(total) / steps, atBound, nonFinite, worstTime);
    }
    std::printf("worst case: %d rounds, %.1f us for one solve\n", overallWorst, overallWorstTime);

    // Damaged elements that cycle for ever stop at the bound: the longest a tick can take.
    const double atBound = MicrosecondsPerSolve(3, 1.1);
    std::printf("eccentricity 1.1, M 3 deg (never settles): %d rounds, %.1f us for one solve\n",
                SolveKeplerCounted(3, 1.1).rounds, atBound);
}

} // namespace

int main(int argc, char** argv) {
    const int stepsPerDegree = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    BenchComputeTracking();
    BenchKepler(stepsPerDegree);
    return 0;
}
