/*
 * Runs the real Form1 window with a fake clock, idle process control and a QtTcpSocket, and feeds
 * it from a local QTcpServer. init fixes the clock, builds and shows the form, sends message boxes
 * to messages_, opens a per-test capture file in a temporary directory and starts the listener.
 * ConnectAndSend ticks the TCP client box and waits for the packet counter to grow after each
 * chunk, so each chunk is handled as one packet. The tests then check the pane's text, colours and
 * scrolling, the labels, and how a failing disk is reported.
 */
#include "app/AppController.h"
#include "app/window/Form1.h"
#include "app/window/Look.h"
#include "common/ProcessControl.h"
#include "reception/QtTcpSocket.h"
#include "support/FakeClock.h"
#include "support/FakeProcessControl.h"
#include "support/FullDisk.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

using namespace telmora;
using telmora::testing::FullDiskWrite;

namespace {
constexpr int kTimeoutMs = 10000;

// The colour of a block's first fragment stands for the colour of that whole line.
QColor ColourOfBlock(const QTextBlock& block) {
    return block.begin().fragment().charFormat().foreground().color();
}
} // namespace

// The data handler in the real window, fed by a real server on 127.0.0.1.
class ReceptionWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void entryLinesAndColoursInThePane();
    void paneFollowsTheNewestEntry();
    void chunkArrivingBehindAnOpenBoxBringsNoSecondBox();

private:
    void ConnectAndSend(const QList<QByteArray>& chunks);

    QTemporaryDir dir_;
    testing::FakeClock clock_;
    // Declared before form_, so the form, which receives references to the clock, socket and
    // process control, is destroyed first.
    QtTcpSocket socket_;
    testing::IdleProcessControl processes_;
    std::unique_ptr<Form1> form_;
    // Texts that would have been shown in message boxes, collected instead of opening a box.
    QStringList messages_;
    QTcpServer server_;
    QTcpSocket* peer_ = nullptr;
};

void ReceptionWindowTest::init() {
    clock_.SetUtc(2020, 11, 14, 12, 34, 56, 789, 60);
    form_ = std::make_unique<Form1>(clock_, socket_, processes_);
    messages_.clear();
    form_->SetMessageSink([this](const QString& text) { messages_.append(text); });
    qobject_cast<QCheckBox*>(form_->Widget(Control::Check1))->setChecked(false);
    form_->show();
    // Waits until the window is really shown, so layout and scroll bar values are real.
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    AppState& state = form_->Controller().State();
    state.capture.CapturePath =
        dir_.filePath(QStringLiteral("%1.kss").arg(QTest::currentTestFunction()));
    QCOMPARE(state.capture.file.Open(state.capture.CapturePath), FailureKind::None);
    QVERIFY(server_.listen(QHostAddress::LocalHost, 0));
    socket_.SetRemoteHost(QStringLiteral("127.0.0.1"));
    socket_.SetRemotePort(server_.serverPort());
}

void ReceptionWindowTest::cleanup() {
    socket_.Close();
    // The socket is closed before the form is destroyed.
    form_.reset();
    server_.close();
    // peer_ is a child of server_, so only the pointer is cleared here.
    peer_ = nullptr;
}

// Ticks "TCP client" and sends each chunk once the one before has been handled.
void ReceptionWindowTest::ConnectAndSend(const QList<QByteArray>& chunks) {
    qobject_cast<QCheckBox*>(form_->Widget(Control::Check5))->click();
    QVERIFY(server_.waitForNewConnection(kTimeoutMs));
    peer_ = server_.nextPendingConnection();
    // 7 is the socket's connected state.
    QTRY_COMPARE_WITH_TIMEOUT(socket_.State(), 7, kTimeoutMs);
    const PacketCounters& counters = form_->Controller().State().counters;
    for (const QByteArray& chunk : chunks) {
        const int before = counters.packets;
        peer_->write(chunk);
        // Waiting for the counter keeps the next write from arriving in the same read as this one.
        QTRY_COMPARE_WITH_TIMEOUT(counters.packets, before + 1, kTimeoutMs);
    }
}

void ReceptionWindowTest::entryLinesAndColoursInThePane() {
    // KISS delimiter and command 0, the two addresses, control 0x03, protocol 0xF0, "hi", and a
    // closing delimiter: 21 bytes.
    const QByteArray frame(
        "\xC0\x00\x82\xA0\x88\xAE\x62\x6A\xE0\xAE\x84\x64\x9E\xA6\xB4\x61\x03\xF0"
        "hi\xC0",
        21);
    ConnectAndSend({frame});
    const QStringList lines = form_->Pane()->toPlainText().split(QLatin1Char('\n'));
    const QStringList expected{
        "2020-11-14 12:34:56.789", "Packet number 1",
        "0000: C0 00 82 A0 88 AE 62 6A E0 AE 84 64 9E A6 B4 61 ", "0010: 03 F0 68 69 C0 ", "",
        // (the plain text shows the no-break space of byte 0xA0 as a blank)
        QString(QChar(0xC0)) +
            ".\u201A \u02C6\u00AEbj\u00E0\u00AE\u201Ed\u017E\u00A6\u00B4a.\u00F0hi\u00C0",
        QString(58, QLatin1Char('*')), "", ""};
    QCOMPARE(lines, expected);
    QTextDocument* doc = form_->Pane()->document();
    const QColor black = look::ToQColor(colours::Black);
    const QColor teal = look::ToQColor(colours::Teal);
    const QColor grey = look::ToQColor(colours::LightGrey);
    // The time, packet number, both dump rows and the blank line are black, the character view is
    // teal, and the asterisk line is light grey.
    const QList<QColor> colours{black, black, black, black, black, teal, grey};
    for (int i = 0; i < colours.size(); ++i)
        QCOMPARE(ColourOfBlock(doc->findBlockByNumber(i)), colours[i]);

    auto* label1 = qobject_cast<QLabel*>(form_->Widget(Control::Label1)); // shown now
    // Label1 shows the addresses decoded from the raw chunk.
    QCOMPARE(label1->text(), QStringLiteral("AX.25: fm: WB2OSZ -> APDW15"));
    QCOMPARE(form_->findChild<QLabel*>(QStringLiteral("Label14"))->text(),
             QStringLiteral("Packet Size: 21 byte"));
}

// Whoever watches the window sees the newest entry, however long the entries are.
void ReceptionWindowTest::paneFollowsTheNewestEntry() {
    QList<QByteArray> chunks;
    // 40 chunks of 40 to 313 bytes, with the letters cycling, so the entries overflow the pane.
    for (int i = 0; i < 40; ++i)
        chunks.append(QByteArray(40 + i * 7, static_cast<char>('a' + i % 26)));
    ConnectAndSend(chunks);
    // Lets pending layout and scroll updates run before the scroll bar is read.
    QCoreApplication::processEvents();
    QScrollBar* bar = form_->Pane()->verticalScrollBar();
    // A maximum above 0 proves the pane actually scrolls, so the next check means something.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
}

// A failing disk while a second chunk comes in behind the open box: one box only, then the
// notice line says recording is paused; the chunks still reach the pane and the counters.
void ReceptionWindowTest::chunkArrivingBehindAnOpenBoxBringsNoSecondBox() {
    AppState& state = form_->Controller().State();
    // Switches to a new capture file whose writes fail the way a full disk does.
    QCOMPARE(state.capture.file.Open(dir_.filePath(QStringLiteral("full.kss"))), FailureKind::None);
    state.capture.file.SetWriteCallForTesting(FullDiskWrite);
    bool secondSent = false;
    form_->SetMessageSink([&](const QString& text) {
        messages_.append(text);
        // Only the first message sends "second", while the box is still open.
        if (secondSent) return;
        secondSent = true;
        peer_->write("second");
        QTest::qWait(300); // the box stays open a while; the chunk arrives meanwhile
    });
    ConnectAndSend({"first"});
    // Both chunks are counted, even though neither was recorded.
    QTRY_COMPARE_WITH_TIMEOUT(state.counters.packets, 2, kTimeoutMs);
    QCOMPARE(state.LastChunk, QByteArray("second"));
    peer_->write("third");
    QTRY_COMPARE_WITH_TIMEOUT(state.counters.packets, 3, kTimeoutMs);
    // Three chunks failed to record, but only one box was asked for.
    QCOMPARE(messages_, QStringList{QStringLiteral("Disk Not Ready")});
    QTRY_VERIFY_WITH_TIMEOUT(form_->Notice()->text().contains(QStringLiteral("recording paused")),
                             kTimeoutMs);
}

QTEST_MAIN(ReceptionWindowTest)
#include "ReceptionWindowTest.moc"
