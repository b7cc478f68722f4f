/*
 * Tests PaneEntries, the ReceptionPipeline subscriber that writes each received chunk into the
 * view's pane as coloured pieces and updates the packet labels. It runs together with the
 * pipeline's counters, LastChunk and capture-file recording. ScriptedSocket returns the same
 * pending bytes on every read, or fails on request. Deliver repeats what the controller does on a
 * data event: one read, one Receive stamped with the fake clock, the Check1 filter state and a
 * visibility derived from the elevation, and a ReportFailure when the result asks for one. init
 * rebuilds all state and opens a fresh capture file per test function. The last test drives the
 * same path through AppController from a real TCP server.
 */
#include "app/PaneEntries.h"

#include "app/AppController.h"
#include "common/MainView.h"
#include "common/ProcessControl.h"
#include "common/UtcClock.h"
#include "orbit/Visibility.h"
#include "reception/CaptureState.h"
#include "reception/PacketCounters.h"
#include "reception/ReceptionPipeline.h"
#include "reception/QtTcpSocket.h"
#include "support/CaptureFileReader.h"
#include "support/FullDisk.h"
#include "support/FakeClock.h"
#include "support/FakeView.h"
#include "support/StubTcpSocket.h"
#include "support/FakeProcessControl.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <limits>
#include <memory>

using namespace telmora;
using telmora::testing::FullDiskWrite;
using telmora::testing::FakeClock;
using telmora::testing::FakeView;
using telmora::testing::ReadCaptureFile;

namespace {
constexpr int kTimeoutMs = 10000;

// A socket that hands over the chunks the test gives it.
class ScriptedSocket : public testing::StubTcpSocket {
public:
    // 7 is the state the real QtTcpSocket reaches once connected, as the last test waits for.
    ScriptedSocket() { state = 7; }
    // pending is not consumed, so repeated Deliver calls receive the same chunk again; three
    // deliveries of 300 bytes total 900.
    bool TryGetData(QByteArray& data) override {
        data = readFails ? QByteArray() : pending;
        return !readFails;
    }
    bool readFails = false;
};

// A KISS data frame: delimiter, command 0, destination, source, control, protocol, info.
QByteArray KissDataFrame(const QByteArray& dest, const QByteArray& source, const QByteArray& info) {
    QByteArray frame("\xC0\x00", 2);
    for (const QByteArray& call : {dest, source}) {
        // Calls are padded with blanks to six characters, and each character is shifted left by
        // one bit: "CQ" becomes "CQ" plus four blanks, then shifted.
        QByteArray padded = call.leftJustified(6, ' ');
        for (char c : padded)
            frame += static_cast<char>(c << 1);
        frame += '\x60';
    }
    frame += "\x03\xF0";
    frame += info;
    frame += '\xC0';
    return frame;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    // A missing file reads as empty, so a chunk that was never recorded compares equal to an empty
    // QByteArray.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Matches the time set on the clock in init.
const QString kStamp = QStringLiteral("2020-11-14 12:34:56.789");
const QString kStars = QString(58, QLatin1Char('*'));
} // namespace

class PaneEntriesTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void entryFollowsFilterAndSuppress_data();
    void entryFollowsFilterAndSuppress();
    void countersAndLabels();
    void veryLargeChunkShowsEveryPiece();
    void failingDiskShowsOneBox();
    void failedReadIsIgnored();
    void countersKeepTheirValueInsteadOfOverflowing();
    void chunksFromARealServer();

private:
    // What the controller does on the socket's data event: one read, one clock reading.
    void Deliver(double elevation);
    QString PaneText() const { return view_.PaneText(); }

    FakeView view_;
    FakeClock clock_;
    ScriptedSocket socket_;
    PacketCounters counters_;
    QByteArray lastChunk_;
    CaptureState capture_;
    // Both references point into capture_, which is declared earlier and so is already built when
    // they bind.
    CaptureFile& file_ = capture_.file;
    QString& capturePath_ = capture_.CapturePath;
    std::unique_ptr<ReceptionPipeline> pipeline_;
    std::unique_ptr<PaneEntries> pane_;
    QTemporaryDir dir_;
};

void PaneEntriesTest::init() {
    // QtTest runs every test function on one object, so each member is reset here before every
    // function.
    view_ = FakeView();
    socket_ = ScriptedSocket();
    counters_ = PacketCounters();
    lastChunk_.clear();
    clock_.SetUtc(2020, 11, 14, 12, 34, 56, 789, 60);
    QVERIFY(dir_.isValid());
    // One capture file per test function, removed first so no earlier run's bytes remain.
    capturePath_ =
        dir_.filePath(QStringLiteral("capture-%1.kss").arg(QTest::currentTestFunction()));
    QFile::remove(capturePath_);
    QCOMPARE(file_.Open(capturePath_), FailureKind::None);
    pipeline_ = std::make_unique<ReceptionPipeline>(counters_, lastChunk_, capture_);
    pane_ = std::make_unique<PaneEntries>(view_);
    pipeline_->Subscribe(*pane_, QStringLiteral("pane"));
}

void PaneEntriesTest::Deliver(double elevation) {
    QByteArray chunk;
    // A failed read returns before Receive, so nothing is counted, shown or recorded.
    if (!socket_.TryGetData(chunk)) return;
    const ReceiveResult result = pipeline_->Receive(chunk, UtcNowPrecise(clock_),
                                                    view_.IsChecked(Control::Check1),
                                                    SatelliteVisible(elevation));
    if (result.showFailure) ReportFailure(view_, result.failure);
}

void PaneEntriesTest::entryFollowsFilterAndSuppress_data() {
    QTest::addColumn<bool>("filter");
    QTest::addColumn<double>("elevation");
    QTest::addColumn<bool>("suppress");
    // Piece letters: T stamp, P packet number, H hex dump, A raw text, S star separator, L
    // one-line summary.
    QTest::addColumn<QString>("pieces");
    QTest::addColumn<QList<uint>>("colours");
    QTest::addColumn<bool>("recorded");
    const uint black = colours::Black, grey = colours::LightGrey, teal = colours::Teal,
               green = colours::Green;
    const QList<uint> full{black, black, black, teal, grey};
    // Without the filter, elevation does not matter; Check3 (suppress) shortens the entry to L and
    // S, or to L alone when the filter is on and the satellite is visible.
    QTest::newRow("no filter") << false << -30.0 << false << "TPHAS" << full << true;
    QTest::newRow("no filter, suppressed")
        << false << -30.0 << true << "LS" << QList<uint>{black, grey} << true;
    QTest::newRow("visible") << true << 12.5 << false << "TPHAS" << full << true;
    QTest::newRow("visible, suppressed")
        << true << 12.5 << true << "L" << QList<uint>{black} << true;
    // With the filter on, an elevation of 0 or NaN counts as not visible: the entry is greyed, or
    // a green L when suppressed, and nothing is recorded.
    QTest::newRow("on the horizon is not visible")
        << true << 0.0 << false << "TPHAS" << QList<uint>{grey, grey, grey, grey, grey} << false;
    QTest::newRow("below, suppressed")
        << true << -3.0 << true << "L" << QList<uint>{green} << false;
    QTest::newRow("unknown elevation is not visible")
        << true << std::nan("") << true << "L" << QList<uint>{green} << false;
}

// A chunk of 17 bytes as the 1st chunk since start, in each of the display cases.
void PaneEntriesTest::entryFollowsFilterAndSuppress() {
    QFETCH(bool, filter);
    QFETCH(double, elevation);
    QFETCH(bool, suppress);
    QFETCH(QString, pieces);
    QFETCH(QList<uint>, colours);
    QFETCH(bool, recorded);
    // Rows without the filter untick Check1; the other rows rely on its being ticked already.
    if (!filter) view_.checked.remove(Control::Check1);
    if (suppress) view_.checked.insert(Control::Check3);
    // 17 bytes: the hex dump puts 16 per row, so the 17th byte, 'P' (0x50), opens row 0010.
    socket_.pending = QByteArray("\xC0"
                                 "ABCDEFGHIJKLMNOP");

    Deliver((elevation));

    const QMap<QChar, QString> texts{
        {u'T', kStamp + "\r\n"},
        {u'P', QStringLiteral("Packet number 1\r\n")},
        {u'H', QStringLiteral("0000: C0 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F \r\n"
                              "0010: 50 \r\n\r\n")},
        {u'A', QString(QChar(0xC0)) + "ABCDEFGHIJKLMNOP\r\n"},
        {u'S', kStars + "\r\n\r\n"},
        {u'L', kStamp + ": Packet number 1\r\n"},
    };
    QCOMPARE(static_cast<int>(view_.pane.size()), pieces.size());
    for (int i = 0; i < pieces.size(); ++i) {
        QCOMPARE(view_.pane[i].text, texts.value(pieces[i]));
        QCOMPARE(view_.pane[i].colour, Bgr(colours[i]));
    }
    // The recording is a header carrying the stamp with " UTC", followed by the raw chunk.
    const QByteArray record = QByteArray("\xC0\x09", 2) + "2020-11-14 12:34:56.789 UTC\xC0";
    QCOMPARE(ReadAll(capturePath_), recorded ? record + socket_.pending : QByteArray());
    QCOMPARE(counters_.packets, 1);
    QCOMPARE(counters_.bytes, 17);
    QVERIFY(view_.messages.isEmpty());
}

void PaneEntriesTest::countersAndLabels() {
    view_.checked.remove(Control::Check1);
    socket_.pending = "x";
    Deliver((0));
    // A lone byte is no frame, so Label1 stays empty.
    QCOMPARE(view_.labels.value(Control::Label14), QStringLiteral("Packet Size: 1 byte"));
    QCOMPARE(view_.labels.value(Control::Label1), QString());

    const QByteArray frame = KissDataFrame("APDW15", "WB2OSZ", "hello");
    socket_.pending = frame;
    Deliver((0));
    QCOMPARE(view_.labels.value(Control::Label1), QStringLiteral("AX.25: fm: WB2OSZ -> APDW15"));
    QCOMPARE(view_.labels.value(Control::Label3), capturePath_);
    // The byte total adds the earlier 1-byte chunk to the frame's length.
    QCOMPARE(view_.labels.value(Control::Label4),
             QStringLiteral("Total Bytes: %1").arg(1 + frame.size()));
    QCOMPARE(view_.labels.value(Control::Label13), QStringLiteral("Packets: 2"));
    QCOMPARE(view_.labels.value(Control::Label14),
             QStringLiteral("Packet Size: %1 byte").arg(frame.size()));
    QCOMPARE(lastChunk_, frame);

    // An empty chunk is still a packet: an entry, a recording and a count.
    socket_.pending.clear();
    Deliver((0));
    QCOMPARE(view_.labels.value(Control::Label1), QString());
    QCOMPARE(view_.labels.value(Control::Label13), QStringLiteral("Packets: 3"));
    QCOMPARE(view_.labels.value(Control::Label14), QStringLiteral("Packet Size: 0 byte"));
    QVERIFY(
        PaneText().endsWith(QStringLiteral("Packet number 3\r\n\r\n\r\n") + kStars + "\r\n\r\n"));
    const auto content = ReadCaptureFile(ReadAll(capturePath_));
    QCOMPARE(content.recordings.size(), 3);
    QCOMPARE(content.recordings[2].chunk, QByteArray());
}

void PaneEntriesTest::veryLargeChunkShowsEveryPiece() {
    view_.checked.remove(Control::Check1);
    QByteArray chunk(100000, Qt::Uninitialized);
    for (int i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<char>('A' + i % 26);
    socket_.pending = chunk;
    Deliver((0));
    // Filter off and not suppressed, so all five pieces appear.
    QCOMPARE(static_cast<int>(view_.pane.size()), 5);
    const QStringList rows = view_.pane[2].text.split(QStringLiteral("\r\n"));
    // 100000 / 16 = 6250 rows; the dump ends in two CRLFs, so splitting adds two empty strings.
    QCOMPARE(rows.size(), 100000 / 16 + 2);
    // The last row begins at byte 6249 * 16 = 99984, which is 0x18690, so the offset grows past
    // four digits.
    QVERIFY(rows.at(6249).startsWith(QStringLiteral("18690: ")));
    // The raw piece is the chunk plus a CRLF.
    QCOMPARE(view_.pane[3].text.size(), 100000 + 2);
    QCOMPARE(ReadCaptureFile(ReadAll(capturePath_)).recordings.value(0).chunk, chunk);
}

// A disk that cannot take the recording brings one box, not one per chunk, and the rest
// of the handling still runs.
void PaneEntriesTest::failingDiskShowsOneBox() {
    view_.checked.remove(Control::Check1);
    QCOMPARE(file_.Open(dir_.filePath(QStringLiteral("full.kss"))), FailureKind::None);
    // Every write from here on fails, and all three deliveries still count their packets and
    // bytes.
    file_.SetWriteCallForTesting(FullDiskWrite);
    socket_.pending = QByteArray(300, 'z');
    for (int i = 0; i < 3; ++i)
        Deliver((0));
    QCOMPARE(view_.messages, QStringList{QStringLiteral("Disk Not Ready")});
    QCOMPARE(view_.labels.value(Control::Label13), QStringLiteral("Packets: 3"));
    QCOMPARE(view_.labels.value(Control::Label4), QStringLiteral("Total Bytes: 900"));

    // Held back by the filter: nothing is written, so nothing fails.
    view_.checked.insert(Control::Check1);
    // Elevation -1 with the filter on is not visible, so no write is attempted and no second box
    // appears.
    Deliver((-1));
    QCOMPARE(view_.messages.size(), 1);
}

void PaneEntriesTest::failedReadIsIgnored() {
    view_.checked.remove(Control::Check1);
    socket_.pending = "first";
    Deliver((0));
    const QMap<Control, QString> labels = view_.labels;
    const QByteArray file = ReadAll(capturePath_);
    const std::size_t entries = view_.pane.size();

    socket_.readFails = true;
    Deliver((0));
    QCOMPARE(counters_.packets, 1);
    QCOMPARE(counters_.bytes, 5);
    QCOMPARE(lastChunk_, QByteArray("first"));
    QCOMPARE(view_.pane.size(), entries);
    QCOMPARE(view_.labels, labels);
    QCOMPARE(ReadAll(capturePath_), file);
}

void PaneEntriesTest::countersKeepTheirValueInsteadOfOverflowing() {
    const std::int32_t largest = std::numeric_limits<std::int32_t>::max();
    // An addition that would overflow is skipped, leaving the old value: largest - 5 + 10 does not
    // fit, so bytes stay, but adding 5 reaches the maximum exactly and is applied.
    counters_.packets = largest;
    counters_.bytes = largest - 5;
    socket_.pending = QByteArray(10, 'b');
    Deliver((0));
    QCOMPARE(counters_.packets, largest);
    QCOMPARE(counters_.bytes, largest - 5);
    socket_.pending = QByteArray(5, 'b');
    Deliver((0));
    QCOMPARE(counters_.bytes, largest);
}

// Through the window's controller, from a real server: every event is one chunk, shown,
// counted and recorded as it came, whatever it holds.
void PaneEntriesTest::chunksFromARealServer() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QtTcpSocket socket;
    socket.SetRemoteHost(QStringLiteral("127.0.0.1"));
    socket.SetRemotePort(server.serverPort());
    testing::IdleProcessControl processes;
    AppController controller(view_, clock_, socket, processes);
    AppState& state = controller.State();
    state.capture.CapturePath = capturePath_;
    QCOMPARE(state.capture.file.Open(capturePath_), FailureKind::None);
    view_.checked.remove(Control::Check1);
    view_.checked.insert(Control::Check5);
    // Check5 is ticked before the click, and the click makes the socket connect to the server.
    controller.Check5Click();
    QVERIFY(server.waitForNewConnection(kTimeoutMs));
    QTcpSocket* peer = server.nextPendingConnection();
    QTRY_COMPARE_WITH_TIMEOUT(socket.State(), 7, kTimeoutMs);

    const QByteArray first = KissDataFrame("BEACON", "N0CALL", "one");
    const QByteArray second = KissDataFrame("CQ", "K2XYZ", "two");
    // Dropping the last byte leaves a frame without its closing delimiter, yet Label1 still shows
    // its addresses.
    const QByteArray eighteen = KissDataFrame("APDW15", "WB2OSZ", QByteArray()).left(18);
    QList<QByteArray> sent{QByteArray("\xC0"),
                           QByteArray("0123456789ABCDEF"),
                           QByteArray("0123456789ABCDEFG"),
                           eighteen,
                           first + second, // two frames in one chunk
                           second.left(9),
                           second.mid(9)}; // one frame over two events
    QStringList label1;
    for (const QByteArray& chunk : sent) {
        const int before = state.counters.packets;
        peer->write(chunk);
        // Waiting for exactly one more packet per write means each write arrives as one data
        // event.
        QTRY_COMPARE_WITH_TIMEOUT(state.counters.packets, before + 1, kTimeoutMs);
        QCOMPARE(state.LastChunk, chunk);
        label1.append(view_.labels.value(Control::Label1));
    }
    // Called directly with nothing pending, it still counts an empty chunk.
    controller.DataArrival(); // nothing pending: an empty chunk
    sent.append(QByteArray());

    // Only chunks that begin with a whole frame's addresses fill Label1; with two frames in one
    // chunk it shows the first, and neither half of a split frame shows anything.
    QCOMPARE(label1, (QStringList{"", "", "", "AX.25: fm: WB2OSZ -> APDW15",
                                  "AX.25: fm: N0CALL -> BEACON", "", ""}));
    QCOMPARE(state.counters.packets, sent.size());
    qsizetype total = 0;
    for (const QByteArray& chunk : sent)
        total += chunk.size();
    QCOMPARE(state.counters.bytes, total);
    QCOMPARE(PaneText().count(QStringLiteral("Packet number ")), sent.size());
    QVERIFY(PaneText().contains(QStringLiteral("0000: 30 31 32 33 34 35 36 37 38 39 41 42 43 44 "
                                               "45 46 \r\n\r\n")));
    QVERIFY(PaneText().contains(QStringLiteral("0010: 47 \r\n\r\n")));

    const auto content = ReadCaptureFile(ReadAll(capturePath_));
    // Nothing precedes the first recording, and each recording holds one chunk exactly as sent,
    // the empty one included.
    QCOMPARE(content.leading, QByteArray());
    QCOMPARE(content.recordings.size(), sent.size());
    for (int i = 0; i < sent.size(); ++i)
        QCOMPARE(content.recordings[i].chunk, sent[i]);

    peer->disconnectFromHost();
    // After the peer disconnects, the socket reaches state 8; Timer1 then shows it in Label2 and
    // turns the lamp yellow.
    QTRY_COMPARE_WITH_TIMEOUT(socket.State(), 8, kTimeoutMs);
    controller.Timer1();
    QCOMPARE(view_.labels.value(Control::Label2),
             QStringLiteral(":0 -> Peer is closing the connection"));
    QCOMPARE(view_.lamp, colours::Yellow);
}

QTEST_GUILESS_MAIN(PaneEntriesTest)
#include "PaneEntriesTest.moc"
