#include "reception/CaptureFileFormat.h"

#include "common/UtcClock.h"
#include "reception/CaptureWriter.h"
#include "reception/KissEncoder.h"

#include <QFile>
#include <cstring>

namespace telmora {

namespace {
constexpr char kTimeCommand = 0x09;
constexpr qsizetype kTextLength = 27; // "yyyy-MM-dd HH:mm:ss.zzz UTC"
constexpr qsizetype kMillisecondsBytes = 8;
// The longest escaped milliseconds record: C0 09, every byte escaped, C0.
constexpr qsizetype kLongestMillisecondsRecord = 2 + 2 * kMillisecondsBytes + 1;
// Times outside these years are taken for data that merely looks like a record.
constexpr qint64 kEarliestMs = 315532800000LL; // 1980-01-01
constexpr qint64 kLatestMs = 7258118400000LL;  // 2200-01-01
constexpr qint64 kMsPerDay = 86400000LL;

// "dddd-dd-dd dd:dd:dd.ddd UTC": 'd' a digit, anything else itself.
constexpr char kTextPattern[] = "dddd-dd-dd dd:dd:dd.ddd UTC";

bool MatchesTextPattern(QByteArrayView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char want = kTextPattern[i];
        const char c = text[i];
        if (want == 'd' ? (c < '0' || c > '9') : c != want) return false;
    }
    return true;
}

int Digits(QByteArrayView text, qsizetype at, qsizetype count) {
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

qint64 MsOf(int year, int month, int day, int hour, int minute, int second, int ms) {
    return DaysFromCivil(year, month, day) * kMsPerDay +
           ((hour * 60LL + minute) * 60LL + second) * 1000LL + ms;
}

// A text time record at the start of bytes: its time, or -1.
qint64 TextRecordAt(QByteArrayView bytes) {
    if (bytes.size() < kTimestampRecordSize) return -1;
    if (static_cast<quint8>(bytes[kTimestampRecordSize - 1]) != kFend) return -1;
    const QByteArrayView text = bytes.sliced(2, kTextLength);
    if (!MatchesTextPattern(text)) return -1;
    const int month = Digits(text, 5, 2), day = Digits(text, 8, 2);
    const int hour = Digits(text, 11, 2), minute = Digits(text, 14, 2),
              second = Digits(text, 17, 2);
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return -1;
    return MsOf(Digits(text, 0, 4), month, day, hour, minute, second, Digits(text, 20, 3));
}

// A milliseconds time record at the start of bytes: its time and length, or -1.
qint64 MillisecondsRecordAt(QByteArrayView bytes, qsizetype& length) {
    quint64 value = 0;
    int count = 0;
    for (qsizetype i = 2; i < bytes.size() && i < kLongestMillisecondsRecord; ++i) {
        auto b = static_cast<quint8>(bytes[i]);
        if (b == kFend) {
            if (count != kMillisecondsBytes) return -1;
            const auto ms = static_cast<qint64>(value);
            if (ms < kEarliestMs || ms >= kLatestMs) return -1;
            length = i + 1;
            return ms;
        }
        if (b == kFesc) {
            if (++i >= bytes.size()) return -1;
            b = static_cast<quint8>(bytes[i]);
            if (b != kTfend && b != kTfesc) return -1;
            b = b == kTfend ? kFend : kFesc;
        }
        if (++count > kMillisecondsBytes) return -1;
        value = value << 8 | b;
    }
    return -1;
}

// A time record of either kind at the start of bytes: its length (0 when there is none).
qsizetype TimeRecordAt(QByteArrayView bytes, qint64& utcMs, TimeRecordKind& kind) {
    if (bytes.size() < 2 || static_cast<quint8>(bytes[0]) != kFend || bytes[1] != kTimeCommand)
        return 0;
    utcMs = TextRecordAt(bytes);
    if (utcMs >= 0) {
        kind = TimeRecordKind::Text;
        return kTimestampRecordSize;
    }
    qsizetype length = 0;
    utcMs = MillisecondsRecordAt(bytes, length);
    if (utcMs >= 0) {
        kind = TimeRecordKind::Milliseconds;
        return length;
    }
    return 0;
}

// Whether bytes, which run to the end of the file, are the beginning of a time record that
// the end cut short.
bool IsCutTimeRecord(QByteArrayView bytes) {
    if (bytes.size() < 2 || static_cast<quint8>(bytes[0]) != kFend || bytes[1] != kTimeCommand)
        return false;
    const QByteArrayView rest = bytes.sliced(2);
    if (rest.size() <= kTextLength && MatchesTextPattern(rest)) return true;
    // Milliseconds: fewer than 8 bytes (escapes allowed), no FEND, a plausible first byte.
    if (rest.size() > 2 * kMillisecondsBytes || rest.contains(static_cast<char>(kFend)))
        return false;
    qsizetype count = 0;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (static_cast<quint8>(rest[i]) == kFesc) {
            if (i + 1 < rest.size() && static_cast<quint8>(rest[i + 1]) != kTfend &&
                static_cast<quint8>(rest[i + 1]) != kTfesc)
                return false;
            ++i;
        }
        ++count;
    }
    return count <= kMillisecondsBytes && (rest.isEmpty() || rest[0] == 0);
}

// The next offset from `from` on where a time record begins, or bytes.size().
qsizetype NextTimeRecord(QByteArrayView bytes, qsizetype from, qint64& utcMs, TimeRecordKind& kind,
                         qsizetype& length) {
    while (from < bytes.size()) {
        const void* fend = std::memchr(bytes.data() + from, kFend, bytes.size() - from);
        if (!fend) break;
        const qsizetype at = static_cast<const char*>(fend) - bytes.data();
        length = TimeRecordAt(bytes.sliced(at), utcMs, kind);
        if (length > 0) return at;
        from = at + 1;
    }
    length = 0;
    return bytes.size();
}

// Where a time record cut short by the end of the file begins within [from, end), or -1.
qsizetype CutTimeRecordIn(QByteArrayView bytes, qsizetype from) {
    const qsizetype start = std::max(from, bytes.size() - kTimestampRecordSize);
    for (qsizetype at = start; at < bytes.size(); ++at)
        if (IsCutTimeRecord(bytes.sliced(at))) return at;
    return -1;
}

// A clock that always reads one UTC instant, so that the writer's own record is reused.
class FixedUtcClock final : public Clock {
public:
    explicit FixedUtcClock(qint64 utcMs) : utcMs_(utcMs) {}
    LocalReading ReadLocal() const override {
        LocalReading reading;
        const qint64 days = utcMs_ >= 0 ? utcMs_ / kMsPerDay : (utcMs_ - kMsPerDay + 1) / kMsPerDay;
        const qint64 msOfDay = utcMs_ - days * kMsPerDay;
        CivilFromDays(days, reading.year, reading.month, reading.day);
        reading.hour = static_cast<int>(msOfDay / 3600000);
        reading.minute = static_cast<int>(msOfDay / 60000 % 60);
        reading.second = static_cast<int>(msOfDay / 1000 % 60);
        reading.millisecond = static_cast<int>(msOfDay % 1000);
        return reading;
    }

private:
    qint64 utcMs_;
};
} // namespace

bool ParseCapture(QByteArrayView bytes, CaptureContents& contents, QString& error) {
    contents = CaptureContents{};
    contents.fileBytes = bytes.size();
    if (bytes.isEmpty()) {
        error = QStringLiteral("empty file");
        return false;
    }
    qint64 utcMs = 0;
    TimeRecordKind kind = TimeRecordKind::Text;
    qsizetype length = TimeRecordAt(bytes, utcMs, kind);
    if (length == 0) {
        if (IsCutTimeRecord(bytes)) {
            contents.tornTailOffset = 0;
            contents.tornTailBytes = bytes.size();
            return true;
        }
        error = QStringLiteral("not a capture file (no time record at its start)");
        return false;
    }
    qsizetype at = 0;
    while (length > 0) {
        CaptureRecording recording;
        recording.offset = at;
        recording.utcMs = utcMs;
        recording.kind = kind;
        const qsizetype chunkStart = at + length;
        at = NextTimeRecord(bytes, chunkStart, utcMs, kind, length);
        qsizetype chunkEnd = at;
        if (length == 0) {
            const qsizetype cut = CutTimeRecordIn(bytes, chunkStart);
            if (cut >= 0) {
                chunkEnd = cut;
                contents.tornTailOffset = cut;
                contents.tornTailBytes = bytes.size() - cut;
            }
        }
        recording.chunk = bytes.sliced(chunkStart, chunkEnd - chunkStart).toByteArray();
        contents.recordings.append(std::move(recording));
    }
    return true;
}

bool ReadCaptureFile(const QString& path, CaptureContents& contents, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    return ParseCapture(bytes, contents, error);
}

QString TimestampTextOfMs(qint64 utcMs) {
    return QString::fromStdString(TimestampText(FixedUtcClock(utcMs)));
}

QByteArray TextTimeRecord(qint64 utcMs) {
    QByteArray record;
    WriteTimestampFrame(record, FixedUtcClock(utcMs));
    return record;
}

QByteArray MillisecondsTimeRecord(qint64 utcMs) {
    QByteArray value(kMillisecondsBytes, '\0');
    auto v = static_cast<quint64>(utcMs);
    for (qsizetype i = kMillisecondsBytes - 1; i >= 0; --i, v >>= 8)
        value[i] = static_cast<char>(v & 0xFF);
    return QByteArray(1, static_cast<char>(kFend)) + kTimeCommand + KissEscape(value) +
           static_cast<char>(kFend);
}

void WalkFrames(const CaptureContents& contents, const CaptureWalker& walker) {
    KissDeframer deframer;
    qint64 utcMs = 0;
    const KissDeframer::FrameSink frameSink = [&](KissFrame&& frame) {
        if (walker.frame) walker.frame(utcMs, std::move(frame));
    };
    const KissDeframer::StraySink straySink = [&](QByteArrayView bytes) {
        if (walker.outside) walker.outside(utcMs, QStringLiteral("outside any frame"), bytes);
    };
    const auto noteDrops = [&](quint64 before, quint64 after, const char* why) {
        if (after > before && walker.outside)
            walker.outside(utcMs,
                           QStringLiteral("%1 dropped: %2")
                               .arg(after - before == 1
                                        ? QStringLiteral("frame")
                                        : QStringLiteral("%1 frames").arg(after - before),
                                    QLatin1String(why)),
                           {});
    };
    for (const CaptureRecording& recording : contents.recordings) {
        utcMs = recording.utcMs;
        const quint64 badEscape = deframer.droppedBadEscape;
        const quint64 oversize = deframer.droppedOversize;
        deframer.Feed(recording.chunk, frameSink, straySink);
        noteDrops(badEscape, deframer.droppedBadEscape, "invalid escape");
        noteDrops(oversize, deframer.droppedOversize, "longer than 64 KiB");
    }
    if (deframer.PendingBytes() > 0 && walker.outside)
        walker.outside(
            utcMs,
            QStringLiteral("unterminated frame at the end, %1 bytes").arg(deframer.PendingBytes()),
            {});
}

} // namespace telmora
