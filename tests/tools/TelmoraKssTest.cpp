/*
 * Runs the telmora-kss program as a child process and checks its exact standard output, standard
 * error, exit code and the files it leaves behind. initTestCase first writes sample.kss with the
 * program's own capture writer: four recordings a second apart, in a temporary folder that lives
 * as long as the test object. Most tests then read that file; some write damaged or special files
 * beside it or in a folder of their own. RunKss gives each run twenty seconds, and RunMeasured
 * polls the child's peak resident memory for the large-capture test, optionally driving a TCP
 * client against a listening replay. Exit code 0 marks success, 1 a problem with a file or its
 * data, and 2 a usage error.
 */
#include "reception/CaptureFile.h"
#include "reception/CaptureFileFormat.h"
#include "reception/CaptureWriter.h"
#include "support/Ax25Frames.h"
#include "support/FakeClock.h"
#include "support/HostileFiles.h"
#include "support/PeakMemory.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <limits>
#include <sys/stat.h>

using namespace telmora;
using namespace telmora::testing;

namespace {
// exitCode stays -1 when the program did not finish in time or did not exit normally, so a crash
// never passes for a success or a failure code.
struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

// Waits twenty seconds. A program that hangs is killed and reported with err "did not finish" and
// exit code -1. Both output streams are read only after the process has ended.
Result RunKss(const QStringList& args) {
    QProcess process;
    process.start(QStringLiteral(TELMORA_KSS_PROGRAM), args);
    Result result;
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        result.err = QStringLiteral("did not finish");
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Returns an empty array when the file cannot be opened, so a comparison with expected content
// then fails instead of stopping the run.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A QVERIFY or QCOMPARE failing here returns only from this helper; the calling test goes on and
// usually fails at a later check.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The destination comes first, then the source; dump prints source>destination, so this frame
// shows as N0CALL-7>CQ:hello.
const QByteArray kHello =
    Ax25UiFrame(Ax25AddressField("CQ", 0) + Ax25AddressField("N0CALL", 7, true), "hello");
// Escaped bytes on the wire, binary info, a repeated digipeater.
const QByteArray kBinary = Ax25UiFrame(Ax25AddressField("APRS", 0) + Ax25AddressField("DL1AB", 1) +
                                           Ax25AddressField("WIDE1", 1, true, true),
                                       Bytes({0x00, 0xC0, 0xDB, 'A', 0xFF}));
// SSID 0 prints without a suffix, as OSCAR7>BEACON in the dump.
const QByteArray kBeacon =
    Ax25UiFrame(Ax25AddressField("BEACON", 0) + Ax25AddressField("OSCAR7", 0, true), "73");

// The chunks of the sample capture, one per recording, a second apart from
// 2020-11-14 12:34:56.789 UTC on: one frame; two frames in one chunk; a frame split over two.
QList<QByteArray> SampleChunks() {
    // The beacon's KISS frame is cut after its ninth byte, so it ends only in the fourth chunk.
    // The dump stamps it with that chunk's time, 12:34:59, while kBinary and the second kHello
    // share the second chunk's time, 12:34:57.
    const QByteArray split = KissWrap(kBeacon);
    return {KissWrap(kHello), KissWrap(kBinary) + KissWrap(kHello), split.left(9), split.mid(9)};
}

// dump's output for SampleChunks: one line per complete frame, source>destination with a repeated
// digipeater starred, and info bytes that are not printable shown as <0x..>.
const QString kSampleDump = QStringLiteral("2020-11-14 12:34:56.789 UTC N0CALL-7>CQ:hello\n"
                                           "2020-11-14 12:34:57.789 UTC "
                                           "DL1AB-1>APRS,WIDE1-1*:<0x00><0xc0><0xdb>A<0xff>\n"
                                           "2020-11-14 12:34:57.789 UTC N0CALL-7>CQ:hello\n"
                                           "2020-11-14 12:34:59.789 UTC OSCAR7>BEACON:73\n");
// Runs telmora-kss with its output thrown away, watching its peak resident memory; a
// client, when given, is started once the program listens and runs until it returns.
struct Measured {
    int exitCode = -1;
    long peakKib = 0;
    QString err;
};
using Client = std::function<void(quint16 port, const std::function<void()>& sample)>;
Measured RunMeasured(const QStringList& args, const Client& client = {}) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    // With a client, the first stdout line, "listening on ... port N", has to be read. An empty
    // file name undoes the null-device redirection set just above, and stdout stays a pipe.
    if (client) process.setStandardOutputFile(QString()); // the port is read from it
    process.start(QStringLiteral(TELMORA_KSS_PROGRAM), args);
    Measured measured;
    if (!process.waitForStarted(20000)) return measured;
    // The pid is taken while the process runs, since PeakRssKib is asked about it repeatedly until
    // it ends.
    const qint64 pid = process.processId();
    if (client) {
        if (!process.waitForReadyRead(20000)) return measured;
        const QString listening = QString::fromUtf8(process.readLine()).trimmed();
        // The port is the last space-separated word of the listening line. The sample callback
        // lets the client record peak memory while data flows, between the polls below.
        client(static_cast<quint16>(listening.section(QLatin1Char(' '), -1).toUInt()),
               [&] { measured.peakKib = std::max(measured.peakKib, PeakRssKib(pid)); });
    }
    QElapsedTimer elapsed;
    elapsed.start();
    // The 20 ms wait doubles as the polling interval. After 120 s the child is killed and measured
    // is returned with exitCode still -1.
    while (!process.waitForFinished(20)) {
        measured.peakKib = std::max(measured.peakKib, PeakRssKib(pid));
        if (elapsed.elapsed() > 120000) {
            process.kill();
            process.waitForFinished();
            return measured;
        }
    }
    measured.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    measured.err = QString::fromUtf8(process.readAllStandardError());
    return measured;
}
} // namespace

class TelmoraKssTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void dumpPrintsOneLinePerFrame();
    void dumpHexAddsTheBytes();
    void dumpShowsBytesOutsideFrames();
    void infoSummarises();
    void pcapIsDissectedAsAx25ByTshark();
    void grKissExportAndImportRoundTrip();
    void importRefusesFramesBeforeAnyTime();
    void exportDoesNotReplaceAFileUnlessForced();
    void exportReplacesOnlyARegularFile_data();
    void exportReplacesOnlyARegularFile();
    void replaySendsTheRecordedBytes_data();
    void replaySendsTheRecordedBytes();
    void unreadableFilesFail_data();
    void unreadableFilesFail();
    void usageErrors_data();
    void usageErrors();
    void versionAndHelp();
    void nonRegularFilesAreRefused_data();
    void nonRegularFilesAreRefused();
    void bigCaptureIsReadInBoundedMemory();

private:
    // Names a file inside dir_, shared by every test of this object.
    QString Path(const char* name) const { return dir_.filePath(QLatin1String(name)); }

    // Created with the test object and removed with it, so sample.kss and the outputs written next
    // to it last across all tests.
    QTemporaryDir dir_;
    QString sample_;
};

// Must run before any test, because most of them read sample_. QCOMPARE against FailureKind::None
// stops the setup at the first failed write.
void TelmoraKssTest::initTestCase() {
    QVERIFY(dir_.isValid());
    sample_ = Path("sample.kss");
    // Written by the program's own capture writer, as a station records it.
    CaptureFile file;
    QCOMPARE(file.Open(sample_), FailureKind::None);
    FakeClock clock;
    const QList<QByteArray> chunks = SampleChunks();
    for (int i = 0; i < chunks.size(); ++i) {
        // Seconds 56 to 59, one per chunk, give the recording times seen in kSampleDump.
        clock.SetUtc(2020, 11, 14, 12, 34, 56 + i, 789, 120);
        QCOMPARE(RecordChunk(file, clock, chunks[i]), FailureKind::None);
    }
}

void TelmoraKssTest::dumpPrintsOneLinePerFrame() {
    // err is compared before exitCode, so a failure shows the program's message.
    const Result r = RunKss({QStringLiteral("dump"), sample_});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, kSampleDump);
}

void TelmoraKssTest::dumpHexAddsTheBytes() {
    const Result r = RunKss({QStringLiteral("dump"), QStringLiteral("--hex"), sample_});
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = r.out.split(QLatin1Char('\n'));
    QCOMPARE(lines[0], QStringLiteral("2020-11-14 12:34:56.789 UTC N0CALL-7>CQ:hello"));
    // The type byte and the unescaped frame, 16 bytes a row, with a printable column.
    QCOMPARE(lines[1], QStringLiteral("  0000  00 86 a2 40 40 40 40 60 9c 60 86 82 98 98 6f 03  "
                                      "|...@@@@`.`....o.|"));
    // The second row holds the last 6 of the 22 bytes: the type byte, 14 address bytes, 03 f0 and
    // the 5 bytes of "hello". Empty columns are padded with spaces so the printable column lines
    // up.
    QCOMPARE(lines[2], QStringLiteral("  0010  f0 68 65 6c 6c 6f                                "
                                      "|.hello|"));
    QCOMPARE(lines[3].left(27), QStringLiteral("2020-11-14 12:34:57.789 UTC"));
}

void TelmoraKssTest::dumpShowsBytesOutsideFrames() {
    const QString path = Path("outside.kss");
    FakeClock clock;
    // A single time record, so every line below carries 03:04:05.006.
    clock.SetUtc(2021, 1, 2, 3, 4, 5, 6);
    QByteArray bytes;
    WriteTimestampFrame(bytes, clock);
    // "ab" lies before the first FEND, giving 2 bytes outside any frame. After kHello, DB followed
    // by 'y' is not a valid KISS escape, so that frame is dropped. The final C0 00 'z' has no
    // closing FEND, which leaves 2 bytes unterminated.
    bytes += "ab" + KissWrap(kHello) + Bytes({0xC0, 0x00, 'x', 0xDB, 'y', 0xC0, 0x00, 'z'});
    WriteAll(path, bytes);
    const Result r = RunKss({QStringLiteral("dump"), path});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("2021-01-02 03:04:05.006 UTC [2 bytes outside any frame]\n"
                                   "2021-01-02 03:04:05.006 UTC N0CALL-7>CQ:hello\n"
                                   "2021-01-02 03:04:05.006 UTC [frame dropped: invalid escape]\n"
                                   "2021-01-02 03:04:05.006 UTC [unterminated frame at the end, 2 "
                                   "bytes]\n"));
}

void TelmoraKssTest::infoSummarises() {
    const Result r = RunKss({QStringLiteral("info"), sample_});
    QCOMPARE(r.exitCode, 0);
    // Summed from the same SampleChunks the capture was recorded from. The file size adds one
    // record of kTimestampRecordSize per recording, four here.
    qsizetype chunkBytes = 0;
    for (const QByteArray& chunk : SampleChunks())
        chunkBytes += chunk.size();
    QCOMPARE(r.out, QStringLiteral("%1\n"
                                   "  recordings:   4 (text time records)\n"
                                   "  frames:       4\n"
                                   "  bytes:        %2 received, %3 in the file\n"
                                   "  first:        2020-11-14 12:34:56.789 UTC\n"
                                   "  last:         2020-11-14 12:34:59.789 UTC\n"
                                   "  damaged tail: none\n")
                        .arg(sample_)
                        .arg(chunkBytes)
                        .arg(chunkBytes + 4 * kTimestampRecordSize));
}

void TelmoraKssTest::pcapIsDissectedAsAx25ByTshark() {
    const QString tshark = QStandardPaths::findExecutable(QStringLiteral("tshark"));
    // Skipped rather than failed, since tshark is an outside program.
    if (tshark.isEmpty()) QSKIP("tshark is not installed (scripts/install-deps installs it)");
    const QString pcap = Path("sample.pcap");
    const Result r =
        RunKss({QStringLiteral("export"), QStringLiteral("--to"), QStringLiteral("pcap"), sample_,
                QStringLiteral("-o"), pcap, QStringLiteral("--force")});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("4 frames written to %1\n").arg(pcap));

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A HOME inside the temporary folder keeps tshark from reading a profile of the person running
    // the test.
    env.insert(QStringLiteral("HOME"), dir_.path()); // no profile of the user's
    process.setProcessEnvironment(env);
    process.start(
        tshark,
        {QStringLiteral("-r"), pcap, QStringLiteral("-T"), QStringLiteral("fields"),
         QStringLiteral("-E"), QStringLiteral("separator=|"), QStringLiteral("-e"),
         QStringLiteral("frame.protocols"), QStringLiteral("-e"), QStringLiteral("_ws.col.Source"),
         QStringLiteral("-e"), QStringLiteral("_ws.col.Destination"), QStringLiteral("-e"),
         QStringLiteral("frame.time_epoch"), QStringLiteral("-e"), QStringLiteral("data.data")});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    const QString rows = QString::fromUtf8(process.readAllStandardOutput());
    // frame.time_epoch 1605357296.789 is the same instant as the first dump line. data.data holds
    // each frame's info bytes in hex, and the later rows follow the kSampleDump times.
    QCOMPARE(rows,
             QStringLiteral(
                 "ax25_kiss:ax25:ax25_nol3:data|N0CALL-7|CQ|1605357296.789000000|68656c6c6f\n"
                 "ax25_kiss:ax25:ax25_nol3:data|DL1AB-1|APRS|1605357297.789000000|00c0db41ff\n"
                 "ax25_kiss:ax25:ax25_nol3:data|N0CALL-7|CQ|1605357297.789000000|68656c6c6f\n"
                 "ax25_kiss:ax25:ax25_nol3:data|OSCAR7|BEACON|1605357299.789000000|3733\n"));
}

void TelmoraKssTest::grKissExportAndImportRoundTrip() {
    const QString grKiss = Path("sample.kiss");
    const QString back = Path("back.kss");
    Result r = RunKss({QStringLiteral("export"), QStringLiteral("--to"), QStringLiteral("gr-kiss"),
                       sample_, QStringLiteral("-o"), grKiss, QStringLiteral("--force")});
    QCOMPARE(r.exitCode, 0);
    // Each frame behind its own 8-byte big-endian millisecond record (KISS-escaped: these
    // times hold a C0 byte), built here by hand.
    const auto timeRecord = [](qint64 ms) {
        QByteArray value;
        for (int shift = 56; shift >= 0; shift -= 8)
            value += static_cast<char>(ms >> shift & 0xFF);
        return KissWrap(value, 0x09);
    };
    const qint64 first = 1605357296789LL;
    // Offsets +1000, +1000 and +3000: the second and third frames shared a chunk, so both carry
    // 57.789.
    QCOMPARE(ReadAll(grKiss), timeRecord(first) + KissWrap(kHello) + timeRecord(first + 1000) +
                                  KissWrap(kBinary) + timeRecord(first + 1000) + KissWrap(kHello) +
                                  timeRecord(first + 3000) + KissWrap(kBeacon));

    r = RunKss({QStringLiteral("import"), QStringLiteral("--from"), QStringLiteral("gr-kiss"),
                grKiss, QStringLiteral("-o"), back, QStringLiteral("--force")});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("4 frames written to %1\n").arg(back));
    // One recording per frame, as it would have arrived; the same monitor lines to the ms.
    QVERIFY(ReadAll(back).startsWith(QByteArray("\xC0\x09"
                                                "2020-11-14 12:34:56.789 UTC\xC0",
                                                30) +
                                     KissWrap(kHello) +
                                     "\xC0\x09"
                                     "2020-11-14 12:34:57.789 UTC\xC0"));
    // Each imported recording starts with C0 09, 27 characters of time text and C0, the 30 bytes
    // checked above. The dump equals the original's even though every frame is now a recording of
    // its own.
    r = RunKss({QStringLiteral("dump"), back});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, kSampleDump);
}

void TelmoraKssTest::importRefusesFramesBeforeAnyTime() {
    const QString in = Path("untimed.kiss");
    const QString out = Path("untimed.kss");
    WriteAll(in, KissWrap(kHello));
    const Result r = RunKss({QStringLiteral("import"), QStringLiteral("--from"),
                             QStringLiteral("gr-kiss"), in, QStringLiteral("-o"), out});
    // Exit code 1 with no output file created at all, since the first frame has no time to stamp
    // it with.
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, QStringLiteral("telmora-kss: %1: frame 1 comes before any time record; nothing "
                                   "imported\n")
                        .arg(in));
    QVERIFY(!QFile::exists(out));

    // Found unreadable only after frames have been written: a file there is left as it was.
    const QString late = Path("late.kiss");
    // One valid 8-byte time record and two frames, then a 5-byte time record that is met only
    // after those frames.
    WriteAll(late, KissWrap(QByteArray(8, '\x01'), 0x09) + KissWrap(kHello) + KissWrap(kBeacon) +
                       KissWrap("short", 0x09));
    WriteAll(out, "keep me");
    const Result forced =
        RunKss({QStringLiteral("import"), QStringLiteral("--from"), QStringLiteral("gr-kiss"), late,
                QStringLiteral("-o"), out, QStringLiteral("--force")});
    QCOMPARE(forced.exitCode, 1);
    QCOMPARE(forced.err,
             QStringLiteral("telmora-kss: %1: a time record holds 5 bytes instead of 8; nothing "
                            "imported\n")
                 .arg(late));
    // Even with --force the earlier content stays, because the failed import replaces nothing.
    QCOMPARE(ReadAll(out), QByteArray("keep me"));
    // Only untimed.kss itself matches untimed.kss*, so no other file with that prefix is left in
    // the folder.
    QCOMPARE(QDir(QFileInfo(out).path()).entryList({QStringLiteral("untimed.kss*")}, QDir::Files),
             QStringList{QStringLiteral("untimed.kss")});
}

void TelmoraKssTest::exportDoesNotReplaceAFileUnlessForced() {
    const QString out = Path("existing.pcap");
    WriteAll(out, "keep me");
    const QStringList args = {QStringLiteral("export"), QStringLiteral("--to"),
                              QStringLiteral("pcap"),   sample_,
                              QStringLiteral("-o"),     out};
    Result r = RunKss(args);
    // Without --force an existing output is refused with exit code 1 and left byte for byte.
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("exists; not replaced")), qPrintable(r.err));
    QCOMPARE(ReadAll(out), QByteArray("keep me"));
    r = RunKss(args + QStringList{QStringLiteral("--force")});
    QCOMPARE(r.exitCode, 0);
    // With --force the file is replaced and now begins with the pcap magic number in little-endian
    // order.
    QVERIFY(ReadAll(out).startsWith(QByteArray("\xD4\xC3\xB2\xA1", 4)));
}

void TelmoraKssTest::exportReplacesOnlyARegularFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<QString>("said");
    const QString notRegular = QStringLiteral("not a regular file");
    // throughLink makes pass.pcap a symbolic link to the node. The row "missing" creates no node,
    // so its link points at nothing.
    QTest::newRow("fifo, forced") << QStringLiteral("fifo") << false << notRegular;
    QTest::newRow("device behind a link, forced") << QStringLiteral("device") << true << notRegular;
    QTest::newRow("folder, forced")
        << QStringLiteral("folder") << false << QStringLiteral("Is a directory");
    QTest::newRow("link to nothing")
        << QStringLiteral("missing") << true << QStringLiteral("a symbolic link to a missing file");
}

// -o naming a fifo, a device or a link to nothing: nothing is written, nothing is created.
void TelmoraKssTest::exportReplacesOnlyARegularFile() {
    QFETCH(QString, kind);
    QFETCH(bool, throughLink);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString node = dir.filePath(QStringLiteral("node"));
    // MakeSpecialNode reports failure, for example for a device without root, and the row is
    // skipped.
    if (kind != QLatin1String("missing") && !MakeSpecialNode(kind, node))
        QSKIP("this node cannot be made here (a device needs root)");
    QString out = node;
    if (throughLink) {
        out = dir.filePath(QStringLiteral("pass.pcap"));
        // The link target is relative and names node in the same folder.
        QVERIFY(QFile::link(QStringLiteral("node"), out));
    }
    const Result r =
        RunKss({QStringLiteral("export"), QStringLiteral("--to"), QStringLiteral("pcap"), sample_,
                QStringLiteral("-o"), out, QStringLiteral("--force")});
    QCOMPARE(r.exitCode, 1);
    // The message names the path given with -o, followed by ": " and the reason from the row.
    QVERIFY2(r.err.contains(out + QStringLiteral(": ") + said), qPrintable(r.err));
    QCOMPARE(NodeKind(node),
             kind == QLatin1String("missing") ? QStringLiteral("missing") : SurvivingKind(kind));
    // Expected entries: the node unless the row is "missing", plus one for the link. Any extra
    // entry means something was created.
    QCOMPARE(QDir(dir.path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                 .size(),
             (kind == QLatin1String("missing") ? 0 : 1) + (throughLink ? 1 : 0));
}

void TelmoraKssTest::replaySendsTheRecordedBytes_data() {
    QTest::addColumn<QString>("speed");
    // Speed 0 sends everything at once; 20 keeps the recorded spacing shrunk twenty times, about
    // 150 ms across the sample's three seconds.
    QTest::newRow("at once") << QStringLiteral("0");
    QTest::newRow("spaced, 20 times faster") << QStringLiteral("20");
}

void TelmoraKssTest::replaySendsTheRecordedBytes() {
    QFETCH(QString, speed);
    QProcess replay;
    replay.start(QStringLiteral(TELMORA_KSS_PROGRAM),
                 {QStringLiteral("replay"), sample_, QStringLiteral("--port"), QStringLiteral("0"),
                  QStringLiteral("--speed"), speed});
    // Port 0 lets the program pick a free port, which it prints on its first line.
    QVERIFY(replay.waitForReadyRead(10000));
    const QString listening = QString::fromUtf8(replay.readLine()).trimmed();
    QVERIFY2(listening.startsWith(QStringLiteral("listening on 127.0.0.1 port ")),
             qPrintable(listening));
    const auto port = static_cast<quint16>(listening.section(QLatin1Char(' '), -1).toUInt());

    // A plain client gets the chunks exactly, without their time records.
    QByteArray expected;
    for (const QByteArray& chunk : SampleChunks())
        expected += chunk;
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(client.waitForConnected(5000));
    QByteArray received;
    QElapsedTimer waited;
    waited.start();
    // Reads in 200 ms waits until every expected byte has arrived or 10 s have passed; a short
    // result then fails the comparison.
    while (received.size() < expected.size() && waited.elapsed() < 10000)
        if (client.waitForReadyRead(200)) received += client.readAll();
    QCOMPARE(received, expected);
    client.disconnectFromHost();
    // The server ends by itself once its client has closed.
    QVERIFY(replay.waitForFinished(10000));
    QCOMPARE(replay.exitCode(), 0);
}

void TelmoraKssTest::unreadableFilesFail_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("out");

    QByteArray torn = ReadAll(sample_);
    // The literal is split so that '2' is not read as another hex digit of \x09. The 17 bytes are
    // C0 09 and the 15 characters of a time text cut short.
    torn += QByteArray("\xC0\x09"
                       "2020-11-14 12:3",
                       17);
    // The offset is the size of the intact sample, where the torn record begins.
    const QString tornMessage =
        QStringLiteral("damaged tail: a time record cut short at offset %1 (17 bytes)")
            .arg(torn.size() - 17);
    // Three rows per command, nine in all.
    for (const char* command : {"dump", "info", "export"}) {
        QTest::addRow("%s empty", command) << command << QByteArray() << "empty file"
                                           << "";
        // The literal is split because E and F would otherwise extend the \x7F escape.
        QTest::addRow("%s garbage", command) << command
                                             << QByteArray("\x7F"
                                                           "ELF\x02\x01\x01",
                                                           7)
                                             << "not a capture file (no time record at its start)"
                                             << "";
        QTest::addRow("%s torn", command) << command << torn << tornMessage << "";
    }
}

void TelmoraKssTest::unreadableFilesFail() {
    QFETCH(QString, command);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString path = Path("damaged.kss");
    WriteAll(path, content);
    QStringList args = {command, path};
    // export needs --to and -o. --force keeps an existing damaged.pcap from an earlier row from
    // causing a different message.
    if (command == QLatin1String("export"))
        args = QStringList{command,
                           QStringLiteral("--to"),
                           QStringLiteral("pcap"),
                           path,
                           QStringLiteral("-o"),
                           Path("damaged.pcap"),
                           QStringLiteral("--force")};
    const Result r = RunKss(args);
    // Every unreadable file gives exit code 1 and exactly one line, "telmora-kss: PATH: MESSAGE".
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, QStringLiteral("telmora-kss: %1: %2\n").arg(path, message));
    // Whole recordings in front of a damaged tail are still shown.
    if (message.startsWith(QLatin1String("damaged")) && command == QLatin1String("dump"))
        QCOMPARE(r.out, kSampleDump);
}

void TelmoraKssTest::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing") << QStringList{} << "no command given";
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << "unknown command 'frobnicate'";
    QTest::newRow("dump without file") << QStringList{"dump"} << "dump: no file given";
    QTest::newRow("unknown option")
        << QStringList{"dump", "--colour", "x.kss"} << "dump: unknown option '--colour'";
    QTest::newRow("export to what") << QStringList{"export", "--to", "csv", "x.kss", "-o", "y"}
                                    << "export: --to must be pcap or gr-kiss";
    QTest::newRow("export without -o")
        << QStringList{"export", "--to", "pcap", "x.kss"} << "export: no output file (-o OUT)";
    QTest::newRow("-o without value") << QStringList{"export", "--to", "pcap", "x.kss", "-o"}
                                      << "export: option '-o' needs a value";
    QTest::newRow("import from what") << QStringList{"import", "--from", "pcap", "x", "-o", "y"}
                                      << "import: --from must be gr-kiss";
    QTest::newRow("replay without port")
        << QStringList{"replay", "x.kss"} << "replay: --port must be 0..65535";
    QTest::newRow("replay port too big")
        << QStringList{"replay", "x.kss", "--port", "70000"} << "replay: --port must be 0..65535";
    QTest::newRow("replay negative speed")
        << QStringList{"replay", "x.kss", "--port", "1", "--speed", "-1"}
        << "replay: --speed must be a number from 0 on";
    QTest::newRow("replay host name")
        << QStringList{"replay", "x.kss", "--port", "1", "--host", "example"}
        << "replay: --host must be an IP address";
}

void TelmoraKssTest::usageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Result r = RunKss(args);
    QCOMPARE(r.exitCode, 2);
    // Usage errors exit with 2 and add a line pointing to --help. Nothing is written to stdout.
    QCOMPARE(r.err, QStringLiteral("telmora-kss: %1\nTry 'telmora-kss --help'.\n").arg(message));
    QCOMPARE(r.out, QString());
}

void TelmoraKssTest::versionAndHelp() {
    Result r = RunKss({QStringLiteral("--version")});
    QCOMPARE(r.exitCode, 0);
    // Only the beginning is checked, so the version text after it may change.
    QVERIFY2(r.out.startsWith(QStringLiteral("telmora-kss (Telmora) ")), qPrintable(r.out));
    r = RunKss({QStringLiteral("--help")});
    QCOMPARE(r.exitCode, 0);
    // Each command has to start an indented line of the help, two spaces in.
    for (const char* command : {"dump", "info", "export", "import", "replay"})
        QVERIFY(r.out.contains(QStringLiteral("\n  %1 ").arg(QLatin1String(command))));
}

void TelmoraKssTest::nonRegularFilesAreRefused_data() {
    // OUT stands for the output path, which must not appear.
    QTest::addColumn<QStringList>("args"); // FILE stands for the fifo
    QTest::newRow("dump") << QStringList{"dump", "FILE"};
    QTest::newRow("info") << QStringList{"info", "FILE"};
    QTest::newRow("export") << QStringList{"export", "--to", "pcap", "FILE", "-o", "OUT"};
    QTest::newRow("replay") << QStringList{"replay", "FILE", "--port", "0"};
    QTest::newRow("import") << QStringList{"import", "--from", "gr-kiss", "FILE", "-o", "OUT"};
}

// A fifo (or a device) as the file to read would never end and would fill memory: refused
// at once, and nothing is written.
void TelmoraKssTest::nonRegularFilesAreRefused() {
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("capture.kss"));
    // The fifo has mode 0600 and no writer. A POSIX open for reading would block until one
    // appears, so a program that opened it would run into RunKss's 20 s limit.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString out = dir.filePath(QStringLiteral("out"));
    // The placeholders are replaced only where a whole argument equals them, as no other argument
    // contains "FILE" or "OUT".
    args.replaceInStrings(QStringLiteral("FILE"), fifo);
    args.replaceInStrings(QStringLiteral("OUT"), out);
    const Result r = RunKss(args);
    QCOMPARE(r.err, QStringLiteral("telmora-kss: %1: not a regular file\n").arg(fifo));
    QCOMPARE(r.exitCode, 1);
    // The refusal comes before any output is created.
    QVERIFY(!QFileInfo::exists(out));
}

// A capture of 100 MB is read by every command in memory far smaller than the file.
void TelmoraKssTest::bigCaptureIsReadInBoundedMemory() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.kss"));
    // 1 MiB of recordings, each one 2000-byte frame a second after the one before, written
    // again and again with later times.
    constexpr qint64 kFileBytes = 100LL * 1024 * 1024;
    // Addresses and a 1980-byte info field of 'p', wrapped once and written for every recording,
    // so all frames have the same size.
    const QByteArray frame = KissWrap(Ax25UiFrame(
        Ax25AddressField("CQ", 0) + Ax25AddressField("N0CALL", 7, true), QByteArray(1980, 'p')));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // ms starts at the sample's first time and grows 1000 per recording, keeping the times rising.
    qint64 ms = 1605357296789LL, frames = 0, chunkBytes = 0;
    QByteArray block;
    // file.size() counts only bytes already written, so the loop stops just below 100 MiB. Each
    // full MiB is written and block is emptied by std::exchange; the remainder is written after
    // the loop.
    while (file.size() + block.size() < kFileBytes) {
        block += TextTimeRecord(ms) + frame;
        ms += 1000;
        ++frames;
        // Counts only the KISS frames: the bytes info reports as received and the bytes replay
        // should send.
        chunkBytes += frame.size();
        if (block.size() >= 1024 * 1024) QVERIFY(file.write(std::exchange(block, {})) > 0);
    }
    QVERIFY(file.write(block) == block.size());
    file.close();
    const qint64 fileBytes = QFileInfo(path).size();

    QElapsedTimer clock;
    clock.start();
    // clock.restart() makes each report give the time since the previous one, that is, the
    // duration of the run just measured.
    const auto report = [&](const char* what, const Measured& m) {
        qInfo("%s of a %lld MB capture: peak RSS %ld KiB (%lld ms)", what,
              static_cast<long long>(fileBytes / 1000000), m.peakKib,
              static_cast<long long>(clock.restart()));
    };
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed blocks in its quarantine: the figure is its own, not ours.
    constexpr long kMostKib = std::numeric_limits<long>::max();
#else
    // 64 MiB, 65536 KiB, well below the 100 MiB capture, so reading the whole file into memory
    // would fail the check.
    constexpr long kMostKib = 64 * 1024;
#endif
    // Run unmeasured first, to check that the frame and byte counts match what was written.
    const Result info = RunKss({QStringLiteral("info"), path});
    QCOMPARE(info.exitCode, 0);
    QVERIFY2(info.out.contains(QStringLiteral("  frames:       %1\n").arg(frames)),
             qPrintable(info.out));
    QVERIFY(info.out.contains(QStringLiteral("  bytes:        %1 received, %2 in the file\n")
                                  .arg(chunkBytes)
                                  .arg(fileBytes)));
    for (const char* command : {"info", "dump"}) {
        const Measured m = RunMeasured({QLatin1String(command), path});
        report(command, m);
        QCOMPARE(m.exitCode, 0);
        QVERIFY(m.peakKib > 0 && m.peakKib < kMostKib);
    }
    for (const char* to : {"pcap", "gr-kiss"}) {
        const QString out = dir.filePath(QStringLiteral("big.out"));
        const Measured m =
            RunMeasured({QStringLiteral("export"), QStringLiteral("--to"), QLatin1String(to), path,
                         QStringLiteral("-o"), out, QStringLiteral("--force")});
        report(to, m);
        QCOMPARE(m.exitCode, 0);
        QVERIFY(m.peakKib > 0 && m.peakKib < kMostKib);
        // Each frame with its own header: in pcap the type byte and AX.25 bytes (no FENDs)
        // behind 16 bytes (and 24 for the file), in gr-kiss the KISS frame behind its time
        // record (11 bytes, up to 19 with escapes).
        const qint64 size = QFileInfo(out).size();
        // 24 bytes of file header, then for each frame 16 bytes of header plus the frame without
        // its two FENDs. For N frames of S wrapped bytes that is 24 + N × (14 + S).
        if (qstrcmp(to, "pcap") == 0)
            QCOMPARE(size, 24 + frames * (16 + frame.size() - 2));
        else
            QVERIFY(size >= frames * (frame.size() + 11) && size <= frames * (frame.size() + 19));
        if (qstrcmp(to, "gr-kiss") == 0) {
            // And back: the import reads and writes as it goes, too.
            const QString back = dir.filePath(QStringLiteral("back.kss"));
            const Measured imported =
                RunMeasured({QStringLiteral("import"), QStringLiteral("--from"),
                             QStringLiteral("gr-kiss"), out, QStringLiteral("-o"), back});
            report("import", imported);
            QVERIFY2(imported.exitCode == 0, qPrintable(imported.err));
            QVERIFY(imported.peakKib > 0 && imported.peakKib < kMostKib);
            // Each frame behind its own text time record: the file's size again.
            QCOMPARE(QFileInfo(back).size(), fileBytes);
            QFile::remove(back);
        }
        QFile::remove(out);
    }
    // Written by the client lambda through its reference capture and compared after RunMeasured
    // returns.
    qint64 received = 0;
    const Measured replay =
        RunMeasured({QStringLiteral("replay"), path, QStringLiteral("--port"), QStringLiteral("0"),
                     QStringLiteral("--speed"), QStringLiteral("0")},
                    [&](quint16 port, const std::function<void()>& sample) {
                        QTcpSocket client;
                        client.connectToHost(QHostAddress::LocalHost, port);
                        if (!client.waitForConnected(5000)) return;
                        QElapsedTimer waited;
                        waited.start();
                        // Stops once every frame byte has arrived or after 60 s. Memory is sampled
                        // after each read, while the server is sending.
                        while (received < chunkBytes && waited.elapsed() < 60000)
                            if (client.waitForReadyRead(200)) {
                                received += client.readAll().size();
                                sample();
                            }
                        client.disconnectFromHost();
                    });
    report("replay", replay);
    QCOMPARE(received, chunkBytes);
    QCOMPARE(replay.exitCode, 0);
    QVERIFY(replay.peakKib > 0 && replay.peakKib < kMostKib);
}

// Creates a QCoreApplication without a GUI and runs every private slot in order, initTestCase
// first.
QTEST_GUILESS_MAIN(TelmoraKssTest)
#include "TelmoraKssTest.moc"
