#pragma once

#include <QStringList>
#include <QTimer>
#include <QWidget>

class QComboBox;
class QLabel;
class QTableWidget;

namespace telmora {

struct AppState;
class TelemetryService;

// The chart under the table: the chosen fields' values over time, on one value axis.
class TelemetryChart : public QWidget {
    Q_OBJECT
public:
    TelemetryChart(const TelemetryService& telemetry, QWidget* parent = nullptr);
    void Show(const QString& satellite, const QStringList& fields);
    const QStringList& Fields() const { return fields_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TelemetryService& telemetry_;
    QString satellite_;
    QStringList fields_;
};

// A window "Telemetry": the latest decoded values of the chosen satellite (name, value, unit,
// time, and the least and greatest since the start, error values marked in red) and a chart
// of the fields chosen in the table over time. It only shows; the telemetry service decodes.
class TelemetryWindow : public QWidget {
    Q_OBJECT
public:
    enum Column { NameColumn, ValueColumn, UnitColumn, TimeColumn, MinColumn, MaxColumn };

    TelemetryWindow(const TelemetryService& telemetry, const AppState& state,
                    QWidget* owner = nullptr);

    void ShowAndRaise();
    void Refresh();
    // The satellite whose values are shown: the chosen one's, else the first with values.
    QString ShownSatellite() const;

    QTableWidget* Table() const { return table_; }
    TelemetryChart* Chart() const { return chart_; }
    QComboBox* Satellites() const { return satellites_; }

    // A value rounded for the eye ("3.312", "-143.146"); the files keep every digit.
    static QString Rounded(double value);

private:
    void ChartSelection();

    const TelemetryService& telemetry_;
    const AppState& state_;
    QComboBox* satellites_ = nullptr;
    QLabel* summary_ = nullptr;
    QTableWidget* table_ = nullptr;
    TelemetryChart* chart_ = nullptr;
    QTimer refreshTimer_;
};

} // namespace telmora
