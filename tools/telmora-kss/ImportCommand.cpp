#include "Commands.h"
#include "reception/GrKissFile.h"
#include "reception/KissEncoder.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace telmora::kss {

int Import(const QStringList& args, Output& io) {
    Arguments arguments;
    QString error;
    if (!ParseArguments(args, {QStringLiteral("--from"), QStringLiteral("-o")},
                        {QStringLiteral("--force")}, arguments, error))
        return io.Usage(QStringLiteral("import: ") + error);
    if (arguments.Value(QStringLiteral("--from")) != QLatin1String("gr-kiss"))
        return io.Usage(QStringLiteral("import: --from must be gr-kiss"));
    const QString outPath = arguments.Value(QStringLiteral("-o"));
    if (outPath.isEmpty()) return io.Usage(QStringLiteral("import: no output file (-o OUT.kss)"));
    if (arguments.files.size() != 1) return io.Usage(QStringLiteral("import: give one file"));
    const QString& path = arguments.files.front();

    // A fifo or a device would never end (and opening a fifo waits for a writer).
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        io.Error(path + QStringLiteral(": not a regular file"));
        return kFailed;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        io.Error(path + QStringLiteral(": ") + file.errorString());
        return kFailed;
    }
    // Read and written piece by piece: one recording per frame, the frame as a modem would
    // have sent it. The output takes the place of a file there only when the whole input
    // was sound.
    QSaveFile output;
    if (!OpenOutput(outPath, arguments.flags.contains(QStringLiteral("--force")), output, io))
        return kFailed;
    GrKissReader reader;
    const GrKissReader::FrameSink write = [&output](TimedFrame&& timed) {
        output.write(TextTimeRecord(timed.utcMs) + KissEncode(timed.frame));
    };
    constexpr qint64 kBlockBytes = 256 * 1024;
    QByteArray block(kBlockBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(block.data(), kBlockBytes);
        if (got < 0) {
            io.Error(path + QStringLiteral(": ") + file.errorString() +
                     QStringLiteral("; nothing imported"));
            output.cancelWriting();
            return kFailed;
        }
        if (got == 0 || !reader.Feed(QByteArrayView(block.constData(), got), write)) break;
    }
    if (!reader.Finish()) {
        io.Error(path + QStringLiteral(": ") + reader.Error() +
                 QStringLiteral("; nothing imported"));
        output.cancelWriting();
        return kFailed;
    }
    if (!CommitOutput(outPath, output, io)) return kFailed;
    const qint64 frames = reader.Frames();
    io.out << frames << (frames == 1 ? " frame" : " frames") << " written to " << outPath << '\n';
    return kOk;
}

} // namespace telmora::kss
