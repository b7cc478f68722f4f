// Capture files as the capture-file tools read them: this program's recordings with text or
// millisecond time records, and gr-satellites' timestamped KISS files.
#include "FuzzSupport.h"
#include "reception/CaptureFileFormat.h"
#include "reception/GrKissFile.h"

using namespace telmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    CaptureContents contents;
    QString error;
    if (ParseCapture(bytes, contents, error)) {
        FUZZ_CHECK(contents.fileBytes == static_cast<qint64>(size));
        qint64 previous = -1;
        for (const CaptureRecording& recording : contents.recordings) {
            FUZZ_CHECK(recording.offset > previous && recording.offset < contents.fileBytes);
            previous = recording.offset;
        }
        CaptureWalker walker;
        walker.frame = [](qint64, KissFrame&&) {};
        walker.outside = [](qint64, const QString&, QByteArrayView) {};
        WalkFrames(contents, walker);
    } else {
        FUZZ_CHECK(!error.isEmpty());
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
