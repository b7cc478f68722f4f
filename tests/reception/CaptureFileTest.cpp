/*
 * Exercises how CaptureFile appends under failing disks and how it refuses to open anything but a
 * regular file. Each test opens a CaptureFile and swaps its write call through
 * SetWriteCallForTesting, so that an InjectedDisk or a counting wrapper can produce short writes,
 * EINTR or errors while still writing to the real descriptor. RecordChunk appends a timestamp
 * record plus the chunk, and ReadCaptureFile parses the file back to check that only whole
 * recordings remain. One test uses a real small tmpfs together with RecordingPause to check the
 * message and status sequence around a full disk. init removes the capture file and resets the
 * fake clock before every slot and row.
 */
#include "reception/CaptureFile.h"

#include "reception/CaptureWriter.h"
#include "reception/RecordingPause.h"
#include "support/CaptureFileReader.h"
#include "support/FakeClock.h"
#include "support/FileTree.h"
#include "support/HostileFiles.h"

#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <sys/mount.h>
#include <unistd.h>

using namespace telmora;
using namespace telmora::testing;

namespace {

// A disk that takes room more bytes, at most perCall bytes a write, then fails every write
// with error. Each interruptEvery-th call fails with EINTR before writing anything.
struct InjectedDisk {
    // SIZE_MAX means no limit. room only shrinks by the bytes ::write really wrote, so a failed
    // write leaves it unchanged.
    std::size_t room = SIZE_MAX;
    std::size_t perCall = SIZE_MAX;
    int error = ENOSPC;
    // Zero turns interruption off. With 3, calls 3, 6, 9 and so on fail with EINTR.
    int interruptEvery = 0;
    // Counts every call, including interrupted and failed ones, so a test can prove that the retry
    // loop ran many times.
    int calls = 0;

    ssize_t Write(int fd, const void* data, std::size_t size) {
        ++calls;
        // The interrupt check comes before the room check, so an exhausted disk still answers
        // EINTR on every interruptEvery-th call.
        if (interruptEvery > 0 && calls % interruptEvery == 0) {
            errno = EINTR;
            return -1;
        }
        if (room == 0) {
            errno = error;
            return -1;
        }
        // Example: size 4096, room 17 and perCall SIZE_MAX give take 17, a short write. The
        // caller's next call then finds room 0 and gets error.
        const std::size_t take = std::min({size, room, perCall});
        const ssize_t written = ::write(fd, data, take);
        // A zero or negative result from ::write leaves room as it is.
        if (written > 0) room -= static_cast<std::size_t>(written);
        return written;
    }
};

// A chunk of size bytes whose content tells its number and its offsets apart.
QByteArray Chunk(int number, int size) {
    // Byte i is (number*31 + i) mod 256, so chunk 1 starts at 31 and chunk 2 at 62. A misplaced or
    // repeated slice therefore shows up as different bytes.
    QByteArray chunk(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        chunk[i] = static_cast<char>((number * 31 + i) & 0xFF);
    return chunk;
}

// A small tmpfs mounted on a temporary folder for as long as the object lives.
class SmallTmpfs {
public:
    // options go to mount as tmpfs data, such as a size limit. If the mount fails, mounted_ stays
    // false and the folder stays an ordinary temporary folder, which callers check through
    // IsMounted.
    explicit SmallTmpfs(const char* options) {
        if (!dir_.isValid()) return;
        mounted_ = ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs",
                           MS_NOSUID | MS_NODEV | MS_NOEXEC, options) == 0;
    }
    ~SmallTmpfs() {
        // MNT_DETACH unmounts lazily, so a file still open does not keep the mount busy. This runs
        // before dir_ is destroyed, so QTemporaryDir then removes the plain folder underneath.
        if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    // Copying is deleted because two copies would each unmount the same path.
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;
    bool IsMounted() const { return mounted_; }
    QString FilePath(const QString& name) const { return dir_.filePath(name); }

private:
    // Declared before mounted_ and therefore built first, so the folder exists when the
    // constructor mounts on it.
    QTemporaryDir dir_;
    bool mounted_ = false;
};

} // namespace

class CaptureFileTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void failedAppendLeavesTheFileAsBefore_data();
    void failedAppendLeavesTheFileAsBefore();
    void shortAndInterruptedWritesStillAppendWhole();
    void fullTmpfsKeepsWholeRecordingsAndResumes();
    void opensOnlyARegularFile_data();
    void opensOnlyARegularFile();

private:
    // Shared by all slots. init removes only the capture file, not other files in this folder.
    QTemporaryDir dir_;
    QString path_;
    // A fixed time makes the timestamp record that RecordChunk writes predictable. init sets it
    // again before each slot.
    FakeClock clock_;
};

void CaptureFileTest::init() {
    QVERIFY(dir_.isValid());
    path_ = dir_.filePath(QStringLiteral("ao73_14112020_1234.kss"));
    // Removing the file first means Open never finds content left by an earlier slot or row.
    QFile::remove(path_);
    clock_.SetUtc(2020, 11, 14, 12, 34, 56, 789);
}

// The disk fills somewhere inside the second recording; the file must end up holding the
// first recording only, whatever the point.
void CaptureFileTest::failedAppendLeavesTheFileAsBefore_data() {
    QTest::addColumn<int>("room"); // bytes the disk takes of the second recording
    QTest::addColumn<int>("perCall");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("expected");
    const int diskNotReady = static_cast<int>(FailureKind::DiskNotReady);
    QTest::newRow("nothing fits") << 0 << INT_MAX << ENOSPC << diskNotReady;
    QTest::newRow("one byte fits") << 1 << INT_MAX << ENOSPC << diskNotReady;
    // 17 lands inside the 30-byte timestamp record, 30 is exactly that record, and 30 + 4095 stops
    // one byte short of the end of the 4096-byte chunk.
    QTest::newRow("inside the timestamp record") << 17 << INT_MAX << ENOSPC << diskNotReady;
    QTest::newRow("the timestamp record alone fits") << 30 << INT_MAX << ENOSPC << diskNotReady;
    QTest::newRow("all but the last byte") << 30 + 4095 << INT_MAX << ENOSPC << diskNotReady;
    // 3000 bytes taken 512 at a time gives five writes of 512 and one of 440, then ENOSPC.
    QTest::newRow("short writes, then full") << 3000 << 512 << ENOSPC << diskNotReady;
    // Quota, medium and space errors are all expected as DiskNotReady, while EFBIG is expected as
    // Other.
    QTest::newRow("quota exceeded") << 100 << INT_MAX << EDQUOT << diskNotReady;
    QTest::newRow("medium error") << 100 << INT_MAX << EIO << diskNotReady;
    QTest::newRow("file too large")
        << 100 << INT_MAX << EFBIG << static_cast<int>(FailureKind::Other);
}

void CaptureFileTest::failedAppendLeavesTheFileAsBefore() {
    QFETCH(int, room);
    QFETCH(int, perCall);
    QFETCH(int, error);
    QFETCH(int, expected);
    CaptureFile file;
    QCOMPARE(file.Open(path_), FailureKind::None);
    // The first recording is written before any fault is injected, so before holds it whole.
    QCOMPARE(RecordChunk(file, clock_, Chunk(1, 4096)), FailureKind::None);
    const QByteArray before = ReadFile(path_);

    InjectedDisk disk;
    disk.room = static_cast<std::size_t>(room);
    disk.perCall = static_cast<std::size_t>(perCall);
    disk.error = error;
    // The lambda captures disk by reference, so setting disk.room later changes the disk that the
    // file still writes through.
    file.SetWriteCallForTesting(
        [&disk](int fd, const void* data, std::size_t size) { return disk.Write(fd, data, size); });
    QCOMPARE(static_cast<int>(RecordChunk(file, clock_, Chunk(2, 4096))), expected);
    // The errno of the failed write is kept, so callers can tell ENOSPC from EIO even though both
    // give DiskNotReady.
    QCOMPARE(file.LastErrorNumber(), error);
    // The file must be byte-for-byte as before, so any part of the second recording that reached
    // the disk must have been taken back out.
    QCOMPARE(ReadFile(path_), before);

    // Space returns: the next recording lands right behind the first.
    disk.room = SIZE_MAX;
    QCOMPARE(RecordChunk(file, clock_, Chunk(3, 100)), FailureKind::None);
    // A successful append resets the error number to zero.
    QCOMPARE(file.LastErrorNumber(), 0);
    const auto content = ReadCaptureFile(ReadFile(path_));
    // Leftover bytes of chunk 2 would show up as leading bytes, as an extra recording or as a
    // longer first chunk, and these checks rule out all three.
    QCOMPARE(content.leading, QByteArray());
    QCOMPARE(content.recordings.size(), 2);
    QCOMPARE(content.recordings[0].chunk, Chunk(1, 4096));
    QCOMPARE(content.recordings[1].chunk, Chunk(3, 100));
}

void CaptureFileTest::shortAndInterruptedWritesStillAppendWhole() {
    CaptureFile file;
    QCOMPARE(file.Open(path_), FailureKind::None);
    InjectedDisk disk;
    // Seven bytes per call and EINTR on every third call force each recording through many partial
    // writes and retries.
    disk.perCall = 7;
    disk.interruptEvery = 3;
    file.SetWriteCallForTesting(
        [&disk](int fd, const void* data, std::size_t size) { return disk.Write(fd, data, size); });
    // Chunk sizes are 0, 50, 100, 150 and 200, so the first recording is the timestamp record
    // alone.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(RecordChunk(file, clock_, Chunk(i, 50 * i)), FailureKind::None);
    // There are 5*30 + 500 = 650 bytes in all. At seven bytes a call that needs at least 93
    // successful calls, plus one EINTR in every three calls, so more than 100 calls shows the loop
    // kept retrying.
    QVERIFY(disk.calls > 100);
    const auto content = ReadCaptureFile(ReadFile(path_));
    QCOMPARE(content.recordings.size(), 5);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(content.recordings[i].chunk, Chunk(i, 50 * i));
}

// A real full file system: the kernel takes what fits of a recording, then refuses the
// rest. Chunks are multiples of 4096 bytes, as a modem's blocks often are.
void CaptureFileTest::fullTmpfsKeepsWholeRecordingsAndResumes() {
    // Mounting needs root, so the test is skipped rather than failed otherwise.
    if (::geteuid() != 0) QSKIP("mounting a tmpfs needs root");
    // The tmpfs has a 64k limit. The 16 KiB filler takes part of that room, and removing it later
    // frees space again.
    SmallTmpfs tmpfs("size=64k,mode=0700");
    if (!tmpfs.IsMounted()) QSKIP("this system does not let the test mount a tmpfs");
    const QString filler = tmpfs.FilePath(QStringLiteral("filler"));
    QVERIFY(WriteFile(filler, QByteArray(16 * 1024, 'f')));

    CaptureFile file;
    QCOMPARE(file.Open(tmpfs.FilePath(QStringLiteral("ao73.kss"))), FailureKind::None);
    int shortWrites = 0;
    // Passes writes straight to the kernel and counts those that took fewer bytes than asked, to
    // prove the partial-write path was reached on a real file system.
    file.SetWriteCallForTesting([&shortWrites](int fd, const void* data, std::size_t size) {
        const ssize_t written = ::write(fd, data, size);
        if (written >= 0 && static_cast<std::size_t>(written) < size) ++shortWrites;
        return written;
    });
    RecordingPause pause;
    QStringList boxes;
    QStringList statuses;
    QList<QByteArray> recorded;
    // Each append result and its errno go to RecordingPause, whose step says whether to show a box
    // and what status to set. Only chunks that succeeded are kept in recorded.
    const auto record = [&](int number) {
        const QByteArray chunk = Chunk(number, 4096);
        const FailureKind result = RecordChunk(file, clock_, chunk);
        const RecordingPauseStep step = pause.AfterAppend(result, file.LastErrorNumber());
        if (step.showMessage) boxes.append(QString::fromLatin1(FailureMessage(result)));
        if (!step.status.isEmpty()) statuses.append(step.status);
        if (result == FailureKind::None) recorded.append(chunk);
        return result;
    };

    int number = 0;
    // Stops at the first failure, so number is then the index of the chunk that failed. The bound
    // of 100 ends the loop on a file system that never fills.
    while (record(number) == FailureKind::None && number < 100)
        ++number;
    QVERIFY2(number > 0 && number < 100, "the file system never filled");
    QVERIFY2(shortWrites > 0, "the kernel never wrote part of a recording");
    // Five more chunks fail while the disk is still full.
    for (int i = 1; i <= 5; ++i)
        QCOMPARE(record(number + i), FailureKind::DiskNotReady);
    // Six failures raise a single message box and a single status line.
    QCOMPARE(boxes, QStringList{QStringLiteral("Disk Not Ready")});
    QCOMPARE(statuses, QStringList{QStringLiteral("not recording: disk full - recording paused")});
    QVERIFY(pause.IsPaused());

    QVERIFY(QFile::remove(filler));
    // With the filler gone the next append succeeds, and the status counts six lost chunks: the
    // first failure plus the five after it.
    QCOMPARE(record(number + 6), FailureKind::None);
    QCOMPARE(statuses.last(), QStringLiteral("recording resumed; 6 chunks not recorded"));
    QCOMPARE(boxes.size(), 1);

    // The file holds exactly the chunks that succeeded, in order, with nothing left of the failed
    // ones.
    const auto content = ReadCaptureFile(ReadFile(file.Path()));
    QCOMPARE(content.leading, QByteArray());
    QCOMPARE(content.recordings.size(), recorded.size());
    for (int i = 0; i < recorded.size(); ++i)
        QCOMPARE(content.recordings[i].chunk, recorded[i]);
}

void CaptureFileTest::opensOnlyARegularFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("throughLink");
    // Each node kind is tried both directly and through a symbolic link. The dangling case exists
    // only as a link.
    for (const bool link : {false, true}) {
        const char* how = link ? " behind a link" : "";
        QTest::addRow("fifo%s", how) << QStringLiteral("fifo") << link;
        QTest::addRow("device%s", how) << QStringLiteral("device") << link;
        QTest::addRow("folder%s", how) << QStringLiteral("folder") << link;
    }
    QTest::addRow("link to nothing") << QStringLiteral("missing") << true;
}

// A capture file name taken by a device, a fifo or a folder is refused with why, and the
// node is left as it was; no write reaches it.
void CaptureFileTest::opensOnlyARegularFile() {
    QFETCH(QString, kind);
    QFETCH(bool, throughLink);
    QTemporaryDir dir;
    const QString node = dir.filePath(QStringLiteral("node"));
    // A device may not be makeable without root, so that row is skipped. The missing kind makes
    // nothing, which leaves the link dangling.
    if (kind != QLatin1String("missing") && !MakeSpecialNode(kind, node))
        QSKIP("this node cannot be made here (a device needs root)");
    QString path = node;
    if (throughLink) {
        path = dir.filePath(QStringLiteral("ao-7_13122026_1000.kss"));
        // The link target is the relative name node, so it resolves inside dir.
        QVERIFY(QFile::link(QStringLiteral("node"), path));
    }
    // A snapshot of the folder, used to prove that Open created, replaced or removed nothing.
    const QStringList before = FileTree(dir.path());
    CaptureFile file;
    QVERIFY(file.Open(path) != FailureKind::None);
    QVERIFY(!file.IsOpen());
    // The problem text starts with the path and " cannot be made: ". The full text is printed if
    // the check fails.
    QVERIFY2(file.OpenProblem().startsWith(path + QStringLiteral(" cannot be made: ")),
             qPrintable(file.OpenProblem()));
    // Append on a file that failed to open returns Other and writes nothing.
    QCOMPARE(file.Append("x", 1), FailureKind::Other);
    QCOMPARE(FileTree(dir.path()), before);
    // SurvivingKind maps the row kind to what NodeKind reports. A dangling link's target must
    // still be absent, so Open did not create a file through the link.
    QCOMPARE(NodeKind(node), kind == QLatin1String("missing") ? QStringLiteral("missing")
                                                               : SurvivingKind(kind));

    // A regular file opens, and the problem is gone.
    QCOMPARE(file.Open(dir.filePath(QStringLiteral("real.kss"))), FailureKind::None);
    QCOMPARE(file.OpenProblem(), QString());
}

QTEST_GUILESS_MAIN(CaptureFileTest)
#include "CaptureFileTest.moc"
