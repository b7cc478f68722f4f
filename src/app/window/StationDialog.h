#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

namespace telmora {

// The small "Station" dialog of the first run: call sign, position (latitude and longitude
// in degrees, or a Maidenhead locator) and height. OK writes them into conf.ini; input that
// is not a call sign, a position or a height is refused with the reason, and nothing is
// written. Cancel keeps the example station.
class StationDialog : public QDialog {
    Q_OBJECT
public:
    StationDialog(const QString& confPath, const QString& callsign, double latitudeDeg,
                  double longitudeDeg, double heightKm, QWidget* parent = nullptr);

    QLineEdit* Callsign() const { return callsign_; }
    QLineEdit* Position() const { return position_; }
    QLineEdit* Height() const { return height_; }
    QLabel* Problem() const { return problem_; }

    void accept() override;

private:
    QString confPath_;
    QLineEdit* callsign_ = nullptr;
    QLineEdit* position_ = nullptr;
    QLineEdit* height_ = nullptr;
    QLabel* problem_ = nullptr;
};

} // namespace telmora
