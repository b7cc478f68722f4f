#include "Commands.h"
#include "reception/GrKissFile.h"
#include "reception/PcapWriter.h"

namespace telmora::kss {

namespace {
constexpr quint8 kDataFrame = 0;

enum class Format { Pcap, GrKiss };

// A walker that writes each frame of a capture in the chosen format. gr-satellites reads
// data frames only, so other KISS commands are left out of its files.
CaptureWalker FrameWriter(Format format, QSaveFile& output, qint64& written, qint64& skipped) {
    CaptureWalker walker;
    walker.frame = [format, &output, &written, &skipped](qint64 utcMs, KissFrame&& frame) {
        if (format == Format::Pcap) {
            output.write(PcapRecord(utcMs, frame));
        } else if (frame.command == kDataFrame) {
            output.write(GrKissRecord(utcMs, frame));
        } else {
            ++skipped;
            return;
        }
        ++written;
    };
    return walker;
}

// Whether a file begins as a capture; says why not.
bool BeginsAsCapture(const QString& path, Output& io) {
    CaptureFileScanner file;
    if (!OpenCapture(path, file, io)) return false;
    if (file.Scanner().Next() != CaptureScanner::Step::Failed) return true;
    io.Error(path + QStringLiteral(": ") + file.Scanner().Error());
    return false;
}
} // namespace

int Export(const QStringList& args, Output& io) {
    Arguments arguments;
    QString error;
    if (!ParseArguments(args, {QStringLiteral("--to"), QStringLiteral("-o")},
                        {QStringLiteral("--force")}, arguments, error))
        return io.Usage(QStringLiteral("export: ") + error);
    const QString to = arguments.Value(QStringLiteral("--to"));
    if (to != QLatin1String("pcap") && to != QLatin1String("gr-kiss"))
        return io.Usage(QStringLiteral("export: --to must be pcap or gr-kiss"));
    const QString outPath = arguments.Value(QStringLiteral("-o"));
    if (outPath.isEmpty()) return io.Usage(QStringLiteral("export: no output file (-o OUT)"));
    if (arguments.files.isEmpty()) return io.Usage(QStringLiteral("export: no file given"));

    const Format format = to == QLatin1String("pcap") ? Format::Pcap : Format::GrKiss;
    // Every input must be a capture before anything is written; a damaged tail still lets
    // the whole recordings in front of it through. Frames go out as they are read.
    for (const QString& path : arguments.files)
        if (!BeginsAsCapture(path, io)) return kFailed;
    QSaveFile output;
    if (!OpenOutput(outPath, arguments.flags.contains(QStringLiteral("--force")), output, io))
        return kFailed;
    if (format == Format::Pcap) output.write(PcapFileHeader());
    qint64 written = 0, skipped = 0;
    const CaptureWalker walker = FrameWriter(format, output, written, skipped);
    QList<CaptureTail> tails;
    for (const QString& path : arguments.files) {
        CaptureTail tail;
        if (!WalkCapture(path, walker, tail, io)) {
            output.cancelWriting();
            return kFailed;
        }
        tails.append(tail);
    }
    if (!CommitOutput(outPath, output, io)) return kFailed;

    io.out << written << (written == 1 ? " frame" : " frames") << " written to " << outPath << '\n';
    if (skipped > 0) io.out << skipped << " KISS command frames left out (not data)\n";
    int status = kOk;
    for (qsizetype i = 0; i < tails.size(); ++i)
        if (tails[i].HasTornTail()) {
            io.Error(arguments.files[i] + QStringLiteral(": ") + TornTailText(tails[i]));
            status = kFailed;
        }
    return status;
}

} // namespace telmora::kss
