// The byte stream of a KISS server: cut into frames by the deframer, in one piece and in
// chunks of every size, and each data frame decoded as AX.25 into its monitor line.
#include "FuzzSupport.h"
#include "reception/Ax25.h"
#include "reception/KissDeframer.h"
#include "reception/MonitorLine.h"

#include <vector>

using namespace telmora;

namespace {

struct Cut {
    std::vector<KissFrame> frames;
    std::size_t strayBytes = 0;
};

Cut Deframe(const char* data, std::size_t size, std::size_t chunkSize) {
    Cut cut;
    KissDeframer deframer;
    const auto sink = [&cut](KissFrame&& frame) { cut.frames.push_back(std::move(frame)); };
    const auto stray = [&cut](QByteArrayView bytes) {
        cut.strayBytes += static_cast<std::size_t>(bytes.size());
    };
    for (std::size_t at = 0; at < size; at += chunkSize)
        deframer.Feed(data + at, std::min(chunkSize, size - at), sink, stray);
    FUZZ_CHECK(deframer.framesOut == cut.frames.size());
    return cut;
}

bool SameFrames(const std::vector<KissFrame>& a, const std::vector<KissFrame>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].TypeByte() != b[i].TypeByte() || a[i].data != b[i].data) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the chunk size the rest arrives in; the state must survive it.
    const std::size_t chunkSize = 1 + bytes[0] % 64;
    const char* data = reinterpret_cast<const char*>(bytes + 1);
    --size;

    const Cut whole = Deframe(data, size, size == 0 ? 1 : size);
    const Cut chunked = Deframe(data, size, chunkSize);
    FUZZ_CHECK(SameFrames(whole.frames, chunked.frames));
    FUZZ_CHECK(whole.strayBytes == chunked.strayBytes);

    for (const KissFrame& frame : whole.frames) {
        FUZZ_CHECK(frame.data.size() < KissDeframer::kMaxFrameBytes);
        MonitorLine(QStringLiteral("2020-11-14 12:34:56.789"), frame);
        Ax25Frame decoded;
        QString reason;
        if (DecodeAx25(frame.data, decoded, reason)) {
            FUZZ_CHECK(decoded.digipeaters.size() <= kMaxDigipeaters);
            FUZZ_CHECK(!MonitorText(decoded).isEmpty());
        } else {
            FUZZ_CHECK(!reason.isEmpty());
        }
    }
    // The same bytes as one AX.25 frame, without KISS around them.
    MonitorText(QByteArrayView(data, static_cast<qsizetype>(size)));
    return 0;
}
