#include "Commands.h"

namespace telmora::kss {

namespace {
struct Summary {
    qint64 frames = 0;
    qint64 chunkBytes = 0;
    int textRecords = 0;
    int millisecondRecords = 0;
    QStringList notes; // bytes in no frame
};

Summary Summarise(const CaptureContents& contents) {
    Summary summary;
    for (const CaptureRecording& recording : contents.recordings) {
        summary.chunkBytes += recording.chunk.size();
        ++(recording.kind == TimeRecordKind::Text ? summary.textRecords
                                                  : summary.millisecondRecords);
    }
    CaptureWalker walker;
    walker.frame = [&](qint64, KissFrame&&) { ++summary.frames; };
    walker.outside = [&](qint64, const QString& what, QByteArrayView bytes) {
        summary.notes.append(
            bytes.isEmpty() ? what : QStringLiteral("%1 bytes %2").arg(bytes.size()).arg(what));
    };
    WalkFrames(contents, walker);
    return summary;
}

QString RecordKinds(const Summary& summary) {
    if (summary.millisecondRecords == 0) return QStringLiteral("text time records");
    if (summary.textRecords == 0) return QStringLiteral("8-byte time records");
    return QStringLiteral("%1 text and %2 8-byte time records")
        .arg(summary.textRecords)
        .arg(summary.millisecondRecords);
}

bool InfoFile(const QString& path, Output& io) {
    CaptureContents contents;
    if (!ReadCapture(path, contents, io)) return false;
    const Summary summary = Summarise(contents);
    const auto& recordings = contents.recordings;
    io.out << path << '\n';
    io.out << "  recordings:   " << recordings.size();
    if (!recordings.isEmpty()) io.out << " (" << RecordKinds(summary) << ')';
    io.out << '\n';
    io.out << "  frames:       " << summary.frames << '\n';
    io.out << "  bytes:        " << summary.chunkBytes << " received, " << contents.fileBytes
           << " in the file\n";
    if (!recordings.isEmpty()) {
        io.out << "  first:        " << TimestampTextOfMs(recordings.front().utcMs) << " UTC\n";
        io.out << "  last:         " << TimestampTextOfMs(recordings.back().utcMs) << " UTC\n";
    }
    if (!summary.notes.isEmpty())
        io.out << "  not in frames: " << summary.notes.join(QStringLiteral("; ")) << '\n';
    io.out << "  damaged tail: "
           << (contents.HasTornTail() ? TornTailDetail(contents) : QStringLiteral("none")) << '\n';
    io.out.flush();
    if (!contents.HasTornTail()) return true;
    io.Error(path + QStringLiteral(": ") + TornTailText(contents));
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
