#include "app/AppController.h"
#include "app/window/Form1.h"
#include "common/EventLines.h"
#include "common/ProcessControl.h"
#include "reception/QtTcpSocket.h"
#include "support/CaptureFileReader.h"
#include "support/FakeClock.h"
#include "support/FileSizeLimit.h"
#include "support/FakeProcessControl.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

using namespace telmora;

namespace {
constexpr int kTimeoutMs = 10000;

// A disk that can be filled and emptied again. As root it is a real file system: a small
// tmpfs mounted on a folder of the test's own, filled to the last byte by a filler file.
// Elsewhere a file-size limit stands in for it (writes fail with EFBIG).
class SmallDisk {
public:
    explicit SmallDisk(const QString& folder) : folder_(folder) {
        QDir().mkpath(folder_);
        if (::geteuid() == 0 &&
            QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("size=64k,mode=0700"),
                               QStringLiteral("telmora-test"), folder_}) == 0)
            mounted_ = true;
    }
    ~SmallDisk() {
        limit_.reset();
        if (mounted_) QProcess::execute(QStringLiteral("umount"), {folder_});
    }
    bool Real() const { return mounted_; }

    void Fill(qint64 captureSize) {
        if (!mounted_) {
            limit_.emplace(static_cast<rlim_t>(captureSize));
            return;
        }
        QFile filler(folder_ + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(512, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
    }
    void Free() {
        limit_.reset();
        if (mounted_) QFile::remove(folder_ + QStringLiteral("/filler"));
    }

private:
    QString folder_;
    bool mounted_ = false;
    std::optional<testing::FileSizeLimit> limit_;
};

QByteArray Chunk(int number) {
    return QByteArray("\xC0\x00", 2) + QByteArray(200, static_cast<char>('A' + number % 26)) +
           QByteArray::number(number) + QByteArray("\xC0", 1);
}
} // namespace

// A disk that fills while the station records, in the real window with the real controller,
// pipeline and capture file, fed by a real server on 127.0.0.1.
class FullDiskWindowTest : public QObject {
    Q_OBJECT
private slots:
    void oneBoxThenPausedThenResumedWithWholeRecordings();
};

void FullDiskWindowTest::oneBoxThenPausedThenResumedWithWholeRecordings() {
    QTemporaryDir dir;
    SmallDisk disk(dir.filePath(QStringLiteral("disk")));
    qInfo() << (disk.Real() ? "a 64 KiB tmpfs" : "a file-size limit (not root)");

    testing::FakeClock clock;
    clock.SetUtc(2020, 11, 14, 12, 34, 56, 789, 60);
    QtTcpSocket socket;
    testing::IdleProcessControl processes;
    Form1 form(clock, socket, processes);
    QStringList boxes;
    form.SetMessageSink([&](const QString& text) { boxes.append(text); });
    qobject_cast<QCheckBox*>(form.Widget(Control::Check1))->setChecked(false);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QStringList statusLines;
    form.Controller().Events().Listen([&](const EventLine& line) {
        if (line.text.startsWith(QStringLiteral("not recording")) ||
            line.text.startsWith(QStringLiteral("recording resumed")))
            statusLines.append(line.text);
    });

    AppState& state = form.Controller().State();
    state.capture.CapturePath = dir.filePath(QStringLiteral("disk/AO-73.kss"));
    QCOMPARE(state.capture.file.Open(state.capture.CapturePath), FailureKind::None);

    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    socket.SetRemoteHost(QStringLiteral("127.0.0.1"));
    socket.SetRemotePort(server.serverPort());
    qobject_cast<QCheckBox*>(form.Widget(Control::Check5))->click();
    QVERIFY(server.waitForNewConnection(kTimeoutMs));
    QTcpSocket* peer = server.nextPendingConnection();
    QTRY_COMPARE_WITH_TIMEOUT(socket.State(), 7, kTimeoutMs);

    int sent = 0;
    auto send = [&](int count) {
        for (int i = 0; i < count; ++i) {
            peer->write(Chunk(++sent));
            QTRY_COMPARE_WITH_TIMEOUT(state.counters.packets, sent, kTimeoutMs);
        }
    };

    send(3); // recorded
    disk.Fill(QFileInfo(state.capture.CapturePath).size());
    send(20); // the disk is full: one box, then the notice says recording is paused
    // A file-size limit fails with EFBIG, which has no box of its own.
    const QStringList box = disk.Real() ? QStringList{QStringLiteral("Disk Not Ready")} : QStringList{};
    QCOMPARE(boxes, box);
    const QString paused = disk.Real()
                               ? QStringLiteral("not recording: disk full - recording paused")
                               : QStringLiteral("not recording: file too large - recording paused");
    QTRY_COMPARE_WITH_TIMEOUT(form.Notice()->text(), paused, kTimeoutMs);
    QCOMPARE(statusLines, QStringList{paused});
    QCOMPARE(state.counters.packets, 23); // every chunk still counted and shown

    disk.Free();
    send(2); // space again: recording resumes by itself and says so
    QCOMPARE(boxes, box);
    QCOMPARE(statusLines.size(), 2);
    QCOMPARE(statusLines[0], paused);

    // Only whole recordings on disk: those written before the disk was full (the filler
    // leaves the capture file's last page, which may still take a few), then the two after.
    state.capture.file.Close();
    QFile file(state.capture.CapturePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const testing::CaptureContent content = testing::ReadCaptureFile(file.readAll());
    QVERIFY(content.leading.isEmpty());
    QList<QByteArray> chunks;
    for (const testing::Recording& recording : content.recordings)
        chunks.append(recording.chunk);
    const int before = static_cast<int>(chunks.size()) - 2;
    QVERIFY2(before >= 3 && before < 23, qPrintable(QString::number(before)));
    QList<QByteArray> expected;
    for (int i = 1; i <= before; ++i)
        expected.append(Chunk(i));
    expected << Chunk(24) << Chunk(25);
    QCOMPARE(chunks, expected);
    const QString resumed =
        QStringLiteral("recording resumed; %1 chunks not recorded").arg(23 - before);
    QCOMPARE(statusLines[1], resumed);
    QTRY_COMPARE_WITH_TIMEOUT(form.Notice()->text(), resumed, kTimeoutMs);
    socket.Close();
}

QTEST_MAIN(FullDiskWindowTest)
#include "FullDiskWindowTest.moc"
