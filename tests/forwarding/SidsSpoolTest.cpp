/*
 * Exercises SidsSpool, a folder-backed queue of byte entries that several destinations read
 * independently. Append writes entries into segment files, each destination reads with Peek and
 * moves on with Advance, and each position is kept in that destination's own cursor log. The tests
 * reopen the folder after closing it, after editing segment or cursor bytes, and after killing a
 * writing process. They check which entries survive, what is counted as torn or damaged, and when
 * appends are refused as full. They also check when segments are removed, how folder locking works
 * and how unusual files are handled. init gives each test a fresh temporary folder.
 */
#include "forwarding/SidsSpool.h"

#include "support/FileTree.h"
#include "support/HostileFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace telmora;
using telmora::testing::ReadFile;
using telmora::testing::WriteFile;
using telmora::testing::MakeSpecialNode;
using telmora::testing::NodeKind;

namespace {

// Destination indexes 0 and 1 in Peek, Advance and Pending follow the order of this list.
const QStringList kTwo{QStringLiteral("http://a.example/api/"),
                       QStringLiteral("http://b.example/api/")};

// Entry i: its number, then filler, so a mix-up or a cut shows.
QByteArray Payload(int i, int size = 40) {
    // Payload(3) is "entry 3 " followed by 32 'd' bytes, 40 in all. When size is below the prefix
    // length, the filler count is clamped to 0 and the payload is just the prefix.
    QByteArray payload = "entry " + QByteArray::number(i) + ' ';
    payload += QByteArray(std::max(0, size - static_cast<int>(payload.size())), 'a' + i % 26);
    return payload;
}

// Reads and finishes up to count entries of one destination.
QList<QByteArray> Take(SidsSpool& spool, int destination, int count) {
    QList<QByteArray> taken;
    while (taken.size() < count) {
        // Stops early on an empty Peek or a failed Advance, so it can return fewer than count. An
        // entry is recorded before Advance, so an entry whose Advance fails still counts as read.
        const auto entry = spool.Peek(destination);
        if (!entry) break;
        taken << *entry;
        if (!spool.Advance(destination)) break;
    }
    return taken;
}

QList<QByteArray> Payloads(int from, int to, int size = 40) {
    QList<QByteArray> payloads;
    for (int i = from; i < to; ++i)
        payloads << Payload(i, size);
    return payloads;
}

QStringList Segments(const QString& folder) {
    // Sorted by name, so value(0) is the first segment file by name.
    return QDir(folder).entryList({QStringLiteral("sids-queue-*.spool")}, QDir::Files, QDir::Name);
}

} // namespace

class SidsSpoolTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void eachDestinationReadsEveryEntryInOrder();
    void positionsSurviveClosing();
    void tornTailIsCutAndCounted_data();
    void tornTailIsCutAndCounted();
    void killedWriterLeavesWholeEntriesAndItsPosition();
    void tornPositionRecordFallsBackToTheOneBefore();
    void fullSpoolRefusesUntilEveryDestinationIsDone();
    void segmentsGoWhenEveryDestinationIsPastThem();
    void newDestinationStartsAtTheOldestEntryAndGoneOnesAreForgotten();
    void longPositionLogIsShortened();
    void oneSpoolAtATimePerFolder();
    void damagedEntryIsSkippedToTheNextValidOne_data();
    void damagedEntryIsSkippedToTheNextValidOne();
    void damageFoundWhileReadingIsSkippedToo();
    void oversizedSegmentIsSetAside();
    void fifoAsCursorLogIsRefusedWithoutWaiting();

private:
    // QTest calls init before every test slot. Replacing the pointer deletes the previous
    // temporary folder along with everything in it.
    std::unique_ptr<QTemporaryDir> dir_;
    QString folder_;
};

void SidsSpoolTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    folder_ = dir_->filePath(QStringLiteral("sids-queue"));
}

void SidsSpoolTest::eachDestinationReadsEveryEntryInOrder() {
    SidsSpool spool;
    // The third argument is the spool's byte limit, here 1 MiB.
    QVERIFY(spool.Open(folder_, kTwo, 1 << 20));
    for (int i = 0; i < 50; ++i)
        QCOMPARE(spool.Append(Payload(i, 1 + i * 7)), SidsSpool::AppendResult::Queued);
    QCOMPARE(spool.Pending(0), 50);

    // Reading ten entries for destination 1 does not move destination 0, which still receives all
    // 50.
    QCOMPARE(Take(spool, 1, 10).size(), 10);
    QList<QByteArray> expected;
    for (int i = 0; i < 50; ++i)
        expected << Payload(i, 1 + i * 7);
    QCOMPARE(Take(spool, 0, 100), expected);
    QCOMPARE(spool.Pending(0), 0);
    QCOMPARE(spool.Pending(1), 40);
    QCOMPARE(spool.PendingForAll(), 40);
    QCOMPARE(Take(spool, 1, 100), expected.mid(10));
    QVERIFY(!spool.Peek(1));
    // An empty payload is refused.
    QCOMPARE(spool.Append(QByteArray()), SidsSpool::AppendResult::Failed);
}

void SidsSpoolTest::positionsSurviveClosing() {
    {
        SidsSpool spool;
        QVERIFY(spool.Open(folder_, kTwo, 1 << 20));
        for (int i = 0; i < 20; ++i)
            spool.Append(Payload(i));
        // These leave destination 0 at position 7 and destination 1 at position 3. The reopened
        // spool must still report those positions.
        Take(spool, 0, 7);
        Take(spool, 1, 3);
    }
    SidsSpool spool;
    QVERIFY(spool.Open(folder_, kTwo, 1 << 20));
    QCOMPARE(spool.Pending(0), 13);
    QCOMPARE(spool.Pending(1), 17);
    QCOMPARE(spool.TornTails(), 0);
    // The new entry goes behind both saved positions, so each destination receives it after its
    // remaining old entries.
    spool.Append(Payload(20));
    QCOMPARE(Take(spool, 0, 100), Payloads(7, 21));
    QCOMPARE(Take(spool, 1, 100), Payloads(3, 21));
}

// A crash in the middle of an append leaves part of an entry behind the whole ones; what
// the file system left there may be a cut entry, garbage or zeros.
void SidsSpoolTest::tornTailIsCutAndCounted_data() {
    QTest::addColumn<int>("cut");         // bytes taken off the last entry
    QTest::addColumn<QByteArray>("tail"); // bytes put behind that
    QTest::addColumn<int>("whole");       // entries left whole
    // On-disk size of one entry: the header plus the 40-byte payload.
    const int entry = SidsSpool::kHeaderBytes + 40;
    // The tenth entry loses one byte, leaving 9 whole. TornBytes is then entry - 1.
    QTest::newRow("last entry lacks its last byte") << 1 << QByteArray() << 9;
    QTest::newRow("only 3 bytes of a header") << entry - 3 << QByteArray() << 9;
    QTest::newRow("header without payload") << entry - SidsSpool::kHeaderBytes << QByteArray() << 9;
    // All 10 entries stay whole, and the 4096 zero bytes are counted as the torn tail.
    QTest::newRow("zeros behind whole entries") << 0 << QByteArray(4096, '\0') << 10;
    QTest::newRow("garbage behind whole entries")
        << 0 << QByteArray("\x05\x00\x00\x00junkjunk", 12) << 10;
    QTest::newRow("a length beyond the file")
        << 0 << QByteArray("\xFF\x00\x00\x00\x00\x00\x00\x00xy", 10) << 10;
}

void SidsSpoolTest::tornTailIsCutAndCounted() {
    QFETCH(int, cut);
    QFETCH(QByteArray, tail);
    QFETCH(int, whole);
    {
        SidsSpool spool;
        QVERIFY(spool.Open(folder_, kTwo, 1 << 20));
        for (int i = 0; i < 10; ++i)
            spool.Append(Payload(i));
        // Destination 0 moves two entries first, so the check below shows its position survives
        // the cut.
        Take(spool, 0, 2);
    }
    const QString segment = folder_ + QLatin1Char('/') + Segments(folder_).value(0);
    QByteArray bytes = ReadFile(segment);
    bytes.chop(cut);
    bytes += tail;
    QVERIFY(WriteFile(segment, bytes));

    SidsSpool spool;
    QVERIFY(spool.Open(folder_, kTwo, 1 << 20));
    QCOMPARE(spool.TornTails(), 1);
    // Everything behind the last whole entry counts as torn. For example, with one byte cut that
    // is 10 × entry - 1 - 9 × entry = entry - 1.
    QCOMPARE(spool.TornBytes(), qint64(bytes.size() - whole * (SidsSpool::kHeaderBytes + 40)));
    QCOMPARE(spool.Pending(0), whole - 2);
    // Appends go on behind the whole entries.
    spool.Append(Payload(99));
    // Destination 1 had read nothing. It receives every whole entry and then Payload(99) directly
    // after, with nothing from the torn bytes between them.
    QCOMPARE(Take(spool, 1, 100), Payloads(0, whole) << Payload(99));

    SidsSpool again;
    // The first spool must close before the second can open, because a folder admits one open
    // spool at a time.
    spool.Close();
    QVERIFY(again.Open(folder_, kTwo, 1 << 20));
    // The second open counts no torn tail, so the torn bytes are no longer in the file.
    QCOMPARE(again.TornTails(), 0);
}

// A writer killed at a random moment: every entry it finished is there, whole, and the
// destination it served stands at most one entry behind the last it finished.
void SidsSpoolTest::killedWriterLeavesWholeEntriesAndItsPosition() {
    // The child opens the spool, then appends, reads and advances destination 0 in an endless loop
    // until the parent kills it. If the open fails it calls _exit(3), and the WIFSIGNALED check
    // below then fails.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        SidsSpool spool;
        // A 1 GiB limit keeps the child from ever hitting Full in 150 ms.
        if (!spool.Open(folder_, kTwo, 1LL << 30)) _exit(3);
        for (int i = 0;; ++i) {
            spool.Append(Payload(i, 1 + (i * 37) % 900));
            spool.Peek(0);
            spool.Advance(0);
        }
    }
    // Gives the child time to write well over the 100 entries required below.
    QTest::qWait(150);
    QCOMPARE(::kill(child, SIGKILL), 0);
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));

    SidsSpool spool;
    QVERIFY(spool.Open(folder_, kTwo, 1LL << 30));
    QVERIFY(spool.TornTails() <= 1);
    // Destination 1 was never read, so it must see every finished entry, each equal to the payload
    // the child wrote at that index.
    const QList<QByteArray> entries = Take(spool, 1, 1 << 30);
    QVERIFY2(entries.size() > 100, qPrintable(QString::number(entries.size())));
    for (int i = 0; i < entries.size(); ++i)
        QCOMPARE(entries[i], Payload(i, 1 + (i * 37) % 900));
    // Destination 0 may stand one entry behind, when the kill came between reading an entry and
    // logging its Advance.
    QVERIFY2(spool.Pending(0) <= 1, qPrintable(QString::number(spool.Pending(0))));
}

void SidsSpoolTest::tornPositionRecordFallsBackToTheOneBefore() {
    {
        SidsSpool spool;
        QVERIFY(spool.Open(folder_, kTwo, 1 << 20));
        for (int i = 0; i < 6; ++i)
            spool.Append(Payload(i));
        Take(spool, 0, 4);
    }
    const QString log = folder_ + QLatin1Char('/') + SidsSpool::CursorFileName(kTwo[0]);
    // Each Advance adds one 12-byte record to the cursor log, so four takes give 48 bytes.
    QCOMPARE(ReadFile(log).size(), 4 * 12);
    QByteArray bytes = ReadFile(log);
    bytes.chop(5); // the fourth record half written
    QVERIFY(WriteFile(log, bytes));

    SidsSpool spool;
    QVERIFY(spool.Open(folder_, kTwo, 1 << 20));
    // Chopping 5 bytes leaves three whole records, so destination 0 resumes at position 3 and
    // entries 3 to 5 are pending again.
    QCOMPARE(spool.Pending(0), 3); // the fourth entry is posted again
    QCOMPARE(Take(spool, 0, 100), Payloads(3, 6));
}

void SidsSpoolTest::fullSpoolRefusesUntilEveryDestinationIsDone() {
    SidsSpool spool;
    QVERIFY(spool.Open(folder_, kTwo, 4096));
    const int entry = SidsSpool::kHeaderBytes + 100;
    // With 100-byte payloads, the number of whole entries that fit in 4096 bytes.
    const int room = 4096 / entry;
    for (int i = 0; i < room; ++i)
        QCOMPARE(spool.Append(Payload(i, 100)), SidsSpool::AppendResult::Queued);
    QCOMPARE(spool.Append(Payload(room, 100)), SidsSpool::AppendResult::Full);
    // Bytes counts the on-disk size of every held entry.
    QCOMPARE(spool.Bytes(), qint64(room * entry));

    // One destination done is not enough: the other still needs every entry.
    Take(spool, 0, room);
    QCOMPARE(spool.Append(Payload(room, 100)), SidsSpool::AppendResult::Full);
    // Destination 1 still lacks one entry, which is enough to keep the spool full.
    Take(spool, 1, room - 1);
    QCOMPARE(spool.Append(Payload(room, 100)), SidsSpool::AppendResult::Full);
    Take(spool, 1, 1);
    QCOMPARE(spool.Append(Payload(room, 100)), SidsSpool::AppendResult::Queued);
    // Once both destinations are past every old entry, their space is freed and only the new entry
    // is counted.
    QCOMPARE(spool.Bytes(), qint64(entry));
    QCOMPARE(Take(spool, 0, 10), QList<QByteArray>{Payload(room, 100)});
    QCOMPARE(Take(spool, 1, 10), QList<QByteArray>{Payload(room, 100)});
}

void SidsSpoolTest::segmentsGoWhenEveryDestinationIsPastThem() {
    SidsSpool spool;
    QVERIFY(spool.Open(folder_, kTwo, 16 * 4096)); // segments of 4 KiB
    // The segment size here is 4096 bytes.
    QCOMPARE(spool.SegmentBytes(), 4096);
    for (int i = 0; i < 200; ++i)
        spool.Append(Payload(i, 100));
    const int perSegment = 4096 / (SidsSpool::kHeaderBytes + 100);
    // Ceiling division of 200 entries by the number per segment gives the count of segment files.
    QCOMPARE(Segments(folder_).size(), (200 + perSegment - 1) / perSegment);

    Take(spool, 0, 200);
    // Destination 1 is now one entry into the fourth segment, so only the first three segments can
    // go.
    Take(spool, 1, 3 * perSegment + 1);
    QCOMPARE(Segments(folder_).size(), (200 + perSegment - 1) / perSegment - 3);
    Take(spool, 1, 200);
    QCOMPARE(Segments(folder_).size(), 1); // appends go there
    spool.Sync();

    SidsSpool reopened;
    spool.Close();
    QVERIFY(reopened.Open(folder_, kTwo, 16 * 4096));
    // After reopening, both positions are at the end, so nothing is pending.
    QCOMPARE(reopened.PendingForAll(), 0);
    reopened.Append(Payload(200, 100));
    QCOMPARE(Take(reopened, 1, 10), QList<QByteArray>{Payload(200, 100)});
}

void SidsSpoolTest::newDestinationStartsAtTheOldestEntryAndGoneOnesAreForgotten() {
    {
        SidsSpool spool;
        // First run knows only destination a.example, which reads two of five entries.
        QVERIFY(spool.Open(folder_, {kTwo[0]}, 1 << 20));
        for (int i = 0; i < 5; ++i)
            spool.Append(Payload(i));
        Take(spool, 0, 2);
    }
    {
        SidsSpool spool;
        QVERIFY(spool.Open(folder_, kTwo, 1 << 20));
        // Destination a keeps its position of 2, while the new destination b starts at the oldest
        // entry and has all 5 pending.
        QCOMPARE(spool.Pending(0), 3);
        QCOMPARE(spool.Pending(1), 5);
    }
    SidsSpool spool;
    // With only b listed, a's cursor log is deleted. b is now index 0 and still starts from entry
    // 0.
    QVERIFY(spool.Open(folder_, {kTwo[1]}, 1 << 20));
    QVERIFY(!QFile::exists(folder_ + QLatin1Char('/') + SidsSpool::CursorFileName(kTwo[0])));
    QCOMPARE(Take(spool, 0, 100), Payloads(0, 5));
}

void SidsSpoolTest::longPositionLogIsShortened() {
    // Without shortening, 4500 advances would leave 54000 bytes in the log. The bound of 4097
    // records shows the log was rewritten smaller and still gives position 4500 after reopening.
    const int count = 5000;
    {
        SidsSpool spool;
        QVERIFY(spool.Open(folder_, {kTwo[0]}, 1 << 22));
        for (int i = 0; i < count; ++i)
            spool.Append(Payload(i, 10));
        QCOMPARE(Take(spool, 0, 4500).size(), 4500);
    }
    const QString log = folder_ + QLatin1Char('/') + SidsSpool::CursorFileName(kTwo[0]);
    QVERIFY(ReadFile(log).size() <= 4097 * 12);
    SidsSpool spool;
    QVERIFY(spool.Open(folder_, {kTwo[0]}, 1 << 22));
    QCOMPARE(spool.Pending(0), 500);
    QCOMPARE(Take(spool, 0, 1).value(0), Payload(4500, 10));
}

void SidsSpoolTest::oneSpoolAtATimePerFolder() {
    // Held in a unique_ptr so reset can close the first spool in the middle of the test and
    // release the folder.
    auto first = std::make_unique<SidsSpool>();
    QVERIFY(first->Open(folder_, kTwo, 1 << 20));
    SidsSpool second;
    // A second spool on the same folder fails to open and reports the reason in LastError.
    QVERIFY(!second.Open(folder_, kTwo, 1 << 20));
    QVERIFY(second.LastError().contains(QStringLiteral("another program")));
    QVERIFY(!second.IsOpen());
    first.reset();
    QVERIFY(second.Open(folder_, kTwo, 1 << 20));
}

void SidsSpoolTest::damagedEntryIsSkippedToTheNextValidOne_data() {
    QTest::addColumn<int>("entry");  // the entry with a flipped byte
    QTest::addColumn<int>("within"); // its byte: 0-3 length, 4-7 check sum, 8.. payload
    QTest::newRow("first entry, payload") << 0 << 20;
    QTest::newRow("first entry, length field") << 0 << 1;
    QTest::newRow("first entry, check sum") << 0 << 5;
    // Entry 40 has whole entries on both sides.
    QTest::newRow("middle entry, payload") << 40 << 30;
    // Damage to the last entry may be read as a torn tail instead, which is why the check below
    // adds both counts and DamagedEntries alone is checked only for the other rows.
    QTest::newRow("last entry, payload") << 79 << 20;
}

// A byte flipped on the medium spoils one entry: that one is skipped and said to be damaged,
// every other entry of the segment is still delivered, in order, to every destination.
void SidsSpoolTest::damagedEntryIsSkippedToTheNextValidOne() {
    QFETCH(int, entry);
    QFETCH(int, within);
    constexpr int kEntries = 80;
    {
        SidsSpool spool;
        QVERIFY(spool.Open(folder_, kTwo, 1 << 20));
        for (int i = 0; i < kEntries; ++i)
            spool.Append(Payload(i));
    }
    const QString segment = folder_ + QLatin1Char('/') + Segments(folder_).value(0);
    QByteArray bytes = ReadFile(segment);
    // XOR with 0x10 flips one bit, at the entry's start plus the chosen byte.
    bytes[entry * (SidsSpool::kHeaderBytes + 40) + within] ^= 0x10;
    QVERIFY(WriteFile(segment, bytes));

    SidsSpool spool;
    QVERIFY(spool.Open(folder_, kTwo, 1 << 20));
    QCOMPARE(spool.DamagedEntries() + spool.TornTails(), 1);
    if (entry + 1 < kEntries) QCOMPARE(spool.DamagedEntries(), 1);
    QList<QByteArray> expected = Payloads(0, kEntries);
    expected.removeAt(entry);
    QCOMPARE(Take(spool, 0, 1000), expected);
    QCOMPARE(Take(spool, 1, 1000), expected);
    QCOMPARE(spool.Pending(0), 0);
}

// Damage that comes after the queue was opened is found when the entry is read.
void SidsSpoolTest::damageFoundWhileReadingIsSkippedToo() {
    SidsSpool spool;
    QVERIFY(spool.Open(folder_, kTwo, 1 << 20));
    for (int i = 0; i < 10; ++i)
        spool.Append(Payload(i));
    const QString segment = folder_ + QLatin1Char('/') + Segments(folder_).value(0);
    QFile file(segment);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Byte 12 of entry 3 lies in its payload, past the 8 header bytes described in the column
    // comment above.
    QVERIFY(file.seek(3 * (SidsSpool::kHeaderBytes + 40) + 12));
    file.write("X");
    file.close();
    QList<QByteArray> expected = Payloads(0, 10);
    expected.removeAt(3);
    QCOMPARE(Take(spool, 0, 100), expected);
    // Destination 0 skips the damaged entry and it is counted once. Destination 1 then receives
    // the same list with the entry left out.
    QCOMPARE(spool.DamagedEntries(), 1);
    QCOMPARE(Take(spool, 1, 100), expected);
    QCOMPARE(spool.Pending(0), 0);
    QCOMPARE(spool.Pending(1), 0);
}

// A segment file far larger than any segment (here 4 GiB, sparse) is neither read (4 GiB in
// memory) nor deleted: it is renamed aside and said, and the queue works on.
void SidsSpoolTest::oversizedSegmentIsSetAside() {
    {
        SidsSpool spool;
        QVERIFY(spool.Open(folder_, kTwo, 1 << 20));
        spool.Append(Payload(0));
    }
    // A segment name for number 7, a segment the spool did not write.
    const QString big = folder_ + QLatin1Char('/') + SidsSpool::SegmentFileName(7);
    {
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Resizing without writing makes a sparse 4 GiB file.
        QVERIFY(file.resize(qint64{4} << 30));
    }
    SidsSpool spool;
    QElapsedTimer timer;
    // The time is only printed; no limit is checked.
    timer.start();
    QVERIFY(spool.Open(folder_, kTwo, 1 << 20));
    qInfo("queue opened beside a 4 GiB sparse segment in %lld ms",
          static_cast<long long>(timer.elapsed()));
    // A single notice reports the file's size and the name it was renamed to.
    QCOMPARE(spool.Notices().size(), 1);
    QVERIFY2(spool.Notices()[0].contains(QStringLiteral("holds 4294967296 bytes")),
             qPrintable(spool.Notices()[0]));
    QVERIFY(spool.Notices()[0].contains(QStringLiteral("set aside as ") + big +
                                        QStringLiteral(".set-aside")));
    QVERIFY(!QFileInfo::exists(big));
    QCOMPARE(QFileInfo(big + QStringLiteral(".set-aside")).size(), qint64{4} << 30);
    // The real segment is still read, and appends still work after the large file is set aside.
    QCOMPARE(Take(spool, 0, 10), Payloads(0, 1));
    QCOMPARE(spool.Append(Payload(1)), SidsSpool::AppendResult::Queued);
    QCOMPARE(Take(spool, 0, 10), Payloads(1, 2));
}

void SidsSpoolTest::fifoAsCursorLogIsRefusedWithoutWaiting() {
    QVERIFY(QDir().mkpath(folder_));
    const QString log = folder_ + QLatin1Char('/') + SidsSpool::CursorFileName(kTwo[0]);
    // Puts a fifo where destination 0's cursor log would be. Open must fail with an error and
    // leave the fifo in place.
    QVERIFY(MakeSpecialNode(QStringLiteral("fifo"), log));
    SidsSpool spool;
    QVERIFY(!spool.Open(folder_, kTwo, 1 << 20)); // would hang on the fifo before
    QVERIFY2(spool.LastError().contains(QStringLiteral("not a regular file")),
             qPrintable(spool.LastError()));
    QCOMPARE(NodeKind(log), QStringLiteral("fifo"));
}

// Creates a QCoreApplication, whose event loop qWait runs while the child process writes.
QTEST_GUILESS_MAIN(SidsSpoolTest)
#include "SidsSpoolTest.moc"
