// Capture files as the capture-file tools read them: this program's recordings with text or
// millisecond time records, and gr-satellites' timestamped KISS files.
#include "FuzzSupport.h"
#include "reception/CaptureFileFormat.h"
#include "reception/GrKissFile.h"

#include <algorithm>
#include <cstring>

using namespace telmora;

// Runs once per input that libFuzzer generates. The same bytes go through three paths: one whole
// parse, one piecewise scan, and one gr-satellites KISS round trip.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    CaptureContents contents;
    QString error;
    // A successful parse must account for every byte of the input. Recording offsets must rise
    // strictly and stay inside the file; previous starts at -1 so that a recording at offset 0
    // passes.
    if (ParseCapture(bytes, contents, error)) {
        FUZZ_CHECK(contents.fileBytes == static_cast<qint64>(size));
        qint64 previous = -1;
        for (const CaptureRecording& recording : contents.recordings) {
            FUZZ_CHECK(recording.offset > previous && recording.offset < contents.fileBytes);
            previous = recording.offset;
        }
        // Both callbacks discard what they get. Walking the frames of any parsed contents only has
        // to finish without a failed check.
        CaptureWalker walker;
        walker.frame = [](qint64, KissFrame&&) {};
        walker.outside = [](qint64, const QString&, QByteArrayView) {};
        WalkFrames(contents, walker);
    } else {
        // A refused file must always come with error text.
        FUZZ_CHECK(!error.isEmpty());
    }

    // Read piece by piece, a few bytes at a time, the file is the same capture.
    qsizetype at = 0;
    CaptureScanner scanner(
        [&](char* out, qint64 wanted, QString&) -> qint64 {
            const qint64 n = std::min<qint64>(wanted, bytes.size() - at);
            std::memcpy(out, bytes.data() + at, static_cast<size_t>(n));
            at += n;
            return n;
        },
        7);
    // The whole-file result and error are taken again here, as the reference that each scanner
    // step is compared against.
    const bool whole = ParseCapture(bytes, contents, error);
    // The index -1 means no recording head has been seen yet. `chunk` gathers the bytes that came
    // since the last head.
    qsizetype recording = -1;
    QByteArray chunk;
    for (bool more = true; more;) {
        switch (scanner.Next()) {
        // A new head closes the previous recording, so the gathered bytes must equal that
        // recording's chunk from the whole parse. The head's offset and time must then match the
        // next recording.
        case CaptureScanner::Step::Recording:
            FUZZ_CHECK(whole);
            if (recording >= 0) FUZZ_CHECK(chunk == contents.recordings[recording].chunk);
            ++recording;
            FUZZ_CHECK(recording < contents.recordings.size());
            FUZZ_CHECK(scanner.Head().offset == contents.recordings[recording].offset);
            FUZZ_CHECK(scanner.Head().utcMs == contents.recordings[recording].utcMs);
            chunk.clear();
            break;
        // The bytes of one recording may arrive in any number of pieces; only their concatenation
        // is compared.
        case CaptureScanner::Step::Bytes:
            chunk += scanner.Bytes().toByteArray();
            break;
        // At the end the last chunk is closed, the count of recordings seen must equal the count
        // from the whole parse, and the torn-tail offset must agree.
        case CaptureScanner::Step::End:
            FUZZ_CHECK(whole);
            if (recording >= 0) FUZZ_CHECK(chunk == contents.recordings[recording].chunk);
            FUZZ_CHECK(recording + 1 == contents.recordings.size());
            FUZZ_CHECK(scanner.Tail().tornTailOffset == contents.tornTailOffset);
            more = false;
            break;
        case CaptureScanner::Step::Failed:
            // The scanner may fail only where the whole parse failed, and it must fail with the
            // same error text.
            FUZZ_CHECK(!whole && scanner.Error() == error);
            more = false;
            break;
        }
    }

    // A gr-satellites file that reads, written again, reads as the same frames.
    QList<TimedFrame> frames;
    if (ParseGrKiss(bytes, frames, error)) {
        QByteArray again;
        for (const TimedFrame& timed : frames)
            again += GrKissRecord(timed.utcMs, timed.frame);
        QList<TimedFrame> reread;
        FUZZ_CHECK(ParseGrKiss(again, reread, error));
        FUZZ_CHECK(reread.size() == frames.size());
        for (qsizetype i = 0; i < frames.size(); ++i) {
            FUZZ_CHECK(reread[i].utcMs == frames[i].utcMs);
            FUZZ_CHECK(reread[i].frame.TypeByte() == frames[i].frame.TypeByte());
            FUZZ_CHECK(reread[i].frame.data == frames[i].frame.data);
        }
    }
    return 0;
}
