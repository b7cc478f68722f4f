/*
 * A dialog asking for the station's call sign, position and height, prefilled from the values
 * passed in. accept checks the fields in order, stops at the first problem and shows it, and
 * writes through WriteStationPlace only when every field passes; it closes only after the write
 * reports no problem.
 */
#include "app/window/StationDialog.h"

#include "app/window/Look.h"
#include "config/StationPlace.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace telmora {

namespace {
constexpr double kPoints = 8.25;
} // namespace

StationDialog::StationDialog(const QString& confPath, const QString& callsign, double latitudeDeg,
                             double longitudeDeg, double heightKm, QWidget* parent)
    : QDialog(parent), confPath_(confPath) {
    setObjectName(QStringLiteral("StationDialog"));
    setWindowTitle(QStringLiteral("Station"));
    setFont(look::SansFont(kPoints));

    auto* intro = new QLabel(
        QStringLiteral("The example station was set up. Tell where yours is, so that passes "
                       "and positions are computed for your place.\nIt is written into %1.")
            .arg(confPath),
        this);
    intro->setWordWrap(true);
    intro->setTextFormat(Qt::PlainText);

    callsign_ = new QLineEdit(callsign, this);
    callsign_->setObjectName(QStringLiteral("StationCallsign"));
    // The position starts as "latitude longitude" separated by a space.
    position_ = new QLineEdit(QStringLiteral("%1 %2").arg(latitudeDeg).arg(longitudeDeg), this);
    position_->setObjectName(QStringLiteral("StationPosition"));
    position_->setPlaceholderText(QStringLiteral("48.137 11.575  or  JN58td"));
    // The field is in metres while the value is in kilometres: 0.52 km shows as "520".
    height_ = new QLineEdit(QString::number(heightKm * 1000, 'f', 0), this);
    height_->setObjectName(QStringLiteral("StationHeight"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Call sign:"), callsign_);
    form->addRow(QStringLiteral("Position (lat lon in degrees, or locator):"), position_);
    form->addRow(QStringLiteral("Height above sea level (m):"), height_);

    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("StationProblem"));
    problem_->setTextFormat(Qt::PlainText);
    problem_->setWordWrap(true);
    look::SetTextColour(problem_, colours::Red);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Rejecting writes nothing, so the example station stays.
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Keep the example"));
    connect(buttons, &QDialogButtonBox::accepted, this, &StationDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &StationDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(problem_);
    layout->addWidget(buttons);
    resize(460, sizeHint().height());
}

// Each check runs only while no problem has been found, so the first failure is the one shown. The
// call sign is checked as typed, then stored trimmed and in upper case, e.g. " dl1abc " becomes
// "DL1ABC".
void StationDialog::accept() {
    StationPlace place;
    QString problem = CallsignProblem(callsign_->text());
    place.callsign = callsign_->text().trimmed().toUpper();
    LatLon position;
    if (problem.isEmpty()) problem = ReadPosition(position_->text(), position);
    place.latitudeDeg = position.latitudeDeg;
    place.longitudeDeg = position.longitudeDeg;
    if (problem.isEmpty()) {
        bool ok = false;
        const double metres = height_->text().trimmed().toDouble(&ok);
        // -500 and 9000 are both accepted. Text that is not a number fails through ok.
        if (!ok || metres < -500 || metres > 9000)
            problem = QStringLiteral("the height is metres above sea level, from -500 to 9000");
        // A valid entry of 520 m becomes 0.52 km.
        place.heightKm = metres / 1000;
    }
    // WriteStationPlace reports its problem as text, and an empty text means it succeeded.
    if (problem.isEmpty()) problem = WriteStationPlace(confPath_, place);
    if (!problem.isEmpty()) {
        problem_->setText(problem);
        return; // stays open; nothing was written
    }
    QDialog::accept();
}

} // namespace telmora
