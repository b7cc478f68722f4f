#include "Commands.h"

#include "common/AtomicWrite.h"

#include <QFileInfo>
#include <QSaveFile>

namespace telmora::kss {

void Output::Error(const QString& text) {
    err << "telmora-kss: " << text << '\n';
    err.flush();
}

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
        "\n"
        "  --help                         this text\n"
        "  --version                      the program's name and version\n"
        "\n"
        "Exit status: 0 done, 1 a file could not be read or written or is damaged,\n"
        "2 a wrong command line.\n");
}

bool ParseArguments(const QStringList& args, const QStringList& valueOptions,
                    const QStringList& flagOptions, Arguments& parsed, QString& error) {
    parsed = Arguments{};
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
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

bool ReadCapture(const QString& path, CaptureContents& contents, Output& io) {
    QString error;
    if (ReadCaptureFile(path, contents, error)) return true;
    io.Error(path + QStringLiteral(": ") + error);
    return false;
}

QString TornTailDetail(const CaptureContents& contents) {
    return QStringLiteral("a time record cut short at offset %1 (%2 bytes)")
        .arg(contents.tornTailOffset)
        .arg(contents.tornTailBytes);
}

QString TornTailText(const CaptureContents& contents) {
    return QStringLiteral("damaged tail: ") + TornTailDetail(contents);
}

QString HexRows(QByteArrayView bytes) {
    constexpr qsizetype kPerRow = 16;
    QString rows;
    for (qsizetype row = 0; row < bytes.size(); row += kPerRow) {
        const QByteArrayView part = bytes.sliced(row, std::min(kPerRow, bytes.size() - row));
        QString hex, printable;
        for (const char byte : part) {
            const auto b = static_cast<quint8>(byte);
            hex += QStringLiteral("%1 ").arg(b, 2, 16, QLatin1Char('0'));
            printable += b >= 0x20 && b <= 0x7E ? QLatin1Char(byte) : QLatin1Char('.');
        }
        rows += QStringLiteral("  %1  %2 |%3|\n")
                    .arg(row, 4, 16, QLatin1Char('0'))
                    .arg(hex, -static_cast<int>(3 * kPerRow))
                    .arg(printable);
    }
    return rows;
}

bool WriteOutput(const QString& path, const QByteArray& bytes, bool overwrite, Output& io) {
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        io.Error(path + QStringLiteral(": ") + file.errorString());
        return false;
    }
    return true;
}

} // namespace telmora::kss
