#pragma once

#include <QTimer>
#include <functional>
#include <QWidget>

class QLabel;

namespace telmora {

class RadioService;
struct RadioStatus;

// A window "Radio": the transmitter the radio is tuned to, its nominal and Doppler-corrected
// frequency, where the antenna is sent and where it is, and each daemon's state and last
// error. It only shows; the radio service tunes and points.
class RadioWindow : public QWidget {
    Q_OBJECT
public:
    // now: the station's clock, Unix seconds.
    RadioWindow(const RadioService& radio, std::function<double()> now,
                QWidget* owner = nullptr);

    void ShowAndRaise();
    void Refresh();

    // The rows' texts for a status, in the window's order (the window's tests read them).
    enum Row {
        SatelliteRow,
        TransmitterRow,
        PassRow,
        NominalRow,
        CorrectedRow,
        RadioRow,
        TargetRow,
        AntennaRow,
        RigRow,
        RotatorRow,
        RowCount
    };
    static QString RowText(const RadioStatus& status, Row row, double nowUnixS);
    QLabel* Value(Row row) const { return values_[row]; }

private:
    const RadioService& radio_;
    std::function<double()> now_;
    QLabel* values_[RowCount] = {};
    QTimer refreshTimer_;
};

// "437.525 000 MHz": a frequency with every hertz, grouped for the eye.
QString FrequencyText(double hz);

} // namespace telmora
