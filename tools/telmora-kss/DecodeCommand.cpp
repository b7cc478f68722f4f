/*
 * Implements "decode": loads the telemetry descriptions, picks one per frame, and prints each
 * decoded frame as text, CSV or JSON. DecodeFile reads a capture in blocks of about 1 MiB, cuts
 * each block at the last time record, and parses it with ParseCapture. It then feeds the chunks to
 * one KissDeframer kept across blocks, and passes each frame to Decoding::Frame. Decoding holds
 * the choice of description (forced, fallback or claimed), the counts and the failure causes.
 * Decode prints these as a summary on stderr after all files are done.
 */
#include "Commands.h"
#include "common/UtcClock.h"
#include "telemetry/DescriptionReader.h"
#include "telemetry/FrameDecoder.h"
#include "telemetry/TelemetryText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <map>

namespace telmora::kss {

namespace {

// The read size per step. The buffer can grow past it while no record start has been found.
constexpr qint64 kBlockBytes = 1 << 20;

// Turns milliseconds into whole days plus the milliseconds within the day. Example: -1 ms gives
// days 0 and rest -1, which becomes rest 86399999 and day -1, that is 23:59:59.999 of the day
// before day 0.
UtcDateTime UtcOfMs(qint64 ms) {
    UtcDateTime t;
    long long days = ms / 86400000;
    long long rest = ms % 86400000;
    if (rest < 0) {
        rest += 86400000;
        --days;
    }
    CivilFromDays(days, t.year, t.month, t.day);
    t.hour = int(rest / 3600000);
    t.minute = int(rest / 60000 % 60);
    t.second = int(rest / 1000 % 60);
    t.millisecond = int(rest % 1000);
    return t;
}

// Letters and digits only, upper case: "FUNCUBE-1 (AO-73)" and the folder "FUNCUBE-1(AO-73)"
// both begin with the description's "FUNcube-1".
QString Folded(const QString& name) {
    QString folded;
    for (const QChar c : name)
        if (c.isLetterOrNumber()) folded += c.toUpper();
    return folded;
}

// Picks the description whose folded name is the longest prefix of the folded wanted name.
// Example: for "FUNCUBE1AO73", a description "FUNcube-1" (8) beats "FUNcube" (7). Equal lengths
// keep the first one found.
const Description* BySatellite(const std::vector<Description>& descriptions, const QString& name) {
    const QString wanted = Folded(name);
    const Description* best = nullptr;
    for (const auto& d : descriptions) {
        const QString mine = Folded(d.satellite);
        // An empty folded name is skipped, since it would be a prefix of every name.
        if (!mine.isEmpty() && wanted.startsWith(mine) &&
            (!best || mine.size() > Folded(best->satellite).size()))
            best = &d;
    }
    return best;
}

// Where a time record may begin: a text record "C0 09 yyyy-MM-dd ... UTC C0" or the
// milliseconds form. A cut is made only there, so each piece parses as a capture.
qsizetype LastRecordStart(const QByteArray& buffer) {
    // Searches backwards for the two-byte start marker. A hit is accepted if its 30 bytes end in
    // the text form's "UTC" close, or if its first closing 0xC0 falls where the milliseconds form
    // puts it.
    qsizetype at = buffer.size();
    while ((at = buffer.lastIndexOf("\xC0\x09", at - 1)) > 0) {
        const QByteArray record = buffer.mid(at, 30);
        if (record.size() == 30 && record.endsWith("UTC\xC0")) return at;
        const qsizetype close = record.indexOf('\xC0', 2); // 8 escaped bytes: 8 to 16
        if (!record.endsWith("UTC\xC0") && close >= 10 && close <= 18) return at;
        if (at == 0) break;
    }
    return 0;
}

struct Decoding {
    // descriptions is a reference, so the vector it refers to must outlive this object, and so
    // must forced and fallback.
    Decoding(Output& output, const std::vector<Description>& all) : io(output), descriptions(all) {}
    Output& io;
    enum class Form { Text, Csv, Json } form = Form::Text;
    const std::vector<Description>& descriptions;
    const Description* forced = nullptr;   // --decoder
    const Description* fallback = nullptr; // --satellite, or the capture's folder
    // The description whose CSV header was printed last. A new header goes out whenever a row's
    // description differs from the one before.
    const Description* lastCsv = nullptr;
    qint64 frames = 0, decoded = 0, failed = 0;
    std::map<QString, qint64> causes;

    void Frame(qint64 utcMs, const KissFrame& frame) {
        // Frames whose command is not 0 are ignored entirely and are not counted.
        if (frame.command != 0) return;
        // frames counts undecoded frames too, so the frame number printed with each row is the
        // frame's place among all data frames.
        ++frames;
        const Description* d = Choose(frame.data);
        if (!d) {
            Fail(QStringLiteral("no description (or several) claims the frame; name one with "
                                "--satellite or --decoder"));
            return;
        }
        DecodedFrame out;
        QString cause;
        if (!DecodeFrame(*d, frame.data, out, cause)) {
            Fail(d->satellite + QStringLiteral(": ") + cause);
            return;
        }
        ++decoded;
        const UtcDateTime time = UtcOfMs(utcMs);
        switch (form) {
        case Form::Text:
            io.out << TelemetryTextLine(d->satellite, time, frames, out) << '\n';
            break;
        case Form::Json:
            io.out << TelemetryJsonLine(d->satellite, time, frames, out) << '\n';
            break;
        case Form::Csv:
            if (d != lastCsv) io.out << TelemetryCsvHeader(*d);
            lastCsv = d;
            io.out << TelemetryCsvRow(time, frames, out);
            break;
        }
    }

    // The order is: --decoder, then one single strong claim, then the fallback, then one single
    // weak claim with no strong claim at all. Example: two strong claims and no fallback give
    // nullptr, and the frame is counted as failed.
    const Description* Choose(const QByteArray& frame) const {
        if (forced) return forced;
        const Description* strong = nullptr;
        const Description* weak = nullptr;
        int strongCount = 0, weakCount = 0;
        for (const auto& d : descriptions) {
            const FrameClaim claim = ClaimFrame(d, frame, 0);
            if (claim == FrameClaim::Strong) {
                strong = &d;
                ++strongCount;
            }
            if (claim == FrameClaim::Weak) {
                weak = &d;
                ++weakCount;
            }
        }
        if (strongCount == 1) return strong;
        if (fallback) return fallback;
        if (strongCount == 0 && weakCount == 1) return weak;
        return nullptr;
    }

    void Fail(const QString& cause) {
        ++failed;
        // Identical causes share one entry, which the summary prints with its count.
        ++causes[cause];
    }
};

bool DecodeFile(const QString& path, Decoding& decoding) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        decoding.io.Error(path + QStringLiteral(": cannot be read"));
        return false;
    }
    KissDeframer deframer;
    QByteArray buffer;
    // Empty pieces are accepted without parsing. A torn tail is reported per piece but does not
    // stop decoding.
    const auto feed = [&](const QByteArray& piece) {
        if (piece.isEmpty()) return true;
        CaptureContents contents;
        QString error;
        if (!ParseCapture(piece, contents, error)) {
            decoding.io.Error(path + QStringLiteral(": ") + error);
            return false;
        }
        // The deframer outlives each piece, so a frame whose bytes span recordings or blocks is
        // still put together. It is stamped with the time of the recording in which it ends.
        for (const CaptureRecording& recording : contents.recordings)
            deframer.Feed(recording.chunk,
                          [&](KissFrame&& frame) { decoding.Frame(recording.utcMs, frame); });
        if (contents.HasTornTail())
            decoding.io.Error(path + QStringLiteral(": ") + TornTailText(contents));
        return true;
    };
    // The file goes through in blocks, cut at time records: a capture of any size needs
    // only a block of memory.
    while (!file.atEnd()) {
        buffer += file.read(kBlockBytes);
        if (file.error() != QFile::NoError) {
            decoding.io.Error(path + QStringLiteral(": ") + file.errorString());
            return false;
        }
        const qsizetype cut = LastRecordStart(buffer);
        // With no usable cut, more is read and appended before anything is parsed.
        if (cut <= 0) continue;
        if (!feed(buffer.left(cut))) return false;
        buffer.remove(0, cut);
    }
    // Whatever is left after the last cut, or the whole file if no cut was made, is parsed here.
    return feed(buffer);
}

} // namespace

int Decode(const QStringList& args, Output& io) {
    Arguments arguments;
    QString error;
    if (!ParseArguments(args, {QStringLiteral("--satellite"), QStringLiteral("--decoder")},
                        {QStringLiteral("--csv"), QStringLiteral("--json")}, arguments, error))
        return io.Usage(QStringLiteral("decode: ") + error);
    if (arguments.files.isEmpty()) return io.Usage(QStringLiteral("decode: no file given"));
    if (arguments.flags.contains(QStringLiteral("--csv")) &&
        arguments.flags.contains(QStringLiteral("--json")))
        return io.Usage(QStringLiteral("decode: --csv or --json, not both"));

    // Descriptions are searched for beside the program and under the user's configuration folder.
    // A refused description is reported but does not stop the command.
    const QString userConfig =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/telmora");
    DescriptionSet set =
        LoadDescriptions(DecoderFolders(QCoreApplication::applicationDirPath(), userConfig));
    for (const QString& problem : set.problems)
        io.Error(QStringLiteral("description refused: ") + problem);

    // own is declared before decoding, so decoding.forced can point at it for the whole command.
    Description own;
    Decoding decoding(io, set.descriptions);
    if (arguments.flags.contains(QStringLiteral("--csv"))) decoding.form = Decoding::Form::Csv;
    if (arguments.flags.contains(QStringLiteral("--json"))) decoding.form = Decoding::Form::Json;
    if (arguments.values.contains(QStringLiteral("--decoder"))) {
        const QString path = arguments.Value(QStringLiteral("--decoder"));
        QFile file(path);
        QStringList problems;
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) ||
            !ReadDescription(file.read(1 << 20), path, own, problems)) {
            for (const QString& problem : problems)
                io.Error(problem);
            if (problems.isEmpty()) io.Error(path + QStringLiteral(": cannot be read"));
            return kFailed;
        }
        decoding.forced = &own;
    }
    const QString satellite = arguments.Value(QStringLiteral("--satellite"));
    if (!satellite.isEmpty()) {
        decoding.fallback = BySatellite(set.descriptions, satellite);
        if (!decoding.fallback) {
            io.Error(QStringLiteral("no description for the satellite \"%1\"").arg(satellite));
            return kFailed;
        }
    }
    int status = kOk;
    for (const QString& path : arguments.files) {
        // With neither --satellite nor --decoder, each file's fallback is chosen by its folder's
        // name. If no description matches the folder, the fallback is null for that file.
        if (satellite.isEmpty() && !decoding.forced)
            decoding.fallback =
                BySatellite(set.descriptions, QFileInfo(path).absoluteDir().dirName());
        // One failing file sets the status to 1, but the remaining files are still decoded.
        if (!DecodeFile(path, decoding)) status = kFailed;
    }
    // stdout is flushed first so the summary on stderr comes after all the rows.
    io.out.flush();
    io.err << QStringLiteral("telmora-kss: %1 frames, %2 decoded, %3 not decoded\n")
                  .arg(decoding.frames)
                  .arg(decoding.decoded)
                  .arg(decoding.failed);
    // Causes are listed in std::map key order, which is the order of their text, not by count.
    for (const auto& [cause, count] : decoding.causes)
        io.err << QStringLiteral("telmora-kss:   %1 x %2\n").arg(count).arg(cause);
    io.err.flush();
    return status;
}

} // namespace telmora::kss
