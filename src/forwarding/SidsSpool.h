#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <map>
#include <optional>
#include <vector>

namespace telmora {

// A durable queue of posts with one reading position per destination.
//
// On disk, in its own folder:
//   sids-queue-NNNNNNNNNN.spool  segments, append-only runs of entries
//                                [length u32 LE][crc32 of length and payload, u32 LE][payload]
//   sids-cursor-<hash>.log       per destination, an append-only log of 12-byte records
//                                [segment u32 LE][offset u32 LE][crc32 of the 8 bytes]
//                                whose last whole record is where that destination stands
// An entry is handed to the operating system (write(2)) before Append returns, and a
// destination's position before Advance returns, so a killed program loses neither; Sync
// also puts them on the medium (power loss). A crash in the middle of an append leaves a
// torn entry at the end of a segment: the next Open cuts it off and counts it. An entry
// damaged on the medium is skipped up to the next valid one. A segment is deleted when
// every destination has read past it.
class SidsSpool {
public:
    enum class AppendResult { Queued, Full, Failed };

    SidsSpool() = default;
    ~SidsSpool();
    SidsSpool(const SidsSpool&) = delete;
    SidsSpool& operator=(const SidsSpool&) = delete;

    // Opens (creating it when missing) the spool in folder for these destinations, index i
    // for destinations[i]. A destination seen before goes on where it stood; a new one
    // starts at the oldest entry still kept. Positions of destinations no longer named are
    // forgotten. maxBytes bounds the size of the segments together. Fails while another
    // spool (in this or another process) has the folder open.
    bool Open(const QString& folder, const QStringList& destinations, qint64 maxBytes);
    void Close();
    bool IsOpen() const { return !folder_.isEmpty(); }

    // Appends one entry (payload of 1 byte to kMaxPayloadBytes) for every destination.
    AppendResult Append(const QByteArray& payload);

    // The oldest entry that the destination has not finished, if any.
    std::optional<QByteArray> Peek(int destination);
    // The destination is done with the entry Peek gave (delivered or given up); the new
    // position is written before this returns. False when it could not be written (the
    // position then holds for this run only).
    bool Advance(int destination);

    // Puts written entries and positions on the medium (fdatasync), and new or removed
    // files into their folder (fsync of the folder).
    void Sync();

    // The same in two halves, so that the slow half can run on another thread: the files
    // changed since the last job (their descriptors duplicated) and the folder, if it
    // changed. Run closes the duplicates.
    struct SyncJob {
        std::vector<int> fds;
        QString folder;
    };
    SyncJob TakeSyncJob();
    static void RunSyncJob(const SyncJob& job);

    qint64 Pending(int destination) const;
    qint64 PendingForAll() const; // entries some destination still needs
    qint64 Bytes() const { return bytes_; }
    qint64 MaxBytes() const { return maxBytes_; }
    qint64 SegmentBytes() const { return segmentBytes_; }
    // Damaged tails cut off by Open (an append cut short by a crash), and their bytes.
    int TornTails() const { return tornTails_; }
    qint64 TornBytes() const { return tornBytes_; }
    // Damaged stretches with valid entries behind them (a check sum that fails), skipped
    // by Open or by Peek up to the next valid entry, and their bytes.
    int DamagedEntries() const { return damagedEntries_; }
    qint64 DamagedBytes() const { return damagedBytes_; }
    // What Open has to say beside the counts above: segments set aside.
    const QStringList& Notices() const { return notices_; }
    const QString& Folder() const { return folder_; }
    QString LastError() const { return lastError_; }

    static constexpr int kHeaderBytes = 8;
    static constexpr int kMaxPayloadBytes = 1 << 20;

    // File names, for tests and tools.
    static QString SegmentFileName(quint32 number);
    static QString CursorFileName(const QString& destination);

private:
    // A damaged stretch [from, to) of a segment, and how many of the counted entries it
    // held (none when found by Open, which counts only valid entries).
    struct Skip {
        qint64 from = 0;
        qint64 to = 0;
        qint64 entries = 0;
    };
    struct Segment {
        int fd = -1;
        qint64 size = 0;     // bytes of whole entries
        qint64 firstSeq = 0; // sequence number of its first entry
        qint64 entries = 0;
        bool dirty = false;  // written since the last Sync
        bool sealed = false; // ends in a failed write: appends go to a new segment
        std::vector<Skip> skips; // damaged stretches
    };
    struct Reader {
        QString name;
        int logFd = -1;
        qint64 logBytes = 0;
        quint32 segment = 0; // where the next entry starts
        qint64 offset = 0;
        qint64 seq = 0; // sequence number of that entry
        bool dirty = false;
    };

    bool ScanSegments();
    bool ScanSegment(quint32 number, Segment& segment);
    void LoadReader(Reader& reader, const QString& logPath);
    void PlaceReader(Reader& reader, quint32 segment, qint64 offset);
    void Normalise(Reader& reader) const;
    static const Skip* SkipAt(const Segment& segment, qint64 offset);
    void SetAside(const QString& path, qint64 bytes);
    bool WritePosition(Reader& reader);
    bool RewriteLog(Reader& reader);
    void RemoveConsumedSegments(bool includingLast);
    void RemoveSegment(std::map<quint32, Segment>::iterator it);
    void RemoveStaleCursorLogs(const QStringList& keep);
    bool StartSegment();
    QString PathOf(const QString& name) const;
    void Fail(const QString& what, int errorNumber);

    QString folder_;
    int lockFd_ = -1;
    qint64 maxBytes_ = 0;
    qint64 segmentBytes_ = 0;
    qint64 bytes_ = 0;
    qint64 nextSeq_ = 0;
    quint32 nextSegment_ = 1;
    std::map<quint32, Segment> segments_;
    std::vector<Reader> readers_;
    int tornTails_ = 0;
    qint64 tornBytes_ = 0;
    int damagedEntries_ = 0;
    qint64 damagedBytes_ = 0;
    QStringList notices_;
    bool folderDirty_ = false;
    QString lastError_;
};

} // namespace telmora
