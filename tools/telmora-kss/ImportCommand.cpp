#include "Commands.h"
#include "reception/GrKissFile.h"
#include "reception/KissEncoder.h"

#include <QFile>
#include <QFileInfo>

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
    QList<TimedFrame> frames;
    if (!ParseGrKiss(file.readAll(), frames, error)) {
        io.Error(path + QStringLiteral(": ") + error + QStringLiteral("; nothing imported"));
        return kFailed;
    }
    // One recording per frame, the frame as a modem would have sent it.
    QByteArray capture;
    for (const TimedFrame& timed : frames)
        capture += TextTimeRecord(timed.utcMs) + KissEncode(timed.frame);
    if (!WriteOutput(outPath, capture, arguments.flags.contains(QStringLiteral("--force")), io))
        return kFailed;
    io.out << frames.size() << (frames.size() == 1 ? " frame" : " frames") << " written to "
           << outPath << '\n';
    return kOk;
}

} // namespace telmora::kss
