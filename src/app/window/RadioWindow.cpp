/*
 * Shows a RadioService's status as labelled rows in a form, one QLabel per Row value up to
 * RowCount. RowText turns one part of a RadioStatus into text and is static, so it works without a
 * window. Refresh reads Status() and the clock, rewrites every row, and paints troubled rows red.
 * ShowAndRaise starts a 500 ms timer, and Refresh stops that timer once the window is no longer
 * visible.
 */
#include "app/window/RadioWindow.h"

#include "app/PassTable.h"
#include "app/RadioService.h"
#include "app/window/Look.h"
#include "common/UtcClock.h"
#include "orbit/PassFinder.h"

#include <QFormLayout>
#include <QLabel>
#include <cmath>

namespace telmora {

namespace {

constexpr double kDialogPoints = 8.25;
constexpr int kRefreshMs = 500; // the service moves on once a second
// Text colour for rows in trouble; other rows take the window's own text colour.
const QColor kFaultColour(0xC0, 0x00, 0x00);

// One name per Row, in enum order. Each name is both the form label and, with its spaces removed,
// part of the label's object name.
const char* const kRowNames[RadioWindow::RowCount] = {
    "Satellite", "Transmitter", "Pass", "Nominal", "Corrected",
    "Radio", "Antenna target", "Antenna", "rigctld", "rotctld"};

// One decimal and a degree sign: 12.34 gives "12.3°".
QString Angle(double degrees) {
    return QString::number(degrees, 'f', 1) + QChar(0x00B0);
}

// Only positive values get a "+"; negatives keep their own minus and zero gives "0 Hz". For
// example, -1234.6 gives "-1235 Hz".
QString Signed(double hz) {
    return (hz > 0 ? QStringLiteral("+") : QString()) + QString::number(std::llround(hz)) +
           QStringLiteral(" Hz");
}

QString Daemon(const DaemonStatus& daemon) {
    // An empty address means the daemon is not configured, so no state or counts are shown.
    if (daemon.address.isEmpty()) return QStringLiteral("not used (conf.ini names none)");
    QString text = daemon.address + QStringLiteral(": ") + HamlibStateName(daemon.state);
    QStringList counts;
    // Each entry of the sent map is shown as "key count", joined with commas.
    for (auto it = daemon.sent.cbegin(); it != daemon.sent.cend(); ++it)
        counts.append(QStringLiteral("%1 %2").arg(it.key()).arg(it.value()));
    if (!counts.isEmpty()) text += QStringLiteral("; sent ") + counts.join(QStringLiteral(", "));
    if (!daemon.lastError.isEmpty())
        text += QStringLiteral("\nlast error: ") + daemon.lastError;
    return text;
}

// A daemon is troubled when it is in Fault, or when it is still connecting after an error was
// recorded.
bool Troubled(const DaemonStatus& daemon) {
    return daemon.state == HamlibState::Fault ||
           (daemon.state == HamlibState::Connecting && !daemon.lastError.isEmpty());
}

} // namespace

QString FrequencyText(double hz) {
    // Zero, negative and NaN all fail hz > 0 and give "-".
    if (!(hz > 0)) return QStringLiteral("-");
    const qint64 whole = std::llround(hz);
    // The remainder is padded to six digits and split into two groups of three: 437525000 gives
    // 437, then "525000", which becomes "437.525 000 MHz". Likewise 5000 gives "0.005 000 MHz".
    const QString digits = QString::number(whole % 1000000).rightJustified(6, QLatin1Char('0'));
    return QStringLiteral("%1.%2 %3 MHz")
        .arg(whole / 1000000)
        .arg(digits.left(3), digits.mid(3));
}

QString RadioWindow::RowText(const RadioStatus& s, Row row, double now) {
    switch (row) {
    case SatelliteRow:
        if (s.satellite.isEmpty()) return QStringLiteral("none chosen");
        // The catalogue number is added only when it is positive.
        return s.catalogueNumber > 0 ? QStringLiteral("%1 (%2)").arg(s.satellite).arg(s.catalogueNumber)
                                     : s.satellite;
    case TransmitterRow: {
        const Downlink& d = s.downlink;
        if (!d.found) return d.why.isEmpty() ? QStringLiteral("no downlink known") : d.why;
        QStringList parts;
        if (!d.description.isEmpty()) parts.append(d.description);
        QString mode = d.transmitterMode;
        if (d.baud > 0) mode += QStringLiteral(" %1 Bd").arg(d.baud);
        // Trimming drops an empty mode; with no mode but a baud rate, " 9600 Bd" becomes "9600
        // Bd".
        if (!mode.trimmed().isEmpty()) parts.append(mode.trimmed());
        QString radio = QStringLiteral("radio %1").arg(d.radioMode);
        if (d.passbandHz > 0) radio += QStringLiteral(" %1 Hz").arg(d.passbandHz);
        parts.append(radio);
        if (!d.source.isEmpty()) parts.append(QStringLiteral("from ") + d.source);
        return parts.join(QStringLiteral(", "));
    }
    case PassRow:
        // During a pass the row gives LOS and the time left. Otherwise a positive aosUnixS means a
        // next AOS is known; zero or less reads "none in sight".
        if (s.inPass)
            return QStringLiteral("under way, LOS %1 UTC (in %2)")
                .arg(UtcSecondText(s.losUnixS).mid(11), DurationText(s.losUnixS - now));
        if (s.aosUnixS > 0)
            return QStringLiteral("next AOS %1 UTC (in %2)")
                .arg(UtcSecondText(s.aosUnixS), DurationText(s.aosUnixS - now));
        return QStringLiteral("none in sight");
    case NominalRow:
        return FrequencyText(s.nominalHz);
    case CorrectedRow:
        if (!(s.correctedHz > 0)) return QStringLiteral("-");
        // The Doppler shift is corrected minus nominal: 437530000 against 437525000 gives "+5000
        // Hz".
        return QStringLiteral("%1 (Doppler %2)")
            .arg(FrequencyText(s.correctedHz), Signed(s.correctedHz - s.nominalHz));
    case RadioRow: {
        if (!(s.sentHz > 0)) return QStringLiteral("nothing sent yet");
        QString text = QStringLiteral("set to %1").arg(FrequencyText(s.sentHz));
        if (s.readBackHz > 0)
            text += QStringLiteral(", reads %1").arg(FrequencyText(s.readBackHz));
        // The user's offset is mentioned only when it is not zero.
        if (s.offsetHz != 0)
            text += QStringLiteral(", your offset %1").arg(Signed(s.offsetHz));
        text += QStringLiteral("; %1 sent this pass").arg(s.frequenciesThisPass);
        return text;
    }
    case TargetRow:
        if (!s.hasTarget) return QStringLiteral("none sent yet");
        return QStringLiteral("az %1, el %2%3; %4 sent this pass")
            .arg(Angle(s.targetAz), Angle(s.targetEl),
                 s.overlap ? QStringLiteral(" (on the overlap)") : QString())
            .arg(s.pointingsThisPass);
    case AntennaRow:
        if (!s.hasReadBack) return QStringLiteral("not read yet");
        return QStringLiteral("az %1, el %2%3")
            .arg(Angle(s.readAz), Angle(s.readEl),
                 s.hasTarget ? QStringLiteral(", %1 off target").arg(Angle(s.offTargetDeg))
                             : QString());
    case RigRow:
        return Daemon(s.rig);
    case RotatorRow:
        return Daemon(s.rotator);
    // RowCount is not a row and yields an empty string.
    case RowCount:
        break;
    }
    return {};
}

// CustomizeWindowHint limits the frame to the hints listed here: a title, a system menu and a
// close button, with no minimise or maximise buttons.
RadioWindow::RadioWindow(const RadioService& radio, std::function<double()> now, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      radio_(radio), now_(std::move(now)) {
    setObjectName(QStringLiteral("RadioWindow"));
    setWindowTitle(QStringLiteral("Radio"));
    setFont(look::SansFont(kDialogPoints));
    auto* form = new QFormLayout(this);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    for (int row = 0; row < RowCount; ++row) {
        auto* value = new QLabel(this);
        // Object names such as "RadioAntennatarget", built from "Antenna target" with its space
        // removed.
        value->setObjectName(QStringLiteral("Radio") +
                             QString::fromLatin1(kRowNames[row]).remove(QLatin1Char(' ')));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        values_[row] = value;
        form->addRow(QString::fromLatin1(kRowNames[row]) + QLatin1Char(':'), value);
    }
    // The timer is only prepared here; ShowAndRaise starts it.
    refreshTimer_.setInterval(kRefreshMs);
    connect(&refreshTimer_, &QTimer::timeout, this, &RadioWindow::Refresh);
}

void RadioWindow::Refresh() {
    // A tick after the window was hidden stops the timer and updates nothing. A direct call while
    // hidden with the timer stopped still updates the rows.
    if (!isVisible() && refreshTimer_.isActive()) {
        refreshTimer_.stop();
        return;
    }
    const RadioStatus& status = radio_.Status();
    const double now = now_();
    for (int row = 0; row < RowCount; ++row) {
        QLabel* value = values_[row];
        value->setText(RowText(status, static_cast<Row>(row), now));
        // The transmitter row is red only when a satellite is chosen but has no known downlink.
        const bool troubled = (row == RigRow && Troubled(status.rig)) ||
                              (row == RotatorRow && Troubled(status.rotator)) ||
                              (row == TransmitterRow && !status.downlink.found &&
                               !status.satellite.isEmpty());
        QPalette palette = value->palette();
        // Resetting to the window's colour clears any red left from an earlier refresh.
        palette.setColor(QPalette::WindowText,
                         troubled ? kFaultColour : this->palette().color(QPalette::WindowText));
        value->setPalette(palette);
    }
}

void RadioWindow::ShowAndRaise() {
    // Fills the rows before the window appears, so the first paint is current.
    Refresh();
    refreshTimer_.start();
    // A minimised window is restored to normal first.
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

} // namespace telmora
