/*
 * Prints a summary for each capture file: its recordings and their time-record kinds, its frames,
 * the bytes received against the file's size, the first and last recording times, the bytes found
 * outside frames and any damaged tail. InfoFile scans the file with a CaptureVisitor. It hands
 * each recording head and each byte chunk on to a CaptureFrameWalk, whose walker callbacks count
 * the frames and collect the notes.
 */
#include "Commands.h"

namespace telmora::kss {

namespace {
// Notes past this many are only counted, then shown as one "and N more" entry.
constexpr int kMostNotes = 20;

struct Summary {
    qint64 recordings = 0;
    qint64 frames = 0;
    qint64 chunkBytes = 0;
    qint64 textRecords = 0;
    qint64 millisecondRecords = 0;
    // These are the times of the first and last recording heads in file order, not the earliest
    // and latest times.
    qint64 firstMs = 0;
    qint64 lastMs = 0;
    QStringList notes; // bytes in no frame, the first kMostNotes of them
    qint64 moreNotes = 0;
};

// This is called only when there is at least one recording, so a zero count of one kind means all
// are the other kind. With 3 text and 2 8-byte records it gives "3 text and 2 8-byte time
// records".
QString RecordKinds(const Summary& summary) {
    if (summary.millisecondRecords == 0) return QStringLiteral("text time records");
    if (summary.textRecords == 0) return QStringLiteral("8-byte time records");
    return QStringLiteral("%1 text and %2 8-byte time records")
        .arg(summary.textRecords)
        .arg(summary.millisecondRecords);
}

bool InfoFile(const QString& path, Output& io) {
    Summary summary;
    CaptureWalker walker;
    walker.frame = [&](qint64, KissFrame&&) { ++summary.frames; };
    walker.outside = [&](qint64, const QString& what, QByteArrayView bytes) {
        if (summary.notes.size() >= kMostNotes) {
            ++summary.moreNotes;
            return;
        }
        summary.notes.append(
            bytes.isEmpty() ? what : QStringLiteral("%1 bytes %2").arg(bytes.size()).arg(what));
    };
    CaptureFrameWalk walk(walker);
    CaptureVisitor visitor;
    visitor.recording = [&](const CaptureRecording& head) {
        // The post-increment sees 0 only on the first recording, so firstMs is set once.
        if (summary.recordings++ == 0) summary.firstMs = head.utcMs;
        summary.lastMs = head.utcMs;
        ++(head.kind == TimeRecordKind::Text ? summary.textRecords : summary.millisecondRecords);
        walk.Recording(head.utcMs);
    };
    visitor.bytes = [&](QByteArrayView bytes) {
        summary.chunkBytes += bytes.size();
        walk.Chunk(bytes);
    };
    CaptureTail tail;
    // On a failed scan nothing is printed for this file, and the frame walk is finished only after
    // a whole scan.
    if (!ScanCapture(path, visitor, tail, io)) return false;
    walk.Finish();
    if (summary.moreNotes > 0)
        summary.notes.append(QStringLiteral("and %1 more").arg(summary.moreNotes));

    io.out << path << '\n';
    io.out << "  recordings:   " << summary.recordings;
    if (summary.recordings > 0) io.out << " (" << RecordKinds(summary) << ')';
    io.out << '\n';
    io.out << "  frames:       " << summary.frames << '\n';
    io.out << "  bytes:        " << summary.chunkBytes << " received, " << tail.fileBytes
           << " in the file\n";
    if (summary.recordings > 0) {
        io.out << "  first:        " << TimestampTextOfMs(summary.firstMs) << " UTC\n";
        io.out << "  last:         " << TimestampTextOfMs(summary.lastMs) << " UTC\n";
    }
    if (!summary.notes.isEmpty())
        io.out << "  not in frames: " << summary.notes.join(QStringLiteral("; ")) << '\n';
    io.out << "  damaged tail: "
           << (tail.HasTornTail() ? TornTailDetail(tail) : QStringLiteral("none")) << '\n';
    io.out.flush();
    if (!tail.HasTornTail()) return true;
    io.Error(path + QStringLiteral(": ") + TornTailText(tail));
    return false;
}
} // namespace

int Info(const QStringList& args, Output& io) {
    Arguments arguments;
    QString error;
    if (!ParseArguments(args, {}, {}, arguments, error))
        return io.Usage(QStringLiteral("info: ") + error);
    if (arguments.files.isEmpty()) return io.Usage(QStringLiteral("info: no file given"));
    int status = kOk;
    for (const QString& path : arguments.files)
        if (!InfoFile(path, io)) status = kFailed;
    return status;
}

} // namespace telmora::kss
