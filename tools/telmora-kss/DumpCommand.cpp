/*
 * Prints each capture file's frames as timestamped monitor lines, with hex rows under each when
 * --hex is given, and shows bytes that fall in no frame as bracketed notes. Dump calls DumpFile
 * once per path, headed by the path when there are several. DumpFile drives a CaptureWalker whose
 * callbacks write to io.out, then reports a damaged tail on the error stream.
 */
#include "Commands.h"
#include "reception/MonitorLine.h"

namespace telmora::kss {

namespace {
// With three bytes the note reads "[3 bytes " then what then "]"; with one byte the word is
// "byte", and with none only what is bracketed.
QString BytesOutsideText(const QString& what, QByteArrayView bytes) {
    if (bytes.isEmpty()) return QLatin1Char('[') + what + QLatin1Char(']');
    return QStringLiteral("[%1 %2 %3]")
        .arg(bytes.size())
        .arg(bytes.size() == 1 ? QStringLiteral("byte") : QStringLiteral("bytes"), what);
}

// Prints one file's frames; false when the file could not be read or has a damaged tail.
bool DumpFile(const QString& path, bool hex, Output& io) {
    CaptureWalker walker;
    walker.frame = [&](qint64 utcMs, KissFrame&& frame) {
        io.out << MonitorLine(TimestampTextOfMs(utcMs), frame) << '\n';
        // The hex rows start with the frame's type byte, so they show the frame's type as well as
        // its data.
        if (hex) io.out << HexRows(QByteArray(1, static_cast<char>(frame.TypeByte())) + frame.data);
    };
    walker.outside = [&](qint64 utcMs, const QString& what, QByteArrayView bytes) {
        io.out << TimestampTextOfMs(utcMs) << " UTC " << BytesOutsideText(what, bytes) << '\n';
        if (hex) io.out << HexRows(bytes);
    };
    CaptureTail tail;
    const bool read = WalkCapture(path, walker, tail, io);
    io.out.flush();
    if (!read) return false;
    if (!tail.HasTornTail()) return true;
    io.Error(path + QStringLiteral(": ") + TornTailText(tail));
    return false;
}
} // namespace

int Dump(const QStringList& args, Output& io) {
    Arguments arguments;
    QString error;
    if (!ParseArguments(args, {}, {QStringLiteral("--hex")}, arguments, error))
        return io.Usage(QStringLiteral("dump: ") + error);
    if (arguments.files.isEmpty()) return io.Usage(QStringLiteral("dump: no file given"));
    const bool hex = arguments.flags.contains(QStringLiteral("--hex"));
    const bool several = arguments.files.size() > 1;
    int status = kOk;
    for (const QString& path : arguments.files) {
        if (several) io.out << "==> " << path << " <==\n";
        // A failing file sets kFailed, but the loop still dumps the files after it.
        if (!DumpFile(path, hex, io)) status = kFailed;
    }
    return status;
}

} // namespace telmora::kss
