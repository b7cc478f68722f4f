// Telemetry decoding: the cost per frame of the table-driven decoder against gr-satellites'
// Python parsers on the same random frames in the same run, and the reception pipeline's
// frames per second with the telemetry decoder (and its CSV) subscribed against without.
#include "app/AppState.h"
#include "app/TelemetryService.h"
#include "common/EventLines.h"
#include "common/UtcClock.h"
#include "reception/KissEncoder.h"
#include "reception/ReceptionPipeline.h"
#include "telemetry/DescriptionReader.h"
#include "telemetry/FrameDecoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <unistd.h>

using namespace telmora;

namespace {

// Frames per satellite; the decoding timing repeats them over twenty rounds, so each satellite
// gets 40000 decodes.
constexpr int kFrames = 2000;

// n bytes, each drawn uniformly from 0 to 255.
QByteArray Random(QRandomGenerator& random, int n) {
    QByteArray bytes(n, '\0');
    for (auto& b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

// Seven bytes: the call padded with spaces to six characters, each character shifted left by one
// bit, then the ssid byte unshifted.
QByteArray Address(const char* call, quint8 ssid) {
    QByteArray a = QByteArray(call).leftJustified(6, ' ');
    for (auto& c : a)
        c = char(quint8(c) << 1);
    return a + char(ssid);
}

// Makes kFrames frames shaped for one parser; any name other than "funcube" or "quetzal1" gets the
// third shape. The generator is passed by reference, so successive calls keep drawing from it, and
// the fixed seed in main gives the same frames on every run.
std::vector<QByteArray> Frames(const QString& parser, QRandomGenerator& random) {
    std::vector<QByteArray> frames;
    for (int i = 0; i < kFrames; ++i) {
        if (parser == "funcube") {
            QByteArray f = Random(random, 256);
            // Only the first byte is constrained: 0x80 combined with a value from 0 to 23.
            f[0] = char(0x80 | random.bounded(24));
            frames.push_back(f);
        } else if (parser == "quetzal1") {
            // A fixed 16-byte header followed by 141 random bytes.
            frames.push_back(QByteArray::fromHex("404040404040604040404040406103F0") +
                             Random(random, 141));
        } else {
            QByteArray info = Random(random, 240);
            // Odd frames get a fixed three-byte value at offset 13 of the information field, so
            // half the frames carry it and half stay purely random there.
            if (i % 2) info.replace(13, 3, QByteArray::fromHex("031900"));
            // 7 + 7 + 2 + 240 = 256 bytes per frame.
            frames.push_back(Address("3B8MRC", 0x60) + Address("3B8MIR", 0x61) +
                             QByteArray::fromHex("03F0") + info);
        }
    }
    return frames;
}

// CPU seconds per frame of gr-satellites' parser, timed inside Python around the parse alone.
double PythonSecondsPerFrame(const QString& parser, const std::vector<QByteArray>& frames) {
    // The script registers empty module objects with a __path__ for the satellites package and its
    // telemetry subpackage, so the three parser modules import without running those packages' own
    // initialisation; argv[1] chooses the parser, and process_time brackets only the parse loop.
    const QString script = QStringLiteral(R"(
import sys, time, types
root = '/usr/lib/python3/dist-packages/satellites'
for name, path in (('satellites', root), ('satellites.telemetry', root + '/telemetry')):
    m = types.ModuleType(name); m.__path__ = [path]; sys.modules[name] = m
import satellites.telemetry.funcube as funcube
import satellites.telemetry.quetzal1 as quetzal1
import satellites.telemetry.mirsat1 as mirsat1
parse = {'funcube': funcube.Frame.parse, 'quetzal1': quetzal1.quetzal1.parse, 'mirsat1': mirsat1.mirsat1.parse}[sys.argv[1]]
frames = [bytes.fromhex(line) for line in sys.stdin.read().split()]
start = time.process_time()
for f in frames: parse(f)
print((time.process_time() - start) / len(frames))
)");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, parser});
    if (!python.waitForStarted()) return 0;
    // Frames travel as one hex line each on standard input; closing the write channel gives the
    // script end of file, so its read returns.
    for (const auto& f : frames)
        python.write(f.toHex() + '\n');
    python.closeWriteChannel();
    python.waitForFinished(600000);
    // Output that does not parse as a number reads as zero, as does a Python that fails to start.
    return python.readAllStandardOutput().trimmed().toDouble();
}

QByteArray Kiss(const QByteArray& frame) {
    return KissEncode(KissFrame{0, 0, frame});
}

// Builds the reception state in process, with FUNcube-1 chosen and the capture under root; with
// decoding off the telemetry service is loaded but not subscribed, so the only difference between
// the two calls is the decoder and its CSV.
double PipelineFramesPerSecond(const std::vector<QByteArray>& frames, bool decoding,
                               const QString& root) {
    SystemClock clock;
    AppState state;
    state.config.FILE_PATH = root;
    state.capture.CompactName = QStringLiteral("FUNCUBE-1(AO-73)");
    state.chosen = {QStringLiteral("FUNCUBE-1 (AO-73)"), 39444};
    EventLines events(clock);
    TelemetryService telemetry(state, events);
    telemetry.Load(QCoreApplication::applicationDirPath(), {});
    ReceptionPipeline pipeline(state.counters, state.LastChunk, state.capture);
    if (decoding) pipeline.Subscribe(telemetry, QStringLiteral("telemetry"));
    // Chunks are KISS-encoded before the clock starts, so encoding is never timed.
    std::vector<QByteArray> chunks;
    for (const auto& f : frames)
        chunks.push_back(Kiss(f));
    const UtcDateTime now = UtcNow(clock);
    // CPU time, not wall time: the figures hold on a busy machine.
    const std::clock_t start = std::clock();
    // Every chunk gets the same timestamp, taken once before the loop.
    for (const auto& chunk : chunks)
        pipeline.Receive(chunk, now, false, true);
    // Frames per CPU second: 2000 chunks in 0.05 s of CPU time give 40000.
    return chunks.size() / (double(std::clock() - start) / CLOCKS_PER_SEC);
}

// Counts only files ending in .kss one level below root, so other files in those folders add
// nothing to the total.
qint64 CaptureBytes(const QString& root) {
    qint64 total = 0;
    for (const QFileInfo& folder : QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QFileInfo& file :
             QDir(folder.filePath()).entryInfoList({QStringLiteral("*.kss")}, QDir::Files))
            total += file.size();
    return total;
}

// The headless station as a process, fed FUNcube-1 blocks as fast as it reads them, with
// FUNcube-1 chosen (every frame decoded, printed and written to CSV) or another satellite
// chosen (no description claims the frames). Frames per second until all are recorded.
double HeadlessFramesPerSecond(const std::vector<QByteArray>& frames, const QString& satellite,
                               int count) {
    QTemporaryDir dir;
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QDir(dir.path()).mkdir(QStringLiteral("captures"));
    QFile conf(dir.filePath(QStringLiteral("conf.ini")));
    conf.open(QIODevice::WriteOnly);
    conf.write(QStringLiteral(
                   "FILE_PATH=captures\nTCP_SERVER=127.0.0.1\nTCP_PORT=%1\nTLEFILE=%2\nTLE_URL=\n")
                   .arg(server.serverPort())
                   .arg(QStringLiteral(TELMORA_SOURCE_DIR "/examples/amateur.tle"))
                   .toLatin1());
    conf.close();
    QProcess station;
    // Standard output is discarded and DISPLAY is removed from the child's environment, so the
    // station runs without a window and its printing never reaches this console.
    station.setStandardOutputFile(QProcess::nullDevice());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    station.setProcessEnvironment(environment);
    station.start(QStringLiteral(TELMORA_BINARY_DIR "/bin/telmora"),
                  {QStringLiteral("--headless"), QStringLiteral("--connect"),
                   QStringLiteral("--no-filter"), QStringLiteral("--no-forward"),
                   QStringLiteral("--satellite"), satellite, QStringLiteral("--config-dir"),
                   dir.path()});
    station.waitForStarted();
    // Returns zero when the station does not connect within 20 seconds.
    if (!server.waitForNewConnection(20000)) return 0;
    QTcpSocket* peer = server.nextPendingConnection();
    QByteArray stream;
    for (int i = 0; i < count; ++i)
        stream += Kiss(frames[std::size_t(i) % frames.size()]);
    QElapsedTimer clock;
    clock.start();
    qint64 at = 0;
    while (at < stream.size()) {
        // Writes in 64 KiB pieces only while less than 1 MiB is pending, so the station's reading
        // sets the pace and the buffer here stays bounded.
        while (peer->bytesToWrite() < (1 << 20) && at < stream.size()) {
            const qint64 n = std::min<qint64>(1 << 16, stream.size() - at);
            peer->write(stream.constData() + at, n);
            at += n;
        }
        peer->waitForBytesWritten(100);
    }
    while (peer->bytesToWrite() > 0)
        peer->waitForBytesWritten(100);
    QElapsedTimer waiting;
    waiting.start();
    // Waits up to ten minutes for the capture files to hold at least the stream's bytes.
    while (CaptureBytes(dir.filePath(QStringLiteral("captures"))) < stream.size() &&
           waiting.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // CPU seconds of the station (user + system), from /proc: wall time on a shared machine
    // says more about the neighbours than about the station.
    double cpuSeconds = 0;
    // Read before terminate, while procfs still lists the process; fields 11 and 12 after the
    // command name are user and system ticks.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(station.processId()));
    if (stat.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = stat.readAll().split(')').value(1).trimmed().split(' ');
        cpuSeconds = (fields.value(11).toDouble() + fields.value(12).toDouble()) /
                     double(sysconf(_SC_CLK_TCK));
    }
    std::printf("  %s: %d frames in %.2f s wall, %.2f s CPU\n", qPrintable(satellite), count,
                clock.elapsed() / 1000.0, cpuSeconds);
    station.terminate();
    station.waitForFinished(20000);
    // Zero when no CPU time could be read.
    return cpuSeconds > 0 ? count / cpuSeconds : 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const DescriptionSet set =
        LoadDescriptions(DecoderFolders(QCoreApplication::applicationDirPath(), {}));
    QRandomGenerator random(1);
    // The "pipeline" argument repeats the in-process pipeline ten times with decoding and skips
    // every other measurement.
    if (argc > 1 && QByteArray(argv[1]) == "pipeline") { // for a profiler: the pipeline alone
        QTemporaryDir dir;
        const auto frames = Frames(QStringLiteral("funcube"), random);
        for (int i = 0; i < 10; ++i)
            PipelineFramesPerSecond(frames, true, dir.path());
        return 0;
    }
    std::printf("telemetry decoding, %d random frames per satellite\n", kFrames);
    std::printf("%-10s %14s %16s %10s\n", "satellite", "Telmora us", "gr-satellites us", "ratio");
    std::vector<QByteArray> funcubeFrames;
    for (const auto& [parser, satellite] :
         {std::pair{QStringLiteral("funcube"), QStringLiteral("FUNcube-1")},
          std::pair{QStringLiteral("quetzal1"), QStringLiteral("Quetzal-1")},
          std::pair{QStringLiteral("mirsat1"), QStringLiteral("MIR-SAT1")}}) {
        const Description* d = nullptr;
        // The last description whose satellite name matches is used; no match ends the program
        // with status 1.
        for (const auto& candidate : set.descriptions)
            if (candidate.satellite == satellite) d = &candidate;
        if (!d) {
            std::printf("no description for %s\n", qPrintable(satellite));
            return 1;
        }
        const auto frames = Frames(parser, random);
        // The FUNcube frames are kept for the pipeline and station runs below.
        if (parser == "funcube") funcubeFrames = frames;
        constexpr int kRounds = 20;
        std::size_t values = 0;
        const std::clock_t start = std::clock();
        for (int round = 0; round < kRounds; ++round)
            for (const auto& f : frames) {
                DecodedFrame out;
                QString cause;
                DecodeFrame(*d, f, out, cause);
                values += out.values.size();
            }
        // Seconds per frame: CPU time over 20 rounds of 2000 frames, that is, divided by 40000.
        const double ours =
            double(std::clock() - start) / CLOCKS_PER_SEC / (kRounds * frames.size());
        const double theirs = PythonSecondsPerFrame(parser, frames);
        // values / (kRounds * frames.size()) is an integer average of decoded values per frame.
        std::printf("%-10s %14.2f %16.1f %9.0fx   (%zu values per frame)\n", qPrintable(satellite),
                    ours * 1e6, theirs * 1e6, theirs / ours, values / (kRounds * frames.size()));
    }
    QTemporaryDir dir;
    // Both pipeline runs share one temporary directory and the same frames.
    const double off = PipelineFramesPerSecond(funcubeFrames, false, dir.path());
    const double on = PipelineFramesPerSecond(funcubeFrames, true, dir.path());
    std::printf("reception pipeline, FUNcube-1 frames: %.0f frames/s without decoding, %.0f with "
                "decoding and CSV (%.0f %%)\n",
                off, on, 100.0 * on / off);
    constexpr int kStationFrames = 50000;
    // The two station runs differ only in the satellite name passed on the command line.
    const double headlessOff =
        HeadlessFramesPerSecond(funcubeFrames, QStringLiteral("ISS (ZARYA)"), kStationFrames);
    const double headlessOn =
        HeadlessFramesPerSecond(funcubeFrames, QStringLiteral("FUNCUBE-1 (AO-73)"), kStationFrames);
    std::printf("headless station, %d FUNcube-1 blocks: %.0f frames per CPU second with no "
                "description claiming them, "
                "%.0f decoded, printed and written to CSV (%.0f %%)\n",
                kStationFrames, headlessOff, headlessOn, 100.0 * headlessOn / headlessOff);
    return 0;
}
