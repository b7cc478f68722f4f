/*
 * Checks the GrKiss format: GrKissRecord writes a time record followed by a KISS frame, and both
 * the whole-file ParseGrKiss and the incremental GrKissReader read files back into TimedFrame
 * lists. Every case is read both ways, with the reader fed one byte at a time, and both must give
 * the same frames or the same error text.
 */
#include "reception/GrKissFile.h"

#include "support/Ax25Frames.h"

#include <QtTest>

using namespace telmora;
using namespace telmora::testing;

namespace {
// 0x0000_0175_C711_7B55 ms since the epoch (2020-11-14 12:34:56.789 UTC is 0x175C6C05C95).
constexpr qint64 kMs = 0x175C7117B55LL;
// The time record for kMs: FEND, type 0x09, the eight bytes of kMs high byte first, then FEND.
const QByteArray kTime = Bytes({0xC0, 0x09, 0, 0, 0x01, 0x75, 0xC7, 0x11, 0x7B, 0x55, 0xC0});

// The file fed to a reader one byte at a time, as a large file is read in pieces.
bool ReadByteByByte(const QByteArray& file, QList<TimedFrame>& frames, QString& error) {
    // Stops feeding at the first false from Feed and lets Finish judge what is left; the reader's
    // own frame count must also match the frames handed to the callback.
    frames.clear();
    GrKissReader reader;
    for (const char byte : file)
        if (!reader.Feed(QByteArrayView(&byte, 1),
                         [&frames](TimedFrame&& timed) { frames.append(std::move(timed)); }))
            break;
    const bool readable = reader.Finish();
    error = reader.Error();
    if (readable && reader.Frames() != frames.size()) error = QStringLiteral("frames miscounted");
    return readable && error.isEmpty();
}
} // namespace

class GrKissFileTest : public QObject {
    Q_OBJECT
private slots:
    void recordIsTimeThenFrame();
    void readsFramesWithTheirTimes();
    void refusesWhatIsNotSuchAFile_data();
    void refusesWhatIsNotSuchAFile();
};

void GrKissFileTest::recordIsTimeThenFrame() {
    const KissFrame frame{0, 0, Bytes({'a', 0xC0, 0xDB, 'b'})};
    // Expected: kTime, then a frame of type 0x00 in which 0xC0 is written as DB DC and 0xDB as DB
    // DD.
    QCOMPARE(GrKissRecord(kMs, frame),
             kTime + Bytes({0xC0, 0x00, 'a', 0xDB, 0xDC, 0xDB, 0xDD, 'b', 0xC0}));
}

void GrKissFileTest::readsFramesWithTheirTimes() {
    // A time record holds for every frame up to the next one; escaped times and frames.
    const qint64 escapedMs = 0x175C0DB0000LL;
    // "two" has no time record of its own and takes kMs from the record before it.
    const QByteArray file = GrKissRecord(kMs, {0, 0, "one"}) + KissWrap("two") +
                            GrKissRecord(escapedMs, {0, 0, Bytes({0xC0, 0xDB})});
    QList<TimedFrame> frames;
    QString error;
    QVERIFY2(ParseGrKiss(file, frames, error), qPrintable(error));
    QCOMPARE(frames.size(), 3);
    QCOMPARE(frames[0].utcMs, kMs);
    QCOMPARE(frames[0].frame.data, QByteArray("one"));
    QCOMPARE(frames[1].utcMs, kMs);
    QCOMPARE(frames[1].frame.data, QByteArray("two"));
    QCOMPARE(frames[2].utcMs, escapedMs);
    QCOMPARE(frames[2].frame.data, Bytes({0xC0, 0xDB}));

    QList<TimedFrame> pieces;
    QVERIFY2(ReadByteByByte(file, pieces, error), qPrintable(error));
    QCOMPARE(pieces.size(), frames.size());
    for (qsizetype i = 0; i < frames.size(); ++i) {
        QCOMPARE(pieces[i].utcMs, frames[i].utcMs);
        QCOMPARE(pieces[i].frame.data, frames[i].frame.data);
    }
}

void GrKissFileTest::refusesWhatIsNotSuchAFile_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");
    QTest::newRow("frame before any time")
        << KissWrap("x") + kTime + KissWrap("y") << "frame 1 comes before any time record";
    QTest::newRow("time of 7 bytes") << KissWrap(QByteArray(7, '\0'), 0x09) + KissWrap("y")
                                     << "a time record holds 7 bytes instead of 8";
    QTest::newRow("bytes before the first FEND")
        << "abc" + kTime + KissWrap("y") << "3 bytes outside any frame at the start";
    QTest::newRow("last frame cut short")
        << kTime + KissWrap("yz").left(3) << "the last frame is cut short (2 bytes)";
    // A FESC followed by anything other than the two escape codes damages the frame, and the file
    // is refused.
    QTest::newRow("invalid escape")
        << kTime + Bytes({0xC0, 0x00, 0xDB, 'q', 0xC0}) << "1 damaged frames";
    QTest::newRow("bad time after sound frames")
        << kTime + KissWrap("y") + KissWrap("z") + KissWrap("short", 0x09)
        << "a time record holds 5 bytes instead of 8";
    QTest::newRow("empty") << QByteArray() << "no frame";
    QTest::newRow("times only") << kTime + kTime << "no frame";
}

void GrKissFileTest::refusesWhatIsNotSuchAFile() {
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    QList<TimedFrame> frames;
    QString reason;
    QVERIFY(!ParseGrKiss(file, frames, reason));
    QCOMPARE(reason, error);
    // A refused parse leaves no partial frames behind, and the byte-by-byte reader must report the
    // same message.
    QVERIFY(frames.isEmpty());
    QVERIFY(!ReadByteByByte(file, frames, reason));
    QCOMPARE(reason, error);
}

QTEST_GUILESS_MAIN(GrKissFileTest)
#include "GrKissFileTest.moc"
