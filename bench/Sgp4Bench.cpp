// SGP4 speed: propagations per second near the earth and in deep space (a half-day
// resonant Molniya and a one-day resonant geostationary orbit), the same figures from
// Debian's python3-sgp4 run in this process's shadow (its pure-Python Satrec: the Debian
// build carries no compiled extension), then the passes of every satellite of the example
// element file over ten days on SGP4. Times are CPU time of this process; the Python
// figures are its own perf_counter.
//
//   build/bench/Sgp4Bench [element file]

#include "TestElements.h"
#include "orbit/PassFinder.h"
#include "orbit/Sgp4.h"
#include "orbit/Sgp4Tracking.h"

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

struct Case {
    const char* name;
    const char* line1;
    const char* line2;
};

const Case CASES[] = {
    {"near-earth (ISS)", "1 25544U 98067A   18020.54170139  .00002184  00000-0  40301-4 0  9996",
     "2 25544  51.6418 346.3418 0003469 303.8307 175.6437 15.54252657 96467"},
    {"deep-space, half-day resonance (Molniya)",
     "1 40296U 14069A   18020.08014981 -.00000118  00000-0  00000+0 0  9994",
     "2 40296  64.3155 100.0553 6787098 271.8286  15.0386  2.00613735 23310"},
    {"deep-space, one-day resonance (GEO)",
     "1 26038U 00011A   18020.50000000 -.00000130  00000-0  00000+0 0  9993",
     "2 26038   0.0500  95.0000 0002000 250.0000 110.0000  1.00270000 99999"},
};

// Minutes over ten days after the epoch, stepped so that no two calls see the same instant.
constexpr int CALLS = 2000000;
constexpr double STEP_MIN = 14400.0 / CALLS;

double OwnRate(const Case& c, double& checksum) {
    Sgp4Elements e;
    ParseTleForSgp4(c.line1, c.line2, e);
    Sgp4 model;
    model.Init(e);
    const double start = CpuSeconds();
    for (int i = 0; i < CALLS; ++i)
        checksum += model.Propagate(i * STEP_MIN).r[0];
    return CALLS / (CpuSeconds() - start);
}

double PythonRate(const Case& c) {
    const std::string script =
        std::string("/usr/bin/python3 -c \"import time\nfrom sgp4.model import Satrec\n") +
        "s = Satrec.twoline2rv('" + c.line1 + "', '" + c.line2 + "')\n" +
        "n = 50000\nstep = 14400.0 / n\nt = time.perf_counter()\n"
        "for i in range(n): s.sgp4_tsince(i * step)\n"
        "print(n / (time.perf_counter() - t))\" 2>/dev/null";
    FILE* p = popen(script.c_str(), "r");
    if (!p) return 0;
    double rate = 0;
    if (std::fscanf(p, "%lf", &rate) != 1) rate = 0;
    pclose(p);
    return rate;
}

} // namespace

int main(int argc, char** argv) {
    double checksum = 0;
    std::printf("SGP4 propagations per second (%d calls over ten days each)\n", CALLS);
    for (const Case& c : CASES) {
        const double own = OwnRate(c, checksum);
        const double python = PythonRate(c);
        std::printf("  %-42s Telmora %11.0f/s (%.3f us each)", c.name, own, 1e6 / own);
        if (python > 0)
            std::printf("   python3-sgp4 %8.0f/s   ratio %.0f\n", python, own / python);
        else
            std::printf("   python3-sgp4 not available\n");
    }

    const std::string path =
        argc > 1 ? argv[1] : std::string(TELMORA_SOURCE_DIR) + "/examples/amateur.tle";
    const LoadedTable loaded = LoadTable(path);
    Observer station;
    station.latitudeDeg = 48;
    station.longitudeDeg = 11;
    station.heightKm = 0.5;
    station.model = OrbitModelKind::Sgp4;
    constexpr double FROM = 1516492800; // 2018-01-21 00:00:00 UTC, near the elements' epochs
    constexpr double DAYS = 10;
    for (OrbitModelKind model : {OrbitModelKind::Sgp4, OrbitModelKind::Plan13}) {
        station.model = model;
        long evaluations = 0;
        std::size_t passes = 0;
        int refused = 0;
        const double start = CpuSeconds();
        for (int i = 1; i <= loaded.count; ++i) {
            const SelectedElements elements = ElementsNamed(loaded, (*loaded.table)[i].Name);
            PassSearchStats stats;
            passes += FindPasses(elements, station, FROM, FROM + DAYS * 86400, &stats).size();
            evaluations += stats.evaluations;
            if (stats.status != PassSearchStatus::Ok) ++refused;
        }
        const double seconds = CpuSeconds() - start;
        std::printf("passes of %d satellites over %.0f days on %-6s: %zu passes, %ld positions, "
                    "%d not followed, %.3f s\n",
                    loaded.count, DAYS, OrbitModelName(model), passes, evaluations, refused,
                    seconds);
    }
    std::printf("(checksum %g)\n", checksum);
    return 0;
}
