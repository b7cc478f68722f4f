/*
 * Checks that KissDeframer cuts a KISS byte stream into frames and stray bytes the same way
 * however the stream is split into feeds. Each stream case is run under every chunking in
 * kChunkings, and the deframer's counters of delivered, badly escaped and oversize frames are
 * compared as well. Separate tests cover the exact size limit, the pending-byte count of an open
 * frame and empty feeds.
 */
#include "reception/KissDeframer.h"

#include <QtTest>
#include <vector>

using namespace telmora;

namespace {
// Each int becomes one byte, so values up to 0xFF describe raw stream bytes.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray bytes;
    for (int v : values)
        bytes += static_cast<char>(v);
    return bytes;
}

// What the deframer gave: each frame as its type byte followed by its data, the bytes that
// belonged to no frame, and the counters.
struct Output {
    // Each frame with its type byte put back in front, so port and command nibbles are compared
    // too.
    QByteArrayList frames;
    // Bytes the stray sink received, joined in order.
    QByteArray stray;
};

// Feeds the stream in chunks whose sizes cycle through the pattern (empty: all at once).
Output FeedInChunks(KissDeframer& deframer, const QByteArray& stream, const QList<int>& sizes) {
    Output out;
    const auto frameSink = [&](KissFrame&& frame) {
        out.frames.append(QByteArray(1, static_cast<char>(frame.TypeByte())) + frame.data);
    };
    const auto straySink = [&](QByteArrayView bytes) { out.stray += bytes.toByteArray(); };
    // With no sizes, the whole stream goes through the QByteArray overload in one call.
    if (sizes.empty()) {
        deframer.Feed(stream, frameSink, straySink);
        return out;
    }
    qsizetype at = 0;
    for (qsizetype i = 0; at < stream.size(); ++i) {
        // Sizes repeat in a cycle and the last chunk is cut to what remains, so sizes {3, 1, 7}
        // over 10 bytes feed 3, 1 and 6.
        const qsizetype n = std::min<qsizetype>(sizes[i % sizes.size()], stream.size() - at);
        deframer.Feed(stream.constData() + at, static_cast<std::size_t>(n), frameSink, straySink);
        at += n;
    }
    return out;
}

struct Chunking {
    const char* name;
    QList<int> sizes;
};

// 4 KiB feeds most streams in one go but splits the 70000-byte case across several feeds.
const std::vector<Chunking> kChunkings = {
    {"all at once", {}}, {"one byte at a time", {1}},
    {"two bytes", {2}},  {"odd sizes", {3, 1, 7, 2, 13, 5}},
    {"4 KiB", {4096}},
};
} // namespace

class KissDeframerTest : public QObject {
    Q_OBJECT
private slots:
    void framesSurviveAnyChunking_data();
    void framesSurviveAnyChunking();
    void frameAtTheSizeLimitIsKept();
    void pendingBytesOfAnOpenFrame();
    void emptyFeedChangesNothing();
};

void KissDeframerTest::framesSurviveAnyChunking_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QByteArrayList>("frames");
    QTest::addColumn<QByteArray>("stray");
    QTest::addColumn<int>("badEscapes");
    QTest::addColumn<int>("oversize");
    QTest::addColumn<QList<int>>("chunkSizes");

    struct Case {
        const char* name;
        QByteArray stream;
        QByteArrayList frames;
        QByteArray stray;
        int badEscapes;
        int oversize;
    };
    // 70000 bytes exceed the 64 KiB named in the oversize case.
    const QByteArray big(70000, 'x');
    const std::vector<Case> cases = {
        {"one data frame",
         Bytes({0xC0, 0x00, 'a', 'b', 'c', 0xC0}),
         {QByteArray("\0abc", 4)},
         {},
         0,
         0},
        {"bytes before the first FEND belong to no frame",
         QByteArray("noise") + Bytes({0xC0, 0x00, 'a', 0xC0}),
         {QByteArray("\0a", 2)},
         "noise",
         0,
         0},
        {"back-to-back FENDs give no empty frame",
         Bytes({0xC0, 0xC0, 0xC0, 0x00, 'a', 0xC0, 0xC0, 0xC0}),
         {QByteArray("\0a", 2)},
         {},
         0,
         0},
        {"two frames in one stream",
         Bytes({0xC0, 0x00, 'a', 0xC0, 0xC0, 0x10, 'b', 'c', 0xC0}),
         {QByteArray("\0a", 2), QByteArray("\x10"
                                           "bc")},
         {},
         0,
         0},
        {"one FEND between frames closes and opens",
         Bytes({0xC0, 0x00, 'a', 0xC0, 0x00, 'b', 0xC0}),
         {QByteArray("\0a", 2), QByteArray("\0b", 2)},
         {},
         0,
         0},
        {"escaped FEND and FESC",
         Bytes({0xC0, 0x00, 0xDB, 0xDC, 'x', 0xDB, 0xDD, 0xC0}),
         {Bytes({0x00, 0xC0, 'x', 0xDB})},
         {},
         0,
         0},
        {"TFEND and TFESC alone are data",
         Bytes({0xC0, 0x00, 0xDC, 0xDD, 0xC0}),
         {Bytes({0x00, 0xDC, 0xDD})},
         {},
         0,
         0},
        {"escaped type byte", Bytes({0xC0, 0xDB, 0xDC, 'a', 0xC0}), {Bytes({0xC0, 'a'})}, {}, 0, 0},
        {"type byte alone", Bytes({0xC0, 0x00, 0xC0}), {Bytes({0x00})}, {}, 0, 0},
        {"port and command nibbles",
         Bytes({0xC0, 0xF9, 1, 2, 0xC0}),
         {Bytes({0xF9, 1, 2})},
         {},
         0,
         0},
        {"invalid escape drops the frame up to the next FEND",
         Bytes({0xC0, 0x00, 'a', 0xDB, 'A', 'b', 0xC0, 0x00, 'c', 0xC0}),
         {QByteArray("\0c", 2)},
         {},
         1,
         0},
        {"FESC then FEND drops the frame and opens the next",
         Bytes({0xC0, 0x00, 'a', 0xDB, 0xC0, 0x00, 'c', 0xC0}),
         {QByteArray("\0c", 2)},
         {},
         1,
         0},
        {"frame over 64 KiB dropped, the next kept",
         Bytes({0xC0, 0x00}) + big + Bytes({0xC0, 0x00, 'z', 0xC0}),
         {QByteArray("\0z", 2)},
         {},
         0,
         1},
        {"no FEND at all", QByteArray("plain text"), {}, "plain text", 0, 0},
        {"unterminated frame gives nothing yet", Bytes({0xC0, 0x00, 'a', 'b'}), {}, {}, 0, 0},
    };
    // Every case is crossed with every chunking, so 15 cases give 75 rows.
    for (const Case& c : cases)
        for (const Chunking& chunking : kChunkings)
            QTest::addRow("%s, %s", c.name, chunking.name)
                << c.stream << c.frames << c.stray << c.badEscapes << c.oversize << chunking.sizes;
}

void KissDeframerTest::framesSurviveAnyChunking() {
    QFETCH(QByteArray, stream);
    QFETCH(QByteArrayList, frames);
    QFETCH(QByteArray, stray);
    QFETCH(int, badEscapes);
    QFETCH(int, oversize);
    QFETCH(QList<int>, chunkSizes);

    KissDeframer deframer;
    const Output out = FeedInChunks(deframer, stream, chunkSizes);
    QCOMPARE(out.frames, frames);
    QCOMPARE(out.stray, stray);
    // framesOut counts only delivered frames, not the dropped ones.
    QCOMPARE(deframer.framesOut, static_cast<quint64>(frames.size()));
    QCOMPARE(deframer.droppedBadEscape, static_cast<quint64>(badEscapes));
    QCOMPARE(deframer.droppedOversize, static_cast<quint64>(oversize));
}

void KissDeframerTest::frameAtTheSizeLimitIsKept() {
    // Type byte and unescaped data together make up the limit (an escaped byte counts once);
    // one more byte is too many.
    const QByteArray data(KissDeframer::kMaxFrameBytes - 2, 'd');
    const QByteArray escapedFend = Bytes({0xDB, 0xDC});
    KissDeframer deframer;
    QByteArrayList seen;
    const auto sink = [&](KissFrame&& frame) { seen.append(frame.data); };
    deframer.Feed(Bytes({0xC0, 0x00}) + escapedFend + data + Bytes({0xC0}), sink);
    // There is no leading FEND because the closing 0xC0 of the first frame already opened this
    // one, which carries one more byte, 'e', and is therefore dropped as oversize.
    deframer.Feed(Bytes({0x00}) + escapedFend + data + "e" + Bytes({0xC0}), sink);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.front().size(), data.size() + 1);
    QCOMPARE(seen.front().front(), '\xC0');
    QCOMPARE(deframer.droppedOversize, 1u);
}

// Bytes before any FEND leave the deframer outside a frame, and after C0 00 'x' DB it is inside
// one with 2 pending bytes. DC then C0 complete the escape and close the frame, which framesOut
// counts even though the sink is null.
void KissDeframerTest::pendingBytesOfAnOpenFrame() {
    KissDeframer deframer;
    QVERIFY(!deframer.InFrameStream());
    deframer.Feed(QByteArray("ab"), nullptr);
    QVERIFY(!deframer.InFrameStream());
    deframer.Feed(Bytes({0xC0, 0x00, 'x', 0xDB}), nullptr);
    QVERIFY(deframer.InFrameStream());
    QCOMPARE(deframer.PendingBytes(), 2);
    deframer.Feed(Bytes({0xDC, 0xC0}), nullptr);
    QCOMPARE(deframer.PendingBytes(), 0);
    QCOMPARE(deframer.framesOut, 1u);
}

// Empty feeds call neither sink and do not disturb an open frame: the 'a' opened before the empty
// feed still arrives when the closing FEND comes, for one call in all.
void KissDeframerTest::emptyFeedChangesNothing() {
    KissDeframer deframer;
    int calls = 0;
    deframer.Feed(
        nullptr, 0, [&](KissFrame&&) { ++calls; }, [&](QByteArrayView) { ++calls; });
    deframer.Feed(Bytes({0xC0, 0x00, 'a'}), nullptr);
    deframer.Feed(QByteArray(), nullptr);
    deframer.Feed(Bytes({0xC0}), [&](KissFrame&& frame) {
        ++calls;
        QCOMPARE(frame.data, QByteArray("a"));
    });
    QCOMPARE(calls, 1);
}

QTEST_GUILESS_MAIN(KissDeframerTest)
#include "KissDeframerTest.moc"
