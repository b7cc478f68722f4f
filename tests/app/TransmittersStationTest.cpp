#include "app/window/Form1.h"

#include "FakeClock.h"
#include "FileTree.h"
#include "TestElements.h"
#include "app/AppController.h"
#include "app/window/PassesWindow.h"
#include "catalogue/Transmitters.h"
#include "common/ProcessControl.h"
#include "reception/QtTcpSocket.h"
#include "support/ElementHttpServer.h"
#include "support/FakeProcessControl.h"
#include "support/TableColumn.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <qplatformdefs.h>
#include <sys/stat.h>

using namespace telmora;
using namespace telmora::testing;

namespace {

constexpr int kTimeoutMs = 20000;

const QByteArray kIss = "ISS (ZARYA)\n"
                        "1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992\n"
                        "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614\n";
const QByteArray kIssNewer = "ISS\n"
                             "1 25544U 98067A   18021.89808844  .00002078  00000-0  38550-4 0  9993\n"
                             "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614\n";

// A transmitter list in the DB's form, written by hand: ISS with an AFSK packet downlink
// whose baud is not given and a dead FM one; AO-73 with BPSK telemetry and an FM
// transponder; AO-7 with nothing alive; an entry with a wrong type.
const QByteArray kTransmitters = R"([
 {"uuid": "issAfsk", "description": "Mode V/V AFSK Packet", "alive": true, "status": "active",
  "type": "Transceiver", "uplink_low": 145990000, "downlink_low": 145825000, "downlink_high": null,
  "downlink_drift": null, "mode": "AFSK", "invert": false, "baud": 0, "norad_cat_id": 25544},
 {"uuid": "issDead", "description": "FM voice", "alive": false, "status": "inactive",
  "type": "Transmitter", "downlink_low": 145800000, "downlink_high": null, "downlink_drift": null,
  "mode": "FM", "invert": false, "baud": null, "norad_cat_id": 25544},
 {"uuid": "ao73Bpsk", "description": "BPSK telemetry", "alive": true, "status": "active",
  "type": "Transmitter", "downlink_low": 145935000, "downlink_high": null, "downlink_drift": null,
  "mode": "BPSK", "invert": false, "baud": 1200, "norad_cat_id": 39444},
 {"uuid": "ao7Cw", "description": "Mode A beacon", "alive": false, "status": "inactive",
  "type": "Transmitter", "downlink_low": 29502000, "downlink_high": null, "downlink_drift": null,
  "mode": "CW", "invert": false, "baud": null, "norad_cat_id": 7530},
 {"uuid": 12, "alive": true, "downlink_low": 1, "norad_cat_id": 7530}
]
)";

// The list a later update brings: ISS now with a 9k6 GMSK downlink the station prefers.
QByteArray NewerTransmitters() {
    QByteArray list = kTransmitters;
    list.insert(2, R"({"uuid": "issGmsk", "description": "GMSK 9k6", "alive": true,
  "status": "active", "type": "Transmitter", "downlink_low": 437800000, "downlink_high": null,
  "downlink_drift": null, "mode": "GMSK", "invert": false, "baud": 9600, "norad_cat_id": 25544},
)");
    return list;
}

QString Program() {
    return QStringLiteral(TELMORA_PROGRAM);
}

// The program run with no display, its output collected.
class Run {
public:
    explicit Run(const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process_.setProcessEnvironment(environment);
        process_.start(Program(), arguments);
    }
    ~Run() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kTimeoutMs);
        }
    }
    // Waits with the event loop running, so that the test's server answers.
    bool Wait() {
        QDeadlineTimer deadline(kTimeoutMs);
        while (process_.state() != QProcess::NotRunning && !deadline.hasExpired())
            QTest::qWait(20);
        out_ += process_.readAllStandardOutput();
        err_ += process_.readAllStandardError();
        return process_.state() == QProcess::NotRunning;
    }
    int ExitCode() const { return process_.exitCode(); }
    QProcess& Process() { return process_; }
    QString Out() const { return QString::fromUtf8(out_); }
    QString Err() const { return QString::fromUtf8(err_); }

private:
    QProcess process_;
    QByteArray out_, err_;
};

// A station whose element file lies in a folder of its own, "elements/", so that the list
// is seen to go beside the element file rather than beside conf.ini.
struct UpdateStation {
    QTemporaryDir dir;
    bool Write(const QByteArray& transmittersUrl) {
        return QDir(dir.path()).mkdir(QStringLiteral("elements")) &&
               WriteFile(dir.filePath(QStringLiteral("elements/sats.tle")), kIss) &&
               SetTransmittersUrl(transmittersUrl);
    }
    bool SetTransmittersUrl(const QByteArray& url) {
        return WriteFile(dir.filePath(QStringLiteral("conf.ini")),
                         "TLEFILE=elements/sats.tle\nTLE_URL=" + elementUrl +
                             "\nDOWNLOAD_TIMEOUT_S=5\nTRANSMITTERS_URL=" + url + "\n");
    }
    QString List() const { return dir.filePath(QStringLiteral("elements/transmitters.json")); }
    QByteArray elementUrl;
};


} // namespace

// The downlinks of the satellites: the transmitter list fetched with the elements by the
// real program, and what the window and the controller make of it and of radio.ini.
class TransmittersStationTest : public QObject {
    Q_OBJECT
private slots:
    void downloadedWithTheElements();
    void badAnswerKeepsTheCopyBefore_data();
    void badAnswerKeepsTheCopyBefore();
    void controllerAndPassesWindow();
    void listThatIsAFifoIsLeftAlone();
};

// `telmora --update-elements` fetches the list after the elements, keeps it beside the
// element file, and asks no URL twice within 2 hours.
void TransmittersStationTest::downloadedWithTheElements() {
    ElementHttpServer server;
    QVERIFY(server.Listen());
    server.AnswerOk("/gp", kIssNewer);
    server.AnswerOk("/api/transmitters/?format=json", kTransmitters);
    UpdateStation station;
    station.elementUrl = server.Url("/gp").toLatin1();
    QVERIFY(station.Write(server.Url("/api/transmitters/?format=json").toLatin1()));
    const QStringList arguments{QStringLiteral("--update-elements"), QStringLiteral("--config-dir"),
                                station.dir.path()};

    Run first(arguments);
    QVERIFY(first.Wait());
    QCOMPARE(first.ExitCode(), 0);
    QVERIFY2(first.Out().contains(QStringLiteral("Transmitters: ") +
                                  server.Url("/api/transmitters/?format=json") +
                                  QStringLiteral(": downloaded, 4 transmitters, 1 skipped\n")),
             qPrintable(first.Out()));
    QVERIFY(first.Out().contains(QStringLiteral("Transmitter list written: ") + station.List()));
    QCOMPARE(first.Err(), QString());
    QCOMPARE(ReadFile(station.List()), kTransmitters);
    QVERIFY(!QFile::exists(station.dir.filePath(QStringLiteral("transmitters.json"))));
    QCOMPARE(server.Requests().last().headers.value("user-agent").left(8), QByteArray("Telmora/"));

    // At once again: both URLs skipped by the 2-hour rule, a success.
    Run second(arguments);
    QVERIFY(second.Wait());
    QCOMPARE(second.ExitCode(), 0);
    QVERIFY2(second.Out().contains(QStringLiteral("Transmitters: ") +
                                   server.Url("/api/transmitters/?format=json") +
                                   QStringLiteral(": skipped, downloaded less than 2 hours ago")),
             qPrintable(second.Out()));
    QCOMPARE(server.RequestCount("/api/transmitters/?format=json"), 1);
    QCOMPARE(server.RequestCount("/gp"), 1);

    // An empty TRANSMITTERS_URL switches the list off: nothing asked, nothing said of it.
    server.AnswerOk("/gp2", kIssNewer);
    station.elementUrl = server.Url("/gp2").toLatin1();
    QVERIFY(station.SetTransmittersUrl(""));
    Run off(arguments);
    QVERIFY(off.Wait());
    QCOMPARE(off.ExitCode(), 0);
    QVERIFY2(!off.Out().contains(QStringLiteral("Transmitter")), qPrintable(off.Out()));
    QCOMPARE(server.RequestCount("/gp2"), 1);
}

void TransmittersStationTest::badAnswerKeepsTheCopyBefore_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("detail");
    QTest::newRow("html page") << 200 << QByteArray("<html><body>Maintenance</body></html>\n")
                               << "200 but no transmitter list in the answer: not JSON: ";
    QTest::newRow("cut short") << 200 << kTransmitters.left(kTransmitters.size() / 2)
                               << "200 but no transmitter list in the answer: not JSON: ";
    QTest::newRow("an object") << 200 << QByteArray("{\"detail\": \"Request was throttled.\"}")
                               << "200 but no transmitter list in the answer: not a JSON array";
    QTest::newRow("empty list") << 200 << QByteArray("[]")
                                << "no usable transmitter in it";
    QTest::newRow("server error") << 500 << QByteArray("Internal Server Error")
                                  << "500 Internal Server Error";
}

// A malformed answer leaves the copy before byte for byte, is said in the summary and
// makes the command fail; the elements are updated all the same.
void TransmittersStationTest::badAnswerKeepsTheCopyBefore() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, detail);
    ElementHttpServer server;
    QVERIFY(server.Listen());
    server.AnswerOk("/gp", kIssNewer);
    server.Answer("/tx", {status, status == 200 ? "OK" : "Internal Server Error", body, {}, false});
    UpdateStation station;
    station.elementUrl = server.Url("/gp").toLatin1();
    QVERIFY(station.Write(server.Url("/tx").toLatin1()));
    // The copy before, with CR LF and a trailing blank: kept exactly as it was.
    const QByteArray before = QByteArray(kTransmitters).replace("\n", "\r\n") + " ";
    QVERIFY(WriteFile(station.List(), before));

    Run update({QStringLiteral("--update-elements"), QStringLiteral("--config-dir"),
                station.dir.path()});
    QVERIFY(update.Wait());
    QCOMPARE(update.ExitCode(), 1);
    QVERIFY2(update.Out().contains(QStringLiteral("Transmitters: ") + server.Url("/tx") +
                                   QStringLiteral(": FAILED: ")),
             qPrintable(update.Out()));
    QVERIFY2(update.Out().contains(detail), qPrintable(update.Out()));
    QVERIFY(update.Out().contains(
        QStringLiteral("Transmitter list NOT changed, the copy before stays\n")));
    QVERIFY2(update.Err().contains(QStringLiteral("Element update: ") + server.Url("/tx") +
                                   QStringLiteral(" did not deliver: ")),
             qPrintable(update.Err()));
    QCOMPARE(ReadFile(station.List()), before);
    QVERIFY(ReadFile(station.dir.filePath(QStringLiteral("elements/sats.tle")))
                .contains("18021.89808844"));
    // No temporary file left beside it.
    QCOMPARE(QDir(station.dir.filePath(QStringLiteral("elements")))
                 .entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{"sats.tle", "transmitters.json"}));
}

// The window's controller reads the list and radio.ini at start, tells a bad radio.ini line
// once, answers DownlinkFor, shows each pass's downlink in the Passes window on both tabs,
// and takes the list the element update (File > Update elements) brings.
void TransmittersStationTest::controllerAndPassesWindow() {
    QTemporaryDir dir;
    QVERIFY(QFile::copy(QString::fromStdString(PassesElementFile()), dir.filePath("sats.tle")));
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("transmitters.json")), kTransmitters));
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("radio.ini")),
                      "# my station's own lines\n"
                      "oscar 7 (ao-7);145977500;usb;2400\n"
                      "39444;435.150 MHz;FM\n"));
    ElementHttpServer server;
    QVERIFY(server.Listen());
    server.AnswerOk("/gp", kIssNewer);
    server.AnswerOk("/tx", NewerTransmitters());
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("conf.ini")),
                      "TLEFILE=sats.tle\nQTH_LAT=48.1\nQTH_LONG=11.5\nTLE_URL=" +
                          server.Url("/gp").toLatin1() +
                          "\nTRANSMITTERS_URL=" + server.Url("/tx").toLatin1() + "\n"));

    FakeClock clock;
    clock.SetUtc(2018, 1, 21, 0, 0, 0);
    QtTcpSocket socket;
    testing::IdleProcessControl processes;
    Form1 form(clock, socket, processes);
    form.SetApplicationDirectory(dir.path());
    form.SetMessageSink([](const QString&) {});
    QVERIFY(form.Start(QStringLiteral("ISS (ZARYA)")));
    AppController& controller = form.Controller();

    QStringList told;
    for (const EventLine& line : controller.Events().After(0))
        told << line.text;
    QCOMPARE(told.filter(QStringLiteral("radio.ini")),
             QStringList{"radio.ini line 3: the downlink \"435.150 MHz\" is not a frequency in "
                         "Hz; the line is skipped"});
    QVERIFY2(told.contains(QStringLiteral("transmitters: 1 entry of %1 skipped (entry 5: uuid is "
                                          "not a string)")
                               .arg(dir.filePath(QStringLiteral("transmitters.json")))),
             qPrintable(told.join('\n')));

    Downlink iss = controller.Transmitters().DownlinkFor(QStringLiteral("ISS (ZARYA)"), 25544);
    QVERIFY(iss.found);
    QCOMPARE(iss.uuid, QStringLiteral("issAfsk"));
    QCOMPARE(iss.hz, 145825000.0);
    QCOMPARE(iss.radioMode, QStringLiteral("FM"));
    const Downlink ao7 =
        controller.Transmitters().DownlinkFor(QStringLiteral("OSCAR 7 (AO-7)"), 7530);
    QCOMPARE(ao7.source, QStringLiteral("radio.ini line 2"));
    QCOMPARE(ao7.radioMode, QStringLiteral("USB"));
    const Downlink osn = controller.Transmitters().DownlinkFor(QStringLiteral("OSNSAT"), 0);
    QVERIFY(!osn.found);

    // The Passes window: the last column, on both tabs.
    form.findChild<QAction*>("MnuPasses")->trigger();
    auto* window = form.findChild<PassesWindow*>();
    QVERIFY(window != nullptr);
    const QTableWidget* chosen = window->ChosenTable();
    QCOMPARE(chosen->columnCount(), PassColumnCount + 1);
    QCOMPARE(chosen->horizontalHeaderItem(PassesWindow::DownlinkColumn)->text(),
             QStringLiteral("Downlink"));
    QVERIFY(chosen->rowCount() > 0);
    for (const QString& text : Column(chosen, PassesWindow::DownlinkColumn))
        QCOMPARE(text, QStringLiteral("145.825 MHz FM"));
    QVERIFY(chosen->item(0, PassesWindow::DownlinkColumn)->toolTip().contains("issAfsk"));
    const QTableWidget* all = window->AllTable();
    QStringList shown;
    for (int r = 0; r < all->rowCount(); ++r) {
        const QString line = all->item(r, SatelliteColumn)->text() + QStringLiteral(" = ") +
                             all->item(r, PassesWindow::DownlinkColumn)->text();
        if (!shown.contains(line)) shown << line;
    }
    QVERIFY2(shown.contains(QStringLiteral("ISS (ZARYA) = 145.825 MHz FM")), qPrintable(shown.join('\n')));
    QVERIFY2(shown.contains(QStringLiteral("OSCAR 7 (AO-7) = 145.9775 MHz USB")), qPrintable(shown.join('\n')));
    QVERIFY2(shown.contains(QStringLiteral("FUNCUBE-1 (AO-73) = 145.935 MHz FM")), qPrintable(shown.join('\n')));
    QVERIFY2(shown.contains(QStringLiteral("MOLNIYA 1-29 = ")), qPrintable(shown.join('\n')));
    // TELMORA_SCREENSHOT=file.png keeps a picture of both tabs for a person to look at.
    const QString picture = qEnvironmentVariable("TELMORA_SCREENSHOT");
    if (!picture.isEmpty()) {
        window->resize(1100, 420);
        window->show();
        QTest::qWait(300);
        window->grab().save(picture);
        window->Tabs()->setCurrentIndex(PassesWindow::AllTab);
        QTest::qWait(300);
        window->grab().save(QString(picture).replace(QStringLiteral(".png"), QStringLiteral("-all.png")));
    }

    // File > Update elements brings the newer list; the station takes it at once.
    form.findChild<QAction*>("MnuUpdateElements")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(QFile(dir.filePath(QStringLiteral("transmitters.json"))).size() ==
                                 NewerTransmitters().size(),
                             kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(
        controller.Transmitters().DownlinkFor(QStringLiteral("ISS (ZARYA)"), 25544).uuid,
        QStringLiteral("issGmsk"), kTimeoutMs);
    told.clear();
    for (const EventLine& line : controller.Events().After(0))
        told << line.text;
    QVERIFY(told.contains(QStringLiteral("updating elements from %1, the transmitter list from %2")
                              .arg(server.Url("/gp"), server.Url("/tx"))));
    QVERIFY2(told.contains(QStringLiteral("transmitter list written: ") +
                           dir.filePath(QStringLiteral("transmitters.json"))),
             qPrintable(told.join('\n')));
    // The open Passes window shows the new downlink.
    QTRY_COMPARE_WITH_TIMEOUT(chosen->item(0, PassesWindow::DownlinkColumn)->text(),
                              QStringLiteral("437.800 MHz FM"), kTimeoutMs);
    // The bad radio.ini line was told once, not again at the reload.
    QCOMPARE(told.filter(QStringLiteral("radio.ini line 3")).size(), 1);
}

// transmitters.json a link to a fifo: the update neither waits on it nor replaces it, and
// says why; the station that starts beside it is not held either.
void TransmittersStationTest::listThatIsAFifoIsLeftAlone() {
    ElementHttpServer server;
    QVERIFY(server.Listen());
    server.AnswerOk("/gp", kIssNewer);
    server.AnswerOk("/tx", kTransmitters);
    UpdateStation station;
    station.elementUrl = server.Url("/gp").toLatin1();
    QVERIFY(station.Write(server.Url("/tx").toLatin1()));
    const QString fifo = station.dir.filePath(QStringLiteral("fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(QFile::link(QStringLiteral("../fifo"), station.List()));

    Run update({QStringLiteral("--update-elements"), QStringLiteral("--config-dir"),
                station.dir.path()});
    QVERIFY(update.Wait());
    QCOMPARE(update.ExitCode(), 1);
    QVERIFY2(update.Out().contains(QStringLiteral("Transmitter list NOT changed, the copy before "
                                                  "stays: ") +
                                   station.List() + QStringLiteral(" cannot be written: ")),
             qPrintable(update.Out()));
    QVERIFY(QFileInfo(station.List()).isSymLink());
    QT_STATBUF info;
    QCOMPARE(QT_LSTAT(QFile::encodeName(fifo).constData(), &info), 0);
    QVERIFY(S_ISFIFO(info.st_mode));

    // The headless station reads beside the fifo and goes on.
    Run headless({QStringLiteral("--headless"), QStringLiteral("--config-dir"), station.dir.path()});
    QElapsedTimer waited;
    waited.start();
    QString out;
    while (!out.contains(QStringLiteral("not a regular file")) && waited.elapsed() < kTimeoutMs) {
        QTest::qWait(50);
        out += QString::fromUtf8(headless.Process().readAllStandardOutput());
    }
    QVERIFY2(out.contains(QStringLiteral("transmitters: refused: ") + station.List() +
                          QStringLiteral(": not a regular file")),
             qPrintable(out));
}

QTEST_MAIN(TransmittersStationTest)
#include "TransmittersStationTest.moc"
