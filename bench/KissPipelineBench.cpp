// The KISS frame pipeline: frames per second through the deframer for 256-byte frames fed
// in chunks of several sizes, the AX.25 monitor text per frame, and a capture file read back
// and walked frame by frame (what telmora-kss dump does, without printing).
#include "reception/CaptureFileFormat.h"
#include "reception/KissDeframer.h"
#include "reception/KissEncoder.h"
#include "reception/MonitorLine.h"
#include "support/Ax25Frames.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace telmora;
using namespace telmora::testing;

namespace {
constexpr int kFrames = 1000000;

// A UI frame of 256 bytes in all, with info bytes of every value (so some need escaping).
QByteArray Frame256() {
    QByteArray info;
    for (int i = 0; info.size() < 256 - 16; ++i)
        info += static_cast<char>(i * 37);
    return Ax25UiFrame(Ax25AddressField("CQ", 0) + Ax25AddressField("N0CALL", 7, true), info);
}

void Deframe(int chunkSize) {
    const QByteArray wire = KissEncode({0, 0, Frame256()});
    QByteArray stream;
    const int perBlock = 4096;
    for (int i = 0; i < perBlock; ++i)
        stream += wire;
    KissDeframer deframer;
    qint64 bytes = 0;
    const KissDeframer::FrameSink sink = [&](KissFrame&& frame) { bytes += frame.data.size(); };
    QElapsedTimer timer;
    timer.start();
    for (int block = 0; block < kFrames / perBlock; ++block)
        for (qsizetype at = 0; at < stream.size(); at += chunkSize)
            deframer.Feed(
                stream.constData() + at,
                static_cast<std::size_t>(std::min<qsizetype>(chunkSize, stream.size() - at)), sink);
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf(
        "deframer, chunks of %5d bytes: %10.0f frames/s, %7.1f MB/s on the wire, %6.0f ns/frame\n",
        chunkSize, deframer.framesOut / seconds,
        stream.size() * (kFrames / perBlock) / seconds / 1e6, seconds * 1e9 / deframer.framesOut);
    if (bytes == 0) std::printf("(no frames)\n");
}

void Monitor() {
    const KissFrame frame{0, 0, Frame256()};
    const QString timestamp = QStringLiteral("2020-11-14 12:34:56.789");
    qsizetype length = 0;
    QElapsedTimer timer;
    timer.start();
    const int n = kFrames / 4;
    for (int i = 0; i < n; ++i)
        length += MonitorLine(timestamp, frame).size();
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf(
        "monitor line of a 256-byte frame:       %10.0f lines/s, %6.0f ns/line (%lld chars)\n",
        n / seconds, seconds * 1e9 / n, static_cast<long long>(length / n));
}

void ReadCapture() {
    // 100,000 recordings of one frame each, as a station writes them.
    const QByteArray recording = TextTimeRecord(1605357296789LL) + KissEncode({0, 0, Frame256()});
    QByteArray file;
    const int recordings = 100000;
    file.reserve(recording.size() * recordings);
    for (int i = 0; i < recordings; ++i)
        file += recording;
    QElapsedTimer timer;
    timer.start();
    CaptureContents contents;
    QString error;
    ParseCapture(file, contents, error);
    const double parsed = timer.nsecsElapsed() / 1e9;
    qint64 frames = 0;
    WalkFrames(contents, {[&](qint64, KissFrame&&) { ++frames; }, {}});
    const double walked = timer.nsecsElapsed() / 1e9;
    std::printf("capture of %.1f MB, %d recordings: parsed in %.3f s, walked in %.3f s more: "
                "%10.0f frames/s\n",
                file.size() / 1e6, recordings, parsed, walked - parsed, frames / walked);
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    for (int chunkSize : {1, 64, 256, 1500, 65536})
        Deframe(chunkSize);
    Monitor();
    ReadCapture();
    return 0;
}
