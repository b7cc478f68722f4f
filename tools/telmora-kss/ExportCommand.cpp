#include "Commands.h"
#include "reception/GrKissFile.h"
#include "reception/PcapWriter.h"

namespace telmora::kss {

namespace {
constexpr quint8 kDataFrame = 0;

enum class Format { Pcap, GrKiss };

// Appends one file's frames in the chosen format. gr-satellites reads data frames only, so
// other KISS commands are left out of its files.
void AppendFrames(const CaptureContents& contents, Format format, QByteArray& output,
                  qint64& written, qint64& skipped) {
    CaptureWalker walker;
    walker.frame = [&](qint64 utcMs, KissFrame&& frame) {
        if (format == Format::Pcap) {
            output += PcapRecord(utcMs, frame);
        } else if (frame.command == kDataFrame) {
            output += GrKissRecord(utcMs, frame);
        } else {
            ++skipped;
            return;
        }
        ++written;
    };
    WalkFrames(contents, walker);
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
    // the whole recordings in front of it through.
    QList<CaptureContents> inputs;
    for (const QString& path : arguments.files) {
        CaptureContents contents;
        if (!ReadCapture(path, contents, io)) return kFailed;
        inputs.append(std::move(contents));
    }
    QByteArray output = format == Format::Pcap ? PcapFileHeader() : QByteArray();
    qint64 written = 0, skipped = 0;
    for (const CaptureContents& contents : inputs)
        AppendFrames(contents, format, output, written, skipped);
    if (!WriteOutput(outPath, output, arguments.flags.contains(QStringLiteral("--force")), io))
        return kFailed;

    io.out << written << (written == 1 ? " frame" : " frames") << " written to " << outPath << '\n';
    if (skipped > 0) io.out << skipped << " KISS command frames left out (not data)\n";
    int status = kOk;
    for (qsizetype i = 0; i < inputs.size(); ++i)
        if (inputs[i].HasTornTail()) {
            io.Error(arguments.files[i] + QStringLiteral(": ") + TornTailText(inputs[i]));
            status = kFailed;
        }
    return status;
}

} // namespace telmora::kss
