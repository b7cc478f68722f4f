// The window "Telemetry" of the real main window: File > Telemetry, frames through the
// station's reception pipeline, the latest values with min and max, error values marked,
// and a chart of the fields chosen in the table.
#include "app/window/TelemetryWindow.h"

#include "app/AppController.h"
#include "app/window/Form1.h"
#include "common/ProcessControl.h"
#include "reception/KissEncoder.h"
#include "reception/QtTcpSocket.h"
#include "support/FakeClock.h"
#include "support/FakeProcessControl.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace telmora;

namespace {

// Stops the run with qFatal when the file cannot be opened, so a setup failure is not taken for a
// failure of the window.
void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    file.write(content);
}

// A KISS data frame on port 0, as a modem sends it.
QByteArray KissData(const QByteArray& frame) {
    return KissEncode(KissFrame{0, 0, frame});
}

// Every byte not set below is 0x21; 0x80 | 13 selects the frame type the table shows as FM1.
QByteArray FuncubeFrame(quint16 batteryMv, quint8 paTempRaw) {
    QByteArray frame(256, '\x21');
    frame[0] = char(0x80 | 13); // FC1FM, fitter message FM1
    frame[9] = char(batteryMv >> 8);
    frame[10] = char(batteryMv & 0xFF);
    // The raw value spans two bytes: 90 (0x5A) puts 0x5 into the low nibble of byte 43 and 0xA
    // into the high nibble of byte 44.
    frame[43] = char((quint8(frame[43]) & 0xF0) | (paTempRaw >> 4)); // pa.revpwr, 8 bits from 43.4
    frame[44] = char((quint8(frame[44]) & 0x0F) | quint8(paTempRaw << 4));
    // Twenty characters from byte 56, read back as payload.fittermessage.
    frame.replace(56, 20, "Hello from Telmora  ");
    return frame;
}

// Finds a row by its text in NameColumn; a missing row gives a placeholder naming it, so the
// comparison fails readably instead of reading a null item.
QString Cell(const QTableWidget* table, const QString& name, int column) {
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, TelemetryWindow::NameColumn)->text() == name)
            return table->item(row, column)->text();
    return QStringLiteral("<no row %1>").arg(name);
}

} // namespace

class TelemetryWindowTest : public QObject {
    Q_OBJECT
private slots:
    void showsLatestValuesErrorsAndChart();
};

void TelemetryWindowTest::showsLatestValuesErrorsAndChart() {
    QTemporaryDir dir;
    QVERIFY(QFile::copy(TELMORA_TEST_DATA_DIR "/four-satellites.tle", dir.filePath("four.tle")));
    QVERIFY(QDir(dir.path()).mkpath("captures") && QDir(dir.path()).mkpath("decoders"));
    WriteFile(dir.filePath("conf.ini"),
              "CALLSIGN=qq0qq\nTCP_SERVER=localhost\nTCP_PORT=8100\nFILE_PATH=captures\nTLEFILE=" +
                  QFile::encodeName(dir.filePath("four.tle")) + "\nQTH_LAT=48\nQTH_LONG=11\n");
    // A user's own description: frames led by EE carry a sensor with an error code.
    WriteFile(dir.filePath("decoders/Sensors.json"),
              R"({"satellite": "Test sensors", "match": {"catalogueNumber": 39444, "leading": "EE"},
                  "sections": [{"name": "s", "fields": [
                    {"name": "temperature", "byte": 1, "linear": [0.5, -20], "errors": [255], "unit": "degC"}]}]})");

    testing::FakeClock clock;
    clock.SetUtc(2026, 12, 13, 10, 0, 0);
    QtTcpSocket socket;
    testing::IdleProcessControl processes;
    Form1 form(clock, socket, processes);
    form.SetApplicationDirectory(dir.path());
    QVERIFY(form.Start());
    QCOMPARE(form.Controller().State().chosen.name, QString("FUNCUBE-1 (AO-73)"));

    QAction* menu = form.findChild<QAction*>("MnuTelemetry");
    QVERIFY(menu);
    // Triggering the menu action is what creates and shows the window returned by Telemetry().
    menu->trigger();
    TelemetryWindow* window = form.Telemetry();
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QString("Telemetry"));

    ReceptionPipeline& pipeline = form.Controller().Reception().Pipeline();
    // Three frames one second apart, each stamped by the fake clock before Receive.
    const std::pair<quint16, quint8> frames[] = {{8096, 100}, {8123, 120}, {7999, 90}};
    int second = 0;
    for (const auto& [battery, pa] : frames) {
        clock.SetUtc(2026, 12, 13, 10, 0, ++second);
        pipeline.Receive(KissData(FuncubeFrame(battery, pa)), UtcNow(clock), false, true);
    }
    window->Refresh();
    const QTableWidget* table = window->Table();
    QCOMPARE(window->ShownSatellite(), QString("FUNcube-1"));
    // Latest is the third frame (7999); min 7999 and max 8123 span all three, and the time is the
    // third frame's 10:00:03.
    QCOMPARE(Cell(table, "realtime.eps.batteryvoltage", TelemetryWindow::ValueColumn),
             QString("7999"));
    QCOMPARE(Cell(table, "realtime.eps.batteryvoltage", TelemetryWindow::UnitColumn),
             QString("mV"));
    QCOMPARE(Cell(table, "realtime.eps.batteryvoltage", TelemetryWindow::MinColumn),
             QString("7999"));
    QCOMPARE(Cell(table, "realtime.eps.batteryvoltage", TelemetryWindow::MaxColumn),
             QString("8123"));
    QCOMPARE(Cell(table, "realtime.eps.batteryvoltage", TelemetryWindow::TimeColumn),
             QString("10:00:03"));
    // The expected value is worked out from the last raw value, 90, and rounded by the window's
    // own Rounded, so both sides format the same way.
    QCOMPARE(Cell(table, "realtime.pa.revpwr", TelemetryWindow::ValueColumn),
             TelemetryWindow::Rounded(0.005 * std::pow(90.0, 2.0629)));
    QCOMPARE(Cell(table, "header.frametype", TelemetryWindow::ValueColumn), QString("FM1"));
    QVERIFY(Cell(table, "payload.fittermessage", TelemetryWindow::ValueColumn)
                .startsWith("Hello from Telmora"));

    // Chart the fields chosen in the table.
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 0)->text() == "realtime.pa.revpwr" ||
            table->item(row, 0)->text() == "realtime.pa.fwdpwr")
            window->Table()->selectionModel()->select(table->model()->index(row, 0),
                                                      QItemSelectionModel::Select |
                                                          QItemSelectionModel::Rows);
    // Selecting whole rows in the table is what sets the chart's fields.
    QCOMPARE(window->Chart()->Fields(), (QStringList{"realtime.pa.revpwr", "realtime.pa.fwdpwr"}));

    // An error value is shown as an error, in red, and is no part of min and max.
    clock.SetUtc(2026, 12, 13, 10, 0, 10);
    // EE50 decodes as 0.5 × 0x50 − 20 = 20; EEFF carries the error code 255.
    pipeline.Receive(KissData(QByteArray::fromHex("EE50")), UtcNow(clock), false, true);
    clock.SetUtc(2026, 12, 13, 10, 0, 11);
    pipeline.Receive(KissData(QByteArray::fromHex("EEFF")), UtcNow(clock), false, true);
    window->Refresh();
    // The table shows one satellite at a time; changing the combo and refreshing switches it to
    // the sensor description.
    window->Satellites()->setCurrentText("Test sensors");
    window->Refresh();
    QCOMPARE(window->ShownSatellite(), QString("Test sensors"));
    QCOMPARE(Cell(table, "temperature", TelemetryWindow::ValueColumn), QString("error (raw 255)"));
    // The sensor description has a single field, so its value is in row 0.
    QCOMPARE(table->item(0, TelemetryWindow::ValueColumn)->foreground().color(), QColor(Qt::red));
    // Min stays 20 because the error value is kept out of min and max.
    QCOMPARE(Cell(table, "temperature", TelemetryWindow::MinColumn), QString("20"));
    // Five decoded frames: three FUNcube frames and both sensor frames, the error one included.
    QCOMPARE(form.Controller().Telemetry().Decoded(), 5);

    // Under a real display, a picture of the window for the eye.
    const QByteArray shot = qgetenv("TELMORA_TELEMETRY_SHOT");
    // Only when the variable names a file to save to; otherwise the test ends here.
    if (!shot.isEmpty()) {
        window->Satellites()->setCurrentText("FUNcube-1");
        window->Refresh();
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, 0)->text() == "realtime.eps.batteryvoltage")
                window->Table()->selectRow(row);
        // Gives the window time to paint before it is grabbed.
        QTest::qWait(300);
        QVERIFY(window->grab().save(QString::fromLocal8Bit(shot)));
    }
}

QTEST_MAIN(TelemetryWindowTest)
#include "TelemetryWindowTest.moc"
