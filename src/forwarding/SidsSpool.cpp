#include "forwarding/SidsSpool.h"

#include "common/AtomicWrite.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telmora {

namespace {

constexpr int kRecordBytes = 12;      // one position in a cursor log
constexpr int kLogRecordsKept = 4096; // a longer log is rewritten to its last record
constexpr qint64 kMinSegmentBytes = 4 * 1024;
constexpr qint64 kMaxSegmentBytes = 64 * 1024 * 1024;
// No segment grows beyond this: one entry may start a segment at its bound.
constexpr qint64 kLargestSegmentBytes =
    kMaxSegmentBytes + SidsSpool::kHeaderBytes + SidsSpool::kMaxPayloadBytes;
// A cursor log is read from its tail only: its last whole records are all that count.
constexpr qint64 kLogTailBytes = qint64{kRecordBytes} * kLogRecordsKept * 2;

// CRC-32 (IEEE 802.3, reflected, as zlib and Ethernet compute it).
std::array<quint32, 256> MakeCrcTable() {
    std::array<quint32, 256> table{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

quint32 Crc32(quint32 crc, const char* data, qint64 size) {
    static const std::array<quint32, 256> table = MakeCrcTable();
    crc = ~crc;
    for (qint64 i = 0; i < size; ++i)
        crc = table[(crc ^ static_cast<unsigned char>(data[i])) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// The checksum of an entry covers its length field too, so that a run of zero bytes (a
// tail the file system extended but never wrote) is no valid entry.
quint32 EntryCrc(const char* lengthField, const char* payload, qint64 size) {
    return Crc32(Crc32(0, lengthField, 4), payload, size);
}

bool WriteAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool ReadAt(int fd, char* data, qint64 size, qint64 offset) {
    while (size > 0) {
        const ssize_t got = ::pread(fd, data, static_cast<size_t>(size), offset);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) {
            errno = EIO; // shorter than its size said
            return false;
        }
        data += got;
        size -= got;
        offset += got;
    }
    return true;
}

// Whether a whole entry that passes its check starts at offset; its payload length then.
bool ValidEntryAt(const char* content, qint64 size, qint64 offset, quint32& length) {
    if (offset + SidsSpool::kHeaderBytes > size) return false;
    const char* header = content + offset;
    length = qFromLittleEndian<quint32>(header);
    if (length == 0 || length > static_cast<quint32>(SidsSpool::kMaxPayloadBytes) ||
        offset + SidsSpool::kHeaderBytes + qint64(length) > size)
        return false;
    return EntryCrc(header, header + SidsSpool::kHeaderBytes, length) ==
           qFromLittleEndian<quint32>(header + 4);
}

// A length field that could start an entry there: in range, and the entry within size.
bool PlausibleHeaderAt(const char* content, qint64 size, qint64 offset) {
    if (offset + SidsSpool::kHeaderBytes > size) return false;
    const quint32 length = qFromLittleEndian<quint32>(content + offset);
    return length > 0 && length <= static_cast<quint32>(SidsSpool::kMaxPayloadBytes) &&
           offset + SidsSpool::kHeaderBytes + qint64(length) <= size;
}

// The first valid entry at or behind from, found byte by byte, or -1. Its check sum decides;
// a candidate is checked only when it ends the content or another plausible header follows
// it, so that a long run of garbage costs no check sum over each of its bytes.
qint64 NextValidEntry(const char* content, qint64 size, qint64 from) {
    for (qint64 at = from; at + SidsSpool::kHeaderBytes < size; ++at) {
        if (!PlausibleHeaderAt(content, size, at)) continue;
        const qint64 end = at + SidsSpool::kHeaderBytes + qFromLittleEndian<quint32>(content + at);
        if (end != size && !PlausibleHeaderAt(content, size, end)) continue;
        quint32 length = 0;
        if (ValidEntryAt(content, size, at, length)) return at;
    }
    return -1;
}

QByteArray PositionRecord(quint32 segment, quint32 offset) {
    QByteArray record(kRecordBytes, Qt::Uninitialized);
    qToLittleEndian(segment, record.data());
    qToLittleEndian(offset, record.data() + 4);
    qToLittleEndian(Crc32(0, record.constData(), 8), record.data() + 8);
    return record;
}

// Opens a file of the spool. Only regular files (and, asked for, the folder) are opened: a
// device or fifo in the folder, directly or through a link, is refused with errno set to
// kWriteTargetNotRegular (or kWriteTargetDanglingLink), before it is opened at all, and
// again on the descriptor.
int OpenFile(const QString& path, int flags) {
    const QByteArray native = QFile::encodeName(path);
    const bool folder = (flags & O_DIRECTORY) != 0;
    if (!folder) {
        if (const int refused = CheckWriteTarget(native.toStdString()); refused != 0) {
            errno = refused;
            return -1;
        }
        flags |= O_NONBLOCK | O_NOCTTY;
    }
    const int fd = ::open(native.constData(), flags | O_CLOEXEC, 0644);
    if (fd < 0 || folder) return fd;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = kWriteTargetNotRegular;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK); // for the open only
    return fd;
}

const QString kSegmentPrefix = QStringLiteral("sids-queue-");
const QString kSegmentSuffix = QStringLiteral(".spool");
const QString kCursorPrefix = QStringLiteral("sids-cursor-");
const QString kCursorSuffix = QStringLiteral(".log");

} // namespace

SidsSpool::~SidsSpool() {
    Close();
}

QString SidsSpool::SegmentFileName(quint32 number) {
    return kSegmentPrefix + QStringLiteral("%1").arg(number, 10, 10, QLatin1Char('0')) +
           kSegmentSuffix;
}

QString SidsSpool::CursorFileName(const QString& destination) {
    const QByteArray hash =
        QCryptographicHash::hash(destination.toUtf8(), QCryptographicHash::Sha1);
    return kCursorPrefix + QString::fromLatin1(hash.toHex().left(16)) + kCursorSuffix;
}

QString SidsSpool::PathOf(const QString& name) const {
    return folder_ + QLatin1Char('/') + name;
}

void SidsSpool::Fail(const QString& what, int errorNumber) {
    lastError_ = what + QStringLiteral(": ") + QString::fromLocal8Bit(WriteErrorText(errorNumber).c_str());
}

bool SidsSpool::Open(const QString& folder, const QStringList& destinations, qint64 maxBytes) {
    Close();
    if (!QDir().mkpath(folder)) {
        lastError_ = QStringLiteral("cannot create the folder ") + folder;
        return false;
    }
    folder_ = QDir(folder).absolutePath();
    // One program at a time: two would post the same entries and tangle the positions.
    const QString lockPath = PathOf(QStringLiteral("sids-queue.lock"));
    lockFd_ = OpenFile(lockPath, O_RDWR | O_CREAT);
    if (lockFd_ < 0 || ::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        if (lockFd_ >= 0 && errno == EWOULDBLOCK)
            lastError_ = QStringLiteral("another program uses the queue ") + folder_;
        else
            Fail(lockPath, errno);
        Close();
        return false;
    }
    maxBytes_ = maxBytes;
    // Sixteen segments to the bound: a segment is removed as a whole, so at most a
    // sixteenth of the room holds entries that are already done.
    segmentBytes_ = std::clamp(maxBytes / 16, kMinSegmentBytes, kMaxSegmentBytes);
    if (!ScanSegments()) {
        Close();
        return false;
    }
    RemoveStaleCursorLogs(destinations);
    for (const QString& name : destinations) {
        Reader reader;
        reader.name = name;
        LoadReader(reader, PathOf(CursorFileName(name)));
        readers_.push_back(reader);
    }
    // Only now are the numbers the positions name known: a new segment gets a higher one.
    for (Reader& reader : readers_) {
        if (reader.logFd < 0) {
            Close();
            return false;
        }
        if (reader.logBytes > kRecordBytes * kLogRecordsKept) RewriteLog(reader);
    }
    RemoveConsumedSegments(false);
    return true;
}

void SidsSpool::Close() {
    for (auto& [number, segment] : segments_)
        if (segment.fd >= 0) ::close(segment.fd);
    for (Reader& reader : readers_)
        if (reader.logFd >= 0) ::close(reader.logFd);
    segments_.clear();
    readers_.clear();
    if (lockFd_ >= 0) ::close(lockFd_); // and with it the lock
    lockFd_ = -1;
    folder_.clear();
    bytes_ = 0;
    nextSeq_ = 0;
    nextSegment_ = 1;
    tornTails_ = 0;
    tornBytes_ = 0;
    damagedEntries_ = 0;
    damagedBytes_ = 0;
    notices_.clear();
    folderDirty_ = false;
}

bool SidsSpool::ScanSegments() {
    std::vector<quint32> numbers;
    const QStringList names = QDir(folder_).entryList(
        {kSegmentPrefix + QLatin1Char('*') + kSegmentSuffix}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        bool ok = false;
        const quint32 number = name.mid(kSegmentPrefix.size(),
                                        name.size() - kSegmentPrefix.size() - kSegmentSuffix.size())
                                   .toUInt(&ok);
        if (ok && name == SegmentFileName(number)) numbers.push_back(number);
    }
    std::sort(numbers.begin(), numbers.end());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        Segment segment;
        if (!ScanSegment(numbers[i], segment)) return false;
        nextSegment_ = std::max(nextSegment_, numbers[i] + 1);
        if (segment.fd < 0) continue; // set aside
        if (segment.entries == 0 && i + 1 < numbers.size()) {
            // Nothing whole in it (a tear at its very start): nothing to keep.
            ::close(segment.fd);
            ::unlink(QFile::encodeName(PathOf(SegmentFileName(numbers[i]))).constData());
            folderDirty_ = true;
            continue;
        }
        bytes_ += segment.size;
        nextSeq_ += segment.entries;
        segments_[numbers[i]] = segment;
    }
    return true;
}

// Walks the entries of one segment. An entry that fails its check is skipped up to the
// next valid entry behind it (its length and check sum found byte by byte), so one damaged
// entry costs that entry only; damage with no valid entry behind it is a tail cut short by
// a crash, and the file is cut back to its whole entries. A file larger than any segment
// this program writes is not read but set aside (renamed), and said.
bool SidsSpool::ScanSegment(quint32 number, Segment& segment) {
    const QString path = PathOf(SegmentFileName(number));
    segment.fd = OpenFile(path, O_RDWR | O_APPEND);
    if (segment.fd < 0) {
        Fail(path, errno);
        return false;
    }
    struct stat info {};
    if (::fstat(segment.fd, &info) != 0) {
        Fail(path, errno);
        ::close(segment.fd);
        return false;
    }
    if (info.st_size > kLargestSegmentBytes) {
        ::close(segment.fd);
        segment.fd = -1;
        SetAside(path, info.st_size);
        return true;
    }
    QByteArray content(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
    if (!ReadAt(segment.fd, content.data(), content.size(), 0)) {
        Fail(path, errno);
        ::close(segment.fd);
        return false;
    }
    segment.firstSeq = nextSeq_;
    const char* data = content.constData();
    const qint64 size = content.size();
    qint64 offset = 0;
    qint64 whole = 0; // end of the last valid entry
    while (offset < size) {
        quint32 length = 0;
        if (ValidEntryAt(data, size, offset, length)) {
            offset += kHeaderBytes + length;
            whole = offset;
            ++segment.entries;
            continue;
        }
        const qint64 next = NextValidEntry(data, size, offset + 1);
        if (next < 0) break;
        segment.skips.push_back({offset, next, 0});
        ++damagedEntries_;
        damagedBytes_ += next - offset;
        offset = next;
    }
    segment.size = whole;
    if (whole < size) {
        ++tornTails_;
        tornBytes_ += size - whole;
        if (::ftruncate(segment.fd, whole) != 0) Fail(path, errno);
        segment.dirty = true;
    }
    return true;
}

// Renames an oversized segment out of the way: it keeps its bytes for whoever wants to look,
// and is no longer taken for a segment.
void SidsSpool::SetAside(const QString& path, qint64 bytes) {
    QString aside = path + QStringLiteral(".set-aside");
    for (int n = 2; QFileInfo::exists(aside) && n < 1000; ++n)
        aside = path + QStringLiteral(".set-aside-%1").arg(n);
    const bool renamed = ::rename(QFile::encodeName(path).constData(),
                                  QFile::encodeName(aside).constData()) == 0;
    notices_.append(
        QStringLiteral("%1 holds %2 bytes, more than a queue segment ever does (%3); %4")
            .arg(path)
            .arg(bytes)
            .arg(kLargestSegmentBytes)
            .arg(renamed ? QStringLiteral("set aside as ") + aside
                         : QStringLiteral("left alone, not read")));
    folderDirty_ = true;
}

void SidsSpool::RemoveStaleCursorLogs(const QStringList& keep) {
    QStringList wanted;
    for (const QString& name : keep)
        wanted << CursorFileName(name);
    const QStringList names =
        QDir(folder_).entryList({kCursorPrefix + QLatin1Char('*')}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        if (wanted.contains(name)) continue;
        QFile::remove(PathOf(name));
        folderDirty_ = true;
    }
}

// The last whole record of the log is the position; a torn record behind it (a crash in
// the middle of its write) is ignored. No log: the oldest entry kept.
void SidsSpool::LoadReader(Reader& reader, const QString& logPath) {
    // Read like every start-up file: a regular file only (a fifo never blocks), and only its
    // tail, at whole records from the start.
    QByteArray log;
    qint64 logSize = 0;
    if (const int fd = OpenFile(logPath, O_RDONLY); fd >= 0) {
        struct stat info {};
        if (::fstat(fd, &info) == 0) {
            logSize = info.st_size;
            const qint64 end = logSize / kRecordBytes * kRecordBytes;
            const qint64 from = std::max<qint64>(0, end - kLogTailBytes);
            log.resize(static_cast<qsizetype>(end - from));
            if (!ReadAt(fd, log.data(), log.size(), from)) log.clear();
        }
        ::close(fd);
    }
    quint32 segment = segments_.empty() ? nextSegment_ : segments_.begin()->first;
    qint64 offset = 0;
    for (qint64 at = log.size() / kRecordBytes * kRecordBytes - kRecordBytes; at >= 0;
         at -= kRecordBytes) {
        const char* record = log.constData() + at;
        if (Crc32(0, record, 8) != qFromLittleEndian<quint32>(record + 8)) continue;
        segment = qFromLittleEndian<quint32>(record);
        offset = qFromLittleEndian<quint32>(record + 4);
        nextSegment_ = std::max(nextSegment_, segment + 1);
        break;
    }
    PlaceReader(reader, segment, offset);
    reader.logFd = OpenFile(logPath, O_WRONLY | O_CREAT | O_APPEND);
    if (reader.logFd < 0) {
        Fail(logPath, errno);
        return;
    }
    reader.logBytes = logSize;
    if (logSize % kRecordBytes != 0) {
        // Keep records at whole multiples, so the next one is found where it is expected.
        if (::ftruncate(reader.logFd, logSize / kRecordBytes * kRecordBytes) == 0)
            reader.logBytes = logSize / kRecordBytes * kRecordBytes;
    }
}

// Sets a reader to a stored position and finds the sequence number of the entry there. A
// segment that is gone was read to its end; an offset behind a cut tail is moved back to
// the end of the whole entries.
void SidsSpool::PlaceReader(Reader& reader, quint32 segmentNumber, qint64 offset) {
    reader.segment = segmentNumber;
    reader.offset = 0;
    reader.seq = nextSeq_;
    const auto it = segments_.lower_bound(segmentNumber);
    if (it == segments_.end()) {
        reader.offset = offset;
        return;
    }
    const Segment& segment = it->second;
    reader.seq = segment.firstSeq;
    if (it->first != segmentNumber) {
        reader.segment = it->first;
        return;
    }
    // Count the entries in front of the offset.
    qint64 at = 0;
    char header[kHeaderBytes];
    while (at < offset && at < segment.size) {
        if (const Skip* skip = SkipAt(segment, at)) {
            at = skip->to;
            reader.seq += skip->entries;
            continue;
        }
        if (!ReadAt(segment.fd, header, kHeaderBytes, at)) break;
        const qint64 next = at + kHeaderBytes + qFromLittleEndian<quint32>(header);
        if (next > offset) break; // not on an entry boundary: take that entry again
        at = next;
        ++reader.seq;
    }
    reader.offset = at;
}

// The damaged stretch that starts at offset, if any: a reader there goes on behind it.
const SidsSpool::Skip* SidsSpool::SkipAt(const Segment& segment, qint64 offset) {
    for (const Skip& skip : segment.skips)
        if (skip.from == offset) return &skip;
    return nullptr;
}

// Moves a reader that stands at the end of a segment, or in one that is gone, to the start
// of the next segment there is.
void SidsSpool::Normalise(Reader& reader) const {
    auto it = segments_.lower_bound(reader.segment);
    while (it != segments_.end()) {
        if (it->first != reader.segment) {
            reader.segment = it->first;
            reader.offset = 0;
        }
        if (reader.offset < it->second.size) return;
        if (++it == segments_.end()) return;
        reader.segment = it->first;
        reader.offset = 0;
    }
}

bool SidsSpool::StartSegment() {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const quint32 number = nextSegment_++;
        const QString path = PathOf(SegmentFileName(number));
        const int fd = OpenFile(path, O_RDWR | O_CREAT | O_EXCL | O_APPEND);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            Fail(path, errno);
            return false;
        }
        Segment segment;
        segment.fd = fd;
        segment.firstSeq = nextSeq_;
        segments_[number] = segment;
        folderDirty_ = true;
        return true;
    }
    return false;
}

SidsSpool::AppendResult SidsSpool::Append(const QByteArray& payload) {
    if (!IsOpen() || payload.isEmpty() || payload.size() > kMaxPayloadBytes)
        return AppendResult::Failed;
    const qint64 entryBytes = kHeaderBytes + payload.size();
    if (bytes_ + entryBytes > maxBytes_) {
        RemoveConsumedSegments(true);
        if (bytes_ + entryBytes > maxBytes_) return AppendResult::Full;
    }
    if (segments_.empty() || segments_.rbegin()->second.sealed ||
        (segments_.rbegin()->second.size > 0 &&
         segments_.rbegin()->second.size + entryBytes > segmentBytes_)) {
        if (!StartSegment()) return AppendResult::Failed;
    }
    Segment& segment = segments_.rbegin()->second;

    // Header and payload in one write, so that a crash tears at most this entry.
    QByteArray entry(static_cast<qsizetype>(entryBytes), Qt::Uninitialized);
    qToLittleEndian(static_cast<quint32>(payload.size()), entry.data());
    std::memcpy(entry.data() + kHeaderBytes, payload.constData(), payload.size());
    qToLittleEndian(EntryCrc(entry.constData(), payload.constData(), payload.size()),
                    entry.data() + 4);
    if (!WriteAll(segment.fd, entry.constData(), entry.size())) {
        Fail(PathOf(SegmentFileName(segments_.rbegin()->first)), errno);
        // Leave no half entry for the next one to follow; where that fails, the next
        // append starts a new segment and the next Open cuts the torn tail off.
        if (::ftruncate(segment.fd, segment.size) != 0) segment.sealed = true;
        return AppendResult::Failed;
    }
    segment.size += entryBytes;
    ++segment.entries;
    segment.dirty = true;
    bytes_ += entryBytes;
    ++nextSeq_;
    return AppendResult::Queued;
}

std::optional<QByteArray> SidsSpool::Peek(int destination) {
    if (destination < 0 || destination >= static_cast<int>(readers_.size())) return std::nullopt;
    Reader& reader = readers_[destination];
    for (;;) {
        Normalise(reader);
        const auto it = segments_.find(reader.segment);
        if (it == segments_.end() || reader.offset >= it->second.size) return std::nullopt;
        Segment& segment = it->second;
        if (const Skip* skip = SkipAt(segment, reader.offset)) {
            reader.offset = skip->to;
            reader.seq += skip->entries;
            continue;
        }
        char header[kHeaderBytes];
        if (!ReadAt(segment.fd, header, kHeaderBytes, reader.offset)) {
            Fail(PathOf(SegmentFileName(it->first)), errno);
            return std::nullopt;
        }
        const quint32 length = qFromLittleEndian<quint32>(header);
        QByteArray payload;
        bool whole = length > 0 && length <= static_cast<quint32>(kMaxPayloadBytes) &&
                     reader.offset + kHeaderBytes + qint64(length) <= segment.size;
        if (whole) {
            payload.resize(static_cast<qsizetype>(length));
            if (!ReadAt(segment.fd, payload.data(), length, reader.offset + kHeaderBytes)) {
                Fail(PathOf(SegmentFileName(it->first)), errno);
                return std::nullopt;
            }
            whole = EntryCrc(header, payload.constData(), length) ==
                    qFromLittleEndian<quint32>(header + 4);
        }
        if (whole) return payload;
        // Damaged on the medium since it was written: skipped up to the next valid entry,
        // for every reader, and counted.
        QByteArray rest(static_cast<qsizetype>(segment.size - reader.offset), Qt::Uninitialized);
        if (!ReadAt(segment.fd, rest.data(), rest.size(), reader.offset)) {
            Fail(PathOf(SegmentFileName(it->first)), errno);
            return std::nullopt;
        }
        const qint64 next = NextValidEntry(rest.constData(), rest.size(), 1);
        const qint64 to = next < 0 ? segment.size : reader.offset + next;
        qint64 behind = 0; // entries from there to the end of the segment
        for (qint64 at = to - reader.offset; at + kHeaderBytes <= rest.size(); ++behind)
            at += kHeaderBytes + qFromLittleEndian<quint32>(rest.constData() + at);
        const qint64 skipped =
            std::max<qint64>(0, segment.firstSeq + segment.entries - behind - reader.seq);
        segment.skips.push_back({reader.offset, to, skipped});
        ++damagedEntries_;
        damagedBytes_ += to - reader.offset;
    }
}

bool SidsSpool::Advance(int destination) {
    if (destination < 0 || destination >= static_cast<int>(readers_.size())) return false;
    Reader& reader = readers_[destination];
    Normalise(reader);
    const auto it = segments_.find(reader.segment);
    if (it == segments_.end() || reader.offset >= it->second.size) return false;
    char header[kHeaderBytes];
    if (!ReadAt(it->second.fd, header, kHeaderBytes, reader.offset)) {
        Fail(PathOf(SegmentFileName(it->first)), errno);
        return false;
    }
    reader.offset += kHeaderBytes + qFromLittleEndian<quint32>(header);
    ++reader.seq;
    const bool written = WritePosition(reader);
    RemoveConsumedSegments(false);
    return written;
}

bool SidsSpool::WritePosition(Reader& reader) {
    const QByteArray record = PositionRecord(reader.segment, static_cast<quint32>(reader.offset));
    if (reader.logFd < 0 || !WriteAll(reader.logFd, record.constData(), record.size())) {
        Fail(PathOf(CursorFileName(reader.name)), errno);
        return false;
    }
    reader.logBytes += record.size();
    reader.dirty = true;
    if (reader.logBytes > kRecordBytes * kLogRecordsKept) return RewriteLog(reader);
    return true;
}

// Replaces a long log by one holding only the last position: written to a new file, put
// on the medium, then renamed over the old one, so a crash leaves one or the other.
bool SidsSpool::RewriteLog(Reader& reader) {
    const QString path = PathOf(CursorFileName(reader.name));
    const QString temporary = path + QStringLiteral(".tmp");
    const int fd = OpenFile(temporary, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0) {
        Fail(temporary, errno);
        return false;
    }
    const QByteArray record = PositionRecord(reader.segment, static_cast<quint32>(reader.offset));
    const bool ok = WriteAll(fd, record.constData(), record.size()) && ::fdatasync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!ok || ::rename(QFile::encodeName(temporary).constData(),
                        QFile::encodeName(path).constData()) != 0) {
        Fail(temporary, ok ? errno : error);
        ::unlink(QFile::encodeName(temporary).constData());
        return false;
    }
    if (reader.logFd >= 0) ::close(reader.logFd);
    reader.logFd = OpenFile(path, O_WRONLY | O_APPEND);
    reader.logBytes = record.size();
    folderDirty_ = true;
    return reader.logFd >= 0;
}

// Deletes the segments every reader has read past. The last segment, which appends go
// to, is deleted only when asked (the spool is full) and every reader has read it all.
void SidsSpool::RemoveConsumedSegments(bool includingLast) {
    if (readers_.empty()) return;
    quint32 oldestNeeded = std::numeric_limits<quint32>::max();
    for (Reader& reader : readers_) {
        Normalise(reader);
        oldestNeeded = std::min(oldestNeeded, reader.segment);
    }
    while (!segments_.empty() && segments_.begin()->first < oldestNeeded) {
        const bool last = std::next(segments_.begin()) == segments_.end();
        if (last && !includingLast) break;
        RemoveSegment(segments_.begin());
    }
    if (includingLast && PendingForAll() == 0) {
        while (!segments_.empty())
            RemoveSegment(segments_.begin());
    }
}

void SidsSpool::RemoveSegment(std::map<quint32, Segment>::iterator it) {
    if (it->second.fd >= 0) ::close(it->second.fd);
    ::unlink(QFile::encodeName(PathOf(SegmentFileName(it->first))).constData());
    bytes_ -= it->second.size;
    segments_.erase(it);
    folderDirty_ = true;
}

void SidsSpool::Sync() {
    RunSyncJob(TakeSyncJob());
}

SidsSpool::SyncJob SidsSpool::TakeSyncJob() {
    SyncJob job;
    auto take = [&job](int fd, bool& dirty) {
        if (!dirty || fd < 0) return;
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) return;
        job.fds.push_back(copy);
        dirty = false;
    };
    for (auto& [number, segment] : segments_)
        take(segment.fd, segment.dirty);
    for (Reader& reader : readers_)
        take(reader.logFd, reader.dirty);
    if (folderDirty_ && IsOpen()) {
        job.folder = folder_;
        folderDirty_ = false;
    }
    return job;
}

void SidsSpool::RunSyncJob(const SyncJob& job) {
    for (int fd : job.fds) {
        ::fdatasync(fd);
        ::close(fd);
    }
    if (job.folder.isEmpty()) return;
    const int fd = OpenFile(job.folder, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

qint64 SidsSpool::Pending(int destination) const {
    if (destination < 0 || destination >= static_cast<int>(readers_.size())) return 0;
    return nextSeq_ - readers_[destination].seq;
}

qint64 SidsSpool::PendingForAll() const {
    qint64 oldest = nextSeq_;
    for (const Reader& reader : readers_)
        oldest = std::min(oldest, reader.seq);
    return nextSeq_ - oldest;
}

} // namespace telmora
