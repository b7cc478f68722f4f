/*
 * Tests the capture file format: time records, each followed by the KISS chunk received at that
 * time. RecordChunk writes records through CaptureFile with a FakeClock. ParseCapture and
 * ReadCaptureFile turn whole bytes or a file into CaptureContents, which holds the recordings plus
 * a tail describing a torn last record. WalkFrames and CaptureFrameWalk split the chunks into KISS
 * frames, giving each frame its recording's time and reporting stray bytes through an outside
 * callback. CaptureScanner reads the same format block by block, and the last test requires it to
 * match the whole-file parse for any block size.
 */
#include "reception/CaptureFileFormat.h"

#include "reception/CaptureFile.h"
#include "reception/CaptureWriter.h"
#include "support/Ax25Frames.h"
#include "support/FakeClock.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>

using namespace telmora;
using namespace telmora::testing;

namespace {
// 2020-11-14 12:34:56.789 UTC
constexpr qint64 kMs = 1605357296789LL;

// A plain ASCII frame that needs no KISS escaping.
const QByteArray kHello =
    Ax25UiFrame(Ax25AddressField("CQ", 0) + Ax25AddressField("N0CALL", 7, true), "hello");
// The info holds 0xC0 and 0xDB, the FEND and FESC values, so wrapping this frame must escape them.
const QByteArray kBinary =
    Ax25UiFrame(Ax25AddressField("APRS", 0) + Ax25AddressField("DL1AB", 1, true),
                Bytes({0x00, 0xC0, 0xDB, 0xFF}));

// A frame as the walk gives it, with its time.
struct Seen {
    qint64 utcMs;
    QByteArray frame; // type byte and data
    // QCOMPARE on QList<Seen> needs this equality.
    bool operator==(const Seen& o) const { return utcMs == o.utcMs && frame == o.frame; }
};

// Collects every frame the walk reports, in order, as its time plus type byte and data. When notes
// is given, each out-of-frame report is appended as "time what hex".
QList<Seen> FramesOf(const CaptureContents& contents, QStringList* notes = nullptr) {
    QList<Seen> seen;
    CaptureWalker walker;
    walker.frame = [&](qint64 utcMs, KissFrame&& frame) {
        // The type byte is prepended so one QByteArray holds the whole frame. Data() builds the
        // matching expectation.
        seen.append({utcMs, QByteArray(1, static_cast<char>(frame.TypeByte())) + frame.data});
    };
    walker.outside = [&](qint64 utcMs, const QString& what, QByteArrayView bytes) {
        if (notes)
            notes->append(QStringLiteral("%1 %2 %3")
                              .arg(utcMs)
                              .arg(what)
                              .arg(QString::fromLatin1(bytes.toByteArray().toHex())));
    };
    WalkFrames(contents, walker);
    return seen;
}

// A capture read piece by piece, blockBytes at a time, put together again.
bool Scan(const QByteArray& file, qint64 blockBytes, CaptureContents& contents, QString& error,
          QStringList* notes) {
    // Read position into file, shared by the read callback across Next() calls.
    qsizetype at = 0;
    CaptureScanner scanner(
        [&](char* data, qint64 size, QString&) -> qint64 {
            // Hands out at most size bytes from the current position, and 0 once the whole file
            // has been handed out.
            const qint64 n = std::min<qint64>(size, file.size() - at);
            std::memcpy(data, file.constData() + at, static_cast<size_t>(n));
            at += n;
            return n;
        },
        blockBytes);
    // contents is rebuilt purely from the scanner's steps, so earlier contents must not leak in.
    contents = CaptureContents{};
    CaptureWalker walker;
    // notes is appended without a null check, so every caller of Scan must pass a list.
    walker.outside = [&](qint64 utcMs, const QString& what, QByteArrayView bytes) {
        notes->append(QStringLiteral("%1 %2 %3")
                          .arg(utcMs)
                          .arg(what)
                          .arg(QString::fromLatin1(bytes.toByteArray().toHex())));
    };
    // The walk is fed the same recordings and bytes in step with the scanner, so notes build up
    // incrementally rather than from WalkFrames.
    CaptureFrameWalk walk(walker);
    for (;;) {
        switch (scanner.Next()) {
        case CaptureScanner::Step::Recording:
            // Each Recording step opens a new recording. A Bytes step appends to the last one, so
            // it must come after at least one Recording.
            contents.recordings.append(scanner.Head());
            walk.Recording(scanner.Head().utcMs);
            break;
        case CaptureScanner::Step::Bytes:
            contents.recordings.last().chunk += scanner.Bytes().toByteArray();
            walk.Chunk(scanner.Bytes());
            break;
        case CaptureScanner::Step::End:
            // Finish lets the walk report what is still pending at the end, such as an
            // unterminated frame. The cast assigns only the CaptureTail part of contents, keeping
            // the recordings built above.
            walk.Finish();
            static_cast<CaptureTail&>(contents) = scanner.Tail();
            return true;
        case CaptureScanner::Step::Failed:
            error = scanner.Error();
            return false;
        }
    }
}

QByteArray Data(const QByteArray& ax25) {
    // Expected frame bytes: a zero type byte followed by the AX.25 bytes.
    return QByteArray(1, '\0') + ax25;
}
} // namespace

namespace QTest {
// Lets a failing QCOMPARE print a Seen as its time and hex. QTest takes ownership of the returned
// copy.
template <> char* toString(const Seen& s) {
    return qstrdup(
        QStringLiteral("%1 %2").arg(s.utcMs).arg(QString::fromLatin1(s.frame.toHex())).toLatin1());
}
} // namespace QTest

class CaptureFileFormatTest : public QObject {
    Q_OBJECT
private slots:
    void readsWhatTheWriterWrote();
    void timeRecordsOfBothKinds_data();
    void timeRecordsOfBothKinds();
    void timeRecordText_data();
    void timeRecordText();
    void tornTailAtEveryCut();
    void cutInsideAChunkIsNoTornTail();
    void notACapture_data();
    void notACapture();
    void dataThatLooksLikeARecordStaysInTheChunk_data();
    void dataThatLooksLikeARecordStaysInTheChunk();
    void bytesInNoFrameAreReported();
    void garbageNeverCrashes();
    void scannerReadsAsTheWholeFileParse_data();
    void scannerReadsAsTheWholeFileParse();
};

// Writes four chunks one second apart, then reads the file back and checks both the raw recordings
// and the frames walked from them.
void CaptureFileFormatTest::readsWhatTheWriterWrote() {
    // One frame; two frames in one chunk; a frame split over two chunks (it belongs to the
    // recording in which its closing FEND arrived); escaped and binary bytes.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cq_14112020_1234.kss"));
    CaptureFile file;
    QCOMPARE(file.Open(path), FailureKind::None);
    FakeClock clock;
    const QByteArray split = KissWrap(kBinary);
    // The third and fourth chunks are the wrapped binary frame cut after 7 bytes, so it opens in
    // one recording and closes in the next.
    const QList<QByteArray> chunks = {KissWrap(kHello), KissWrap(kHello) + KissWrap(kBinary),
                                      split.left(7), split.mid(7)};
    for (int i = 0; i < chunks.size(); ++i) {
        clock.SetUtc(2020, 11, 14, 12, 34, 56 + i, 789, 60);
        QCOMPARE(RecordChunk(file, clock, chunks[i]), FailureKind::None);
    }
    file.Close();

    CaptureContents contents;
    QString error;
    QVERIFY2(ReadCaptureFile(path, contents, error), qPrintable(error));
    QCOMPARE(contents.recordings.size(), 4);
    for (int i = 0; i < chunks.size(); ++i) {
        // The clock moved by one second per chunk, so recording i is kMs plus 1000 * i
        // milliseconds.
        QCOMPARE(contents.recordings[i].utcMs, kMs + 1000 * i);
        QCOMPARE(contents.recordings[i].kind, TimeRecordKind::Text);
        QCOMPARE(contents.recordings[i].chunk, chunks[i]);
    }
    QVERIFY(!contents.HasTornTail());
    // Both frames of the second chunk carry kMs + 1000. The split frame carries kMs + 3000, the
    // time of the fourth recording where it ended.
    const QList<Seen> expected = {{kMs, Data(kHello)},
                                  {kMs + 1000, Data(kHello)},
                                  {kMs + 1000, Data(kBinary)},
                                  {kMs + 3000, Data(kBinary)}};
    QCOMPARE(FramesOf(contents), expected);
}

void CaptureFileFormatTest::timeRecordsOfBothKinds_data() {
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<qint64>("utcMs");
    QTest::addColumn<int>("kind");
    QTest::newRow("text") << TextTimeRecord(kMs) << kMs << int(TimeRecordKind::Text);
    // A milliseconds record is C0 09, then eight big-endian bytes of the value (here 00 00 01 75
    // C7 11 7B 55), then C0.
    QTest::newRow("milliseconds") << Bytes({0xC0, 0x09, 0, 0, 0x01, 0x75, 0xC7, 0x11, 0x7B, 0x55,
                                            0xC0})
                                  << 0x175C7117B55LL << int(TimeRecordKind::Milliseconds);
    // 0x0000_0175_C0DB_0000 holds both FEND and FESC, which the record escapes.
    QTest::newRow("milliseconds with escapes")
        << Bytes({0xC0, 0x09, 0, 0, 0x01, 0x75, 0xDB, 0xDC, 0xDB, 0xDD, 0, 0, 0xC0})
        << 0x175C0DB0000LL << int(TimeRecordKind::Milliseconds);
}

void CaptureFileFormatTest::timeRecordsOfBothKinds() {
    QFETCH(QByteArray, record);
    QFETCH(qint64, utcMs);
    QFETCH(int, kind);
    // Only milliseconds rows are compared byte for byte with the encoder, because the text row's
    // bytes come from TextTimeRecord itself.
    if (kind == int(TimeRecordKind::Milliseconds)) QCOMPARE(MillisecondsTimeRecord(utcMs), record);
    // Each kind is found at the start, behind the other kind's recording, and before it.
    const QByteArray chunk = KissWrap(kHello);
    // A text recording five seconds earlier, used to place the record under test after and before
    // a recording of the other kind.
    const QByteArray other = TextTimeRecord(kMs - 5000) + chunk;
    for (const QByteArray& bytes :
         {record + chunk, other + record + chunk, record + chunk + other}) {
        CaptureContents contents;
        QString error;
        QVERIFY2(ParseCapture(bytes, contents, error), qPrintable(error));
        // Only the record followed by its chunk alone gives one recording. When other comes first,
        // the record under test is the second.
        QCOMPARE(contents.recordings.size(), bytes == record + chunk ? 1 : 2);
        const CaptureRecording& r =
            bytes.startsWith(other) ? contents.recordings[1] : contents.recordings[0];
        QCOMPARE(r.utcMs, utcMs);
        QCOMPARE(int(r.kind), kind);
        QCOMPARE(r.chunk, chunk);
        QVERIFY(!contents.HasTornTail());
    }
}

void CaptureFileFormatTest::timeRecordText_data() {
    QTest::addColumn<qint64>("utcMs");
    QTest::addColumn<QString>("text");
    // Rows cover the epoch, the last millisecond of a leap day and the first of a year, checking
    // field rollover at each edge.
    QTest::newRow("worked example") << kMs << "2020-11-14 12:34:56.789";
    QTest::newRow("epoch") << 0LL << "1970-01-01 00:00:00.000";
    QTest::newRow("leap day, last ms") << 1709251199999LL << "2024-02-29 23:59:59.999";
    QTest::newRow("new year") << 1704067200000LL << "2024-01-01 00:00:00.000";
}

void CaptureFileFormatTest::timeRecordText() {
    QFETCH(qint64, utcMs);
    QFETCH(QString, text);
    QCOMPARE(TimestampTextOfMs(utcMs), text);
    // A text record is C0 09, the timestamp text, " UTC", then C0. That is 2 + 23 + 4 + 1 = 30
    // bytes.
    QCOMPARE(TextTimeRecord(utcMs), QByteArray("\xC0\x09", 2) + text.toLatin1() + " UTC\xC0");
}

void CaptureFileFormatTest::tornTailAtEveryCut() {
    // A crash while the last time record was being written leaves any prefix of it.
    const QByteArray sound = TextTimeRecord(kMs) + KissWrap(kHello);
    for (const QByteArray& last :
         {TextTimeRecord(kMs + 1000), MillisecondsTimeRecord(kMs + 1000)}) {
        // Every prefix from two bytes up to one byte short of the full record, for both record
        // kinds.
        for (qsizetype cut = 2; cut < last.size(); ++cut) {
            CaptureContents contents;
            QString error;
            QVERIFY(ParseCapture(sound + last.left(cut), contents, error));
            QVERIFY2(contents.HasTornTail(), qPrintable(QString::number(cut)));
            // The torn tail starts right after the last full chunk, and its length is the cut. The
            // previous chunk keeps only its own frame, with none of the torn bytes.
            QCOMPARE(contents.tornTailOffset, sound.size());
            QCOMPARE(contents.tornTailBytes, cut);
            QCOMPARE(contents.recordings.size(), 1);
            QCOMPARE(contents.recordings[0].chunk, KissWrap(kHello));
        }
    }
    // A file holding nothing but the start of a record is a capture cut short.
    CaptureContents contents;
    QString error;
    // Twelve bytes of a record alone still parse as a capture, with no recordings and the torn
    // tail at offset 0. This differs from the rejections in notACapture.
    QVERIFY(ParseCapture(TextTimeRecord(kMs).left(12), contents, error));
    QCOMPARE(contents.recordings.size(), 0);
    QCOMPARE(contents.tornTailOffset, 0);
}

void CaptureFileFormatTest::cutInsideAChunkIsNoTornTail() {
    // A chunk cut short is only seen as a frame that never ends.
    const QByteArray bytes = TextTimeRecord(kMs) + KissWrap(kHello).left(10);
    CaptureContents contents;
    QString error;
    QVERIFY(ParseCapture(bytes, contents, error));
    QVERIFY(!contents.HasTornTail());
    QStringList notes;
    // The parse keeps the cut chunk as data. Only the walk notices it, as one unterminated frame
    // counted as nine of the ten bytes, with no hex shown.
    QCOMPARE(FramesOf(contents, &notes).size(), 0);
    QCOMPARE(notes,
             QStringList{QStringLiteral("%1 unterminated frame at the end, 9 bytes ").arg(kMs)});
}

// Each row must be rejected by both ParseCapture and ReadCaptureFile with the same reason. Only
// empty input gets a reason of its own.
void CaptureFileFormatTest::notACapture_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    const QString notCapture = QStringLiteral("not a capture file (no time record at its start)");
    QTest::newRow("empty") << QByteArray() << "empty file";
    QTest::newRow("text") << QByteArray("hello, world\n") << notCapture;
    QTest::newRow("a KISS stream without time records") << KissWrap(kHello) << notCapture;
    QTest::newRow("record behind other bytes") << "x" + TextTimeRecord(kMs) << notCapture;
    // An explicit length of 30 is needed because the literal holds bytes a plain char* length
    // would misread. Month 13 makes the timestamp invalid.
    QTest::newRow("a month 13") << QByteArray("\xC0\x09"
                                              "2020-13-14 12:34:56.789 UTC\xC0",
                                              30)
                                << notCapture;
    // A milliseconds value of 1000 is too early to count as a time record.
    QTest::newRow("milliseconds before 1980")
        << MillisecondsTimeRecord(1000) + KissWrap(kHello) << notCapture;
    // One value byte short, so the record does not have its eight bytes before the closing C0.
    QTest::newRow("milliseconds of 7 bytes")
        << Bytes({0xC0, 0x09, 0, 0, 1, 0x75, 0xC7, 0x11, 0x7B, 0xC0}) << notCapture;
}

void CaptureFileFormatTest::notACapture() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    CaptureContents contents;
    QString reason;
    QVERIFY(!ParseCapture(bytes, contents, reason));
    QCOMPARE(reason, error);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.kss"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QVERIFY(!ReadCaptureFile(path, contents, reason));
    QCOMPARE(reason, error);
}

// Chunk bytes that start like a time record but do not form a complete valid one must stay in the
// chunk rather than open a new recording.
void CaptureFileFormatTest::dataThatLooksLikeARecordStaysInTheChunk_data() {
    QTest::addColumn<QByteArray>("chunk");
    QTest::newRow("C0 09 then text")
        << Bytes({0xC0, 0x09}) + "2020-11-14 12:34 hello" + Bytes({0xC0});
    QTest::newRow("command 9 frame of 8 bytes, not a time") << KissWrap("ABCDEFGH", 0x09);
    QTest::newRow("command 9 frame of 9 bytes") << KissWrap(QByteArray(9, '\0'), 0x09);
    // The chunk ends in C0 09 'x', an incomplete record start, which also must not count as a torn
    // tail.
    QTest::newRow("C0 09 at the end, no time") << KissWrap(kHello) + Bytes({0xC0, 0x09, 'x'});
}

void CaptureFileFormatTest::dataThatLooksLikeARecordStaysInTheChunk() {
    QFETCH(QByteArray, chunk);
    CaptureContents contents;
    QString error;
    QVERIFY(ParseCapture(TextTimeRecord(kMs) + chunk, contents, error));
    QCOMPARE(contents.recordings.size(), 1);
    QCOMPARE(contents.recordings[0].chunk, chunk);
    QVERIFY(!contents.HasTornTail());
}

void CaptureFileFormatTest::bytesInNoFrameAreReported() {
    // "ab" precedes the frame in the first recording and is reported as 6162. In the second
    // recording, DB followed by 'y' is an invalid escape, so that frame is dropped with no bytes
    // shown.
    const QByteArray bytes = TextTimeRecord(kMs) + "ab" + KissWrap(kHello) +
                             TextTimeRecord(kMs + 1) + Bytes({0xC0, 0x00, 'x', 0xDB, 'y', 0xC0});
    CaptureContents contents;
    QString error;
    QVERIFY(ParseCapture(bytes, contents, error));
    QStringList notes;
    QCOMPARE(FramesOf(contents, &notes), (QList<Seen>{{kMs, Data(kHello)}}));
    QCOMPARE(notes,
             (QStringList{QStringLiteral("%1 outside any frame 6162").arg(kMs),
                          QStringLiteral("%1 frame dropped: invalid escape ").arg(kMs + 1)}));
}

void CaptureFileFormatTest::garbageNeverCrashes() {
    QRandomGenerator random(99);
    const QByteArray sound =
        TextTimeRecord(kMs) + KissWrap(kBinary) + MillisecondsTimeRecord(kMs) + KissWrap(kHello);
    for (int round = 0; round < 5000; ++round) {
        QByteArray bytes = round % 2 ? sound : TextTimeRecord(kMs);
        // bounded(1, 6) excludes 6, so each round applies one to five changes: overwrite a byte,
        // truncate, or append a byte that is C0 half the time.
        const int changes = random.bounded(1, 6);
        for (int i = 0; i < changes; ++i) {
            const int choice = random.bounded(3);
            if (choice == 0 && !bytes.isEmpty())
                bytes[random.bounded(bytes.size())] = static_cast<char>(random.bounded(256));
            else if (choice == 1)
                bytes.truncate(random.bounded(bytes.size() + 1));
            else
                bytes += static_cast<char>(random.bounded(2) ? 0xC0 : random.bounded(256));
        }
        CaptureContents contents;
        QString error;
        // Either outcome is allowed, but a rejection must explain itself, and the walk must
        // survive whatever the parse accepted.
        if (ParseCapture(bytes, contents, error))
            FramesOf(contents);
        else
            QVERIFY(!error.isEmpty());
    }
}

QTEST_GUILESS_MAIN(CaptureFileFormatTest)
#include "CaptureFileFormatTest.moc"

void CaptureFileFormatTest::scannerReadsAsTheWholeFileParse_data() {
    QTest::addColumn<QByteArray>("file");
    const QByteArray hello = KissWrap(kHello);
    const QByteArray binary = KissWrap(kBinary);
    const QByteArray ms = MillisecondsTimeRecord(0x175C0DB0000LL);
    const QByteArray text = TextTimeRecord(kMs);
    QTest::newRow("text records") << text + hello + TextTimeRecord(kMs + 1000) + hello + binary;
    QTest::newRow("escaped millisecond records") << ms + binary + ms + hello + text + binary;
    // The inner record has a non-digit in its seconds, a run of 40 FENDs follows, and a short C0
    // 09 frame appears later. None of these may start a recording.
    QTest::newRow("fake records in the data")
        << text + QByteArray("\xC0\x09 2020-11-14 12:34:5x.789 UTC\xC0", 30) + hello +
               QByteArray(40, '\xC0') + QByteArray("\xC0\x09\x00\x01\xC0", 5) + binary;
    QTest::newRow("bytes outside any frame") << text + QByteArray(100, 'x') + hello;
    QTest::newRow("an unterminated frame") << text + hello +
                                                  QByteArray("\xC0\x00"
                                                             "abc",
                                                             5);
    QTest::newRow("torn text tail") << text + hello + text.left(17);
    QTest::newRow("torn milliseconds tail") << ms + hello + ms.left(6);
    // 35 FENDs come before a three-byte torn record, so the tail offset must land after them.
    QTest::newRow("torn tail after fends") << text + QByteArray(35, '\xC0') + text.left(3);
    QTest::newRow("only a torn record") << text.left(12);
    QTest::newRow("an invalid escape") << text + QByteArray("\xC0\x00\xDB\x01\xC0", 5) + hello;
    QTest::newRow("empty") << QByteArray();
    // Foreign bytes ahead of a valid time record, so the file must be rejected.
    QTest::newRow("not a capture") << QByteArray("\x7F"
                                                 "ELF\x02\x01\x01",
                                                 7) +
                                          text;
    QByteArray many;
    for (int i = 0; i < 200; ++i)
        many += (i % 3 == 0 ? ms : TextTimeRecord(kMs + i)) + hello.left(i % hello.size()) +
                hello.mid(i % hello.size());
    QTest::newRow("many recordings") << many;
}

// Piece by piece, with any block size, a capture reads as it does whole: the same
// recordings, frames, notes and tail.
void CaptureFileFormatTest::scannerReadsAsTheWholeFileParse() {
    QFETCH(QByteArray, file);
    CaptureContents whole;
    QString wholeError;
    const bool wholeRead = ParseCapture(file, whole, wholeError);
    QStringList wholeNotes;
    const QList<Seen> wholeFrames = wholeRead ? FramesOf(whole, &wholeNotes) : QList<Seen>();
    // Block sizes 29, 30 and 31 straddle the 30-byte text record, so a record ends just before,
    // exactly at and just after a block edge. 1 MiB reads each file in one block.
    for (const qint64 block : {1, 2, 3, 7, 29, 30, 31, 64, 1024 * 1024}) {
        CaptureContents scanned;
        QString error;
        QStringList notes;
        // The result and the error text must match the whole parse. When the whole parse failed,
        // nothing else is compared.
        QCOMPARE(Scan(file, block, scanned, error, &notes), wholeRead);
        QCOMPARE(error, wholeError);
        if (!wholeRead) continue;
        QCOMPARE(scanned.recordings.size(), whole.recordings.size());
        for (qsizetype i = 0; i < whole.recordings.size(); ++i) {
            QCOMPARE(scanned.recordings[i].offset, whole.recordings[i].offset);
            QCOMPARE(scanned.recordings[i].utcMs, whole.recordings[i].utcMs);
            QCOMPARE(scanned.recordings[i].kind, whole.recordings[i].kind);
            QCOMPARE(scanned.recordings[i].chunk, whole.recordings[i].chunk);
        }
        QCOMPARE(scanned.tornTailOffset, whole.tornTailOffset);
        QCOMPARE(scanned.tornTailBytes, whole.tornTailBytes);
        QCOMPARE(scanned.fileBytes, whole.fileBytes);
        // Frames from the scanned contents must equal the whole parse's frames. The notes gathered
        // by the incremental walk must equal those WalkFrames gave for the whole.
        QCOMPARE(FramesOf(scanned), wholeFrames);
        QCOMPARE(notes, wholeNotes);
    }
}
