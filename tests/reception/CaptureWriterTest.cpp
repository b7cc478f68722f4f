/*
 * Checks the bytes RecordChunk appends to an open CaptureFile: a 30-byte timestamp record in UTC,
 * then the chunk unchanged, placed behind whatever the file already holds. Tests read the file raw
 * or parse it with ReadCaptureFile. They cover many random chunks, a writer killed mid-run, a file
 * never opened and a write call that always reports a full disk. init gives each slot a fresh path
 * and a clock set in a zone two hours east, so the expected timestamps show the conversion to UTC.
 */
#include "reception/CaptureWriter.h"

#include "reception/CaptureFile.h"
#include "support/CaptureFileReader.h"
#include "support/FullDisk.h"
#include "support/FakeClock.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace telmora;
using telmora::testing::FullDiskWrite;
using telmora::testing::FakeClock;
using telmora::testing::ReadCaptureFile;

namespace {
// Returns an empty array when the file cannot be opened, so an absent file compares as empty
// content.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Two leading bytes, the 27-character timestamp and one closing byte make 2 + 27 + 1 = 30 bytes,
// the size the tests add to each chunk.
const QByteArray kRecord12_34 = QByteArray("\xC0\x09", 2) + "2020-11-14 12:34:56.789 UTC" + '\xC0';
} // namespace

class CaptureWriterTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void recordingIsTimestampRecordThenChunk_data();
    void recordingIsTimestampRecordThenChunk();
    void appendsBehindAnEarlierRun();
    void manyRecordingsReadBack();
    void killedWriterLeavesWholeRecordings();
    void noOpenFileRecordsNothing();
    void fullDiskIsDiskNotReady();

private:
    QTemporaryDir dir_;
    QString path_;
    FakeClock clock_;
};

void CaptureWriterTest::init() {
    QVERIFY(dir_.isValid());
    path_ = dir_.filePath(QStringLiteral("ao73_14112020_1234.kss"));
    QFile::remove(path_);
    // 14:34:56.789 in a zone two hours east is 12:34:56.789 UTC.
    clock_.SetUtc(2020, 11, 14, 12, 34, 56, 789, 120);
}

void CaptureWriterTest::recordingIsTimestampRecordThenChunk_data() {
    QTest::addColumn<QByteArray>("chunk");
    // The empty row leaves the record alone. The other rows hold byte values that also occur in
    // the record, and these must be copied as they are.
    QTest::newRow("empty chunk: the record alone") << QByteArray();
    QTest::newRow("17 bytes") << QByteArray("0123456789abcdefg");
    QTest::newRow("chunk starting with C0 00") << QByteArray("\xC0\x00\x82\xC0", 4);
    QTest::newRow("C0 and DB unchanged") << QByteArray("\xDB\xDC\xC0\xDB\xDD\x00", 6);
}

void CaptureWriterTest::recordingIsTimestampRecordThenChunk() {
    QFETCH(QByteArray, chunk);
    CaptureFile file;
    QCOMPARE(file.Open(path_), FailureKind::None);
    QCOMPARE(RecordChunk(file, clock_, chunk), FailureKind::None);
    const QByteArray written = ReadAll(path_);
    // Size is checked first, as 30 bytes of record plus the chunk, so a wrong length shows
    // clearly.
    QCOMPARE(written.size(), 30 + chunk.size());
    QCOMPARE(written, kRecord12_34 + chunk);
}

void CaptureWriterTest::appendsBehindAnEarlierRun() {
    const QByteArray earlier = kRecord12_34 + QByteArray("\xC0\x00old\xC0", 6);
    {
        // Scoped so that this QFile is flushed and closed before CaptureFile opens the same path.
        QFile file(path_);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    CaptureFile file;
    QCOMPARE(file.Open(path_), FailureKind::None);
    // Milliseconds print as three digits, so 5 becomes .005.
    clock_.SetUtc(2020, 11, 14, 12, 34, 58, 5);
    QCOMPARE(RecordChunk(file, clock_, "new"), FailureKind::None);
    QCOMPARE(ReadAll(path_),
             earlier + QByteArray("\xC0\x09", 2) + "2020-11-14 12:34:58.005 UTC\xC0" + "new");
}

// Chunks of every awkward size, each with its own time, come back in order.
void CaptureWriterTest::manyRecordingsReadBack() {
    CaptureFile file;
    QCOMPARE(file.Open(path_), FailureKind::None);
    QList<QByteArray> chunks;
    // The fixed seed makes every run draw the same sizes and bytes.
    QRandomGenerator random(7);
    for (int i = 0; i < 200; ++i) {
        QByteArray chunk(static_cast<int>(random.bounded(600)), Qt::Uninitialized);
        for (char& c : chunk)
            c = static_cast<char>(random.bounded(256));
        // Every tenth chunk is emptied, so empty recordings sit between full ones.
        if (i % 10 == 0) chunk.clear();
        chunks.append(chunk);
        // The second is i mod 60 and the millisecond is i. For example, i = 123 gives seconds 03
        // and .123, and the expected string pads both the same way.
        clock_.SetUtc(2020, 12, 31, 23, 59, i % 60, i);
        QCOMPARE(RecordChunk(file, clock_, chunk), FailureKind::None);
    }
    const auto content = ReadCaptureFile(ReadAll(path_));
    QCOMPARE(content.leading, QByteArray());
    QCOMPARE(content.recordings.size(), chunks.size());
    for (int i = 0; i < chunks.size(); ++i) {
        QCOMPARE(content.recordings[i].chunk, chunks[i]);
        QCOMPARE(content.recordings[i].timestamp, QStringLiteral("2020-12-31 23:59:%1.%2 UTC")
                                                      .arg(i % 60, 2, 10, QLatin1Char('0'))
                                                      .arg(i, 3, 10, QLatin1Char('0'))
                                                      .toLatin1());
    }
}

// A writer killed right after a recording leaves every recording it made, whole.
void CaptureWriterTest::killedWriterLeavesWholeRecordings() {
    const int recordings = 500;
    // The recordings run in a child process, so the test process itself survives the SIGKILL.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        CaptureFile file;
        // Exit code 3 marks a failed open, which the parent then sees as a normal exit rather than
        // a signal.
        if (file.Open(path_) != FailureKind::None) _exit(3);
        for (int i = 0; i < recordings; ++i)
            RecordChunk(file, clock_, QByteArray(i % 97, 'k'));
        // SIGKILL cannot be caught, so no destructor or flush runs after the last append, and
        // _exit(4) is not reached.
        raise(SIGKILL);
        _exit(4);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGKILL);
    const auto content = ReadCaptureFile(ReadAll(path_));
    // Every recording appended before the kill is read back whole, in count and in content.
    QCOMPARE(content.recordings.size(), recordings);
    for (int i = 0; i < recordings; ++i)
        QCOMPARE(content.recordings[i].chunk, QByteArray(i % 97, 'k'));
}

void CaptureWriterTest::noOpenFileRecordsNothing() {
    CaptureFile file;
    // Without Open, RecordChunk reports Other and no file appears at path_.
    QCOMPARE(RecordChunk(file, clock_, "lost"), FailureKind::Other);
    QVERIFY(!QFile::exists(path_));
}

// A disk that fails every write with "no space" is not ready.
void CaptureWriterTest::fullDiskIsDiskNotReady() {
    CaptureFile file;
    QCOMPARE(file.Open(path_), FailureKind::None);
    // FullDiskWrite comes from the shared test support and replaces the file's write call.
    file.SetWriteCallForTesting(FullDiskWrite);
    QCOMPARE(RecordChunk(file, clock_, "0123456789"), FailureKind::DiskNotReady);
}

QTEST_GUILESS_MAIN(CaptureWriterTest)
#include "CaptureWriterTest.moc"
