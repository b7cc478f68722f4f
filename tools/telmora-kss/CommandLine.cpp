/*
 * Shared plumbing for the telmora-kss commands: messages to stderr, the help text, option
 * splitting, and streaming a capture file through a CaptureFileScanner. ScanCapture drives the
 * scanner and hands each recording head and each chunk piece to optional callbacks. WalkCapture
 * puts a CaptureFrameWalk on top of ScanCapture and calls Finish once the scan succeeds. Output is
 * written through a QSaveFile: OpenOutput checks the target and opens it, the caller writes, and
 * CommitOutput renames it into place or discards it.
 */
#include "Commands.h"

#include "common/AtomicWrite.h"

#include <QFileInfo>
#include <QSaveFile>

namespace telmora::kss {

void Output::Error(const QString& text) {
    // Flushed at once so the message shows up even when stdout output comes after it.
    err << "telmora-kss: " << text << '\n';
    err.flush();
}

// Commands return this directly, as in "return io.Usage(...)", so a bad command line ends with
// status 2.
int Output::Usage(const QString& text) {
    Error(text);
    err << "Try 'telmora-kss --help'.\n";
    err.flush();
    return kUsageError;
}

QString UsageText() {
    return QStringLiteral(
        "Usage: telmora-kss COMMAND [OPTION]... FILE...\n"
        "Reads, converts and serves Telmora capture files (.kss).\n"
        "\n"
        "Commands:\n"
        "  dump [--hex] FILE...           one line per KISS frame: its reception time and its\n"
        "                                 AX.25 monitor text; --hex adds the frame's bytes\n"
        "  info FILE...                   recordings, frames, bytes, first and last time and a\n"
        "                                 damaged tail, if any\n"
        "  export --to pcap|gr-kiss FILE... -o OUT [--force]\n"
        "                                 the frames as a pcap file (link type 202, AX.25 KISS)\n"
        "                                 or a gr-satellites timestamped KISS file\n"
        "  import --from gr-kiss FILE -o OUT.kss [--force]\n"
        "                                 a gr-satellites timestamped KISS file as a capture file\n"
        "  replay FILE --port P [--host ADDRESS] [--speed X]\n"
        "                                 a KISS TCP server that sends the recorded chunks to\n"
        "                                 the first client, spaced as recorded divided by X\n"
        "                                 (default 1; 0: at once), on 127.0.0.1 by default;\n"
        "                                 port 0 picks a free port\n"
        "  decode FILE... [--csv|--json] [--satellite NAME] [--decoder FILE]\n"
        "                                 the telemetry values of the frames, one line per\n"
        "                                 frame; the description is the one whose frame rule\n"
        "                                 claims the frame, else the satellite's of --satellite\n"
        "                                 or of the capture's folder; --decoder forces one\n"
        "\n"
        "  --help                         this text\n"
        "  --version                      the program's name and version\n"
        "\n"
        "Exit status: 0 done, 1 a file could not be read or written or is damaged,\n"
        "2 a wrong command line.\n");
}

// parsed is reset first, so nothing from an earlier call survives. A flag written with a value,
// such as "--csv=1", fails as an unknown option unless the name is also a value option. A repeated
// value option keeps its last value.
bool ParseArguments(const QStringList& args, const QStringList& valueOptions,
                    const QStringList& flagOptions, Arguments& parsed, QString& error) {
    parsed = Arguments{};
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // A lone "-" and anything after "--" count as files even if they begin with '-'.
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            parsed.files.append(arg);
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        const qsizetype equals = arg.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? arg : arg.left(equals);
        if (flagOptions.contains(name) && equals < 0) {
            parsed.flags.insert(name);
        } else if (valueOptions.contains(name)) {
            if (equals >= 0) {
                parsed.values.insert(name, arg.mid(equals + 1));
            } else if (i + 1 < args.size()) {
                parsed.values.insert(name, args[++i]);
            } else {
                error = QStringLiteral("option '%1' needs a value").arg(name);
                return false;
            }
        } else {
            error = QStringLiteral("unknown option '%1'").arg(arg);
            return false;
        }
    }
    return true;
}

bool OpenCapture(const QString& path, CaptureFileScanner& file, Output& io) {
    QString error;
    if (!file.Open(path, error)) {
        io.Error(path + QStringLiteral(": ") + error);
        return false;
    }
    return true;
}

// tail is assigned only when the scan reaches End. On Failed it is left untouched.
bool ScanCapture(const QString& path, const CaptureVisitor& visitor, CaptureTail& tail,
                 Output& io) {
    CaptureFileScanner file;
    if (!OpenCapture(path, file, io)) return false;
    CaptureScanner& scanner = file.Scanner();
    for (;;) {
        switch (scanner.Next()) {
        case CaptureScanner::Step::Recording:
            // Either callback may be left empty, and that kind of step is then skipped.
            if (visitor.recording) visitor.recording(scanner.Head());
            break;
        case CaptureScanner::Step::Bytes:
            if (visitor.bytes) visitor.bytes(scanner.Bytes());
            break;
        case CaptureScanner::Step::End:
            tail = scanner.Tail();
            return true;
        case CaptureScanner::Step::Failed:
            io.Error(path + QStringLiteral(": ") + scanner.Error());
            return false;
        }
    }
}

// The lambdas capture walk by reference, and walk lives until the scan returns. Finish is reached
// only after a complete scan, so a failed read never flushes a partial frame.
bool WalkCapture(const QString& path, const CaptureWalker& walker, CaptureTail& tail, Output& io) {
    CaptureFrameWalk walk(walker);
    CaptureVisitor visitor;
    visitor.recording = [&](const CaptureRecording& head) { walk.Recording(head.utcMs); };
    visitor.bytes = [&](QByteArrayView bytes) { walk.Chunk(bytes); };
    if (!ScanCapture(path, visitor, tail, io)) return false;
    walk.Finish();
    return true;
}

QString TornTailDetail(const CaptureTail& tail) {
    return QStringLiteral("a time record cut short at offset %1 (%2 bytes)")
        .arg(tail.tornTailOffset)
        .arg(tail.tornTailBytes);
}

QString TornTailText(const CaptureTail& tail) {
    return QStringLiteral("damaged tail: ") + TornTailDetail(tail);
}

// Example: 20 bytes give two rows, at offsets 0000 (16 bytes) and 0010 (4 bytes). Empty input
// gives an empty string.
QString HexRows(QByteArrayView bytes) {
    constexpr qsizetype kPerRow = 16;
    QString rows;
    for (qsizetype row = 0; row < bytes.size(); row += kPerRow) {
        const QByteArrayView part = bytes.sliced(row, std::min(kPerRow, bytes.size() - row));
        QString hex, printable;
        for (const char byte : part) {
            const auto b = static_cast<quint8>(byte);
            hex += QStringLiteral("%1 ").arg(b, 2, 16, QLatin1Char('0'));
            // Only printable ASCII, 0x20 through 0x7E, appears in the right-hand column. Every
            // other byte shows as '.'.
            printable += b >= 0x20 && b <= 0x7E ? QLatin1Char(byte) : QLatin1Char('.');
        }
        rows += QStringLiteral("  %1  %2 |%3|\n")
                    .arg(row, 4, 16, QLatin1Char('0'))
                    .arg(hex, -static_cast<int>(3 * kPerRow))
                    .arg(printable);
    }
    return rows;
}

// The checks run in order: an existing path without overwrite, then the kind of target, and only
// then the open. A refused target therefore never gets a temporary file.
bool OpenOutput(const QString& path, bool overwrite, QSaveFile& file, Output& io) {
    if (!overwrite && QFileInfo::exists(path)) {
        io.Error(path + QStringLiteral(": exists; not replaced (--force replaces it)"));
        return false;
    }
    // Only a regular file (or none) is replaced: a device, fifo or folder at the path, or a
    // link to one or to nothing, is refused.
    if (const int refused = CheckWriteTarget(QFile::encodeName(path).toStdString())) {
        io.Error(path + QStringLiteral(": ") +
                 QString::fromLocal8Bit(WriteErrorText(refused).c_str()));
        return false;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly)) {
        io.Error(path + QStringLiteral(": ") + file.errorString());
        return false;
    }
    return true;
}

bool CommitOutput(const QString& path, QSaveFile& file, Output& io) {
    // A write error recorded while writing skips the commit, so a partly written file never
    // replaces the target.
    if (file.error() == QFileDevice::NoError && file.commit()) return true;
    io.Error(path + QStringLiteral(": ") + file.errorString());
    // Discards the temporary file, which leaves any earlier file at the path as it was.
    file.cancelWriting();
    return false;
}

} // namespace telmora::kss
