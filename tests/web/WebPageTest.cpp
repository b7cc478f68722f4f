/*
 * Drives the station's web page in headless Chromium against the real program. WebStation starts
 * the program and feeds it KISS frames, HeadlessChromium loads the page from the station's port,
 * and Evaluate runs JavaScript there to read the DOM back. Each test starts the browser only after
 * the station is up, and polls with QTRY macros because the page fills in on its own schedule. One
 * test follows live frames, the sky plot and the station going away; one serves the page with an
 * empty chart library folder; one puts Hamlib daemons behind the station and stops the rotator
 * midway.
 */
#include "support/DevTools.h"
#include "support/HamlibDaemons.h"
#include "support/WebStation.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QFile>
#include <QtTest>

using telmora::testing::HamlibDaemon;
using telmora::testing::HeadlessChromium;
using telmora::testing::KissUiFrame;
using telmora::testing::WebStation;

namespace {
// Upper bound for every wait on the program or the browser; the QTRY macros poll until it runs
// out.
constexpr int kTimeoutMs = 30000;
}

// The page in a real browser: Debian's chromium, headless, on the page of the real program
// while it receives frames. TELMORA_WEB_SHOTS=<folder> keeps screenshots at phone and desktop
// size there.
class WebPageTest : public QObject {
    Q_OBJECT
private slots:
    void liveFramesSkyPlotAndStationGone();
    void worksWithoutChartLibrary();
    void radioAndRotatorOnThePage();
};

void WebPageTest::liveFramesSkyPlotAndStationGone() {
    // Every test here first checks for the browser and skips rather than fails when it is not
    // found.
    if (HeadlessChromium::Program().isEmpty()) QSKIP("chromium is not installed");
    WebStation station;
    // On a failed start the program's output so far becomes the failure message.
    QVERIFY2(station.Start(QStringLiteral(TELMORA_PROGRAM)), station.Read().constData());
    for (int i = 0; i < 5; ++i)
        station.Send(KissUiFrame("BEACON bat=7.9" + QByteArray::number(i) + "V temp=21C"));

    HeadlessChromium browser;
    QString why;
    QVERIFY2(browser.Start(QStringLiteral("http://127.0.0.1:%1/").arg(station.port), why),
             qPrintable(why));
    // Wraps Evaluate so each probe below can be written as a plain JavaScript expression.
    const auto evaluate = [&](const char* expression) {
        return browser.Evaluate(QString::fromLatin1(expression));
    };
    // The five frames were sent before the page was opened, so the page has to load frames it
    // never saw arrive.
    QTRY_VERIFY_WITH_TIMEOUT(evaluate("document.querySelectorAll('#frames li').length").toInt() == 5,
                             kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(evaluate("document.getElementById('live').textContent").toString(),
                              QStringLiteral("live"), kTimeoutMs);

    // Frames that arrive now are on the page within 2 s, newest first.
    for (int round = 0; round < 3; ++round) {
        const QByteArray text = "FRESH-" + QByteArray::number(round);
        QElapsedTimer shown;
        shown.start();
        station.Send(KissUiFrame(text));
        const QString probe =
            QStringLiteral("document.querySelector('#frames li .text').textContent");
        // Polls every 20 ms for up to 5 s, past the 2 s limit, so a late frame fails below with
        // its actual delay rather than as a timeout; endsWith is used because the shown text
        // carries the address in front of the sent text.
        while (shown.elapsed() < 5000 &&
               !browser.Evaluate(probe).toString().endsWith(QString::fromLatin1(text)))
            QTest::qWait(20);
        QVERIFY2(shown.elapsed() <= 2000,
                 qPrintable(QStringLiteral("%1 shown after %2 ms").arg(text).arg(shown.elapsed())));
    }
    // The first list entry is the newest frame.
    QCOMPARE(evaluate("document.querySelector('#frames li .tag').textContent").toString(),
             QStringLiteral("rec"));
    // A click unfolds the frame's bytes.
    evaluate("document.querySelector('#frames li').click()");
    QVERIFY(evaluate("document.querySelector('#frames li .more').textContent").toString().contains(
        QStringLiteral("recorded")));

    // The sky plot: the pass track from AOS to LOS; the station card and the pass table.
    QTRY_VERIFY_WITH_TIMEOUT(
        evaluate("(document.querySelector('#sky svg path.track') || {getAttribute(){return ''}})"
                 ".getAttribute('d').split('L').length")
                .toInt() == 61,
        kTimeoutMs);
    // Exactly one AOS marker and one LOS marker.
    QVERIFY(evaluate("document.querySelectorAll('#sky svg circle.aos, #sky svg circle.los').length")
                .toInt() == 2);
    QCOMPARE(evaluate("document.getElementById('sat').textContent").toString(),
             QStringLiteral("2015-049G (40905)"));
    QVERIFY(evaluate("document.querySelectorAll('#passtable tbody tr').length").toInt() >= 2);
    QVERIFY(evaluate("document.getElementById('events').textContent").toString().contains(
        QStringLiteral("web page at")));
    QTRY_VERIFY_WITH_TIMEOUT(
        evaluate("document.getElementById('captures').textContent").toString().contains(
            QStringLiteral(".kss")),
        kTimeoutMs);
    // The chart library is served from its Debian folder.
    QCOMPARE(evaluate("typeof Dygraph").toString(), QStringLiteral("function"));

    // Screenshots are only taken when the variable names a folder; the file names are joined onto
    // that folder.
    if (const QByteArray shots = qgetenv("TELMORA_WEB_SHOTS"); !shots.isEmpty()) {
        // Each tuple gives file name, viewport width, height and whether the page is rendered as
        // on a phone.
        for (const auto& [name, width, height, mobile] :
             {std::tuple{"web-phone.png", 390, 844, true},
              std::tuple{"web-desktop.png", 1280, 900, false}}) {
            QFile png(QDir(QString::fromLocal8Bit(shots)).filePath(QLatin1String(name)));
            QVERIFY(png.open(QIODevice::WriteOnly));
            png.write(browser.Screenshot(width, height, mobile));
        }
    }

    // The station ends: the page says it no longer answers.
    station.process.terminate();
    // The program must have exited before the page is checked, so the page's message comes from
    // losing the station.
    QVERIFY(station.process.waitForFinished(kTimeoutMs));
    QTRY_VERIFY_WITH_TIMEOUT(
        evaluate("document.getElementById('live').textContent").toString().contains(
            QStringLiteral("not answering")),
        kTimeoutMs);
    // The notice is shown, not only the live indicator changed.
    QVERIFY(!evaluate("document.getElementById('notice').hidden").toBool());
}

void WebPageTest::worksWithoutChartLibrary() {
    if (HeadlessChromium::Program().isEmpty()) QSKIP("chromium is not installed");
    // An existing but empty folder, so the chart library is looked for and not found.
    QTemporaryDir empty;
    // Set only around Start so the started program takes it in and later tests do not; it is unset
    // before the check so a failed start cannot leave it set.
    qputenv("TELMORA_CHART_LIBRARY_DIR", empty.path().toLocal8Bit());
    WebStation station;
    const bool started = station.Start(QStringLiteral(TELMORA_PROGRAM));
    qunsetenv("TELMORA_CHART_LIBRARY_DIR");
    QVERIFY2(started, station.Read().constData());
    station.Send(KissUiFrame("no charts here"));
    HeadlessChromium browser;
    QString why;
    QVERIFY2(browser.Start(QStringLiteral("http://127.0.0.1:%1/").arg(station.port), why),
             qPrintable(why));
    // The conditional avoids reading textContent of null while the list is still empty.
    QTRY_VERIFY_WITH_TIMEOUT(browser.Evaluate(QStringLiteral("document.querySelector('#frames li .text') ? "
                                                             "document.querySelector('#frames li .text').textContent : ''"))
                                 .toString()
                                 .endsWith(QStringLiteral("no charts here")),
                             kTimeoutMs);
    QVERIFY(browser.Evaluate(QStringLiteral("document.getElementById('notice').textContent"))
                .toString()
                .contains(QStringLiteral("libjs-dygraphs")));
    QCOMPARE(browser.Evaluate(QStringLiteral("typeof Dygraph")).toString(),
             QStringLiteral("undefined"));
}

// With rigctld and rotctld (Hamlib's dummies) behind conf.ini's RIG and ROTATOR, the page says
// what the radio is tuned to and where the antenna goes, and that both daemons answer.
void WebPageTest::radioAndRotatorOnThePage() {
    if (HeadlessChromium::Program().isEmpty()) QSKIP("chromium is not installed");
    if (!HamlibDaemon::Installed(QStringLiteral("rigctld")) ||
        !HamlibDaemon::Installed(QStringLiteral("rotctld")))
        QSKIP("rigctld/rotctld are not installed (scripts/install-deps: libhamlib-utils)");
    HamlibDaemon rig(QStringLiteral("rigctld")), rotator(QStringLiteral("rotctld"));
    QVERIFY(rig.Start() && rotator.Start());
    // The conf lines are handed to WebStation: TRANSMITTERS_URL is left empty and RIG and ROTATOR
    // point at the two daemons' addresses.
    WebStation station("TRANSMITTERS_URL=\nRIG=" + rig.Address().toLatin1() + "\nROTATOR=" +
                       rotator.Address().toLatin1() + "\n");
    {
        // The satellite the station starts on, by its catalogue number.
        QFile radioIni(station.dir.filePath(QStringLiteral("radio.ini")));
        // The braces close the file, so it is flushed before the program is started and reads it.
        QVERIFY(radioIni.open(QIODevice::WriteOnly));
        // The catalogue number selects the satellite; the frequency 435350000 is what the page is
        // expected to show as nominal 435.350000 MHz.
        radioIni.write("40905;435350000;FM;15000\n");
    }
    QVERIFY2(station.Start(QStringLiteral(TELMORA_PROGRAM)), station.Read().constData());

    HeadlessChromium browser;
    QString why;
    QVERIFY2(browser.Start(QStringLiteral("http://127.0.0.1:%1/").arg(station.port), why),
             qPrintable(why));
    // Returns an empty string when the element is missing, so polling can start before the page
    // has built it.
    const auto text = [&](const char* id) {
        return browser
            .Evaluate(QStringLiteral("(document.getElementById('%1') || {}).textContent || ''")
                          .arg(QLatin1String(id)))
            .toString();
    };
    // Ready alone is not enough: the radio part must also report that it sent something.
    QTRY_VERIFY2_WITH_TIMEOUT(text("radio").contains(QStringLiteral("state ready")) &&
                                  text("radio").contains(QStringLiteral("sent ")),
                              qPrintable(text("radio")), kTimeoutMs);
    QVERIFY2(text("radio").contains(QStringLiteral("nominal 435.350000 MHz")),
             qPrintable(text("radio")));
    QVERIFY2(text("radio").contains(QStringLiteral("transmitter radio.ini line 1")),
             qPrintable(text("radio")));
    QVERIFY(!browser.Evaluate(QStringLiteral("document.getElementById('radio').hidden")).toBool());
    QTRY_VERIFY2_WITH_TIMEOUT(text("rotator").contains(QStringLiteral("state ready")),
                              qPrintable(text("rotator")), kTimeoutMs);

    // The rotator goes away: the page says so.
    rotator.Stop();
    // Losing the rotator must turn its part to an error while the radio part stays as before.
    QTRY_VERIFY2_WITH_TIMEOUT(!text("rotator").contains(QStringLiteral("state ready")) &&
                                  text("rotator").contains(QStringLiteral("error ")),
                              qPrintable(text("rotator")), kTimeoutMs);
    // The exact start pins the order of the radio text: state, the transmitter's source line, then
    // the nominal frequency.
    QVERIFY(text("radio").startsWith(QStringLiteral("state ready, transmitter radio.ini line 1, nominal ")));
    QVERIFY2(browser.Evaluate(QStringLiteral("document.getElementById('rotator').className"))
                     .toString() != QString(),
             "a rotator that went away is marked");

    if (const QByteArray shots = qgetenv("TELMORA_WEB_SHOTS"); !shots.isEmpty()) {
        QFile png(QDir(QString::fromLocal8Bit(shots)).filePath(QStringLiteral("web-radio.png")));
        QVERIFY(png.open(QIODevice::WriteOnly));
        png.write(browser.Screenshot(1280, 900, false));
    }
}

QTEST_GUILESS_MAIN(WebPageTest)
#include "WebPageTest.moc"
